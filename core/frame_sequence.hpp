// What every front door does with each frame: prepare it into the workspace as a camera frame
// is, render it as the controls say, and turn on. The live loop, the file jobs, the element
// and the frei0r filter all run it.
#pragma once

#include <functional>
#include <optional>

#include <opencv2/core.hpp>

#include "core/controls.hpp"
#include "core/frame.hpp"
#include "core/workspace.hpp"

namespace glintara {

// Draws the guide outline and the kaleidoscope for a loaded frame: renderFrame, or a stand-in
// in tests and benchmarks.
using RenderStep = std::function<void(ImageWorkspace&, double angle)>;

// Whether the prepared frame with the guide triangle is wanted besides the kaleidoscope. When
// it is not, only the square the kaleidoscope reads is prepared, and frameImage is not a
// picture to show.
enum class Guide { Wanted, NotWanted };

class FrameSequence {
  public:
    explicit FrameSequence(const Controls& controls = {}, RenderStep render = renderFrame);

    // The controls of the coming frame; a whole new set is taken at a frame boundary, so that
    // a frame never mixes two.
    const Controls& controls() const { return controls_; }
    void setControls(const Controls& controls) { controls_ = controls; }
    // The next frame alone is drawn with `shown` (the controls as the music moves them); the
    // sequence turns on from its own controls.
    void showNext(const Controls& shown) { shown_ = shown; }
    // How wide the coming frames' pixels are shown (square by default): their part shown 4:3
    // is what is prepared.
    void setPixelAspect(Ratio pixelAspect) { pixelAspect_ = pixelAspect; }
    double angle() const { return static_cast<double>(controls_.angle); }

    // Prepares the frame (8-bit or deeper, 1 to 4 channels, any size) into the workspace and
    // renders it at the current angle.
    void render(const cv::Mat& frame, ImageWorkspace& workspace, Guide guide);
    // The same for a frame the caller gives up: one of frameImage's own size and type takes
    // its place without a copy, and `frame` is left holding frameImage's old image.
    void renderTaking(cv::Mat& frame, ImageWorkspace& workspace, Guide guide);
    // On by the speed while turning.
    void advance();

  private:
    // The controls the coming frame is drawn with: those shown for it, once, or its own.
    Controls takeDrawn();

    RenderStep render_;
    FrameScratch scratch_;
    Controls controls_;
    std::optional<Controls> shown_;
    Ratio pixelAspect_ = kSquarePixels;
};

}  // namespace glintara
