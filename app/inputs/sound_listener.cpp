#include "app/inputs/sound_listener.hpp"

#include <mutex>
#include <optional>
#include <vector>

#include "core/beats.hpp"
#include "core/loudness.hpp"
#include "media/live_samples.hpp"

namespace glintara {
namespace {

// Beats waiting for the loop: at most this many between two frames are kept.
constexpr std::size_t kMostBeatsWaiting = 64;

class PulseListener final : public SoundListener {
  public:
    PulseListener(const std::string& source, BeatHeard beatHeard)
        : beats_(media::LiveSamples::kSampleRate),
          loudness_(media::LiveSamples::kSampleRate),
          beatHeard_(std::move(beatHeard)) {
        found_.reserve(kMostBeatsWaiting);
        levels_.reserve(kMostBeatsWaiting);
        waiting_.reserve(kMostBeatsWaiting);
        // Last: the thread it starts reaches everything above.
        samples_.emplace(
            source, [this](std::span<const float> mono, double heardAt) { listen(mono, heardAt); });
    }
    ~PulseListener() override { samples_.reset(); }

    void handTo(Reactor& reactor) override {
        const std::lock_guard lock(mutex_);
        for (const double beat : waiting_) {
            reactor.beat(beat);
        }
        waiting_.clear();
        reactor.level(level_);
    }

  private:
    // On the listening thread, for each fragment as it arrives.
    void listen(std::span<const float> mono, double heardAt) noexcept {
        try {
            hear(mono, heardAt);
        } catch (...) {
            // Memory for a beat's time could not be had: that fragment goes unheard.
        }
    }
    void hear(std::span<const float> mono, double heardAt) {
        if (!firstHeardAt_) {
            firstHeardAt_ = heardAt;
        }
        found_.clear();
        levels_.clear();
        beats_.take(mono, found_);
        loudness_.take(mono, levels_);
        const double now = secondsOf(Clock::now());
        const std::lock_guard lock(mutex_);
        for (const double beat : found_) {
            if (waiting_.size() < kMostBeatsWaiting) {
                waiting_.push_back(now);
            }
            if (beatHeard_) {
                beatHeard_(*firstHeardAt_ + beat);
            }
        }
        if (!levels_.empty()) {
            level_ = levels_.back().level;
        }
    }

    BeatDetector beats_;
    LoudnessMeter loudness_;
    BeatHeard beatHeard_;
    std::vector<double> found_;
    std::vector<LevelReading> levels_;
    std::optional<double> firstHeardAt_;

    std::mutex mutex_;
    std::vector<double> waiting_;  // when each beat reached the listener, on Clock
    double level_ = 0.0;

    std::optional<media::LiveSamples> samples_;
};

}  // namespace

std::unique_ptr<SoundListener> openSoundListener(const std::string& source, BeatHeard beatHeard) {
    return std::make_unique<PulseListener>(source, std::move(beatHeard));
}

}  // namespace glintara
