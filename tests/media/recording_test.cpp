// The crash-safe recording: frames at the times a camera gives them, a late pair within one
// millisecond among them, finished into each container; a file left unfinished with two
// frames at one time, finished all the same; names too long for the unfinished form, and a
// folder's name, found before the first frame.
#include "media/recording_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "media/remux.hpp"
#include "media/video_file_output.hpp"
#include "support/user_error.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/subprocess.hpp"

namespace glintara::media {
namespace {

using testing_support::frameTimes;
using testing_support::ScratchFolder;

constexpr Ratio kMicroseconds{1, 1000000};
const VideoStreamFormat kFormat{cv::Size(64, 48), kMicroseconds, Ratio{30, 1}};

void expectRising(const std::vector<double>& times, std::size_t count) {
    EXPECT_EQ(times.size(), count);
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) ==
                times.end());
}

cv::Mat frame(int shade) {
    return cv::Mat(kFormat.size, CV_8UC3, cv::Scalar(shade, 255 - shade, 128));
}

struct RecordingCase {
    const char* name;
    std::string file;
    std::vector<std::int64_t> times;  // microseconds
};

void PrintTo(const RecordingCase& recording, std::ostream* out) {
    *out << recording.name;
}

class Recordings : public testing::TestWithParam<RecordingCase> {};

TEST_P(Recordings, FinishWithEveryFrameAtARisingTime) {
    const RecordingCase& c = GetParam();
    ScratchFolder folder;
    const std::string destination = folder.path(c.file);
    {
        RecordingFile recording(destination, kFormat, nullptr);
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            recording.write(frame(static_cast<int>(i) * 20), c.times[i]);
        }
        recording.finish();
    }
    expectRising(frameTimes(destination), c.times.size());
    EXPECT_EQ(folder.names(), std::vector<std::string>{c.file});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Containers, Recordings,
    testing::Values(
        RecordingCase{"LatePairIntoMp4", "star.mp4", {0, 33333, 33433, 66666, 1000000, 1000100}},
        RecordingCase{"LatePairIntoMov", "star.mov", {0, 100, 33333}},
        RecordingCase{"LatePairIntoM4v", "star.m4v", {0, 999, 1000, 1001}},
        RecordingCase{"LatePairIntoMkv", "star.mkv", {0, 100, 33333}},
        RecordingCase{"NameOf250Bytes", std::string(246, 'n') + ".mp4", {0, 33333}},
        RecordingCase{"NameOf255Bytes", std::string(251, 'n') + ".mp4", {0, 33333}}),
    [](const testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });
// clang-format on

TEST(UnfinishedRecording, LeftWithTwoFramesAtOneTimeIsFinishedAllTheSame) {
    ScratchFolder folder;
    const std::string unfinished = folder.path("star.mp4.recording.mkv");
    const ContainerFormat& mp4 = *containerFor("star.mp4");
    const ContainerFormat form = unfinishedForm(mp4);
    {
        // As a killed run of an older recorder left it: 100 microseconds apart, one
        // millisecond in Matroska.
        VideoFileOutput output(form, unfinished, unfinished, kFormat, nullptr);
        output.write(frame(0), 0);
        output.write(frame(50), 100);
        output.write(frame(100), 33333);
        output.finish();
    }
    const std::string finished = folder.path("star.mp4");
    remux(unfinished, mp4, finished, finished, kFormat.frameRate);
    // Every frame is kept, in order; the pair may keep the one time it was left with.
    const std::vector<double> times = frameTimes(finished);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_LT(times.front(), times.back());
}

TEST(UnfinishedRecording, IntoAFolderIsRefusedBeforeTheFirstFrame) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path("star.mp4"));
    try {
        RecordingFile recording(folder.path("star.mp4"), kFormat, nullptr);
        ADD_FAILURE() << "a folder was taken for a recording";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), folder.path("star.mp4") + ": is a directory");
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"star.mp4"});
}

}  // namespace
}  // namespace glintara::media
