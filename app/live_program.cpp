#include "app/live_program.hpp"

#include <iostream>

#include "app/inputs/midi_input.hpp"
#include "app/inputs/osc_input.hpp"
#include "app/inputs/sound_listener.hpp"
#include "app/loop/latest_frame.hpp"
#include "app/loop/no_screen.hpp"
#include "app/outputs/recorder.hpp"
#include "app/outputs/virtual_camera.hpp"
#include "app/screen/highgui_screen.hpp"
#include "core/workspace.hpp"
#include "media/ffmpeg_log.hpp"
#include "support/interruption.hpp"
#include "support/library_log.hpp"
#include "support/output_names.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

constexpr int kUsageMistake = 2;

std::vector<std::unique_ptr<FrameOutput>> openOutputs(const LiveOptions& options) {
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
    return openHighguiScreen(geometryFor(options.side()).frameSize.width, options.fullscreen);
}

// The two recordings are two files however they are spelt or linked; a usage mistake
// otherwise. Throws UserError where a name cannot be resolved.
std::optional<std::string> recordingsMeet(const LiveOptions& options) {
    if (options.record.empty() || options.recordCapture.empty() ||
        !NameSet::single(options.record).sharedWith(NameSet::single(options.recordCapture))) {
        return std::nullopt;
    }
    return "--record and --record-capture name the same file '" + options.recordCapture + "'";
}

std::vector<std::unique_ptr<ControlInput>> openInputs(const LiveOptions& options,
                                                      PresetSlots& slots) {
    std::vector<std::unique_ptr<ControlInput>> inputs;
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
    LiveOptions options = asked;
    options.canvas = liveCanvas(asked, asked.window ? displaySize() : std::nullopt);
    const cv::Size frameSize = geometryFor(options.side()).frameSize;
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
                return options.controls.reactions.any() ? openSoundListener(options.reactInput)
                                                        : nullptr;
            },
        .canvas = options.canvas,
        .windows = options.window,
        .start = options.controls,
    };
}

int runLiveProgram(int argc, const char* const* argv, const CameraOpener& openCamera) {
    const LiveCommandLine commandLine = parseLiveCommandLine(argc, argv);
    if (std::holds_alternative<HelpRequested>(commandLine)) {
        std::cout << liveUsageText();
        return 0;
    }
    if (const auto* mistake = std::get_if<UsageError>(&commandLine)) {
        std::cerr << "glintara: " << mistake->message << "; see glintara --help\n";
        return kUsageMistake;
    }
    const LiveOptions& options = std::get<LiveOptions>(commandLine);
    try {
        if (const std::optional<std::string> mistake = recordingsMeet(options)) {
            std::cerr << "glintara: " << *mistake << "; see glintara --help\n";
            return kUsageMistake;
        }
    } catch (const UserError& error) {
        std::cerr << "glintara: " << error.what() << '\n';
        return 1;
    }
    silenceLibraryLog();
    media::silenceFfmpeg();
    // Ctrl-C, SIGTERM and SIGHUP end the run as a quit key does, recordings finished.
    catchInterruptions();
    PresetSlots slots(options.presetFile, options.presets);
    const Platform platform = livePlatform(options, openCamera, slots);
    return runApplication(platform, std::cout, std::cerr, renderFrame);
}

}  // namespace glintara
