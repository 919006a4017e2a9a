// The per-frame sequence: prepare, render at the angle.
#include "core/frame_sequence.hpp"

namespace glintara {

FrameSequence::FrameSequence(const Controls& controls, RenderStep render)
    : render_(std::move(render)), controls_(controls) {}

void FrameSequence::advance() {
    controls_.angle = ((controls_.angle + turnPerFrame(controls_)) % 360 + 360) % 360;
}

void FrameSequence::render(const cv::Mat& frame, ImageWorkspace& workspace, Guide guide) {
    if (guide == Guide::Wanted) {
        loadFrame(frame, workspace, scratch_, pixelAspect_, controls_.sample);
    } else {
        loadSquare(frame, workspace, scratch_, pixelAspect_, controls_.sample);
    }
    // Drawn after the cut, so the guide outline never reaches the kaleidoscope.
    workspace.fill = controls_.fill;
    render_(workspace, angle());
}

void FrameSequence::renderTaking(cv::Mat& frame, ImageWorkspace& workspace, Guide guide) {
    if (frame.size() != workspace.frameImage.size() ||
        frame.type() != workspace.frameImage.type() || !squarePixels(pixelAspect_)) {
        render(frame, workspace, guide);
        return;
    }
    std::swap(frame, workspace.frameImage);
    aimSample(workspace, controls_.sample);
    cutSquare(workspace, scratch_);
    workspace.fill = controls_.fill;
    render_(workspace, angle());
}

}  // namespace glintara
