// A sound input read as mono samples for listening to, on a thread of its own: each fragment
// of about 5 ms handed on as it arrives, with the wall-clock time of its first sample.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/ffmpeg_handles.hpp"

namespace glintara::media {

class LiveSamples {
  public:
    // Called on the reader's thread with the samples (-1 to 1) and when the first was heard,
    // in seconds of the wall clock. It must not throw.
    using Take = std::function<void(std::span<const float> mono, double heardAt)>;

    static constexpr int kSampleRate = 48000;

    // Opens the source ("default" for the default input) and starts reading; throws
    // UserError naming it when it cannot be opened.
    LiveSamples(const std::string& source, Take take);
    ~LiveSamples();
    LiveSamples(const LiveSamples&) = delete;
    LiveSamples& operator=(const LiveSamples&) = delete;

  private:
    void read();

    FormatInputPtr input_;
    Take take_;
    std::vector<float> mono_;
    std::atomic<bool> stopping_ = false;
    std::thread reader_;
};

}  // namespace glintara::media
