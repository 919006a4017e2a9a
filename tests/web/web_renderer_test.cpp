// The web page's renderer: a picture in RGBA, as a canvas holds it, gives the same pictures as
// every other front door, in RGBA with alpha 255; it turns, keeps its turn and steering across
// a change of size, and allocates nothing once running.
#include "web/web_kaleidoscope.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <ostream>

#include "core/kaleidoscope_filter.hpp"
#include "tests/helpers/pictures.hpp"

namespace glintara {
namespace {

using testing_support::renderOf;
using testing_support::syntheticScene;
using web::WebKaleidoscope;

// cvtColor to RGBA sets alpha to 255 on every pixel, matching what the renderer promises in its
// outputs.
cv::Mat rgbaOf(const cv::Mat& bgr) {
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

// Copies the whole byte range; the Mat from rgbaOf is freshly made and continuous, and the buffer
// is width x height RGBA, so the byte counts agree.
void hand(WebKaleidoscope& renderer, const cv::Mat& rgba) {
    std::copy(rgba.datastart, rgba.dataend, renderer.pictureBuffer(rgba.cols, rgba.rows));
}

// A scene size and the angle both the scene and the first frame are built from.
struct PictureCase {
    const char* name;
    cv::Size picture;
    int angle;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class WebRendererTest : public ::testing::TestWithParam<PictureCase> {};

// NORM_INF of 0 means every channel of every pixel equals the reference render at that frame's
// angle, the capture being renderOf with its third argument true.
TEST_P(WebRendererTest, GivesTheRenderersPicturesInRgba) {
    const PictureCase& c = GetParam();
    const cv::Mat scene = syntheticScene(c.picture, c.angle);
    WebKaleidoscope renderer({kDefaultCanvasSide, kDefaultCanvasSide});
    renderer.setControls({.angle = c.angle, .sample = {}});
    for (int frame = 0; frame < 2; ++frame) {  // the second frame's picture takes the first's place
        // The renderer turns one degree per render, so frame 1 expects angle + 1; for Small, (359
        // + 1) % 360 is 0.
        const int angle = (c.angle + frame) % 360;
        hand(renderer, rgbaOf(scene));
        renderer.render();
        EXPECT_EQ(cv::norm(renderer.capture(), rgbaOf(renderOf(scene, angle, true)), cv::NORM_INF),
                  0.0)
            << "frame " << frame;
        EXPECT_EQ(cv::norm(renderer.kaleidoscope(), rgbaOf(renderOf(scene, angle)), cv::NORM_INF),
                  0.0)
            << "frame " << frame;
    }
    // Two renders have turned the angle twice: Small goes 359 to 0 to 1.
    EXPECT_EQ(renderer.controls().angle, (c.angle + 2) % 360);
}

INSTANTIATE_TEST_SUITE_P(Pictures, WebRendererTest,
                         ::testing::Values(PictureCase{"CameraSize", {640, 480}, 0},
                                           PictureCase{"WidePhone", {1280, 720}, 37},
                                           PictureCase{"Small", {320, 240}, 359}),
                         [](const auto& info) { return std::string(info.param.name); });

// Steers and renders once at the default canvas, then resizes, so the turn and steering must
// survive setCanvas and then no output buffer may move.
TEST(WebRenderer, KeepsItsTurnAndSteeringAcrossASizeAndAllocatesNothingOnceRunning) {
    const cv::Mat scene = syntheticScene({640, 480}, 3);
    WebKaleidoscope renderer({kDefaultCanvasSide, kDefaultCanvasSide});
    renderer.setControls({.angle = 20, .sample = {}});
    renderer.steer(false, 160, 120, 4);  // a quarter across and down, zoom 2
    hand(renderer, rgbaOf(scene));
    renderer.render();
    // Comes after one render, so the angle is already 21 when the new canvas is made.
    renderer.setCanvas({1920, 1080});

    // Rendered straight at the new size with the controls expected after the resize: angle 21, and
    // the centre at the middle of pixel (160, 120), 160.5/640 across and 120.5/480 down; 4 zoom
    // steps give zoom 2.
    KaleidoscopeFilter reference({1920, 1080});
    reference.setControls(
        {.angle = 21, .sample = {.centerX = 160.5 / 640, .centerY = 120.5 / 480, .zoom = 2.0}});
    const cv::Mat capture = rgbaOf(reference.render(scene, Picture::Capture));
    for (int frame = 0; frame < 3; ++frame) {
        hand(renderer, rgbaOf(scene));
        // Addresses taken before render(); equal addresses after it mean render writes into the
        // same outputs without reallocating.
        const uchar* pictures[] = {renderer.capture().data, renderer.kaleidoscope().data};
        renderer.render();
        EXPECT_EQ(renderer.capture().data, pictures[0]);
        EXPECT_EQ(renderer.kaleidoscope().data, pictures[1]);
        if (frame == 0) {
            // Only frame 0 is compared, since each later frame has turned one degree further than
            // the reference.
            EXPECT_EQ(cv::norm(renderer.capture(), capture, cv::NORM_INF), 0.0);
        }
    }
    // A reset with no pointer and no zoom steps must bring the sample back to Sample{}.
    renderer.steer(true, -1, -1, 0);
    EXPECT_EQ(renderer.controls().sample, Sample{});
}

}  // namespace
}  // namespace glintara
