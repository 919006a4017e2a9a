// glintara with a generated still picture in place of the camera, taken thirty times a
// second as a camera gives frames, for tests of the real windows, the recordings and the
// virtual camera on a machine without a camera. Everything else, the command line included,
// is the program's own. With GLINTARA_SYNTHETIC_STAMP set, each frame carries its number in
// its bottom-left corner (see tests/helpers/frame_stamp.hpp), so that a test watching the
// windows can count the frames shown.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/live_program.hpp"
#include "tests/helpers/frame_stamp.hpp"
#include "tests/helpers/pictures.hpp"

namespace {

class StillPictureCamera final : public glintara::FrameSource {
  public:
    StillPictureCamera(cv::Mat picture, bool stamped)
        : picture_(std::move(picture)), stamped_(stamped) {}
    bool read(cv::Mat& frame) override {
        next_ += kPeriod;
        std::this_thread::sleep_until(next_);
        picture_.copyTo(frame);
        if (stamped_) {
            glintara::testing_support::stampFrameNumber(frame, number_++);
        }
        return true;
    }

  private:
    static constexpr std::chrono::microseconds kPeriod{33333};
    cv::Mat picture_;
    bool stamped_;
    unsigned number_ = 0;
    glintara::Clock::time_point next_ = glintara::Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    return glintara::runLiveProgram(argc, argv, [](int, cv::Size) {
        return std::make_unique<StillPictureCamera>(
            glintara::testing_support::syntheticScene(),
            std::getenv("GLINTARA_SYNTHETIC_STAMP") != nullptr);
    });
}
