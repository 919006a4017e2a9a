/*
 * Builds one tile state: a square image shrunk to a tile, for some makes turned or mirrored first,
 * then blurred level by level, computing only the pixels later steps read. makeTileState first
 * works out the rows each blur level needs. It then makes tiles[0], either through the plain
 * shrink or through a warp and the compact shrink, and blurs each further level from the one
 * before. All buffers live in the work struct, whose needed and tiles must hold at least
 * work.blurs + 1 entries.
 */
#include "render/tiles.hpp"

#include "render/box_blur.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace glintara {
namespace {

constexpr double kBrightening = 1.5;

bool isMirrored(TileMake make) {
    return make == TileMake::Mirrored0 || make == TileMake::Mirrored120 ||
           make == TileMake::Mirrored240;
}

// Which tile pixels each blur count must get right, worked back from the masks.
void findNeededPixels(const RenderState& state, TileStateWork& work) {
    // Each level is reset first, because the unions below only ever widen.
    for (int blurs = 0; blurs <= work.blurs; ++blurs) {
        work.needed[blurs].assign(state.tileSize.height, cv::Range(0, 0));
    }
    for (const TileUse& use : work.uses) {
        const RowRanges& mask = rowsOf(state, use.mask);
        for (int blurs = 0; blurs <= use.blurs; ++blurs) {
            // Each further blur reads blurReach farther, so a use of b blurs needs its mask grown
            // by blurReach times (b - k) at level k. With reach 2 and b = 3, that is 6, 4, 2 and 0
            // for levels 0 to 3.
            growRows(mask, state.geometry.blurReach() * (use.blurs - blurs), state.tileSize,
                     work.grown);
            uniteRows(work.needed[blurs], work.grown);
        }
    }
}

void makeTurned(const cv::Mat& squareImage, const RenderState& state, TileStateWork& work) {
    warpSpans(squareImage, work.turn, state.weights, work.warpSpans, false, work.warpImage);
}

void makeMirrored(const cv::Mat& squareImage, const RenderState& state, double phi,
                  TileStateWork& work) {
    const cv::Size size = squareImage.size();
    work.turn.set(rotationAboutCentre(size, phi));
    work.turnBack.set(rotationAboutCentre(size, -phi));

    // Back from the shrink: where the turn back reads the flipped first turn...
    bilinearSources(work.turnBack, work.warpSpans, size, work.flipRows);
    // ...and which rows of the first turn those are before the flip.
    std::reverse(work.flipRows.begin(), work.flipRows.end());
    rowSpans(work.flipRows, work.flipSpans);

    // The first turn is computed only where the turn back reads it, and the turn back only where
    // the compact shrink reads it.
    warpSpans(squareImage, work.turn, state.weights, work.flipSpans, true, work.flipImage);
    warpSpans(work.flipImage, work.turnBack, state.weights, work.warpSpans, false, work.warpImage);
}

}  // namespace

cv::Matx23f rotationAboutCentre(cv::Size imageSize, double phi) {
    const cv::Point2f centre(static_cast<float>(imageSize.width * 0.5),
                             static_cast<float>(0.5 * imageSize.height));
    // Computed in double, kept in float: the warp sees exactly the float coefficients.
    return cv::getRotationMatrix2D_(centre, phi, 1.0);
}

double mirrorAngle(TileMake make, double angle) {
    // Mirrored0 falls to the default, so it and every non-mirrored make keep the angle as given.
    switch (make) {
        case TileMake::Mirrored120:
            return angle + 120.0;
        case TileMake::Mirrored240:
            return angle + 240.0;
        default:
            return angle;
    }
}

void brightenSquare(cv::Mat& squareImage) {
    // Type -1 keeps the image's type and scales every channel by 1.5 in place; for integer types
    // convertTo saturates the result.
    squareImage.convertTo(squareImage, -1, kBrightening, 0.0);
}

void blurTile(cv::Mat& tileImage, int side) {
    // Edge pixels repeated: the filter's default would mirror them.
    cv::blur(tileImage, tileImage, {side, side}, cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

void makeTileState(const cv::Mat& squareImage, const RenderState& state, double angle,
                   TileStateWork& work) {
    findNeededPixels(state, work);
    // The base make shrinks the square directly. The other makes first ask the compact shrink
    // which square pixels needed[0] depends on, warp only those into warpImage, and shrink that.
    if (work.make == TileMake::Base) {
        state.shrink.shrink(squareImage, work.needed[0], work.tiles[0]);
    } else {
        state.compactShrink.sourceSpans(work.needed[0], work.warpSpans);
        if (isMirrored(work.make)) {
            makeMirrored(squareImage, state, mirrorAngle(work.make, angle), work);
        } else {
            makeTurned(squareImage, state, work);
        }
        state.compactShrink.shrink(work.warpImage, work.needed[0], work.tiles[0]);
    }
    for (int blurs = 1; blurs <= work.blurs; ++blurs) {
        // Each level blurs the one before over only its own needed rows, which lie within the
        // previous level's needed rows because those were grown by one more blurReach.
        blurRows(work.tiles[blurs - 1], work.needed[blurs], state.geometry.blurReach(),
                 work.blurSums, work.tiles[blurs]);
    }
}

}  // namespace glintara
