/*
 * Builds the image workspace from the geometry of the canvas's shorter side, and draws a loaded
 * frame through renderKaleidoscope with the workspace's images, cut and fill.
 */
#include "core/workspace.hpp"

#include <algorithm>

#include "render/compose.hpp"

namespace glintara {

cv::Rect centredSquare(cv::Size frame, int side) {
    // Halves truncate: a 640x480 frame with side 300 gives a top-left corner of (170, 90).
    return {frame.width / 2 - side / 2, frame.height / 2 - side / 2, side, side};
}

ImageWorkspace createWorkspace(int canvasSide) {
    return createWorkspace(cv::Size(canvasSide, canvasSide));
}

ImageWorkspace createWorkspace(cv::Size canvas) {
    // e.g. a 1920x1080 canvas takes the geometry of 1080 for the frame and square, while
    // outputImage stays 1920x1080.
    const Geometry geometry = geometryFor(std::min(canvas.width, canvas.height));
    const int square = geometry.squareSide;
    ImageWorkspace workspace;
    workspace.outputImage.create(canvas, CV_8UC3);
    workspace.frameImage.create(geometry.frameSize, CV_8UC3);
    workspace.squareImage.create(square, square, CV_8UC3);
    workspace.squareCut = centredSquare(workspace.frameImage.size(), square);
    workspace.renderer = createRenderState(geometry);
    return workspace;
}

void renderFrame(ImageWorkspace& workspace, double angle) {
    renderKaleidoscope(workspace.renderer, workspace.frameImage, workspace.squareImage,
                       workspace.outputImage, angle, workspace.squareCut, workspace.fill);
}

}  // namespace glintara
