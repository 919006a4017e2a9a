// A frame's number written into a camera picture, and read back from a screenshot of it shown
// at any size: sixteen bits as blocks of black and white, 8 by 4 pixels each at 640 wide, along
// the bottom-left edge, where no sample reaches in the tests that use it.
#pragma once

#include <opencv2/core.hpp>

namespace glintara::testing_support {

inline constexpr int kStampBits = 16;

// The corner the stamp takes in a picture `width` pixels wide and `height` high.
inline cv::Rect stampArea(int width, int height) {
    const double scale = width / 640.0;
    const int high = static_cast<int>(4 * scale + 0.5);
    return {0, height - high, static_cast<int>(kStampBits * 8 * scale + 0.5), high};
}

inline void stampFrameNumber(cv::Mat& frame, unsigned number) {
    for (int bit = 0; bit < kStampBits; ++bit) {
        const cv::Scalar colour =
            (number >> bit & 1u) != 0 ? cv::Scalar::all(255) : cv::Scalar::all(0);
        frame(cv::Rect(bit * 8, frame.rows - 4, 8, 4)).setTo(colour);
    }
}

// The number in a picture `frame` as shown, however it was scaled.
inline unsigned stampedFrameNumber(const cv::Mat& shown) {
    const cv::Rect area = stampArea(shown.cols, shown.rows);
    unsigned number = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        const cv::Point middle(area.x + (2 * bit + 1) * area.width / (2 * kStampBits),
                               area.y + area.height / 2);
        if (shown.at<cv::Vec3b>(middle)[1] > 127) {
            number |= 1u << bit;
        }
    }
    return number;
}

// The picture without its stamp, for comparing pictures shown at different frames.
inline cv::Mat withoutStamp(const cv::Mat& shown) {
    cv::Mat copy = shown.clone();
    copy(stampArea(shown.cols, shown.rows)).setTo(cv::Scalar::all(0));
    return copy;
}

}  // namespace glintara::testing_support
