// Loudness as the reactions read it. Every 512 samples a reading: the RMS of the last 1024
// samples of the mono mix, in dBFS (silence -120), smoothed in dB (towards a higher reading
// with a time constant of 20 ms, a lower one 250 ms), and taken linearly from -48 dBFS (0) to
// -6 dBFS (1), clipped.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace glintara {

struct LevelReading {
    double time;   // seconds from the sound's start to the reading's last sample
    double level;  // 0 to 1
};

class LoudnessMeter {
  public:
    static constexpr int kHop = 512;
    static constexpr int kWindow = 1024;

    explicit LoudnessMeter(double sampleRate);

    // Takes the next mono samples (-1 to 1); appends the readings they complete.
    void take(std::span<const float> samples, std::vector<LevelReading>& readings);

  private:
    double reading() const;

    double sampleRate_;
    double rise_;  // the share of the difference the smoothed value moves, rising
    double fall_;  // and falling
    std::array<float, kWindow> window_{};
    std::size_t next_ = 0;  // where the next sample goes in the window, round
    long long taken_ = 0;
    double smoothed_;
};

// A dBFS value on the 0 to 1 scale, clipped.
double levelOfDecibels(double decibels);

// Mixes `frames` samples of `channels` planes to mono, their mean, into `mono` (replaced).
void mixToMono(const float* const* planes, int channels, int frames, std::vector<float>& mono);

}  // namespace glintara
