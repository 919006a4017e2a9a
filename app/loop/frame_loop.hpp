// The frame loop: take a frame, render it at the current angle, show both windows and hand
// the frame to the other outputs, react to a key. Reaches the machine only through
// FrameSource, Screen and FrameOutput.
#pragma once

#include <span>

#include "app/loop/platform.hpp"
#include "core/frame_sequence.hpp"
#include "core/workspace.hpp"

namespace glintara {

inline constexpr int kKeyWaitMs = 30;

enum class LoopEnd { ExitKey, WindowClosed, NoFrame, Interrupted };

// The controls the loop starts with, where changes to them come from besides the keys and
// the mouse, and what it hears, if anything.
struct LoopStart {
    Controls controls;
    std::span<ControlInput* const> inputs;
    SoundListener* listener = nullptr;
};

// Runs until an exit key, a closed window, a missing frame or a signal that asks the program
// to end (once signals are caught).
LoopEnd runFrameLoop(FrameSource& source, Screen& screen, ImageWorkspace& workspace,
                     const RenderStep& render, std::span<FrameOutput* const> outputs = {},
                     const LoopStart& start = {});

}  // namespace glintara
