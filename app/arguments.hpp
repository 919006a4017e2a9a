// The live program's command line.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "app/loop/midi_map.hpp"
#include "core/controls.hpp"
#include "render/sizes.hpp"
#include "support/command_line.hpp"
#include "support/presets.hpp"

namespace glintara {

struct LiveOptions {
    int camera = 0;  // laptops often have more than one
    // The kaleidoscope's canvas, and whether --size named it; the camera is asked for
    // N x 3N/4, N its shorter side.
    cv::Size canvas{kDefaultCanvasSide, kDefaultCanvasSide};
    bool canvasNamed = false;
    int side() const { return std::min(canvas.width, canvas.height); }
    Controls controls;                    // those the run starts with
    std::string presetFile;               // where stored slots are saved, or empty
    Presets presets;                      // its look and slots
    std::optional<int> oscPort;           // listening for OSC on it
    std::string oscListen = "127.0.0.1";  // the address it listens on
    std::optional<std::string> midiPort;  // a MIDI input: connected to this port, or empty
    MidiMap midiMap = MidiMap::defaults();
    // Where the kaleidoscope is published as a camera: empty for PipeWire, else a
    // v4l2loopback device's path.
    std::optional<std::string> virtualCamera;
    bool window = true;
    bool fullscreen = false;
    std::string record;                  // the kaleidoscope's recording, or empty
    std::string recordCapture;           // the guide picture's recording, or empty
    bool sound = false;                  // the default sound input goes into the recordings
    std::string reactInput = "default";  // the sound input --react listens to
};
using LiveCommandLine = CommandLine<LiveOptions>;

LiveCommandLine parseLiveCommandLine(int argc, const char* const* argv);

// The canvas a run renders on: --size's; else, full screen with the fill, the canvas covering
// the screen (where its size is known), so that the picture is the screen's pixel for pixel;
// else the usual square.
cv::Size liveCanvas(const LiveOptions& options, std::optional<cv::Size> screen);

// The whole help text, ending in a newline.
std::string liveUsageText();

}  // namespace glintara
