// Frame preparation (any picture to the frame, its centred 4:3 part), the 4:2:0 and YUYV
// conversions, and the steering of the sample.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "core/frame.hpp"
#include "core/steering.hpp"
#include "core/workspace.hpp"
#include "core/yuv420.hpp"
#include "tests/helpers/pictures.hpp"

namespace glintara {
namespace {
struct ShapedPicture {
    cv::Size size;
    cv::Rect part;
    int interpolation;
    cv::Size frame{640, 480};
};

void PrintTo(const ShapedPicture& shaped, std::ostream* out) {
    *out << shaped.size.width << "x" << shaped.size.height << " to " << shaped.frame.width;
}

class TrueShape : public testing::TestWithParam<ShapedPicture> {};

TEST_P(TrueShape, OnlyTheCentredFourByThreePartIsScaledToTheFrame) {
    const ShapedPicture shaped = GetParam();
    cv::Mat picture(shaped.size, CV_8UC3);
    cv::randu(picture, 0, 256);
    cv::Mat expected;
    cv::resize(picture(shaped.part), expected, shaped.frame, 0.0, 0.0, shaped.interpolation);
    cv::Mat frameImage(shaped.frame, CV_8UC3);
    FrameScratch scratch;
    prepareFrame(picture, frameImage, scratch);
    EXPECT_EQ(cv::norm(frameImage, expected, cv::NORM_INF), 0.0);

    // Made only in part, as for a kaleidoscope alone, that part is the same.
    const cv::Rect part(shaped.frame.width / 7, shaped.frame.height / 5, shaped.frame.width / 2 + 1,
                        shaped.frame.height / 2 + 1);
    cv::Mat partly(shaped.frame, CV_8UC3, cv::Scalar::all(0));
    prepareFrame(picture, partly, scratch, part);
    EXPECT_EQ(cv::norm(partly(part), expected(part), cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TrueShape,
    testing::Values(ShapedPicture{{1920, 1080}, {240, 0, 1440, 1080}, cv::INTER_AREA},
                    ShapedPicture{{1080, 1920}, {0, 555, 1080, 810}, cv::INTER_AREA},
                    ShapedPicture{{1280, 960}, {0, 0, 1280, 960}, cv::INTER_AREA},
                    ShapedPicture{{320, 240}, {0, 0, 320, 240}, cv::INTER_LINEAR},
                    ShapedPicture{{641, 479}, {1, 0, 638, 479}, cv::INTER_LINEAR},
                    ShapedPicture{{500, 480}, {0, 52, 500, 375}, cv::INTER_LINEAR},
                    // Phone and camera video: shrunk by 1.5, 4.5 and 4/3, and by an odd amount.
                    ShapedPicture{{1280, 720}, {160, 0, 960, 720}, cv::INTER_AREA},
                    ShapedPicture{{3840, 2160}, {480, 0, 2880, 2160}, cv::INTER_AREA},
                    ShapedPicture{{1920, 1080}, {240, 0, 1440, 1080}, cv::INTER_AREA, {1080, 810}},
                    ShapedPicture{{1001, 751}, {0, 0, 1001, 750}, cv::INTER_AREA, {728, 546}},
                    // A 3-megapixel still, shrunk by 3.2: some runs of values read their taps
                    // from a window of source values, the others gather them.
                    ShapedPicture{{2048, 1536}, {0, 0, 2048, 1536}, cv::INTER_AREA},
                    ShapedPicture{{1280, 720}, {160, 0, 960, 720}, cv::INTER_LINEAR, {1080, 810}},
                    // A frame whose rows end partway through a run of eight values.
                    ShapedPicture{{333, 250}, {0, 0, 333, 249}, cv::INTER_LINEAR, {500, 375}}),
    [](const testing::TestParamInfo<ShapedPicture>& info) {
        return std::to_string(info.param.size.width) + "x" +
               std::to_string(info.param.size.height) + "_to_" +
               std::to_string(info.param.frame.width);
    });

class Yuv420 : public testing::TestWithParam<cv::Size> {};

// Every value is the reference rounded: at most half a step away, and the fixed-point
// weights' own error is a hundredth of a step.
TEST_P(Yuv420, EveryValueIsTheStandardsRoundedToTheNearestStep) {
    cv::Mat bgr(GetParam(), CV_8UC3);
    cv::randu(bgr, 0, 256);
    bgr.at<cv::Vec3b>(0, 0) = {255, 255, 255};  // the ends of the range
    bgr.at<cv::Vec3b>(bgr.rows - 1, bgr.cols - 1) = {0, 0, 0};
    // Planes with rows longer than their pictures, as an encoder's frames have.
    const cv::Size half((bgr.cols + 1) / 2, (bgr.rows + 1) / 2);
    cv::Mat yRows(bgr.rows, bgr.cols + 32, CV_8UC1), cbRows(half.height, half.width + 32, CV_8UC1),
        crRows(half.height, half.width + 32, CV_8UC1);
    cv::Mat y = yRows.colRange(0, bgr.cols), cb = cbRows.colRange(0, half.width),
            cr = crRows.colRange(0, half.width);
    bgrToYuv420(bgr, y, cb, cr);

    const double worst = testing_support::yuv420Distance(bgr, y, cb, cr);
    EXPECT_LE(worst, 0.51);
    EXPECT_EQ(y.at<uchar>(0, 0), bgr.total() > 1 ? 235 : 16);  // one pixel is both ends
    EXPECT_EQ(y.at<uchar>(bgr.rows - 1, bgr.cols - 1), 16);
}

// The canvases, the frames beside them, and odd and narrow pictures that end partway
// through a run of sixteen.
INSTANTIATE_TEST_SUITE_P(Sizes, Yuv420,
                         testing::Values(cv::Size{640, 640}, cv::Size{1080, 810},
                                         cv::Size{136, 102}, cv::Size{37, 13}, cv::Size{33, 2},
                                         cv::Size{1, 1}, cv::Size{15, 7}),
                         [](const testing::TestParamInfo<cv::Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// A 4:2:0 frame as a pipeline hands it over, and the part of it made BGR.
struct YuvFrame {
    const char* name;
    double kr, kb;
    bool fullRange;
    cv::Size size;
    cv::Rect part;
};

class FromYuv420 : public testing::TestWithParam<YuvFrame> {};

// Every value is the exact one rounded (or the nearest end of the range), wherever the part
// starts, odd columns and rows included.
TEST_P(FromYuv420, EveryValueIsTheMatrixsRoundedToTheNearestStep) {
    const YuvFrame frame = GetParam();
    const cv::Size half((frame.size.width + 1) / 2, (frame.size.height + 1) / 2);
    cv::Mat y(frame.size, CV_8UC1), cb(half, CV_8UC1), cr(half, CV_8UC1);
    for (cv::Mat* plane : {&y, &cb, &cr}) {
        cv::randu(*plane, 0, 256);
    }
    cv::Mat bgr;
    yuv420ToBgr(y, cb, cr, frame.part, {frame.kr, frame.kb, frame.fullRange}, bgr);
    ASSERT_EQ(bgr.size(), frame.part.size());

    cv::Mat exact = testing_support::bgrOfYuv420(y, cb, cr, frame.kr, frame.kb, frame.fullRange);
    exact = cv::max(cv::min(exact(frame.part), 255.0), 0.0);
    cv::Mat ours;
    bgr.convertTo(ours, CV_64FC3);
    EXPECT_LE(cv::norm(ours, exact, cv::NORM_INF), 0.52);
}

INSTANTIATE_TEST_SUITE_P(
    MatricesAndParts, FromYuv420,
    testing::Values(
        YuvFrame{"Bt601Video", 0.299, 0.114, false, {640, 480}, {0, 0, 640, 480}},
        YuvFrame{"Bt601FullAsJpeg", 0.299, 0.114, true, {640, 480}, {0, 0, 640, 480}},
        YuvFrame{"Bt709Video4by3Part", 0.2126, 0.0722, false, {1280, 720}, {160, 0, 960, 720}},
        YuvFrame{"Bt2020OddPart", 0.2627, 0.0593, false, {641, 479}, {1, 1, 638, 477}},
        YuvFrame{"OddFrame", 0.299, 0.114, true, {37, 13}, {0, 0, 37, 13}}),
    [](const testing::TestParamInfo<YuvFrame>& info) { return info.param.name; });

// The mouse's steering: the wheel in steps of the fourth root of 2 from 1 to 8, taken from
// the nearest step; a right click first, then the rest.
struct SteeringCase {
    const char* name;
    Sample before;
    Steering steering;
    Sample after;
};

class SteeringTable : public testing::TestWithParam<SteeringCase> {};

TEST_P(SteeringTable, GivesTheSampleAsked) {
    const Sample after = steer(GetParam().before, GetParam().steering);
    EXPECT_DOUBLE_EQ(after.centerX, GetParam().after.centerX);
    EXPECT_DOUBLE_EQ(after.centerY, GetParam().after.centerY);
    EXPECT_DOUBLE_EQ(after.zoom, GetParam().after.zoom);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, SteeringTable,
    testing::Values(
        SteeringCase{"Nothing", {0.2, 0.3, 1.5}, {}, {0.2, 0.3, 1.5}},
        SteeringCase{"FourStepsDoubles", {}, {.zoomSteps = 4}, {0.5, 0.5, 2.0}},
        SteeringCase{"OneStep", {}, {.zoomSteps = 1}, {0.5, 0.5, 1.189207115002721}},
        SteeringCase{"NoFurtherThanEight", {}, {.zoomSteps = 13}, {0.5, 0.5, 8.0}},
        SteeringCase{"NoWiderThanOne", {0.5, 0.5, 2.0}, {.zoomSteps = -5}, {0.5, 0.5, 1.0}},
        // 1.5 is nearest step 2 (4 log2 1.5 = 2.34): one more is 2^(3/4).
        SteeringCase{
            "FromBetweenSteps", {0.5, 0.5, 1.5}, {.zoomSteps = 1}, {0.5, 0.5, 1.681792830507429}},
        SteeringCase{"DragKeepsTheZoom",
                     {0.5, 0.5, 2.0},
                     {.centre = cv::Point2d(0.25, 0.75)},
                     {0.25, 0.75, 2.0}},
        SteeringCase{"RightClickGoesBack", {0.1, 0.9, 4.0}, {.reset = true}, {}},
        SteeringCase{"RightClickThenPress",
                     {0.1, 0.9, 4.0},
                     {.reset = true, .centre = cv::Point2d(0.3, 0.4)},
                     {0.3, 0.4, 1.0}}),
    [](const testing::TestParamInfo<SteeringCase>& info) { return info.param.name; });

TEST(Steering, ThePointersPixelIsTheCentresPixel) {
    for (const cv::Point pixel : {cv::Point(0, 0), cv::Point(639, 479), cv::Point(200, 150)}) {
        const cv::Point2d centre = centreUnder(pixel.x, pixel.y, kClassic.frameSize);
        EXPECT_EQ(static_cast<int>(centre.x * kClassic.frameSize.width), pixel.x);
        EXPECT_EQ(static_cast<int>(centre.y * kClassic.frameSize.height), pixel.y);
    }
}

TEST(Yuyv, EachPixelPairIsY0CbY1CrWithTheColourOfItsRowPair) {
    const cv::Mat y = (cv::Mat_<uchar>(2, 4) << 10, 11, 12, 13, 20, 21, 22, 23);
    const cv::Mat cb = (cv::Mat_<uchar>(1, 2) << 100, 101);
    const cv::Mat cr = (cv::Mat_<uchar>(1, 2) << 200, 201);
    cv::Mat yuyv;
    packYuyv(y, cb, cr, yuyv);
    ASSERT_EQ(yuyv.type(), CV_8UC2);
    const cv::Mat expected = (cv::Mat_<uchar>(2, 8) << 10, 100, 11, 200, 12, 101, 13, 201, 20, 100,
                              21, 200, 22, 101, 23, 201);
    EXPECT_EQ(cv::norm(yuyv.reshape(1), expected, cv::NORM_INF), 0.0);
}
}  // namespace
}  // namespace glintara
