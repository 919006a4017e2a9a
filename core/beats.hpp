// The beats in a sound: aubio's onset detection on the mono mix at its own rate, tuned so
// that clicks, drums and spoken syllables are heard as beats and a steady tone or silence
// gives none. The only part of the program that sees aubio.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "core/loudness.hpp"

namespace glintara {

class BeatDetector {
  public:
    // Throws std::runtime_error when aubio cannot work at that rate.
    explicit BeatDetector(unsigned sampleRate);
    ~BeatDetector();
    BeatDetector(const BeatDetector&) = delete;
    BeatDetector& operator=(const BeatDetector&) = delete;

    // Takes the next mono samples (-1 to 1); appends the beats they complete, each at the time
    // in the sound where it starts (seconds from the sound's start).
    void take(std::span<const float> samples, std::vector<double>& beats);

  private:
    struct Aubio;
    std::unique_ptr<Aubio> aubio_;
};

// What is heard in a whole sound: its beats and its loudness readings, on the file's clock.
struct HeardSound {
    std::vector<double> beats;
    std::vector<LevelReading> levels;
};

// Listens to mono samples at `sampleRate` whose first sample is at `start` seconds.
HeardSound hearSound(std::span<const float> mono, unsigned sampleRate, double start);

}  // namespace glintara
