// glintara-render moving with music: a still picture and a generated sound rendered to
// numbered stills at 30 frames a second. Every frame is byte for byte glintara-render's
// picture at the controls the sound gives it at the frame's time.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <map>

#include "tests/helpers/pictures.hpp"
#include "tests/helpers/render_tool.hpp"

namespace glintara {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

constexpr int kFramesPerSecond = 30;

// The frames of a run, f-001.png onwards.
std::vector<cv::Mat> framesIn(const ScratchFolder& folder) {
    std::vector<cv::Mat> frames;
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "f-%03d.png", n);
        cv::Mat frame = cv::imread(folder.path(name));
        if (frame.empty()) {
            return frames;
        }
        frames.push_back(frame);
    }
}

// glintara-render's still of the picture with these options.
cv::Mat stillWith(const ScratchFolder& folder, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {folder.path("picture.png"), folder.path("still.png")});
    const ProcessResult made = runRenderTool(args);
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return cv::imread(folder.path("still.png"));
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// A generated sound, FFmpeg's expression of t or espeak-ng's words, as a WAV file.
void writeSound(const ScratchFolder& folder, const std::string& sound) {
    const std::string file = folder.path("sound.wav");
    const ProcessResult made =
        sound.starts_with("say:")
            ? runProcess({"/usr/bin/espeak-ng", "-w", file, sound.substr(4)}, 60s)
            : runProcess({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                          "aevalsrc=exprs=" + sound + ":s=48000", "-c:a", "pcm_f32le", file},
                         60s);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
}

struct Music {
    const char* name;
    std::string sound;
    std::vector<double> beats;  // the times of the steps; empty with `someBeats`: none
    bool someBeats = false;     // speech: at least three steps, wherever a listener hears them
};

void PrintTo(const Music& music, std::ostream* out) {
    *out << music.name;
}

class BeatSteps : public testing::TestWithParam<Music> {};

// The angle stays until a beat, steps by 30 within one frame of it, and never otherwise.
TEST_P(BeatSteps, TurnTheStarOnTheBeatAndOnlyThen) {
    const Music& music = GetParam();
    ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.path("picture.png"), syntheticScene()));
    writeSound(folder, music.sound);
    const ProcessResult ran = runRenderTool(
        {"--quiet", "--speed", "0", "--react", "beat:angle=30", "--sound", folder.path("sound.wav"),
         folder.path("picture.png"), folder.path("f-%03d.png")});
    ASSERT_EQ(ran.exitStatus, 0) << ran.err;
    const std::vector<cv::Mat> frames = framesIn(folder);
    ASSERT_GT(frames.size(), 30u);

    std::map<int, cv::Mat> stills;
    std::vector<int> steps;  // the frames at which the angle steps
    int angle = 0;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        for (const int tried : {angle, (angle + 30) % 360}) {
            if (!stills.count(tried)) {
                stills[tried] = stillWith(folder, {"--angle", std::to_string(tried)});
            }
        }
        if (!same(frames[n], stills[angle])) {
            ASSERT_TRUE(same(frames[n], stills[(angle + 30) % 360]))
                << "frame " << n << " is neither angle " << angle << " nor a step of 30 on";
            angle = (angle + 30) % 360;
            steps.push_back(static_cast<int>(n));
        }
    }
    if (music.someBeats) {
        EXPECT_GE(steps.size(), 3u);
        return;
    }
    ASSERT_EQ(steps.size(), music.beats.size()) << testing::PrintToString(steps);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_NEAR(steps[i], music.beats[i] * kFramesPerSecond, 1.0) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, BeatSteps,
    testing::Values(
        // 120 beats a minute, the first click at 1.0 s: a 5 ms burst of 2 kHz.
        Music{"ClickTrack",
              "if(gte(t\\,1)*lt(mod(t-1\\,0.5)\\,0.005)\\,0.8*sin(2*PI*2000*t)\\,0):d=4",
              {1.0, 1.5, 2.0, 2.5, 3.0, 3.5}},
        Music{"Silence", "0:d=3", {}},
        // A steady tone from its start: the start alone is a beat.
        Music{"SteadyTone", "if(gte(t\\,0.5)\\,0.5*sin(2*PI*1000*t)\\,0):d=4", {0.5}},
        Music{"Speech", "say:one, two, three, four, five, six", {}, true}),
    [](const testing::TestParamInfo<Music>& info) { return info.param.name; });

// Loudness on a tone burst (2 s silence, 2 s of 1500 Hz at -6 dBFS, 2 s silence): silent
// frames are the zoom of 1, byte for byte; frames in the tone's steady middle the zoom the
// definition gives: the RMS of a sine of peak 10^(-6/20) is 3.0103 dB below it, -9.0103 dBFS,
// the level (48 - 9.0103) / 42, and the zoom 1 + 3 times that.
TEST(LoudnessZoom, IsOneInSilenceAndTheDefinitionsZoomInTheTone) {
    ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.path("picture.png"), syntheticScene()));
    writeSound(folder, "if(between(t\\,2\\,4)\\,pow(10\\,-6/20)*sin(2*PI*1500*t)\\,0):d=6");
    const ProcessResult ran = runRenderTool(
        {"--quiet", "--speed", "0", "--react", "loudness:zoom=3", "--sound",
         folder.path("sound.wav"), folder.path("picture.png"), folder.path("f-%03d.png")});
    ASSERT_EQ(ran.exitStatus, 0) << ran.err;
    const std::vector<cv::Mat> frames = framesIn(folder);
    ASSERT_EQ(frames.size(), 180u);
    const double decibels = 20.0 * std::log10(std::pow(10.0, -6.0 / 20) / std::sqrt(2.0));
    char zoom[32];
    std::snprintf(zoom, sizeof zoom, "%.17g", 1.0 + 3.0 * (decibels + 48.0) / 42.0);
    const cv::Mat still = stillWith(folder, {});
    const cv::Mat loud = stillWith(folder, {"--zoom", zoom});
    for (const int n : {0, 30, 59, 150, 179}) {
        EXPECT_TRUE(same(frames[static_cast<std::size_t>(n)], still)) << "frame " << n;
    }
    for (const int n : {75, 90, 110, 119}) {
        EXPECT_TRUE(same(frames[static_cast<std::size_t>(n)], loud)) << "frame " << n;
    }
}

// A photo and a song make a video as long as the song, which carries it.
TEST(MusicVideo, IsAsLongAsTheSongAndCarriesIt) {
    ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.path("picture.png"), syntheticScene()));
    writeSound(folder, "0.3*sin(2*PI*440*t):d=2.5");
    const ProcessResult ran =
        runRenderTool({"--quiet", "--react", "beat:zoom=1", "--sound", folder.path("sound.wav"),
                       folder.path("picture.png"), folder.path("song.mp4")});
    ASSERT_EQ(ran.exitStatus, 0) << ran.err;
    const ProcessResult streams =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                    "stream=codec_type,nb_read_frames", "-of", "csv=p=0", folder.path("song.mp4")});
    EXPECT_NE(streams.out.find("video,75\n"), std::string::npos) << streams.out;
    EXPECT_NE(streams.out.find("audio,"), std::string::npos) << streams.out;
}

// Reactions need sound to hear.
TEST(Reactions, WithoutSoundAreAUsageMistake) {
    ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.path("picture.png"), syntheticScene()));
    const ProcessResult ran = runRenderTool(
        {"--react", "beat:angle=30", folder.path("picture.png"), folder.path("f-%03d.png")});
    EXPECT_EQ(ran.exitStatus, 2);
    EXPECT_NE(ran.err.find("--react needs sound"), std::string::npos) << ran.err;
}

}  // namespace
}  // namespace glintara
