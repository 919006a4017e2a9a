/*
 * Derives every length of the picture from one canvas side, and checks or picks the canvas sides
 * the renderer serves; geometryFor asserts isCanvasSide first.
 */
#include "render/sizes.hpp"

#include <algorithm>
#include <cmath>

namespace glintara {

bool isCanvasSide(int side) {
    return side % 8 == 0 && side >= kSmallestCanvasSide && side <= kLargestCanvasSide;
}

cv::Size canvasCovering(cv::Size area) {
    const auto covering = [](int length) {
        // (length + 7) / 8 * 8 rounds up to a multiple of 8: 1366 gives 1373 / 8 = 171, times 8 is
        // 1368. Both clamp limits are multiples of 8, so every result passes isCanvasSide.
        return std::clamp((length + 7) / 8 * 8, kSmallestCanvasSide, kLargestCanvasSide);
    };
    return {covering(area.width), covering(area.height)};
}

Geometry geometryFor(int canvasSide) {
    CV_Assert(isCanvasSide(canvasSide));
    Geometry geometry;
    geometry.canvasSide = canvasSide;
    geometry.frameSize = {canvasSide, canvasSide * 3 / 4};
    geometry.triangleSide = 400.0 * canvasSide / 640.0;
    geometry.squareSide = static_cast<int>(2.0 * geometry.triangleSide / std::sqrt(3.0));
    geometry.tileSide = geometry.squareSide / 3;
    // The blur grows with the picture, so that a large render looks like a sharper small one.
    geometry.blurSide = 2 * (5 * canvasSide / 1280) + 1;
    // The + 0.5 rounds to nearest. At 128 the product is 0.4, which rounds to 0, so max keeps the
    // outline at least one pixel.
    geometry.outlineThickness = std::max(1, static_cast<int>(2.0 * canvasSide / 640.0 + 0.5));
    return geometry;
}

}  // namespace glintara
