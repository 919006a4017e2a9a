// What the sound does to the controls: the loudness readings worked out by hand, the beats
// found in generated sounds, and the reactions a frame is drawn with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/beats.hpp"
#include "core/loudness.hpp"
#include "core/reactions.hpp"

namespace glintara {
namespace {

constexpr int kRate = 48000;

// `seconds` of sound whose sample at time t is sound(t).
std::vector<float> generated(double seconds, const std::function<double(double)>& sound) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(sound(static_cast<double>(i) / kRate));
    }
    return samples;
}

double sine(double amplitude, double hertz, double t) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hertz * t);
}

// A 5 ms click of 2 kHz every half second from 1.0 s: 120 beats a minute.
double clicks(double t) {
    return t >= 1.0 && std::fmod(t - 1.0, 0.5) < 0.005 ? sine(0.8, 2000, t) : 0.0;
}

// A drum loop: a kick (a falling 60 Hz thump) on each beat at 100 a minute, a snare (a burst
// of noise) between them.
double drums(double t) {
    const double beat = 0.6;
    const double since = std::fmod(t, beat);
    const double kick = std::exp(-since * 30) * sine(0.9, 60 + 40 * std::exp(-since * 20), since);
    const double offbeat = std::fmod(t + beat / 2, beat);
    const double noise = std::sin(t * 12345.678 * (1 + t)) * std::sin(t * 98765.4321);
    return kick + std::exp(-offbeat * 40) * 0.5 * noise;
}

struct Heard {
    const char* name;
    std::function<double(double)> sound;
    double seconds;
    std::vector<double> beats;  // when a listener hears one, each found within 30 ms
};

void PrintTo(const Heard& h, std::ostream* out) {
    *out << h.name;
}

class Beats : public testing::TestWithParam<Heard> {};

TEST_P(Beats, AreFoundWhereAListenerHearsThemAndNowhereElse) {
    const Heard& h = GetParam();
    const std::vector<float> sound = generated(h.seconds, h.sound);
    const HeardSound heard = hearSound(sound, kRate, 0.0);
    ASSERT_EQ(heard.beats.size(), h.beats.size()) << testing::PrintToString(heard.beats);
    for (std::size_t i = 0; i < h.beats.size(); ++i) {
        EXPECT_NEAR(heard.beats[i], h.beats[i], 0.03) << "beat " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, Beats,
    testing::Values(Heard{"Clicks", clicks, 4.0, {1.0, 1.5, 2.0, 2.5, 3.0, 3.5}},
                    Heard{"Silence", [](double) { return 0.0; }, 3.0, {}},
                    Heard{"SteadyToneFromHalfASecond",
                          [](double t) { return t >= 0.5 ? sine(0.5, 1000, t) : 0.0; },
                          4.0,
                          {0.5}},
                    Heard{"Drums", drums, 3.0, {0.0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.4, 2.7}}),
    [](const testing::TestParamInfo<Heard>& info) { return info.param.name; });

// Worked by hand. A sine of peak A has the RMS A / sqrt 2: at -6 dBFS, A = 0.501187 and the
// RMS reads -6 - 3.0103 = -9.0103 dBFS, the level (48 - 9.0103) / 42 = 0.92833; at -20 dBFS,
// (48 - 23.0103) / 42 = 0.59499. A 1500 Hz tone at 48 kHz has 32 samples a period, so every
// window of 1024 holds whole periods. Silence reads -120: level 0. Rising, the smoothed value
// moves 1 - exp(-(512 / 48000) / 0.02) = 0.4134 of the way each reading; after the tone it
// falls from -9.01 with a time constant of 250 ms, and is below -48 (level 0) once
// 111 exp(-t / 0.25) < 72, t > 0.108 s, plus the 21 ms the window takes to empty.
TEST(Loudness, ReadsTheLevelTheDefinitionGives) {
    const double peaks[] = {std::pow(10.0, -6.0 / 20), std::pow(10.0, -20.0 / 20)};
    const double levels[] = {0.92833, 0.59499};
    for (int i = 0; i < 2; ++i) {
        const std::vector<float> sound = generated(
            3.0, [&](double t) { return t >= 1.0 && t < 2.0 ? sine(peaks[i], 1500, t) : 0.0; });
        std::vector<LevelReading> readings;
        LoudnessMeter meter(kRate);
        meter.take(sound, readings);
        ASSERT_EQ(readings.size(), sound.size() / 512);
        for (std::size_t k = 0; k < readings.size(); ++k) {
            const double t = readings[k].time;
            EXPECT_DOUBLE_EQ(t, (k + 1) * 512.0 / kRate);
            if (t < 1.0 || t > 2.0 + 0.108 + 0.0214 + 0.011) {
                EXPECT_EQ(readings[k].level, 0.0) << "at " << t;
            } else if (t > 1.3 && t < 2.0) {
                EXPECT_NEAR(readings[k].level, levels[i], 2e-5) << "at " << t;
            }
        }
    }
}

// A frame's controls: a beat steps the angle and it stays; it lifts the zoom, which falls back
// over 200 ms; the loudness adds its amount times the level; everything stays in range.
TEST(Reactor, MovesTheControlsAsTheSoundSays) {
    Controls base;
    base.angle = 350;
    base.reactions.beat = {30, 0, 0, 0, 2.0};
    base.reactions.loudness = {0, 0, 0.5, 0, 1.0};
    Reactor reactor;
    struct Step {
        double time;
        bool beat;
        double level;
        int angle;
        double zoom;
        double centerX;
    };
    const Step steps[] = {
        {0.0, false, 0.0, 350, 1.0, 0.5},  // nothing heard: as it was
        {1.0, true, 0.0, 20, 3.0, 0.5},    // a beat: 350 + 30 round to 20; zoom 1 + 2
        {1.1, false, 0.0, 20, 2.0, 0.5},   // half way back
        {1.2, false, 0.0, 20, 1.0, 0.5},   // back
        {1.3, false, 0.5, 20, 1.5, 0.75},  // half loud: zoom 1 + 0.5, centre 0.5 + 0.25
        {1.3, true, 1.0, 50, 4.0, 1.0},    // both: 1 + 2 + 1, centre held at 1
    };
    for (const Step& step : steps) {
        if (step.beat) {
            reactor.beat(step.time);
        }
        reactor.level(step.level);
        const Controls shown = reactor.react(base, step.time);
        EXPECT_EQ(shown.angle, step.angle) << "at " << step.time;
        EXPECT_EQ(base.angle, step.angle) << "the step is kept, at " << step.time;
        EXPECT_DOUBLE_EQ(shown.sample.zoom, step.zoom) << "at " << step.time;
        EXPECT_DOUBLE_EQ(shown.sample.centerX, step.centerX) << "at " << step.time;
        EXPECT_EQ(base.sample, Sample{}) << "the base is untouched, at " << step.time;
    }
}

}  // namespace
}  // namespace glintara
