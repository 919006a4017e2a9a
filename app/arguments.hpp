// The live program's command line.
#pragma once

#include <optional>
#include <string>

#include "app/loop/midi_map.hpp"
#include "core/controls.hpp"
#include "render/sizes.hpp"
#include "support/command_line.hpp"
#include "support/presets.hpp"

namespace glintara {

struct LiveOptions {
    int camera = 0;                 // laptops often have more than one
    int size = kDefaultCanvasSide;  // the kaleidoscope's side; the camera is asked for N x 3N/4
    Controls controls;              // those the run starts with
    std::string presetFile;         // where stored slots are saved, or empty
    Presets presets;                // its look and slots
    std::optional<int> oscPort;     // listening for OSC on it
    std::string oscListen = "127.0.0.1";  // the address it listens on
    std::optional<std::string> midiPort;  // a MIDI input: connected to this port, or empty
    MidiMap midiMap = MidiMap::defaults();
    // Where the kaleidoscope is published as a camera: empty for PipeWire, else a
    // v4l2loopback device's path.
    std::optional<std::string> virtualCamera;
    bool window = true;
    bool fullscreen = false;
    std::string record;         // the kaleidoscope's recording, or empty
    std::string recordCapture;  // the guide picture's recording, or empty
    bool sound = false;         // the default sound input goes into the recordings
};
using LiveCommandLine = CommandLine<LiveOptions>;

LiveCommandLine parseLiveCommandLine(int argc, const char* const* argv);

// The whole help text, ending in a newline.
std::string liveUsageText();

}  // namespace glintara
