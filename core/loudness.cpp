/*
 * Measures loudness from mono samples. A ring buffer holds the last window; every kHop samples,
 * reading() takes the RMS in dBFS, take() smooths it with separate rise and fall weights, and
 * levelOfDecibels maps it to 0..1. mixToMono averages channel planes into the mono input that take
 * expects.
 */
#include "core/loudness.hpp"

#include <algorithm>
#include <cmath>

namespace glintara {
namespace {

constexpr double kSilence = -120.0;  // dBFS, what silence reads
constexpr double kQuietest = -48.0;  // level 0
constexpr double kLoudest = -6.0;    // level 1
constexpr double kRiseSeconds = 0.020;
constexpr double kFallSeconds = 0.250;

double share(double seconds, double timeConstant) {
    // The share of the gap that a one-pole smoother closes over `seconds`; e.g. at 48 kHz a hop
    // lasts 512/48000 ≈ 0.0107 s, so rise is 1 - e^(-0.533) ≈ 0.41.
    return 1.0 - std::exp(-seconds / timeConstant);
}

}  // namespace

double levelOfDecibels(double decibels) {
    // e.g. -27 dBFS gives (-27 + 48) / 42 = 0.5; anything at or below -48 gives 0.
    return std::clamp((decibels - kQuietest) / (kLoudest - kQuietest), 0.0, 1.0);
}

void mixToMono(const float* const* planes, int channels, int frames, std::vector<float>& mono) {
    mono.assign(static_cast<std::size_t>(frames), 0.0f);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < frames; ++i) {
            mono[static_cast<std::size_t>(i)] += planes[c][i];
        }
    }
    for (float& sample : mono) {
        sample /= static_cast<float>(channels);
    }
}

LoudnessMeter::LoudnessMeter(double sampleRate)
    : sampleRate_(sampleRate),
      rise_(share(kHop / sampleRate, kRiseSeconds)),
      fall_(share(kHop / sampleRate, kFallSeconds)),
      smoothed_(kSilence) {}

double LoudnessMeter::reading() const {
    double squares = 0.0;
    for (const float sample : window_) {
        squares += static_cast<double>(sample) * sample;
    }
    // Always divides by the full window, so before 1024 samples have arrived the window's initial
    // zeros count as silence.
    const double rms = std::sqrt(squares / kWindow);
    // An RMS of zero has no logarithm and reads as silence; any quieter reading is floored at
    // -120.
    return rms > 0.0 ? std::max(kSilence, 20.0 * std::log10(rms)) : kSilence;
}

void LoudnessMeter::take(std::span<const float> samples, std::vector<LevelReading>& readings) {
    for (const float sample : samples) {
        window_[next_] = sample;
        next_ = (next_ + 1) % kWindow;
        // taken_ counts every sample across calls, so readings fall on every 512th sample overall,
        // however the input is split into calls.
        if (++taken_ % kHop == 0) {
            const double decibels = reading();
            smoothed_ += (decibels > smoothed_ ? rise_ : fall_) * (decibels - smoothed_);
            readings.push_back(
                {static_cast<double>(taken_) / sampleRate_, levelOfDecibels(smoothed_)});
        }
    }
}

}  // namespace glintara
