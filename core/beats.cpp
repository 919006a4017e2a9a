#include "core/beats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <aubio/aubio.h>

namespace glintara {
namespace {

constexpr uint_t kWindow = 512;
constexpr uint_t kHop = 256;
constexpr smpl_t kThreshold = 0.3f;
constexpr smpl_t kLeastGapMs = 80.0f;  // two beats never come closer
// A beat is only heard where one of the last few hops is louder than this: aubio's own gate
// looks at the hop in which it finds the beat, which after a short click is already silent,
// and its first hop counts as a beat even in silence.
constexpr double kSilenceDb = -50.0;
constexpr std::size_t kHopsHeard = 8;

constexpr std::array<double, kHopsHeard> silentHops() {
    std::array<double, kHopsHeard> levels{};
    levels.fill(-std::numeric_limits<double>::infinity());
    return levels;
}

}  // namespace

struct BeatDetector::Aubio {
    aubio_onset_t* onset = nullptr;
    fvec_t* hop = nullptr;
    fvec_t* found = nullptr;
    uint_t filled = 0;
    std::array<double, kHopsHeard> recentDb = silentHops();  // the last hops' levels, round
    std::size_t nextDb = 0;

    // Whether one of the last hops was louder than silence.
    bool heardSomething() const {
        return *std::max_element(recentDb.begin(), recentDb.end()) > kSilenceDb;
    }
    void noteLevel() {
        double squares = 0.0;
        for (uint_t i = 0; i < kHop; ++i) {
            squares += static_cast<double>(hop->data[i]) * hop->data[i];
        }
        recentDb[nextDb] = squares > 0.0 ? 10.0 * std::log10(squares / kHop) : -HUGE_VAL;
        nextDb = (nextDb + 1) % kHopsHeard;
    }

    ~Aubio() {
        if (onset != nullptr) {
            del_aubio_onset(onset);
        }
        if (hop != nullptr) {
            del_fvec(hop);
        }
        if (found != nullptr) {
            del_fvec(found);
        }
    }
};

BeatDetector::BeatDetector(unsigned sampleRate) : aubio_(std::make_unique<Aubio>()) {
    aubio_->onset = new_aubio_onset("hfc", kWindow, kHop, sampleRate);
    aubio_->hop = new_fvec(kHop);
    aubio_->found = new_fvec(1);
    if (aubio_->onset == nullptr || aubio_->hop == nullptr || aubio_->found == nullptr ||
        aubio_onset_set_threshold(aubio_->onset, kThreshold) != 0 ||
        aubio_onset_set_silence(aubio_->onset, -HUGE_VALF) != 0 ||
        aubio_onset_set_minioi_ms(aubio_->onset, kLeastGapMs) != 0) {
        throw std::runtime_error("the beats of sound at " + std::to_string(sampleRate) +
                                 " Hz cannot be found");
    }
}

BeatDetector::~BeatDetector() = default;

void BeatDetector::take(std::span<const float> samples, std::vector<double>& beats) {
    Aubio& aubio = *aubio_;
    for (const float sample : samples) {
        aubio.hop->data[aubio.filled++] = sample;
        if (aubio.filled == kHop) {
            aubio.filled = 0;
            aubio.noteLevel();
            aubio_onset_do(aubio.onset, aubio.hop, aubio.found);
            if (aubio.found->data[0] != 0.0f && aubio.heardSomething()) {
                beats.push_back(aubio_onset_get_last_s(aubio.onset));
            }
        }
    }
}

HeardSound hearSound(std::span<const float> mono, unsigned sampleRate, double start) {
    HeardSound heard;
    BeatDetector(sampleRate).take(mono, heard.beats);
    LoudnessMeter(sampleRate).take(mono, heard.levels);
    for (double& beat : heard.beats) {
        beat += start;
    }
    for (LevelReading& reading : heard.levels) {
        reading.time += start;
    }
    return heard;
}

}  // namespace glintara
