// The live program from its command line: the options read, the camera given, and the
// windows, recordings and virtual camera asked for put together around the frame loop.
#pragma once

#include <functional>
#include <memory>

#include <opencv2/core.hpp>

#include "app/arguments.hpp"
#include "app/loop/application.hpp"
#include "app/loop/platform.hpp"
#include "app/loop/preset_slots.hpp"

namespace glintara {

// Opens camera `index`, asking for frames of `frameSize`; throws with a line for the user.
using CameraOpener = std::function<std::unique_ptr<FrameSource>(int index, cv::Size frameSize)>;

// The camera, screen, outputs and inputs the options ask for, on the canvas liveCanvas gives
// them (asking the display for its size); the OSC input recalls and stores `slots`, which
// must outlive the run.
Platform livePlatform(const LiveOptions& options, const CameraOpener& openCamera,
                      PresetSlots& slots);

// The whole program: 0 when the user ended it, 1 on a failure, 2 on a usage mistake.
int runLiveProgram(int argc, const char* const* argv, const CameraOpener& openCamera);

}  // namespace glintara
