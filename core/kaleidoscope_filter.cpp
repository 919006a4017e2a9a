/*
 * Wraps a FrameSequence and its image workspace into one filter. Each render prepares and draws
 * the frame, then advances the angle, and returns either the canvas or the guide frame.
 */
#include "core/kaleidoscope_filter.hpp"

#include <algorithm>

namespace glintara {

cv::Size pictureSize(Picture picture, cv::Size canvas) {
    return picture == Picture::Kaleidoscope
               ? canvas
               : geometryFor(std::min(canvas.width, canvas.height)).frameSize;
}

KaleidoscopeFilter::KaleidoscopeFilter(cv::Size canvas) : workspace_(createWorkspace(canvas)) {}

void KaleidoscopeFilter::setCanvas(cv::Size canvas) {
    // The workspace is rebuilt only when the size really changes, so the images are reused across
    // frames of one canvas.
    if (canvas != this->canvas()) {
        workspace_ = createWorkspace(canvas);
    }
}

const cv::Mat& KaleidoscopeFilter::render(const cv::Mat& frame, Picture picture) {
    sequence_.render(frame, workspace_,
                     picture == Picture::Capture ? Guide::Wanted : Guide::NotWanted);
    // Advancing after rendering draws this frame at the current angle and the next one at the
    // turned angle.
    sequence_.advance();
    return picture == Picture::Kaleidoscope ? workspace_.outputImage : workspace_.frameImage;
}

}  // namespace glintara
