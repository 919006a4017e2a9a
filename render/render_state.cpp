/*
 * Builds the renderer's state once per geometry: zeroed mask buffers, the shrink tables and their
 * compact layout, the placed-tile table, and one TileStateWork per tile state. The works are
 * pushed in TileMake order after Keep, so a PlacedTile's state indexes them. Each work records
 * every placement that lays its state plus the fill's use, and sizes its blur buffers for the most
 * blurs among them. Warp buffers go only to the turned and mirrored states: the turned ones get
 * their positions here, and the mirrored ones' positions are not set here.
 */
#include "render/render_state.hpp"

#include <algorithm>

#include "render/box_blur.hpp"
#include "render/sizes.hpp"
#include "render/tiles.hpp"

namespace glintara {
namespace {

cv::Mat blackImage(cv::Size size, int type) {
    // Cleared once so that the parts no frame writes hold the same bytes in every run.
    return cv::Mat(size, type, cv::Scalar::all(0));
}

// Reads state.placed, tileSize, geometry and compact, so createRenderState must set all of these
// before calling it.
TileStateWork makeStateWork(TileMake make, const RenderState& state) {
    TileStateWork work;
    work.make = make;
    const auto table = placementTable();
    for (int i = 0; i < kPlacementCount; ++i) {
        // Keep is 0 in TileMake, so states are numbered one below their make: Mirrored0, enum
        // value 4, is state 3.
        if (state.placed[i].state == static_cast<int>(make) - 1) {
            work.uses.push_back({table[i].mask, state.placed[i].blurs});
            work.blurs = std::max(work.blurs, state.placed[i].blurs);
        }
    }
    // The fill's: the base blurred three times and the turned ones through the grown point-up
    // mask, the mirror images blurred twice through the grown point-down one.
    switch (make) {
        case TileMake::Base:
            work.uses.push_back({Mask::GrownUp, 3});
            break;
        case TileMake::Turned120:
        case TileMake::Turned240:
            work.uses.push_back({Mask::GrownUp, 0});
            break;
        // Only the three mirrored makes reach here; createRenderState never passes Keep.
        default:
            work.uses.push_back({Mask::GrownDown, 2});
            break;
    }
    for (const TileUse& use : work.uses) {
        work.blurs = std::max(work.blurs, use.blurs);
    }
    // tiles and needed hold kMostBlurs + 1 entries, one per blur count from 0, so a larger count
    // would index past them.
    CV_Assert(work.blurs <= kMostBlurs);
    work.blurSums.resize(blurSumsSize(state.tileSize.width, state.geometry.blurReach()));
    for (int blurs = 0; blurs <= work.blurs; ++blurs) {
        work.tiles[blurs] = blackImage(state.tileSize, CV_8UC3);
        work.needed[blurs].reserve(state.tileSize.height);
    }
    // The base tile is shrunk straight from the square, so it needs no warp buffers or positions.
    if (make == TileMake::Base) {
        return work;
    }
    work.warpImage = blackImage(state.compact.size(), CV_8UC3);
    const WarpPositions intoCompact(state.compact.columns, state.compact.rows);
    if (make == TileMake::Turned120 || make == TileMake::Turned240) {
        // The turned states do not depend on the angle: their positions are worked out here.
        const double phi = make == TileMake::Turned120 ? 120.0 : 240.0;
        work.turn = intoCompact;
        work.turn.set(rotationAboutCentre(state.squareSize, phi));
    } else {
        work.turn = WarpPositions(state.squareSize);
        work.flipImage = blackImage(state.squareSize, CV_8UC3);
        work.turnBack = intoCompact;
    }
    return work;
}

}  // namespace

const RowRanges& rowsOf(const RenderState& state, Mask mask) {
    switch (mask) {
        case Mask::Up:
            return state.upRows;
        case Mask::Down:
            return state.downRows;
        case Mask::GrownUp:
            return state.grownUpRows;
        case Mask::GrownDown:
            break;
    }
    // Mask::GrownDown breaks out to here, and so does any value outside the four names.
    return state.grownDownRows;
}

RenderState createRenderState(const Geometry& geometry) {
    RenderState state;
    state.geometry = geometry;
    state.squareSize = {geometry.squareSide, geometry.squareSide};
    state.tileSize = {geometry.tileSide, geometry.tileSide};
    state.maskUp = blackImage(state.tileSize, CV_8UC1);
    state.maskDown = blackImage(state.tileSize, CV_8UC1);
    state.grownUp = blackImage(state.tileSize, CV_8UC1);
    state.grownDown = blackImage(state.tileSize, CV_8UC1);
    state.shrink = SparseShrink(state.squareSize, state.tileSize);
    state.compact = state.shrink.compactLayout();
    state.compactShrink = state.shrink.readingCompact();
    // Set before the states are made, because makeStateWork reads it.
    state.placed = placedTiles();
    for (TileMake make : {TileMake::Base, TileMake::Turned120, TileMake::Turned240,
                          TileMake::Mirrored0, TileMake::Mirrored120, TileMake::Mirrored240}) {
        state.states.push_back(makeStateWork(make, state));
    }
    return state;
}

}  // namespace glintara
