/*
 * Runs the live program. runLiveProgram parses the command line, prints help or usage errors,
 * checks that the two recordings are different files, quiets library logging, catches
 * interruptions and hands runApplication a Platform. livePlatform builds that Platform from
 * factories that each capture a copy of the options. The camera, screen, outputs, control inputs
 * and sound listener are therefore opened only when those factories are called. Everything written
 * to standard error goes through KeptLines, so a failing run started without a terminal can show
 * what was said in a dialog.
 */
#include "app/live_program.hpp"

#include <unistd.h>

#include <iostream>
#include <streambuf>
#include <string_view>

#include "app/inputs/midi_input.hpp"
#include "app/inputs/osc_input.hpp"
#include "app/inputs/sound_listener.hpp"
#include "app/loop/latest_frame.hpp"
#include "app/loop/no_screen.hpp"
#include "app/outputs/recorder.hpp"
#include "app/outputs/virtual_camera.hpp"
#include "app/screen/display.hpp"
#include "app/screen/failure_dialog.hpp"
#include "app/screen/highgui_screen.hpp"
#include "core/workspace.hpp"
#include "media/ffmpeg_log.hpp"
#include "support/interruption.hpp"
#include "support/library_log.hpp"
#include "support/output_names.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

// Exit status for a refused command line; other failures here give 1.
constexpr int kUsageMistake = 2;

// Standard error as it is, keeping a copy of what is said for a dialog.
class KeptLines final : public std::streambuf {
  public:
    // Writes through to the stream's current buffer, so output still reaches std::cerr while a
    // copy builds up.
    explicit KeptLines(std::ostream& to) : to_(*to.rdbuf()) {}
    const std::string& kept() const { return kept_; }

  private:
    // Called for single characters, since this streambuf sets no buffer of its own; each one is
    // both kept and passed on, and eof comes back unchanged.
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            kept_.push_back(static_cast<char>(c));
            return to_.sputc(static_cast<char>(c));
        }
        return c;
    }
    // Bulk writes are kept whole even if the target takes fewer characters; the count returned is
    // the target's.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        kept_.append(text, static_cast<std::size_t>(count));
        return to_.sputn(text, count);
    }
    int sync() override { return to_.pubsync(); }

    std::streambuf& to_;
    std::string kept_;
};

// Started from the desktop's menu, with no terminal for the failure's line and windows asked
// for, a person sees it in a dialog too. The status stays as it is.
int shownToo(int status, const KeptLines& said, bool windows) {
    // All four must hold: a failure, windows asked for, standard error not a terminal, and
    // something said. A usage mistake run from a terminal is only printed.
    if (status != 0 && windows && isatty(STDERR_FILENO) == 0 && !said.kept().empty()) {
        showFailureDialog(said.kept());
    }
    return status;
}

// Whether the command line asks for windows, as far as it can be read.
bool windowsAsked(int argc, const char* const* argv) {
    // Reads the raw arguments, so even a command line the parser refuses can tell whether a dialog
    // is wanted.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-window") {
            return false;
        }
    }
    return true;
}

std::vector<std::unique_ptr<FrameOutput>> openOutputs(const LiveOptions& options) {
    // The capture recording takes the geometry's camera frame size, while the kaleidoscope
    // recording and the virtual camera take the canvas.
    const Geometry geometry = geometryFor(options.side());
    const cv::Size canvas = options.canvas;
    std::vector<std::unique_ptr<FrameOutput>> outputs;
    if (options.virtualCamera) {
        // A camera that is all the run does ends it when PipeWire ends.
        const bool aloneInTheRun =
            !options.window && options.record.empty() && options.recordCapture.empty();
        outputs.push_back(openVirtualCamera(
            *options.virtualCamera, canvas,
            aloneInTheRun ? WhenPipewireEnds::EndTheRun : WhenPipewireEnds::WaitForItsReturn,
            std::cerr));
    }
    if (!options.record.empty()) {
        outputs.push_back(std::make_unique<Recorder>(
            options.record, Recorder::Picture::Kaleidoscope, canvas, options.sound));
    }
    if (!options.recordCapture.empty()) {
        outputs.push_back(std::make_unique<Recorder>(
            options.recordCapture, Recorder::Picture::Capture, geometry.frameSize, options.sound));
    }
    return outputs;
}

std::unique_ptr<Screen> openScreen(const LiveOptions& options) {
    if (!options.window) {
        return std::make_unique<NoScreen>();
    }
    // The screen is given the camera frame's width from the geometry, not the canvas's.
    return openHighguiScreen(geometryFor(options.side()).frameSize.width, options.fullscreen);
}

// The two recordings are two files however they are spelt or linked; a usage mistake
// otherwise. Throws UserError where a name cannot be resolved.
std::optional<std::string> recordingsMeet(const LiveOptions& options) {
    // NameSet compares what the names resolve to, so differently spelt or linked names for one
    // file are caught, which checkTogether's plain string comparison cannot do.
    if (options.record.empty() || options.recordCapture.empty() ||
        !NameSet::single(options.record).sharedWith(NameSet::single(options.recordCapture))) {
        return std::nullopt;
    }
    return "--record and --record-capture name the same file '" + options.recordCapture + "'";
}

std::vector<std::unique_ptr<ControlInput>> openInputs(const LiveOptions& options,
                                                      PresetSlots& slots) {
    std::vector<std::unique_ptr<ControlInput>> inputs;
    // OSC opens before MIDI, and either may throw UserError; any input already opened is released
    // as the vector is destroyed.
    if (options.oscPort) {
        inputs.push_back(openOscInput(options.oscListen, *options.oscPort, slots, std::cerr));
    }
    if (options.midiPort) {
        inputs.push_back(openMidiInput(*options.midiPort, options.midiMap, slots, std::cerr));
    }
    return inputs;
}

}  // namespace

Platform livePlatform(const LiveOptions& asked, const CameraOpener& openCamera,
                      PresetSlots& slots) {
    // A copy, so the canvas can be replaced by the one for this screen without changing the
    // caller's options.
    LiveOptions options = asked;
    // The screen size is asked for only when there will be a window, so with --no-window the
    // canvas never follows the screen.
    options.canvas = liveCanvas(asked, asked.window ? displaySize() : std::nullopt);
    const cv::Size frameSize = geometryFor(options.side()).frameSize;
    // Each factory captures options and frameSize by value, so the Platform does not depend on
    // this function's locals. slots is captured by reference and must outlive the Platform.
    return {
        .openSource =
            [=] {
                return std::make_unique<LatestFrameSource>(openCamera(options.camera, frameSize));
            },
        .openScreen = [=] { return openScreen(options); },
        .openOutputs = [=] { return openOutputs(options); },
        .openInputs = [=, &slots] { return openInputs(options, slots); },
        .openListener =
            [=] {
                // No listener is opened unless some --react reaction is set.
                return options.controls.reactions.any() ? openSoundListener(options.reactInput)
                                                        : nullptr;
            },
        .canvas = options.canvas,
        .windows = options.window,
        .start = options.controls,
    };
}

int runLiveProgram(int argc, const char* const* argv, const CameraOpener& openCamera) {
    KeptLines said(std::cerr);
    std::ostream err(&said);
    // Read before parsing, so even a refused command line knows whether to show a dialog.
    const bool windows = windowsAsked(argc, argv);
    const LiveCommandLine commandLine = parseLiveCommandLine(argc, argv);
    // Help goes to standard output with status 0 and never brings a dialog.
    if (std::holds_alternative<HelpRequested>(commandLine)) {
        std::cout << liveUsageText();
        return 0;
    }
    if (const auto* mistake = std::get_if<UsageError>(&commandLine)) {
        err << "glintara: " << mistake->message << "; see glintara --help\n";
        return shownToo(kUsageMistake, said, windows);
    }
    const LiveOptions& options = std::get<LiveOptions>(commandLine);
    // Resolving the file names can throw UserError, which is reported with status 1 rather than as
    // a usage mistake.
    try {
        if (const std::optional<std::string> mistake = recordingsMeet(options)) {
            err << "glintara: " << *mistake << "; see glintara --help\n";
            return shownToo(kUsageMistake, said, windows);
        }
    } catch (const UserError& error) {
        err << "glintara: " << error.what() << '\n';
        return shownToo(1, said, windows);
    }
    // Done once every command line check has passed and before any device or file is opened.
    silenceLibraryLog();
    media::silenceFfmpeg();
    // Ctrl-C, SIGTERM and SIGHUP end the run as a quit key does, recordings finished.
    catchInterruptions();
    // Declared before platform, so it outlives the input factory that holds a reference to it.
    PresetSlots slots(options.presetFile, options.presets);
    const Platform platform = livePlatform(options, openCamera, slots);
    // The run's own status also goes through shownToo, so a failure during the run gets a dialog
    // when there is no terminal.
    return shownToo(runApplication(platform, std::cout, err, renderFrame), said, windows);
}

}  // namespace glintara
