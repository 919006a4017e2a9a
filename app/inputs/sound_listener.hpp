// Listening to a sound input for the reactions: its samples read on a thread of their own,
// their beats and loudness found there, and handed to the frame loop at each frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/loop/platform.hpp"

namespace glintara {

// Called on the listening thread with the wall-clock time, in seconds, at which each beat's
// first sample was heard (for make bench).
using BeatHeard = std::function<void(double heardAt)>;

// Opens the source ("default": the default input); throws UserError naming it when it cannot.
std::unique_ptr<SoundListener> openSoundListener(const std::string& source,
                                                 BeatHeard beatHeard = {});

}  // namespace glintara
