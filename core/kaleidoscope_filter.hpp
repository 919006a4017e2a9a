// A filter's work on one frame, for the plugins that live inside other programs' pipelines:
// any frame in, prepared as a camera frame is, and the kaleidoscope or the guide picture out,
// one degree further each frame while turning.
#pragma once

#include <opencv2/core.hpp>

#include "core/frame_sequence.hpp"
#include "core/workspace.hpp"

namespace glintara {

// Which of the live program's two windows a filter puts out.
enum class Picture { Kaleidoscope, Capture };

// The size of the picture on a canvas: the canvas, or the prepared frame of its shorter side.
cv::Size pictureSize(Picture picture, cv::Size canvas);

class KaleidoscopeFilter {
  public:
    explicit KaleidoscopeFilter(cv::Size canvas = {kDefaultCanvasSide, kDefaultCanvasSide});

    // Renders on another canvas (sides multiples of 8 from 128 to 4096) from the next frame on.
    void setCanvas(cv::Size canvas);
    cv::Size canvas() const { return workspace_.outputImage.size(); }

    // How wide the coming frames' pixels are shown (square by default).
    void setPixelAspect(Ratio pixelAspect) { sequence_.setPixelAspect(pixelAspect); }
    // The controls of the next frame; its angle is the one drawn, and it turns on from there.
    void setControls(const Controls& controls) { sequence_.setControls(controls); }
    const Controls& controls() const { return sequence_.controls(); }
    // The next frame alone is drawn with `shown` (as the music moves the controls).
    void showNext(const Controls& shown) { sequence_.showNext(shown); }
    // Renders a frame (8-bit, 1, 3 or 4 channels, any size) at the current angle and turns
    // on; for the kaleidoscope alone, only the part of the frame it reads is prepared. Returns the
    // picture, 8-bit BGR of pictureSize(picture, canvas()), held by the filter until its next
    // frame.
    const cv::Mat& render(const cv::Mat& frame, Picture picture);

  private:
    ImageWorkspace workspace_;
    FrameSequence sequence_;
};

}  // namespace glintara
