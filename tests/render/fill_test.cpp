// The fill, by its plain definition: the star's lattice carried over a wide canvas. The star
// keeps every byte of its own, and the fill leaves black only where the star itself does.
#include "render/plain_fill.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace glintara
