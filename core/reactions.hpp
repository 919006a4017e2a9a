// How the sound moves the controls, from the beats and loudness readings heard. On a beat the
// angle steps by its amount and stays; any other control rises by its amount and falls back
// to where it was over 200 ms. Loudness adds its amount times the level. The results are held
// in each control's range.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/controls.hpp"
#include "core/loudness.hpp"

namespace glintara {

class Reactor {
  public:
    // A beat heard at `time` (seconds, on the same clock as the frames').
    void beat(double time);
    // The latest loudness level, 0 to 1.
    void level(double level) { level_ = level; }

    // The controls a frame at `time` is drawn with: `base`, which keeps the beats' steps of
    // the angle, with the other reactions on top.
    Controls react(Controls& base, double time);

  private:
    int beatsUntaken_ = 0;  // beats whose steps of the angle are still to be taken into base
    std::optional<double> lastBeat_;
    double level_ = 0.0;
};

// Has `sequence` (a FrameSequence, or a filter over one) draw its next frame as `heard` (a
// Reactor, or a SoundReplay) moves its controls at `time`; the beats' steps of the angle stay
// in the sequence's own controls, and it turns on from them.
template <typename Sequence, typename Heard>
void showHeard(Sequence& sequence, Heard& heard, double time) {
    Controls base = sequence.controls();
    sequence.showNext(heard.react(base, time));
    sequence.setControls(base);
}

// The beats and readings of a whole sound, played back frame by frame: each frame reacts to
// everything heard up to its own time.
class SoundReplay {
  public:
    SoundReplay(std::vector<double> beats, std::vector<LevelReading> levels);

    // As Reactor::react, after hearing everything up to `time`, which must not go back.
    Controls react(Controls& base, double time);

  private:
    std::vector<double> beats_;
    std::vector<LevelReading> levels_;
    std::size_t nextBeat_ = 0;
    std::size_t nextLevel_ = 0;
    Reactor reactor_;
};

}  // namespace glintara
