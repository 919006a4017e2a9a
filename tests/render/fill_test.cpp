// The fill, by its plain definition: the star's lattice carried over a wide canvas. The star
// keeps every byte of its own, and the fill leaves black only where the star itself does.
#include "render/plain_fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "core/frame.hpp"
#include "render/compose.hpp"
#include "render/placement_table.hpp"
#include "tests/helpers/pictures.hpp"

namespace glintara {
namespace {

struct Canvas {
    cv::Size size;
    int angle;
};

void PrintTo(const Canvas& c, std::ostream* out) {
    *out << c.size << " at " << c.angle;
}

// The plain render of the synthetic scene (which holds no black) on a canvas of `size`.
cv::Mat plainCanvas(cv::Size size, int angle, bool fill) {
    const Geometry geometry = geometryFor(std::min(size.width, size.height));
    PlainScratch scratch = createPlainScratch(geometry);
    cv::Mat frame(geometry.frameSize, CV_8UC3),
        square(geometry.squareSide, geometry.squareSide, CV_8UC3);
    cv::Mat scene;
    cv::resize(testing_support::syntheticScene(), scene, geometry.frameSize);
    scene.copyTo(frame);
    cv::Mat canvas(size, CV_8UC3);
    renderPlainly(scratch, frame, square, canvas, angle, {}, fill);
    return canvas;
}

cv::Mat black(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    return grey == 0;
}

class FillCanvas : public testing::TestWithParam<Canvas> {};

TEST_P(FillCanvas, KeepsTheStarsBytesAndLeavesBlackOnlyWhereTheStarDoes) {
    const Canvas& c = GetParam();
    const cv::Mat star = plainCanvas(c.size, c.angle, false);
    const cv::Mat filled = plainCanvas(c.size, c.angle, true);
    // Wherever the star paints, the filled canvas holds the star's byte.
    const cv::Mat starPainted = ~black(star);
    cv::Mat differs;
    cv::compare(star, filled, differs, cv::CMP_NE);
    cv::cvtColor(differs, differs, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(differs & starPainted), 0) << "the fill changed the star";
    // A black pixel of the filled canvas is one the star leaves black too.
    EXPECT_EQ(cv::countNonZero(black(filled) & starPainted), 0);
    const int blackLeft = cv::countNonZero(black(filled));
    const int starBlack = cv::countNonZero(black(star));
    EXPECT_LT(blackLeft, c.size.area() / 100) << "the fill left " << blackLeft << " black";
    EXPECT_LT(blackLeft, starBlack / 10) << "of " << starBlack;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FillCanvas,
                         testing::Values(Canvas{{1920, 1080}, 0}, Canvas{{1280, 720}, 37},
                                         Canvas{{720, 1280}, 200}, Canvas{{640, 640}, 359}),
                         [](const auto& info) {
                             return std::to_string(info.param.size.width) + "x" +
                                    std::to_string(info.param.size.height);
                         });

// The renderer fills as the plain definition does, byte for byte, at every angle of a spread
// and with the sample steered, for canvases wide, tall and square.
struct FastFill {
    cv::Size size;
    Sample sample;
};

void PrintTo(const FastFill& f, std::ostream* out) {
    *out << f.size << " sampling " << f.sample.centerX << "," << f.sample.centerY << " at zoom "
         << f.sample.zoom;
}

class FillRenderer : public testing::TestWithParam<FastFill> {};

TEST_P(FillRenderer, MakesThePlainDefinitionsBytes) {
    const FastFill& f = GetParam();
    const Geometry geometry = geometryFor(std::min(f.size.width, f.size.height));
    PlainScratch plain = createPlainScratch(geometry);
    RenderState state = createRenderState(geometry);
    cv::Mat scene;
    cv::resize(testing_support::syntheticScene(), scene, geometry.frameSize);
    cv::Mat plainFrame, fastFrame, plainSquare, fastSquare;
    cv::Mat plainCanvas(f.size, CV_8UC3), fastCanvas(f.size, CV_8UC3);
    for (int angle : {0, 1, 37, 59, 60, 119, 120, 200, 299, 359}) {
        scene.copyTo(plainFrame);
        scene.copyTo(fastFrame);
        plainSquare.create(geometry.squareSide, geometry.squareSide, CV_8UC3);
        renderPlainly(plain, plainFrame, plainSquare, plainCanvas, angle, f.sample, true);
        fastSquare.create(geometry.squareSide, geometry.squareSide, CV_8UC3);
        takeSample(fastFrame, f.sample, fastSquare);
        const cv::Rect cut = sampleCut(fastFrame.size(), geometry.squareSide, f.sample);
        renderKaleidoscope(state, fastFrame, fastSquare, fastCanvas, angle, cut, true);
        cv::Mat difference;
        cv::absdiff(plainCanvas, fastCanvas, difference);
        ASSERT_EQ(cv::countNonZero(difference.reshape(1)), 0) << "at angle " << angle;
    }
}

INSTANTIATE_TEST_SUITE_P(Canvases, FillRenderer,
                         testing::Values(FastFill{{1920, 1080}, {}},
                                         FastFill{{1280, 720}, {0.25, 0.75, 2.0}},
                                         FastFill{{720, 1280}, {}},
                                         FastFill{{640, 640}, {0.9, 0.1, 1.5}}),
                         [](const auto& info) {
                             return std::to_string(info.param.size.width) + "x" +
                                    std::to_string(info.param.size.height) +
                                    (info.index % 2 ? "Steered" : "");
                         });

// The lattice: no tile twice, none of the star's, every one meeting the canvas, and the
// canvas's corners reached.
TEST(FillLattice, CoversTheCanvasOnceOutsideTheStar) {
    const Geometry geometry = geometryFor(1080);
    Triangles triangles = computeTriangles(0, geometry.triangleSide);
    scaleToTile(triangles);
    const cv::Size canvas(1920, 1080);
    const cv::Size tile(geometry.tileSide, geometry.tileSide);
    const std::vector<FillTile> tiles =
        fillTiles(triangles, placementOrigin(canvas, tile), geometry.tileSide, canvas);
    std::set<std::tuple<bool, int, int>> seen;
    cv::Rect reach;
    for (const FillTile& t : tiles) {
        EXPECT_TRUE(seen.insert({t.up, t.m, t.n}).second) << t.m << "," << t.n;
        EXPECT_FALSE((cv::Rect(t.origin, tile) & cv::Rect({0, 0}, canvas)).empty());
        reach |= cv::Rect(t.origin, tile);
    }
    EXPECT_FALSE(seen.count({true, 0, 0}) || seen.count({true, 1, 1}) || seen.count({false, 0, 0}));
    EXPECT_LE(reach.x, 0);
    EXPECT_LE(reach.y, 0);
    EXPECT_GE(reach.br().x, canvas.width);
    EXPECT_GE(reach.br().y, canvas.height);
}

// Worked by hand at angle 0 on 1920x1080. N = 1080: L = 675, the square 779, the tile
// T = 259, the base (960 - 129, 540 - 129) = (831, 411). The tile-scale up triangle is
// P0 = (0, -h/3), P1 = (-112.5, k/3), P2 = (112.5, k/3) with h = 675/sqrt 3 = 389.711 and
// k = h/2, so u = (112.5, -194.856) and v = (-112.5, -194.856), and Q1 = (0, h/3) = (0, 129.904).
// With a = m - n and b = m + n (of one parity), 0.99 u and 0.99 v put an up tile at
//   x = trunc(831 + 111.375 a), y = trunc(411 - 192.907 b),
// and a down tile at the same x and y = trunc(539.605 - 192.907 b). A 259-square box meets
// the canvas when -259 < x < 1920 and -259 < y < 1080: a from -9 to 9 (-171 and 1833 at the
// ends), b from -3 to 3 for up tiles (989 and -167) and from -2 to 4 for down ones (925 and
// -232). Up: 4 odd b x 10 odd a + 3 even b x 9 even a = 67 points, less the star's 13: 54.
// Down: 3 x 10 + 4 x 9 = 66, less the star's 12: 54. So 108 tiles, and
//   the first, up (m, n) = (-6, 3), a = -9, b = -3: (trunc(-171.375), trunc(989.72)) = (-171, 989);
//   up (2, -2), a = 4, b = 0, beside the star: (trunc(1276.5), 411) = (1276, 411), turn class 1;
//   the last, down (6, -2), a = 8, b = 4: (trunc(1722.0), trunc(-232.02)) = (1722, -232).
TEST(FillLattice, HandWorkedAtAngleZeroOnAWideCanvas) {
    const Geometry geometry = geometryFor(1080);
    Triangles triangles = computeTriangles(0, geometry.triangleSide);
    scaleToTile(triangles);
    const cv::Size canvas(1920, 1080);
    const std::vector<FillTile> tiles =
        fillTiles(triangles, placementOrigin(canvas, {geometry.tileSide, geometry.tileSide}),
                  geometry.tileSide, canvas);
    ASSERT_EQ(tiles.size(), 108u);
    EXPECT_EQ(std::count_if(tiles.begin(), tiles.end(), [](const FillTile& t) { return t.up; }),
              54);
    const FillTile& first = tiles.front();
    EXPECT_EQ(std::tie(first.up, first.m, first.n, first.origin),
              std::tuple(true, -6, 3, cv::Point(-171, 989)));
    const auto beside = std::find_if(tiles.begin(), tiles.end(), [](const FillTile& t) {
        return t.up && t.m == 2 && t.n == -2;
    });
    ASSERT_NE(beside, tiles.end());
    EXPECT_EQ(beside->origin, cv::Point(1276, 411));
    EXPECT_EQ(beside->turnClass, 1);
    const FillTile& last = tiles.back();
    EXPECT_EQ(std::tie(last.up, last.m, last.n, last.origin),
              std::tuple(false, 6, -2, cv::Point(1722, -232)));
}

}  // namespace
}  // namespace glintara
