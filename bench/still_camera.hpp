// A camera for the live benchmarks: one noisy still picture, given 30 times a second until
// told to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include <opencv2/core.hpp>

#include "app/loop/platform.hpp"

namespace glintara {

class StillCamera final : public FrameSource {
  public:
    explicit StillCamera(const std::atomic<bool>& stop) : picture_(480, 640, CV_8UC3), stop_(stop) {
        cv::randu(picture_, 0, 256);
    }
    bool read(cv::Mat& frame) override {
        next_ += kPeriod;
        std::this_thread::sleep_until(next_);
        picture_.copyTo(frame);
        return !stop_;
    }

  private:
    static constexpr std::chrono::microseconds kPeriod{33333};
    cv::Mat picture_;
    const std::atomic<bool>& stop_;
    Clock::time_point next_ = Clock::now();
};

}  // namespace glintara
