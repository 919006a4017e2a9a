/*
 * Turns heard sound into control changes. Reactor collects beats and the latest loudness level;
 * react() folds pending beat steps into the base angle, then returns a copy with decaying beat
 * offsets and loudness offsets on top. SoundReplay feeds recorded beats and readings to its
 * Reactor up to each frame's time, through indices that only move forward.
 */
#include "core/reactions.hpp"

#include <algorithm>
#include <cmath>

namespace glintara {
namespace {

constexpr double kBeatFallSeconds = 0.2;
constexpr std::size_t kAngle = 0;

// What a beat heard `since` seconds ago still adds, as a share of its amount.
double beatShare(std::optional<double> since) {
    // Falls linearly: 1 right after the beat, 0.5 at 0.1 s, 0 from 0.2 s on; no beat yet, or a
    // time before the beat, gives 0.
    return since && *since >= 0.0 ? std::max(0.0, 1.0 - *since / kBeatFallSeconds) : 0.0;
}

}  // namespace

void Reactor::beat(double time) {
    ++beatsUntaken_;
    lastBeat_ = time;
}

Controls Reactor::react(Controls& base, double time) {
    const Reactions& amounts = base.reactions;
    if (beatsUntaken_ > 0) {
        // The angle's beat amount is rounded to whole degrees and multiplied by the beats since
        // the last frame, e.g. an amount of 15 with 2 beats steps by 30.
        const long long step = std::llround(amounts.beat[kAngle]) * beatsUntaken_;
        base.angle = static_cast<int>(((base.angle + step) % 360 + 360) % 360);
        beatsUntaken_ = 0;
    }
    Controls shown = base;
    const double share = beatShare(lastBeat_ ? std::optional(time - *lastBeat_) : std::nullopt);
    for (std::size_t i = 0; i < kReactable; ++i) {
        const double offset =
            (i == kAngle ? 0.0 : amounts.beat[i] * share) + amounts.loudness[i] * level_;
        if (offset != 0.0) {
            const Control& control = *findControl(kReactableNames[i]);
            const double moved = control.get(base) + offset;
            setControl(shown, control,
                       control.wraps ? std::fmod(std::fmod(std::round(moved), 360.0) + 360.0, 360.0)
                                     : moved);
        }
    }
    return shown;
}

SoundReplay::SoundReplay(std::vector<double> beats, std::vector<LevelReading> levels)
    : beats_(std::move(beats)), levels_(std::move(levels)) {}

Controls SoundReplay::react(Controls& base, double time) {
    // The indices never go back, so each beat and reading is heard once; both lists must be in
    // time order.
    for (; nextBeat_ < beats_.size() && beats_[nextBeat_] <= time; ++nextBeat_) {
        reactor_.beat(beats_[nextBeat_]);
    }
    for (; nextLevel_ < levels_.size() && levels_[nextLevel_].time <= time; ++nextLevel_) {
        reactor_.level(levels_[nextLevel_].level);
    }
    return reactor_.react(base, time);
}

}  // namespace glintara
