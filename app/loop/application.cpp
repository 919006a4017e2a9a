/*
 * Runs the live program over a Platform. It opens the inputs, the listener, the outputs, the
 * source and the screen in that order, builds the image workspace for the canvas, prints the key
 * help when there are windows, and runs the frame loop. Any std::exception from set-up or from the
 * loop becomes one line on err and status 1. Afterwards it tears everything down, finishing the
 * outputs last, so their end lines come after the windows are gone.
 */
#include "app/loop/application.hpp"

#include <exception>
#include <ostream>
#include <string>

#include "app/loop/keys.hpp"
#include "core/workspace.hpp"

namespace glintara {
namespace {

constexpr int kFailure = 1;

// Trailing newlines and spaces are stripped and inner newlines become spaces, so "cannot
// open\nport 9000\n" prints as "glintara: cannot open port 9000". It always returns kFailure, so
// callers can assign the status straight from it.
int reportFailure(std::ostream& err, std::string message) {
    // Library messages can span lines; the user gets one.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    for (char& c : message) {
        if (c == '\n') {
            c = ' ';
        }
    }
    err << "glintara: " << message << '\n';
    return kFailure;
}

// Non-owning pointers for the loop's spans; the unique_ptrs in `outputs` keep ownership and must
// outlive the views.
template <typename Part>
std::vector<Part*> viewsOf(const std::vector<std::unique_ptr<Part>>& outputs) {
    std::vector<Part*> views;
    for (const auto& output : outputs) {
        views.push_back(output.get());
    }
    return views;
}

// Finishes every output, even after one has failed; the status of the whole.
int finishOutputs(std::vector<std::unique_ptr<FrameOutput>>& outputs, std::ostream& out,
                  std::ostream& err, int status) {
    // Each output is reset right after its finish, whether it threw or not. A failure in finish
    // turns the status into 1 even when the run itself ended with 0.
    for (std::unique_ptr<FrameOutput>& output : outputs) {
        try {
            if (const std::string line = output->finish(); !line.empty()) {
                out << line << '\n';
            }
        } catch (const std::exception& error) {
            status = reportFailure(err, error.what());
        }
        output.reset();
    }
    return status;
}

}  // namespace

int runApplication(const Platform& platform, std::ostream& out, std::ostream& err,
                   const RenderStep& render) {
    std::unique_ptr<FrameSource> source;
    std::vector<std::unique_ptr<FrameOutput>> outputs;
    std::vector<std::unique_ptr<ControlInput>> inputs;
    std::unique_ptr<SoundListener> listener;
    std::unique_ptr<Screen> screen;
    ImageWorkspace workspace;
    int status = 0;
    try {
        // The inputs and outputs first: a port, PipeWire, the device or a recording's folder
        // that cannot be had is said even where there is no camera.
        inputs = platform.openInputs();
        listener = platform.openListener();
        outputs = platform.openOutputs();
        source = platform.openSource();
        screen = platform.openScreen();
        workspace = createWorkspace(platform.canvas);
        if (platform.windows) {
            printKeyHelp(out);
        }

        const std::vector<FrameOutput*> views = viewsOf(outputs);
        const std::vector<ControlInput*> inputViews = viewsOf(inputs);
        // NoFrame is the only loop end turned into a failure; an exit key, a closed window or an
        // interruption leaves the status at 0.
        if (runFrameLoop(*source, *screen, workspace, render, views,
                         {platform.start, inputViews, listener.get()}) == LoopEnd::NoFrame) {
            status = reportFailure(err, "no frame could be taken from the camera");
        }
    } catch (const std::exception& error) {
        status = reportFailure(err, error.what());
    }
    // Torn down in a fixed order before the outputs are finished: the inputs and the listener,
    // then the source, then the images, then the windows.
    inputs.clear();
    listener.reset();
    source.reset();
    // Assigning an empty workspace frees its images before the screen is released.
    workspace = ImageWorkspace{};
    screen.reset();
    return finishOutputs(outputs, out, err, status);
}

}  // namespace glintara
