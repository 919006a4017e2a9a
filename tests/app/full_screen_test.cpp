// The picture a full screen shows: a canvas made for the screen, cropped pixel for pixel; any
// other, fitted whole on black.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "app/loop/full_screen.hpp"

namespace glintara {
namespace {

struct FullScreenRow {
    const char* name;
    cv::Size canvas;
    cv::Size screen;
    cv::Rect shown;  // where on the screen the canvas is, whole or in part
    cv::Rect of;     // the part of the canvas shown there, unscaled; empty: scaled whole
};

void PrintTo(const FullScreenRow& row, std::ostream* out) {
    *out << row.name;
}

class FullScreen : public testing::TestWithParam<FullScreenRow> {};

TEST_P(FullScreen, ShowsTheCanvasCroppedOrFittedOnBlack) {
    const FullScreenRow row = GetParam();
    cv::Mat canvas(row.canvas, CV_8UC3);
    cv::randu(canvas, 1, 256);  // no black of its own
    cv::Mat composed;
    composeFullScreen(canvas, row.screen, composed);
    ASSERT_EQ(composed.size(), row.screen);
    ASSERT_EQ(composed.type(), CV_8UC3);
    cv::Mat black(row.screen, CV_8U, cv::Scalar(255));
    black(row.shown).setTo(0);
    cv::Mat lit;
    cv::cvtColor(composed, lit, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(lit & black), 0) << "picture outside where it is shown";
    cv::Mat zero;
    cv::inRange(composed(row.shown), cv::Scalar::all(0), cv::Scalar::all(0), zero);
    if (!row.of.empty()) {
        EXPECT_EQ(cv::norm(composed(row.shown), canvas(row.of), cv::NORM_INF), 0.0);
    } else {
        EXPECT_LT(cv::countNonZero(zero), row.shown.area() / 100) << "black where it is shown";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FullScreen,
    testing::Values(
        // The fill made at the screen's size, and at the next multiples of 8 up, cropped.
        FullScreenRow{"Exact", {1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        FullScreenRow{"Laptop", {1368, 768}, {1366, 768}, {0, 0, 1366, 768}, {1, 0, 1366, 768}},
        FullScreenRow{"OddBoth", {1608, 904}, {1601, 899}, {0, 0, 1601, 899}, {3, 2, 1601, 899}},
        // The square as ever: as high as the screen, in the middle.
        FullScreenRow{"Square", {640, 640}, {1920, 1080}, {420, 0, 1080, 1080}, {}},
        FullScreenRow{"SquareShrunk", {1080, 1080}, {1600, 900}, {350, 0, 900, 900}, {}},
        // Another shape than the screen's: whole, as large as fits.
        FullScreenRow{"WideOnSquare", {1280, 720}, {1024, 1024}, {0, 224, 1024, 576}, {}},
        FullScreenRow{"PortraitOnWide", {720, 1280}, {1920, 1080}, {656, 0, 608, 1080}, {}}),
    [](const testing::TestParamInfo<FullScreenRow>& info) { return info.param.name; });

}  // namespace
}  // namespace glintara
