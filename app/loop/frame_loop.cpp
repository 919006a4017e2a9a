/*
 * Drives one frame per pass. It checks for an interruption and reads a frame, then folds the
 * control inputs and the sound into the sequence's controls. It renders, shows both windows, hands
 * the images to each output, and waits for a key. Finally it applies steering and the key and
 * advances. The sequence holds the controls between passes: each change is read with controls(),
 * edited, and written back with setControls.
 */
#include "app/loop/frame_loop.hpp"

#include "app/loop/keys.hpp"
#include "support/interruption.hpp"

namespace glintara {

LoopEnd runFrameLoop(FrameSource& source, Screen& screen, ImageWorkspace& workspace,
                     const RenderStep& render, std::span<FrameOutput* const> outputs,
                     const LoopStart& start) {
    FrameSequence sequence(start.controls, render);
    Reactor reactor;
    cv::Mat cameraFrame;
    // The key wait is cut short by a waiting frame or a caught signal, so a signal ends the loop
    // at the next pass's check.
    const auto frameWaiting = [&source] {
        return source.frameWaiting() || interruptionSignal() != 0;
    };
    for (;;) {
        if (interruptionSignal() != 0) {
            return LoopEnd::Interrupted;
        }
        // A false read and an empty frame both count as no frame.
        if (!source.read(cameraFrame) || cameraFrame.empty()) {
            return LoopEnd::NoFrame;
        }
        // Frames from a source that cannot tell when they were taken are stamped with the current
        // time.
        const Clock::time_point takenAt = source.lastTakenAt().value_or(Clock::now());
        Controls controls = sequence.controls();
        for (ControlInput* input : start.inputs) {
            input->applyTo(controls);
        }
        sequence.setControls(controls);
        if (start.listener != nullptr) {
            // Drawn as the sound moves it now; the beats' steps of the angle stay.
            start.listener->handTo(reactor);
            showHeard(sequence, reactor, secondsOf(Clock::now()));
        }
        sequence.render(cameraFrame, workspace, Guide::Wanted);
        screen.show(kCaptureWindow, workspace.frameImage);
        screen.show(kKaleidoscopeWindow, workspace.outputImage);
        for (FrameOutput* output : outputs) {
            output->take({workspace.outputImage, workspace.frameImage, takenAt});
        }

        // The key is polled for up to the whole wait, but a frame already waiting is not
        // kept waiting for it.
        const int key = screen.waitKey(kKeyWaitMs, frameWaiting);
        if (screen.windowClosed()) {
            return LoopEnd::WindowClosed;
        }
        // Read again rather than reusing the earlier copy, so the steering and key edits start
        // from what the sequence holds now.
        controls = sequence.controls();
        controls.sample = steer(controls.sample, screen.takeSteering());
        switch (classifyKey(key)) {
            case KeyAction::Exit:
                return LoopEnd::ExitKey;
            case KeyAction::ToggleRotation:
                controls.turning = !controls.turning;
                break;
            case KeyAction::None:
                break;
        }
        sequence.setControls(controls);
        sequence.advance();
    }
}

}  // namespace glintara
