/*
 * Turns the live program's command line into LiveOptions. Each entry of kRules pairs an option
 * name with a setter that checks its value and writes one field, or returns a UsageError instead.
 * parseLiveCommandLine adds the control options to these rules and hands them to parseArguments,
 * which is given takeNoOperands to call after the options. takeNoOperands refuses any operand and
 * then runs checkTogether, so combinations are judged on the finished options whatever order they
 * came in. liveCanvas settles the canvas once the screen size is known, and liveUsageText gives
 * the help.
 */
#include "app/arguments.hpp"

#include <string>
#include <string_view>

#include "media/containers.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

// Video4Linux numbers its devices from 0 to 63.
constexpr int kHighestCamera = 63;

// Refuses any value parseWholeNumber cannot read and any number outside 0 to kHighestCamera. For
// example '64' or '-1' gives the error, while '3' sets camera 3. After that check the cast to int
// cannot lose anything.
std::optional<UsageError> setCamera(std::string_view value, LiveOptions& options) {
    const std::optional<long long> index = parseWholeNumber(value);
    if (!index || *index < 0 || *index > kHighestCamera) {
        return UsageError{"--camera needs a camera number from 0 to 63, not '" +
                          std::string(value) + "'"};
    }
    options.camera = static_cast<int>(*index);
    return std::nullopt;
}

std::optional<UsageError> setSize(std::string_view value, LiveOptions& options) {
    // Marks that --size named the canvas, so liveCanvas keeps it rather than sizing it to the
    // screen; readCanvas then checks and stores the size itself.
    options.canvasNamed = true;
    return readCanvas(value, options.canvas);
}

std::optional<UsageError> setVirtualCamera(std::string_view value, LiveOptions& options) {
    options.virtualCamera = std::string(value);
    return std::nullopt;
}

// Shared by --record and --record-capture. `option` only names the option in the error, and the
// file is stored only when media::isVideoFormat accepts the name, so a refused value leaves `file`
// as it was.
std::optional<UsageError> readRecording(std::string_view option, std::string_view value,
                                        std::string& file) {
    if (!media::isVideoFormat(std::string(value))) {
        return UsageError{std::string(option) +
                          " takes a video file (.mp4, .m4v, .mov, .mkv, .webm or .avi), not '" +
                          std::string(value) + "'"};
    }
    file = value;
    return std::nullopt;
}

std::optional<UsageError> setRecord(std::string_view value, LiveOptions& options) {
    return readRecording("--record", value, options.record);
}

std::optional<UsageError> setRecordCapture(std::string_view value, LiveOptions& options) {
    return readRecording("--record-capture", value, options.recordCapture);
}

// The name is kept whatever readPresetOption answers, so stored slots can later be saved back to
// that file. readPresetOption is handed the starting controls and the presets to set from it.
std::optional<UsageError> setPreset(std::string_view value, LiveOptions& options) {
    options.presetFile = value;
    return readPresetOption(value, options.controls, options.presets);
}

// Used both when --osc has no value and when --osc-listen comes without --osc.
constexpr int kDefaultOscPort = 9000;

std::optional<UsageError> setOsc(std::string_view value, LiveOptions& options) {
    // An empty value is --osc given alone, and it means the default port.
    if (value.empty()) {
        options.oscPort = kDefaultOscPort;
        return std::nullopt;
    }
    const std::optional<long long> port = parseWholeNumber(value);
    // Port 0 is refused as well as anything above 65535, so the cast to int below cannot overflow.
    if (!port || *port < 1 || *port > 65535) {
        return UsageError{"--osc takes a UDP port from 1 to 65535 (default 9000), not '" +
                          std::string(value) + "'"};
    }
    options.oscPort = static_cast<int>(*port);
    return std::nullopt;
}

std::optional<UsageError> setOscListen(std::string_view value, LiveOptions& options) {
    if (value.empty()) {
        return UsageError{"--osc-listen needs the address of an interface, such as 0.0.0.0"};
    }
    options.oscListen = value;
    // Only fills an unset port. --osc 7000 followed by --osc-listen keeps 7000, and --osc-listen
    // followed by --osc 7000 ends with 7000 too, because --osc overwrites this default.
    if (!options.oscPort) {
        options.oscPort = kDefaultOscPort;  // --osc-listen alone listens on the usual port
    }
    return std::nullopt;
}

std::optional<UsageError> setReactInput(std::string_view value, LiveOptions& options) {
    if (value.empty()) {
        return UsageError{
            "--react-input needs the name of a sound input, such as "
            "alsa_input.usb-mic.analog-stereo"};
    }
    options.reactInput = value;
    return std::nullopt;
}

// An empty value (--midi alone) still sets midiPort; openMidiInput takes an empty port as waiting
// for a source to connect, not as no MIDI.
std::optional<UsageError> setMidi(std::string_view value, LiveOptions& options) {
    options.midiPort = value;
    return std::nullopt;
}

std::optional<UsageError> setMidiMap(std::string_view value, LiveOptions& options) {
    // readMidiMapFile reports problems with the map by throwing UserError, and its message becomes
    // the usage error, so a bad map is refused like any other bad option.
    try {
        options.midiMap = readMidiMapFile(std::string(value));
    } catch (const UserError& error) {
        return UsageError{error.what()};
    }
    // A map given without --midi turns MIDI on with an empty port, the same as --midi alone; a
    // port already named is left as it is.
    if (!options.midiPort) {
        options.midiPort = "";  // a map asks for MIDI
    }
    return std::nullopt;
}

void setNoWindow(LiveOptions& options) {
    options.window = false;
}

void setFullscreen(LiveOptions& options) {
    options.fullscreen = true;
}

void setSound(LiveOptions& options) {
    options.sound = true;
}

// True when either recording has a file; the checks below that need some recording use it.
bool recording(const LiveOptions& options) {
    return !options.record.empty() || !options.recordCapture.empty();
}

// The options that only make sense together.
std::optional<UsageError> checkTogether(const LiveOptions& options) {
    // Without a window something must take the frames, either a virtual camera or a recording;
    // otherwise the run would produce nothing.
    if (!options.window && !options.virtualCamera && !recording(options)) {
        return UsageError{"--no-window needs --virtual-camera or --record"};
    }
    if (!options.window && options.fullscreen) {
        return UsageError{"--fullscreen needs a window, and --no-window asks for none"};
    }
    // reactInput keeps 'default' unless --react-input changed it, so any other value without a
    // --react reaction names an input nothing listens to.
    if (options.reactInput != "default" && !options.controls.reactions.any()) {
        return UsageError{"--react-input names what --react listens to, and no --react is given"};
    }
    if (options.sound && !recording(options)) {
        return UsageError{"--sound needs --record or --record-capture"};
    }
    // Only an exact match of the two strings is caught here; runLiveProgram later compares the
    // files the names resolve to.
    if (!options.record.empty() && options.record == options.recordCapture) {
        return UsageError{"--record and --record-capture name the same file '" + options.record +
                          "'"};
    }
    return std::nullopt;
}

// Runs after all the options, so checkTogether sees the final LiveOptions; only the first leftover
// operand is named in the error.
std::optional<UsageError> takeNoOperands(const std::vector<std::string>& operands,
                                         LiveOptions& options) {
    if (!operands.empty()) {
        return UsageError{"unexpected operand '" + operands.front() + "'"};
    }
    return checkTogether(options);
}

// Flags pass their handler in the third place and options with values in the fourth. The trailing
// true is given only to --virtual-camera, --osc and --midi, whose values liveUsageText shows as
// optional.
constexpr OptionRule<LiveOptions> kRules[] = {
    {"--camera", "", nullptr, setCamera},
    {"--size", "", nullptr, setSize},
    {"--virtual-camera", "", nullptr, setVirtualCamera, true},
    {"--no-window", "", setNoWindow},
    {"--fullscreen", "", setFullscreen},
    {"--record", "", nullptr, setRecord},
    {"--record-capture", "", nullptr, setRecordCapture},
    {"--sound", "", setSound},
    {"--preset", "", nullptr, setPreset},
    {"--osc", "", nullptr, setOsc, true},
    {"--osc-listen", "", nullptr, setOscListen},
    {"--midi", "", nullptr, setMidi, true},
    {"--midi-map", "", nullptr, setMidiMap},
    {"--react-input", "", nullptr, setReactInput},
};

}  // namespace

// withControlOptions adds the options listed under CONTROL OPTIONS to this file's rules before
// parsing. The result holds help, a usage error or the options.
LiveCommandLine parseLiveCommandLine(int argc, const char* const* argv) {
    const std::vector<OptionRule<LiveOptions>> rules =
        withControlOptions<LiveOptions>(std::span(kRules));
    return parseArguments<LiveOptions>(argc, argv, rules, takeNoOperands);
}

cv::Size liveCanvas(const LiveOptions& options, std::optional<cv::Size> screen) {
    // The screen size is used only when all four hold: no --size, --fullscreen, the fill control
    // on, and a known screen. For example a 1920x1080 screen with --fullscreen --fill gives
    // canvasCovering(1920x1080), while adding --size 640 keeps 640x640.
    if (!options.canvasNamed && options.fullscreen && options.controls.fill && screen) {
        return canvasCovering(*screen);
    }
    return options.canvas;
}

// The option column is padded to 25 characters, the same width passed to controlOptionsHelp, so
// the control options line up with these.
std::string liveUsageText() {
    return "Usage: glintara [--camera INDEX] [--size N|WxH] [CONTROL OPTIONS]\n"
           "                [--fullscreen | --no-window]\n"
           "                [--virtual-camera [DEVICE]] [--record FILE] [--record-capture FILE]\n"
           "                [--sound] [--preset FILE] [--osc [PORT]] [--osc-listen ADDRESS]\n"
           "                [--midi [PORT]] [--midi-map FILE]\n"
           "                [--react SOURCE:CONTROL=AMOUNT] [--react-input SOURCE]\n"
           "Shows camera INDEX as a turning kaleidoscope.\n"
           "  --camera INDEX         the camera to open, from 0 to 63 (default 0)\n"
           "  --size N|WxH           the kaleidoscope's size, N x N or W x H, each a multiple of\n"
           "                         8 from 128 to 4096 (default 640); the star is that of the\n"
           "                         shorter side N, and the camera is asked for N x 3N/4\n"
           "  --fullscreen           the kaleidoscope fills the screen (a double click on it\n"
           "                         toggles full screen); with --fill and no --size, it is\n"
           "                         made at the screen's own size\n"
           "  --no-window            no window: for --virtual-camera or --record alone\n"
           "  --virtual-camera       publish the kaleidoscope as the PipeWire camera \"Glintara\"\n"
           "  --virtual-camera DEVICE  or write it to a v4l2loopback device (/dev/videoN)\n"
           "  --record FILE          record the kaleidoscope as shown (.mp4, .m4v, .mov, .mkv,\n"
           "                         .webm or .avi); FILE appears when the program ends\n"
           "  --record-capture FILE  record the camera picture with its guide triangle\n"
           "  --sound                record the default sound input too\n"
           "  --preset FILE          start from the look in FILE; its numbered slots are\n"
           "                         recalled and stored over OSC, and saved back to FILE\n"
           "  --osc [PORT]           take controls as OSC messages on UDP PORT (default 9000)\n"
           "                         from this machine: /glintara/zoom 2, /glintara/zoom/norm\n"
           "                         0.5, /glintara/center 0.3 0.6, /glintara/preset/recall 1\n"
           "  --osc-listen ADDRESS   listen on that interface's address instead (0.0.0.0: all),\n"
           "                         so that anyone on its network can steer the kaleidoscope\n"
           "  --midi [PORT]          take controls from a MIDI input named \"Glintara\" (ALSA or\n"
           "                         JACK), connected to the source port PORT names; knobs 1-6\n"
           "                         move zoom, speed, centre x and y, angle and turning, and a\n"
           "                         note turns the turning over\n"
           "  --midi-map FILE        map MIDI by FILE instead: 'cc 21 zoom', 'note 36 turning',\n"
           "                         'note 40 recall 1', 'cc 22 center-x channel 2'\n"
           "  --react-input SOURCE   the sound input --react listens to (default: the default\n"
           "                         input of PulseAudio or PipeWire)\n"
           "  --help                 show this text\n"
           "The controls the run starts with:\n" +
           controlOptionsHelp(25) +
           "Keys: S or s stops and restarts the turning; any other key quits.\n"
           "Mouse, in the Capture window: press or drag the left button to sample there, turn\n"
           "the wheel to zoom, click the right button to go back to the middle at zoom 1.\n";
}

}  // namespace glintara
