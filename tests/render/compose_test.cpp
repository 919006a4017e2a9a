/*
 * Checks how the kaleidoscope canvas is composed: where each placement's tile lands, which tile
 * state and blur count each placement shows, which canvas pixels the masks cover, and that
 * rendering keeps the workspace buffers in place. originsAt rebuilds the origins the way the
 * renderer lays them out, in placement-table order. decidedBy and coverageAt turn the placement
 * table and the renderer's masks into canvas masks, so renderFrame must run first to build those
 * masks. tileIn rebuilds every candidate tile from the brightened square, so each placement can be
 * matched against exactly one candidate.
 */
#include "render/compose.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cfenv>
#include <cmath>
#include <map>

#include "core/workspace.hpp"
#include "render/plain_render.hpp"
#include "render/tiles.hpp"
#include "tests/helpers/pictures.hpp"

namespace glintara {
namespace {

using namespace testing_support;

// The canvas is square, with kClassic.canvasSide on each side.
const cv::Size kCanvas(kClassic.canvasSide, kClassic.canvasSide);

// Builds the triangles at this angle and scales them to tile scale, then gives each placement's
// top-left corner from the centred base origin. Entry i of the result belongs to entry i of
// placementTable().
std::vector<cv::Point> originsAt(double angle) {
    Triangles triangles = computeTriangles(angle, kClassic.triangleSide);
    scaleToTile(triangles);
    const cv::Point base = placementOrigin(kCanvas, {kClassic.tileSide, kClassic.tileSide});
    std::vector<cv::Point> origins;
    for (const Placement& placement : placementTable()) {
        origins.push_back(tilePosition(placement, triangles, base));
    }
    return origins;
}

// At both angles the first placement sits at (244, 244), so the angle moves only the others.
TEST(PlacementOrigins, MatchTheLayoutTablesAtAngles0And10) {
    const std::map<int, std::vector<cv::Point>> tables{
        {0, {{244, 244}, {244, 15},  {46, 358},  {441, 358}, {244, 472}, {441, 129}, {46, 129},
             {309, 129}, {112, 244}, {309, 358}, {178, 358}, {375, 244}, {178, 129}, {244, 320},
             {244, 91},  {441, 205}, {46, 205},  {178, 205}, {375, 320}, {375, 91},  {178, 434},
             {309, 205}, {112, 320}, {112, 91},  {309, 434}}},
        {10, {{244, 244}, {283, 18},  {29, 322},  {419, 390}, {204, 469}, {458, 165}, {68, 97},
              {328, 142}, {114, 221}, {289, 368}, {159, 345}, {373, 266}, {198, 119}, {230, 319},
              {270, 93},  {445, 240}, {55, 172},  {185, 195}, {360, 341}, {400, 116}, {145, 420},
              {315, 217}, {100, 296}, {140, 70},  {275, 443}}}};
    for (const auto& [angle, expected] : tables) {
        EXPECT_EQ(originsAt(angle), expected) << "angle " << angle;
    }
}

// Index 7 is placement 8.
TEST(PlacementOrigins, Placement8AtAngle0TruncatesJustUnder310) {
    // The float triangle points sum to 309.99999...; exact arithmetic would give 310.
    EXPECT_EQ(originsAt(0.0)[7].x, 309);
}

// Checks every angle in whole degrees. Each coordinate stays between 15 and 472, and adding the
// tile side puts the far edge at 625 at most.
TEST(PlacementOrigins, EveryTileLiesInsideTheCanvasAtEveryAngle) {
    for (int angle = 0; angle < 360; ++angle) {
        for (const cv::Point& origin : originsAt(angle)) {
            EXPECT_GE(std::min(origin.x, origin.y), 15) << "angle " << angle;
            EXPECT_LE(std::max(origin.x, origin.y), 472) << "angle " << angle;
            EXPECT_LE(std::max(origin.x, origin.y) + kClassic.tileSide, 625) << "angle " << angle;
        }
    }
}

// A workspace whose square holds seeded noise, so that every transform and every blur
// leaves a distinct picture.
ImageWorkspace noiseWorkspace() {
    // The seeded generator makes the noise the same on every run.
    ImageWorkspace ws = createWorkspace();
    cv::RNG rng(20261208);
    // Integer UNIFORM fill excludes the upper bound, so values run from 0 to 169. Brightened by
    // 1.5 as the uniform test expects, 169 becomes 254, so no noise value clips.
    rng.fill(ws.frameImage, cv::RNG::UNIFORM, 0, 170);
    // The square is refreshed from the new frame content through the workspace's own cut.
    ws.frameImage(ws.squareCut).copyTo(ws.squareImage);
    return ws;
}

// The canvas pixels that placement `index` decides: under its mask and under no later one.
cv::Mat decidedBy(std::size_t index, const std::vector<cv::Point>& origins,
                  const ImageWorkspace& ws) {
    const auto table = placementTable();
    const cv::Size tile = ws.renderer.tileSize;
    cv::Mat decided(kCanvas, CV_8UC1, cv::Scalar(0));
    // Starting at index is enough, because only later placements can paint over this one.
    for (std::size_t i = index; i < table.size(); ++i) {
        const cv::Mat& mask = table[i].mask == Mask::Up ? ws.renderer.maskUp : ws.renderer.maskDown;
        // Its own mask marks the pixels; every later one takes back those it covers.
        decided(cv::Rect(origins[i], tile)).setTo(i == index ? 255 : 0, mask);
    }
    // The result is a tile-sized mask that lines up with the output crop at this placement's
    // origin.
    return decided(cv::Rect(origins[index], tile)).clone();
}

// Base, two rotations, and mirrorings at the frame angle plus 0, 120 and 240 degrees.
enum class State { Base, Turned120, Turned240, Mirrored0, Mirrored120, Mirrored240 };

// Rebuilds a candidate tile with the renderer's own tile makers. Only the mirrored states depend
// on the frame angle; the rotations use fixed 120 and 240.
cv::Mat tileIn(State state, int blurs, const cv::Mat& brightSquare, double angle) {
    const int side = kClassic.tileSide;
    const int square = kClassic.squareSide;
    cv::Mat tile(side, side, CV_8UC3);
    cv::Mat warp(square, square, CV_8UC3);
    cv::Mat flip(square, square, CV_8UC3);
    switch (state) {
        case State::Base:
            makeBaseTile(brightSquare, tile);
            break;
        case State::Turned120:
            makeRotatedTile(brightSquare, 120.0, warp, tile);
            break;
        case State::Turned240:
            makeRotatedTile(brightSquare, 240.0, warp, tile);
            break;
        case State::Mirrored0:
            makeMirroredTile(brightSquare, angle, warp, flip, tile);
            break;
        case State::Mirrored120:
            makeMirroredTile(brightSquare, angle + 120.0, warp, flip, tile);
            break;
        case State::Mirrored240:
            makeMirroredTile(brightSquare, angle + 240.0, warp, flip, tile);
            break;
    }
    // The passes act on the same tile, so a count of 3 means three blurs one after another.
    for (int i = 0; i < blurs; ++i) {
        blurTile(tile, kClassic.blurSide);
    }
    return tile;
}

// The defaulted == lets EXPECT_EQ compare a match with its expected entry.
struct TileSeen {
    State state;
    int blurs;
    bool operator==(const TileSeen&) const = default;
};

class PlacementContent : public testing::TestWithParam<double> {};

TEST_P(PlacementContent, EachPlacementCarriesItsTileStateAndBlurCount) {
    const double angle = GetParam();
    ImageWorkspace ws = noiseWorkspace();
    // tileIn and decidedBy read what this call leaves behind.
    renderFrame(ws, angle);  // leaves the brightened square and the masks behind
    const std::vector<cv::Point> origins = originsAt(angle);

    using enum State;
    // Entry p is placement p + 1. The first seven are the base tile, blurred 0, 1 and 2 times and
    // then 3 times for the remaining four.
    const TileSeen expected[kPlacementCount] = {
        {Base, 0},        {Base, 1},        {Base, 2},        {Base, 3},        {Base, 3},
        {Base, 3},        {Base, 3},        {Turned120, 0},   {Turned120, 0},   {Turned120, 0},
        {Turned240, 0},   {Turned240, 0},   {Turned240, 0},   {Mirrored0, 0},   {Mirrored0, 0},
        {Mirrored0, 1},   {Mirrored0, 2},   {Mirrored120, 0}, {Mirrored120, 0}, {Mirrored120, 1},
        {Mirrored120, 2}, {Mirrored240, 0}, {Mirrored240, 0}, {Mirrored240, 1}, {Mirrored240, 2}};

    for (std::size_t p = 0; p < kPlacementCount; ++p) {
        const cv::Mat decided = decidedBy(p, origins, ws);
        // Over 100 decided pixels keeps a match from holding only because almost nothing is
        // compared.
        ASSERT_GT(cv::countNonZero(decided), 100) << "placement " << p + 1;
        const cv::Mat onCanvas = ws.outputImage(cv::Rect(origins[p], ws.renderer.tileSize));
        std::vector<TileSeen> matches;
        // Tries all 24 candidates, six states each blurred 0 to 3 times.
        for (State state : {Base, Turned120, Turned240, Mirrored0, Mirrored120, Mirrored240}) {
            for (int blurs = 0; blurs <= 3; ++blurs) {
                cv::Mat difference;
                cv::absdiff(tileIn(state, blurs, ws.squareImage, angle), onCanvas, difference);
                cv::Mat differing;
                cv::cvtColor(difference, differing, cv::COLOR_BGR2GRAY);
                // Only pixels this placement decides may count as differences.
                differing.setTo(0, decided == 0);
                if (cv::countNonZero(differing) == 0) {
                    matches.push_back({state, blurs});
                }
            }
        }
        // Exactly one match shows the noise tells every candidate apart inside the decided region.
        ASSERT_EQ(matches.size(), 1u) << "placement " << p + 1;
        EXPECT_EQ(matches[0], expected[p])
            << "placement " << p + 1 << " shows state " << static_cast<int>(matches[0].state)
            << " blurred " << matches[0].blurs << " times";
    }
}

// Three angles: 0 and 10 match the origin tables, and 217 is far from both.
INSTANTIATE_TEST_SUITE_P(Angles, PlacementContent, testing::Values(0.0, 10.0, 217.0));

// Combines every placement's mask, each eroded erodeBy times with the default 3x3 kernel. An
// erodeBy of 0 copies each mask unchanged, so the result is the exact coverage.
cv::Mat coverageAt(double angle, const ImageWorkspace& ws, int erodeBy) {
    const std::vector<cv::Point> origins = originsAt(angle);
    cv::Mat covered(kCanvas, CV_8UC1, cv::Scalar(0));
    const auto table = placementTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        cv::Mat mask;
        cv::erode(table[i].mask == Mask::Up ? ws.renderer.maskUp : ws.renderer.maskDown, mask,
                  cv::Mat(), cv::Point(-1, -1), erodeBy);
        covered(cv::Rect(origins[i], ws.renderer.tileSize)).setTo(255, mask);
    }
    return covered;
}

class UniformPicture : public testing::TestWithParam<int> {};

TEST_P(UniformPicture, CoveredPixelsAreBrightenedAndTheRestStaysBlack) {
    const int value = GetParam();
    // nearbyint uses the current rounding mode, by default to nearest with ties to even. So 1
    // gives 2, 3 gives 4.5 and then 4, 169 gives 254, 170 gives exactly 255, and 255 clips to 255.
    const int brightened = std::min(255, static_cast<int>(std::nearbyint(value * 1.5)));
    for (double angle : {0.0, 33.0, 271.0}) {
        ImageWorkspace ws = createWorkspace();
        ws.frameImage.setTo(cv::Scalar::all(value));
        ws.frameImage(ws.squareCut).copyTo(ws.squareImage);
        // A pixel the render never wrote would still read 99 and fail the black check.
        ws.outputImage.setTo(cv::Scalar::all(99));  // stale content must not survive
        renderFrame(ws, angle);

        const cv::Mat uncovered = coverageAt(angle, ws, 0) == 0;
        cv::Mat grey;
        cv::cvtColor(ws.outputImage, grey, cv::COLOR_BGR2GRAY);
        // Keeps only pixels that no mask covers.
        grey.setTo(0, ~uncovered);
        EXPECT_EQ(cv::countNonZero(grey), 0) << "uncovered pixels are black at angle " << angle;

        // Three erosions keep the check away from mask borders, where pixels need not equal the
        // brightened value.
        const cv::Mat inner = coverageAt(angle, ws, 3);
        cv::Mat wrong;
        // inRange needs all three channels equal to the brightened value.
        cv::inRange(ws.outputImage, cv::Scalar::all(brightened), cv::Scalar::all(brightened),
                    wrong);
        // Leaves the inner pixels where some channel is off.
        wrong = ~wrong & inner;
        EXPECT_EQ(cv::countNonZero(wrong), 0) << "value " << value << " angle " << angle;
        // The inner region has to stay large, or the check above would prove little.
        EXPECT_GT(cv::countNonZero(inner), 100000);
    }
}

// 169 and 170 lie on either side of the first exact 255; 255 itself clips.
INSTANTIATE_TEST_SUITE_P(Values, UniformPicture, testing::Values(1, 3, 100, 169, 170, 255));

TEST(Render, LeavesTheWorkspaceImagesWhereTheyWere) {
    ImageWorkspace ws = noiseWorkspace();
    // These are the images' data pointers. An image that reallocated during the render would
    // change them.
    const std::vector<const uchar*> before = workspaceBuffers(ws);
    renderFrame(ws, 45.0);
    EXPECT_EQ(workspaceBuffers(ws), before);
}

}  // namespace
}  // namespace glintara
