// The whole live program over its platform edges: set-up, the frame loop, clean-up.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "app/loop/frame_loop.hpp"
#include "app/loop/platform.hpp"
#include "render/sizes.hpp"

namespace glintara {

// Opens the frame source, the other outputs and the screen. Each throws std::exception with
// a line for the user when it cannot.
struct Platform {
    std::function<std::unique_ptr<FrameSource>()> openSource;
    std::function<std::unique_ptr<Screen>()> openScreen;
    std::function<std::vector<std::unique_ptr<FrameOutput>>()> openOutputs = [] {
        return std::vector<std::unique_ptr<FrameOutput>>{};
    };
    // Where else control changes come from (OSC, MIDI), opened before the outputs.
    std::function<std::vector<std::unique_ptr<ControlInput>>()> openInputs = [] {
        return std::vector<std::unique_ptr<ControlInput>>{};
    };
    // What the frames react to; nullptr where they react to nothing.
    std::function<std::unique_ptr<SoundListener>()> openListener = [] {
        return std::unique_ptr<SoundListener>{};
    };
    cv::Size canvas{kDefaultCanvasSide, kDefaultCanvasSide};  // the kaleidoscope's
    bool windows = true;  // false: no window, no key, and no key help
    Controls start{};     // the controls the run starts with
};

// Prints the key help on out and runs until the user ends it (status 0) or something fails
// (one line on err, status 1). The outputs are opened first, before the camera and the
// windows, so that one that cannot be opened is said before any window appears, camera or
// none. Releases the source, then the images,
// then the windows, and then finishes the outputs (a recording is put in place), each saying
// its end line on out.
int runApplication(const Platform& platform, std::ostream& out, std::ostream& err,
                   const RenderStep& render);

}  // namespace glintara
