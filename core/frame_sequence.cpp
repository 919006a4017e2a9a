// The per-frame sequence: prepare, render at the angle.
#include "core/frame_sequence.hpp"

namespace glintara {

// Keeps its own copy of the controls; the render step is moved in and called once for each
// rendered frame.
FrameSequence::FrameSequence(const Controls& controls, RenderStep render)
    : render_(std::move(render)), controls_(controls) {}

void FrameSequence::advance() {
    // Adds turnPerFrame to the angle and wraps it into 0..359; the +360 before the second % keeps
    // a backward turn in range, e.g. angle 2 turned by -5 gives -3 % 360 = -3, then 357.
    controls_.angle = ((controls_.angle + turnPerFrame(controls_)) % 360 + 360) % 360;
}

Controls FrameSequence::takeDrawn() {
    const Controls drawn = shown_.value_or(controls_);
    // Reset so that controls given by showNext are used for exactly one frame; later frames fall
    // back to controls_.
    shown_.reset();
    return drawn;
}

void FrameSequence::render(const cv::Mat& frame, ImageWorkspace& workspace, Guide guide) {
    const Controls controls = takeDrawn();
    if (guide == Guide::Wanted) {
        loadFrame(frame, workspace, scratch_, pixelAspect_, controls.sample);
    } else {
        loadSquare(frame, workspace, scratch_, pixelAspect_, controls.sample);
    }
    // Drawn after the cut, so the guide outline never reaches the kaleidoscope.
    workspace.fill = controls.fill;
    render_(workspace, controls.angle);
}

void FrameSequence::renderTaking(cv::Mat& frame, ImageWorkspace& workspace, Guide guide) {
    // The buffer is taken by swap only when it matches frameImage in size and type and the pixels
    // are square; any other frame is prepared by render's copying path instead.
    if (frame.size() != workspace.frameImage.size() ||
        frame.type() != workspace.frameImage.type() || !squarePixels(pixelAspect_)) {
        render(frame, workspace, guide);
        return;
    }
    const Controls controls = takeDrawn();
    // After the swap, the caller's frame holds frameImage's old buffer, and the sample is aimed
    // and the square cut straight from the taken image.
    std::swap(frame, workspace.frameImage);
    aimSample(workspace, controls.sample);
    cutSquare(workspace, scratch_);
    workspace.fill = controls.fill;
    render_(workspace, controls.angle);
}

}  // namespace glintara
