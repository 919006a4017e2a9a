#include "render/compose.hpp"

#include <array>
#include <atomic>
#include <span>

#include "render/tiles.hpp"

namespace glintara {
namespace {

// The states in the order workers take them, costliest first, so that two workers finish
// close together: a mirrored state turns twice, a turned one once, the base not at all.
constexpr std::array<TileMake, kTileStateCount> kMakingOrder = {
    TileMake::Mirrored0, TileMake::Mirrored120, TileMake::Mirrored240,
    TileMake::Turned120, TileMake::Turned240,   TileMake::Base};

int stateIndex(TileMake make) {
    return static_cast<int>(make) - 1;
}

void prepareMasks(const Triangles& tileTriangles, RenderState& state) {
    buildMasks(tileTriangles, state.tileSize, state.maskUp, state.maskDown);
    growMask(state.maskUp, state.grownUp);
    growMask(state.maskDown, state.grownDown);
    maskRows(state.maskUp, state.upRows);
    maskRows(state.maskDown, state.downRows);
    maskRows(state.grownUp, state.grownUpRows);
    maskRows(state.grownDown, state.grownDownRows);
    maskSpans(state.maskUp, state.upSpans);
    maskSpans(state.maskDown, state.downSpans);
    maskSpans(state.grownUp, state.grownUpSpans);
    maskSpans(state.grownDown, state.grownDownSpans);
}

// Which state and blur count a fill tile carries: the base blurred three times or a turn for a
// point-up tile, a mirror image blurred twice for a point-down one.
const cv::Mat& fillPicture(const RenderState& state, const FillTile& tile) {
    static constexpr TileMake kUp[] = {TileMake::Base, TileMake::Turned120, TileMake::Turned240};
    static constexpr TileMake kDown[] = {TileMake::Mirrored0, TileMake::Mirrored120,
                                         TileMake::Mirrored240};
    const TileMake make = tile.up ? kUp[tile.turnClass] : kDown[tile.turnClass];
    const int blurs = tile.up ? (make == TileMake::Base ? 3 : 0) : 2;
    return state.states[stateIndex(make)].tiles[blurs];
}

int workerCount() {
    return std::max(1, cv::getNumThreads());
}

// Runs `jobs` numbered jobs on every worker OpenCV has, each worker taking the next job not
// yet taken.
template <typename Job>
void runJobs(int jobs, const Job& job) {
    std::atomic<int> next{0};
    cv::parallel_for_(cv::Range(0, workerCount()), [&](const cv::Range& workers) {
        for (int w = workers.start; w < workers.end; ++w) {
            for (int i = next++; i < jobs; i = next++) {
                job(i);
            }
        }
    });
}

// The rows of an image cut into one band per worker.
cv::Range band(int index, int bands, int rows) {
    return {rows * index / bands, rows * (index + 1) / bands};
}

void brightenInBands(cv::Mat& squareImage) {
    const int bands = workerCount();
    runJobs(bands, [&](int i) {
        cv::Mat rows = squareImage.rowRange(band(i, bands, squareImage.rows));
        brightenSquare(rows);
    });
}

// The six states depend only on the brightened square and the masks, so they are made side
// by side.
void makeTileStates(const cv::Mat& squareImage, double angle, RenderState& state) {
    runJobs(kTileStateCount, [&](int i) {
        makeTileState(squareImage, state, angle, state.states[stateIndex(kMakingOrder[i])]);
    });
}

// Where tiles overlap the later one wins, but rows of the canvas do not meet: each band of
// rows is cleared and gets the fill's tiles, then all placements, in order, band beside band.
void layPlacements(RenderState& state, const Triangles& tileTriangles, cv::Mat& outputImage,
                   bool fill) {
    const cv::Point origin = placementOrigin(outputImage.size(), state.tileSize);
    if (fill) {
        fillTilesInto(tileTriangles, origin, state.tileSize.width, outputImage.size(),
                      state.fillTiles);
    }
    const std::span<const FillTile> fillTiles =
        fill ? std::span<const FillTile>(state.fillTiles) : std::span<const FillTile>();
    const auto table = placementTable();
    std::array<cv::Point, kPlacementCount> positions;
    for (int i = 0; i < kPlacementCount; ++i) {
        positions[i] = tilePosition(table[i], tileTriangles, origin);
    }
    const int bands = workerCount();
    runJobs(bands, [&](int b) {
        const cv::Range rows = band(b, bands, outputImage.rows);
        outputImage.rowRange(rows).setTo(cv::Scalar::all(0));
        for (const FillTile& tile : fillTiles) {
            const SpanList& mask = tile.up ? state.grownUpSpans : state.grownDownSpans;
            copySpansClipped(fillPicture(state, tile), mask, tile.origin, rows, outputImage);
        }
        for (int i = 0; i < kPlacementCount; ++i) {
            const PlacedTile& placed = state.placed[i];
            const cv::Mat& tile = state.states[placed.state].tiles[placed.blurs];
            const SpanList& mask = table[i].mask == Mask::Up ? state.upSpans : state.downSpans;
            copySpans(tile, mask, positions[i], rows, outputImage);
        }
    });
}

}  // namespace

void renderKaleidoscope(RenderState& state, cv::Mat& frameImage, cv::Mat& squareImage,
                        cv::Mat& outputImage, double angle, cv::Rect cut, bool fill) {
    brightenInBands(squareImage);

    const Geometry& geometry = state.geometry;
    Triangles triangles = computeTriangles(angle, geometry.triangleSide);
    drawGuideOutline(frameImage, triangles.upTriangle, geometry.outlineThickness, cut,
                     geometry.squareSide);
    scaleToTile(triangles);
    prepareMasks(triangles, state);

    makeTileStates(squareImage, angle, state);
    layPlacements(state, triangles, outputImage, fill);
}

}  // namespace glintara
