// The renderer as the web page drives it: a picture in RGBA, as a canvas holds it, prepared as
// a camera frame is; the capture with its red triangle and the kaleidoscope out in RGBA, ready
// for a canvas. One degree further each frame while turning, steered as the live program is.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/beats.hpp"
#include "core/frame_sequence.hpp"
#include "core/loudness.hpp"
#include "core/reactions.hpp"
#include "core/steering.hpp"
#include "core/workspace.hpp"

namespace glintara::web {

class WebKaleidoscope {
  public:
    explicit WebKaleidoscope(cv::Size canvas);

    // Renders on another canvas (each side a multiple of 8 from 128 to 4096) from the next
    // frame on; the angle and the sample stay.
    void setCanvas(cv::Size canvas);

    // Where the page puts the next picture, width x height RGBA, rows packed; kept from one
    // frame to the next while the size stays.
    std::uint8_t* pictureBuffer(int width, int height);

    // Renders the picture at the current angle into both outputs, as the music heard moves it
    // at `now` (seconds, on the clock listen() is given), then turns on.
    void render(double now = 0.0);

    // From now on listens to mono samples at `sampleRate` for the reactions.
    void startListening(int sampleRate);
    // Where the page puts the next `count` samples (-1 to 1); kept while the count stays.
    float* soundBuffer(int count);
    // Hears the samples put there, which reached the page at `now`.
    void listen(int count, double now);

    // The outputs of the last render, RGBA with alpha 255: N x 3N/4, N the canvas's shorter
    // side, and the canvas W x H.
    const cv::Mat& capture() const { return captureRgba_; }
    const cv::Mat& kaleidoscope() const { return kaleidoscopeRgba_; }

    // The controls of the next frame.
    const Controls& controls() const { return sequence_.controls(); }
    void setControls(const Controls& controls) { sequence_.setControls(controls); }
    // The steering of a pointer at pixel (x, y) of the capture, or of none when x < 0.
    void steer(bool reset, int x, int y, int zoomSteps);

  private:
    ImageWorkspace workspace_;
    FrameSequence sequence_;
    cv::Mat picture_;     // as the page hands it over
    cv::Mat pictureBgr_;  // the same in BGR, taken into the workspace without a copy
    cv::Mat captureRgba_;
    cv::Mat kaleidoscopeRgba_;

    // The music, where the page listens.
    struct Listening {
        explicit Listening(unsigned sampleRate) : beats(sampleRate), loudness(sampleRate) {}
        BeatDetector beats;
        LoudnessMeter loudness;
        std::vector<double> found;
        std::vector<LevelReading> levels;
    };
    std::optional<Listening> listening_;
    std::vector<float> sound_;
    Reactor reactor_;
};

}  // namespace glintara::web
