// OBS's frames to BGR and back, format by format: the packed RGB formats exactly, the YUV ones
// within what their subsampling loses, each read back as the format's own layout says.
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "obs/frame_pictures.hpp"
#include "tests/helpers/pictures.hpp"

namespace glintara {
namespace {

struct FormatRow {
    const char* name;
    video_format format;
    double leastDb;  // 0: byte for byte; else the subsampling of sharp colour edges loses ~28 dB
};

void PrintTo(const FormatRow& row, std::ostream* out) {
    *out << row.name;
}

class FramePictures : public testing::TestWithParam<FormatRow> {};

// A frame of `format` laid out as OBS lays it out, its planes in `bytes`.
obs_source_frame frameOf(video_format format, cv::Size size, std::vector<uint8_t>& bytes) {
    obs_source_frame frame{};
    frame.width = static_cast<uint32_t>(size.width);
    frame.height = static_cast<uint32_t>(size.height);
    frame.format = format;
    const int w = size.width;
    const int h = size.height;
    const bool fourBytes =
        format == VIDEO_FORMAT_BGRA || format == VIDEO_FORMAT_BGRX || format == VIDEO_FORMAT_RGBA;
    const bool packed422 = format == VIDEO_FORMAT_YUY2 || format == VIDEO_FORMAT_UYVY;
    bytes.assign(static_cast<std::size_t>(w * h * 4), 0);
    frame.data[0] = bytes.data();
    frame.linesize[0] = static_cast<uint32_t>(fourBytes ? w * 4 : packed422 ? w * 2 : w);
    if (format == VIDEO_FORMAT_I420) {
        frame.data[1] = bytes.data() + w * h;
        frame.data[2] = frame.data[1] + w * h / 4;
        frame.linesize[1] = frame.linesize[2] = static_cast<uint32_t>(w / 2);
    } else if (format == VIDEO_FORMAT_NV12) {
        frame.data[1] = bytes.data() + w * h;
        frame.linesize[1] = static_cast<uint32_t>(w);
    }
    video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame.color_matrix,
                                frame.color_range_min, frame.color_range_max);
    return frame;
}

TEST_P(FramePictures, ComeBackAsTheyWentIn) {
    const FormatRow& row = GetParam();
    const cv::Mat picture = testing_support::syntheticScene({320, 240});
    std::vector<uint8_t> bytes;
    obs_source_frame frame = frameOf(row.format, picture.size(), bytes);
    obs::FrameScratch scratch;
    obs::bgrToFrame(picture, scratch, frame);
    cv::Mat back;
    obs::frameToBgr(frame, scratch, back);
    ASSERT_EQ(back.size(), picture.size());
    if (row.leastDb == 0.0) {
        EXPECT_EQ(cv::norm(back, picture, cv::NORM_INF), 0.0);
    } else {
        EXPECT_GT(cv::PSNR(back, picture), row.leastDb);
    }
    // The bytes are in the format's own order: the first pixel's blue, or its brightness.
    const cv::Vec3b first = picture.at<cv::Vec3b>(0, 0);
    switch (row.format) {
        case VIDEO_FORMAT_BGRA:
        case VIDEO_FORMAT_BGRX:
            EXPECT_EQ(bytes[0], first[0]);
            EXPECT_EQ(bytes[3], 255);
            break;
        case VIDEO_FORMAT_RGBA:
            EXPECT_EQ(bytes[0], first[2]);
            break;
        case VIDEO_FORMAT_UYVY:  // Cb Y0 Cr Y1: brightness second
            EXPECT_NEAR(bytes[1],
                        16 + 219 * (0.299 * first[2] + 0.587 * first[1] + 0.114 * first[0]) / 255,
                        1.0);
            break;
        default:  // brightness first
            EXPECT_NEAR(bytes[0],
                        16 + 219 * (0.299 * first[2] + 0.587 * first[1] + 0.114 * first[0]) / 255,
                        1.0);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FramePictures,
                         testing::Values(FormatRow{"BGRA", VIDEO_FORMAT_BGRA, 0.0},
                                         FormatRow{"BGRX", VIDEO_FORMAT_BGRX, 0.0},
                                         FormatRow{"RGBA", VIDEO_FORMAT_RGBA, 0.0},
                                         FormatRow{"I420", VIDEO_FORMAT_I420, 26.0},
                                         FormatRow{"NV12", VIDEO_FORMAT_NV12, 26.0},
                                         FormatRow{"YUY2", VIDEO_FORMAT_YUY2, 26.0},
                                         FormatRow{"UYVY", VIDEO_FORMAT_UYVY, 26.0}),
                         [](const testing::TestParamInfo<FormatRow>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace glintara
