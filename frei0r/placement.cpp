/*
 * Chooses the canvas and the rectangles that centre the filter's picture in a host frame.
 * canvasSideFor picks a side in steps of 8 that fits in or covers the frame, and placementFor
 * turns it into the picture's size and the matching rectangles of frame and picture.
 */
#include "frei0r/placement.hpp"

#include <algorithm>

#include "render/sizes.hpp"

namespace glintara::frei0r {
namespace {

constexpr int kSideStep = 8;

int roundDownToStep(int side) {
    return side / kSideStep * kSideStep;
}
int roundUpToStep(int side) {
    return (side + kSideStep - 1) / kSideStep * kSideStep;
}
int floorHalf(int difference) {
    // Halves rounding towards minus infinity, so a picture larger than the frame gets a negative
    // corner: -5 gives -3, 5 gives 2.
    return difference >= 0 ? difference / 2 : -((1 - difference) / 2);
}

// The canvas side whose picture fits in the frame, or covers it: for the guide picture the
// frame's height allows a side of 4/3 of it.
int canvasSideFor(cv::Size frame, bool fill, bool guide) {
    const int widest = frame.width;
    const int tallest =
        guide ? (fill ? (4 * frame.height + 2) / 3 : 4 * frame.height / 3) : frame.height;
    // e.g. a 1280x720 frame without guide: fitting takes 720, filling takes 1280; both are then
    // clamped to the served range.
    const int side = fill ? roundUpToStep(std::max(widest, tallest))
                          : roundDownToStep(std::min(widest, tallest));
    return std::clamp(side, kSmallestCanvasSide, kLargestCanvasSide);
}

}  // namespace

std::optional<Placement> placementFor(cv::Size frame, bool fill, bool guide, bool tessellate) {
    if (std::min(frame.width, frame.height) < kSmallestCanvasSide) {
        return std::nullopt;
    }
    Placement placement;
    placement.picture = guide ? Picture::Capture : Picture::Kaleidoscope;
    const int side = canvasSideFor(frame, fill, guide);
    // With tessellate (and no guide) the canvas covers the frame itself, so it need not be square.
    placement.canvas = tessellate && !guide ? canvasCovering(frame) : cv::Size(side, side);
    const cv::Size picture = pictureSize(placement.picture, placement.canvas);
    const cv::Point corner(floorHalf(frame.width - picture.width),
                           floorHalf(frame.height - picture.height));
    // Intersecting with the frame crops a covering picture; ofPicture is the same rectangle in the
    // picture's coordinates.
    placement.inFrame = cv::Rect(corner, picture) & cv::Rect(cv::Point(), frame);
    placement.ofPicture = placement.inFrame - corner;
    return placement;
}

}  // namespace glintara::frei0r
