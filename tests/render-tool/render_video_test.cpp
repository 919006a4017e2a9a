// glintara-render on video files: frames in order, turning on, and nothing half-written.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

#include "tests/helpers/pictures.hpp"
#include "tests/helpers/render_tool.hpp"
#include "tests/helpers/subprocess.hpp"

namespace glintara {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The MJPG FOURCC, used both for the shared clip and for the video with no frames.
const int kMjpg = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');

// The file is opened with the FFmpeg backend and read until read() fails. A file that cannot be
// opened therefore gives an empty vector, and fps is whatever get() reports for it.
std::vector<cv::Mat> readAllFrames(const std::string& path, double* fps = nullptr) {
    cv::VideoCapture video(path, cv::CAP_FFMPEG);
    if (fps != nullptr) {
        *fps = video.get(cv::CAP_PROP_FPS);
    }
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; video.read(frame);) {
        // clone() is needed because read() may reuse the same buffer for the next frame.
        frames.push_back(frame.clone());
    }
    return frames;
}

// A name with % is a numbered pattern for stills, such as out-%03d.png.
bool isNumberedName(const std::string& name) {
    return name.find('%') != std::string::npos;
}

// A clip shared by the tests, made once.
class VideoRender : public testing::Test {
  protected:
    // This runs once before the suite's tests, so the 12-frame clip at 12.5 fps is written and
    // decoded only once.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        // A fractional frame rate, which the output must keep.
        writeSyntheticVideo(folder_->path("clip.avi"), 12, kMjpg, {640, 480}, 12.5);
        // The expected frames come from decoding the clip back, not from the synthetic source, so
        // the comparisons start from what the tool itself decodes.
        inputFrames_ = new std::vector<cv::Mat>(readAllFrames(folder_->path("clip.avi")));
    }
    // Deleting the folder last leaves the frames without their file behind them, which they no
    // longer need.
    static void TearDownTestSuite() {
        delete inputFrames_;
        delete folder_;
    }
    static std::string clip() { return folder_->path("clip.avi"); }
    static const std::vector<cv::Mat>& inputFrames() { return *inputFrames_; }

    // Each test gets a fresh output folder, separate from the shared clip's folder.
    ScratchFolder out_;

  private:
    // These are held as pointers so the static setup can create them and the teardown can destroy
    // them.
    static ScratchFolder* folder_;
    static std::vector<cv::Mat>* inputFrames_;
};

ScratchFolder* VideoRender::folder_ = nullptr;
std::vector<cv::Mat>* VideoRender::inputFrames_ = nullptr;

// Starting at 355 at the default speed, frame k must be the still render at (355 + k) mod 360, and
// the frame rate must carry over.
TEST_F(VideoRender, EveryFrameTurnsOneDegreeFurtherAtTheInputsRate) {
    ASSERT_EQ(inputFrames().size(), 12u);
    const auto result = runRenderTool(
        {"--angle", "355", "--capture", out_.path("cap.avi"), clip(), out_.path("out.avi")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");

    double fps = 0.0;
    const std::vector<cv::Mat> frames = readAllFrames(out_.path("out.avi"), &fps);
    ASSERT_EQ(frames.size(), 12u);
    // The rate must come back exactly as 12.5, not rounded to a whole number.
    EXPECT_DOUBLE_EQ(fps, 12.5);
    EXPECT_EQ(frames[0].size(), cv::Size(640, 640));
    // Frame k is the still render at 355 + k, wrapping past 359, within the codec's loss.
    for (int k : {0, 4, 5, 11}) {
        // For example, k = 5 gives 360 % 360 = 0, and k = 11 gives 366 % 360 = 6.
        const int angle = (355 + k) % 360;
        const double match = cv::PSNR(frames[k], renderOf(inputFrames()[k], angle));
        EXPECT_GT(match, 25.0) << "frame " << k;
        const double wrongAngle =
            cv::PSNR(frames[k], renderOf(inputFrames()[k], (angle + 3) % 360));
        // A match that is at least 3 dB better than three degrees off shows the angle is right,
        // not merely that the picture is similar.
        EXPECT_GT(match, wrongAngle + 3.0)
            << "frame " << k << " is not at angle " << angle << " (" << match << " dB, "
            << wrongAngle << " dB three degrees off)";
    }

    const std::vector<cv::Mat> captures = readAllFrames(out_.path("cap.avi"));
    ASSERT_EQ(captures.size(), 12u);
    EXPECT_EQ(captures[0].size(), cv::Size(640, 480));
    // Capture frame 7 is at (355 + 7) % 360 = 2.
    EXPECT_GT(cv::PSNR(captures[7], renderOf(inputFrames()[7], 2, true)), 25.0);
    EXPECT_EQ(out_.names(), (std::vector<std::string>{"cap.avi", "out.avi"}));
}

TEST_F(VideoRender, Mp4OutputAndAFrameLimit) {
    // --frames 4 stops after four input frames of the twelve.
    const auto result = runRenderTool({"--frames", "4", clip(), out_.path("out.mp4")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    double fps = 0.0;
    const std::vector<cv::Mat> frames = readAllFrames(out_.path("out.mp4"), &fps);
    ASSERT_EQ(frames.size(), 4u);
    // A small tolerance allows for how the MP4 container stores the rate.
    EXPECT_NEAR(fps, 12.5, 1e-6);
    // Frame 3 is at angle 3, because the start angle is 0 and the default step is one degree per
    // frame.
    EXPECT_GT(cv::PSNR(frames[3], renderOf(inputFrames()[3], 3)), 25.0);
}

// Here stderr is a pipe, so one summary line must come at the end, with no carriage-return
// progress.
TEST_F(VideoRender, SummaryWhenStderrIsNotATerminalAndSilenceWhenQuiet) {
    const auto told = runRenderTool({clip(), out_.path("a.avi")});
    ASSERT_EQ(told.exitStatus, 0);
    ASSERT_EQ(linesOf(told.err).size(), 1u) << told.err;
    EXPECT_EQ(told.err.rfind("rendered 12 frames in ", 0), 0u) << told.err;
    EXPECT_EQ(told.err.find('\r'), std::string::npos);

    const auto quiet = runRenderTool({"--quiet", clip(), out_.path("b.avi")});
    ASSERT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(VideoRender, AnExtensionWithNoVideoWriterIsRefused) {
    // Each output name is paired with the text that must follow its path on the error line: a
    // still extension for a video input, an unknown extension, and no extension at all.
    const std::pair<std::string, std::string> refusals[] = {
        {"out.png", "INPUT is a video"},
        {"out.xyz", "no image or video format has the extension .xyz"},
        {"out", "no image or video format has a name without an extension"}};
    for (const auto& [name, says] : refusals) {
        const auto result = runRenderTool({clip(), out_.path(name)});
        EXPECT_EQ(result.exitStatus, 1) << name;
        ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(out_.path(name) + ": " + says), std::string::npos) << result.err;
    }
    // None of the refused runs may leave a file behind.
    EXPECT_TRUE(out_.names().empty());
}

TEST_F(VideoRender, AFrameThatFailsToDecodeMidwayLeavesNoOutput) {
    const std::string bytes = readFile(clip());
    // Half the clip's bytes decode partway, so the failure comes after some frames have already
    // been rendered.
    writeFile(out_.path("cut.avi"), bytes.substr(0, bytes.size() / 2));
    writeFile(out_.path("out.avi"), "precious");

    const auto result = runRenderTool({out_.path("cut.avi"), out_.path("out.avi")});
    EXPECT_EQ(result.exitStatus, 1);
    ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
    // The error names the input and the frame that failed to decode.
    EXPECT_NE(result.err.find(out_.path("cut.avi") + ": frame "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("could not be decoded"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was written"), std::string::npos) << result.err;
    EXPECT_EQ(out_.names(), (std::vector<std::string>{"cut.avi", "out.avi"}));
    EXPECT_EQ(readFile(out_.path("out.avi")), "precious");

    // Numbered stills are put in place together too: none of the frames before the failure.
    const auto numbered = runRenderTool({out_.path("cut.avi"), out_.path("f-%03d.png")});
    EXPECT_EQ(numbered.exitStatus, 1);
    EXPECT_EQ(out_.names(), (std::vector<std::string>{"cut.avi", "out.avi"}));
}

// From angle 10 at speed -7, frame k is at (10 - 7k + 360) % 360; k = 2 gives 356.
TEST_F(VideoRender, NumberedStillsHoldEveryFrameAtTheSpeedsAngles) {
    const auto result = runRenderTool(
        {"--angle", "10", "--speed=-7", "--frames", "5", clip(), out_.path("out-%03d.png")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Numbering starts at 1 and follows the %03d padding.
    EXPECT_EQ(out_.names(), (std::vector<std::string>{"out-001.png", "out-002.png", "out-003.png",
                                                      "out-004.png", "out-005.png"}));
    for (int k = 0; k < 5; ++k) {
        // Building the name as "out-00" plus one digit only works for frames 1 to 9, which covers
        // these five.
        const cv::Mat frame = cv::imread(out_.path("out-00" + std::to_string(k + 1) + ".png"));
        const int angle = (10 - 7 * k + 360) % 360;
        const double match = cv::PSNR(frame, renderOf(inputFrames()[k], angle));
        EXPECT_GT(match, 30.0) << "frame " << k;
        // angle + 7 is the previous frame's angle, so this checks the turn is really 7 degrees per
        // frame in the right direction.
        EXPECT_GT(match, cv::PSNR(frame, renderOf(inputFrames()[k], angle + 7)) + 3.0)
            << "frame " << k << " is not at angle " << angle;
    }
    // One frame of a video to a plain still name, when asked for with --frames 1.
    const auto one =
        runRenderTool({"--angle", "10", "--frames", "1", clip(), out_.path("one.png")});
    // A video may go to a plain still name once --frames 1 asks for a single frame, and that frame
    // equals the first numbered still.
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_EQ(cv::norm(cv::imread(out_.path("one.png")), cv::imread(out_.path("out-001.png")),
                       cv::NORM_INF),
              0.0);
}

// A still turned at a speed makes one whole loop: 360 / gcd(360, |D|) frames.
struct Loop {
    // The case name, used in reports and as the test name.
    const char* name;
    // Degrees per frame, where a negative value turns backwards.
    int speed;
    // The output name, either a numbered still pattern or a video file.
    const char* output;
    // The expected frame count: 360 / gcd(360, |speed|).
    int frames;
};

void PrintTo(const Loop& loop, std::ostream* out) {
    *out << loop.name;
}

class StillLoop : public testing::TestWithParam<Loop> {};

// A still input with --speed gives one full turn: numbered stills are compared exactly, while a
// video's frames are only counted because of codec loss.
TEST_P(StillLoop, EndsWhereItStartsAgain) {
    ScratchFolder folder;
    const cv::Mat scene = syntheticScene();
    ASSERT_TRUE(cv::imwrite(folder.path("still.png"), scene));
    const Loop& loop = GetParam();
    const auto result = runRenderTool({"--speed", std::to_string(loop.speed),
                                       folder.path("still.png"), folder.path(loop.output)});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    if (isNumberedName(loop.output)) {
        std::vector<std::string> names = folder.names();
        // Once the input is removed, the remaining names are the frames, taken in the order
        // names() lists them.
        std::erase(names, "still.png");
        ASSERT_EQ(static_cast<int>(names.size()), loop.frames);
        for (int k = 0; k < loop.frames; ++k) {
            const cv::Mat frame = cv::imread(folder.path(names[k]));
            // The inner % can be negative, so 360 is added before the second %. For -45 and k = 3
            // this gives -135 + 360 = 225.
            const int angle = ((loop.speed * k) % 360 + 360) % 360;
            EXPECT_EQ(cv::norm(frame, renderOf(scene, angle), cv::NORM_INF), 0.0) << names[k];
        }
    } else {
        EXPECT_EQ(static_cast<int>(readAllFrames(folder.path(loop.output)).size()), loop.frames);
    }
}

// The frame counts are 90 → 360/90 = 4, -45 → 8, 8 → 360/8 = 45, and 7 → gcd 1, so 360 frames.
INSTANTIATE_TEST_SUITE_P(Speeds, StillLoop,
                         testing::Values(Loop{"QuarterTurnsToNumberedPngs", 90, "turn-%02d.png", 4},
                                         Loop{"BackwardsByFortyFiveToNumberedPngs", -45,
                                              "turn-%d.png", 8},
                                         Loop{"EightDegreesToMp4", 8, "turn.mp4", 45},
                                         Loop{"SevenDegreesGoRoundAllTheWay", 7, "turn.avi", 360}),
                         [](const testing::TestParamInfo<Loop>& info) { return info.param.name; });

// At speed 0 a still never completes a turn, so the run is refused as a usage mistake (exit 2) and
// writes nothing.
TEST(StillLoop, AtSpeedZeroIsAUsageMistake) {
    ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.path("still.png"), syntheticScene()));
    const auto result =
        runRenderTool({"--speed", "0", folder.path("still.png"), folder.path("turn.mp4")});
    EXPECT_EQ(result.exitStatus, 2);
    ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find("--speed 0"), std::string::npos) << result.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"still.png"});
}

// A video named .png must be read as a video, and a PNG named .avi must be read as a still.
TEST_F(VideoRender, StillOrVideoIsToldByContentNotByName) {
    std::filesystem::copy_file(clip(), out_.path("clip.png"));
    const auto video = runRenderTool({"--frames", "2", out_.path("clip.png"), out_.path("a.avi")});
    ASSERT_EQ(video.exitStatus, 0) << video.err;
    EXPECT_EQ(readAllFrames(out_.path("a.avi")).size(), 2u);

    ASSERT_TRUE(cv::imwrite(out_.path("still.png"), inputFrames()[0]));
    std::filesystem::rename(out_.path("still.png"), out_.path("still.avi"));
    const auto still = runRenderTool({out_.path("still.avi"), out_.path("b.png")});
    ASSERT_EQ(still.exitStatus, 0) << still.err;
    EXPECT_EQ(cv::norm(cv::imread(out_.path("b.png")), renderOf(inputFrames()[0], 0), cv::NORM_INF),
              0.0);
}

// Only the executable is copied into a folder of its own, so the codec module that sits beside the
// built binary is absent.
TEST_F(VideoRender, AVideoJobNeverLoadsTheImageCodecsAndAStillWithoutThemSaysSo) {
    // The program alone, without the codec module beside it.
    const std::string lone = out_.path("glintara-render");
    std::filesystem::copy_file(GLINTARA_RENDER_BINARY, lone);
    // owner_all makes the copy executable for the test's user.
    std::filesystem::permissions(lone, std::filesystem::perms::owner_all);
    const auto video = runProcess({lone, "--frames", "2", clip(), out_.path("a.avi")});
    ASSERT_EQ(video.exitStatus, 0) << video.err;
    EXPECT_EQ(readAllFrames(out_.path("a.avi")).size(), 2u);

    ASSERT_TRUE(cv::imwrite(out_.path("still.png"), inputFrames()[0]));
    const auto still = runProcess({lone, out_.path("still.png"), out_.path("b.png")});
    EXPECT_EQ(still.exitStatus, 1);
    ASSERT_EQ(linesOf(still.err).size(), 1u) << still.err;
    EXPECT_NE(still.err.find("the image codecs could not be loaded"), std::string::npos)
        << still.err;
    EXPECT_FALSE(std::filesystem::exists(out_.path("b.png")));
}

TEST_F(VideoRender, AVideoWithNoFrameIsRefusedAsInput) {
    // Opening the writer and releasing it at once makes an AVI file with no frames in it.
    cv::VideoWriter(out_.path("hollow.avi"), cv::CAP_OPENCV_MJPEG, kMjpg, 25, {640, 480}).release();
    ASSERT_TRUE(std::filesystem::exists(out_.path("hollow.avi")));
    const auto result = runRenderTool({out_.path("hollow.avi"), out_.path("out.avi")});
    EXPECT_EQ(result.exitStatus, 1);
    ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find(out_.path("hollow.avi") + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("decodable frame"), std::string::npos) << result.err;
    EXPECT_EQ(out_.names(), std::vector<std::string>{"hollow.avi"});
}

// forkpty makes the child's stdio a terminal, so the tool shows progress the way it does in an
// interactive shell.
TEST_F(VideoRender, OnATerminalOneLineIsUpdatedInPlace) {
    // stderr on a pseudo-terminal, as in an interactive shell.
    int terminal = -1;
    // forkpty returns the child's pid to the parent and 0 to the child, with the master side of
    // the terminal in terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here: " << std::strerror(errno);
    }
    if (pid == 0) {
        execl(GLINTARA_RENDER_BINARY, "glintara-render", clip().c_str(),
              out_.path("out.avi").c_str(), static_cast<char*>(nullptr));
        // The forked child is a copy of the test process; _exit skips its exit handlers if exec
        // fails, and 127 marks that case.
        _exit(127);
    }
    std::string said;
    char buffer[512];
    // The loop reads until read stops returning data, which happens once the child has exited and
    // closed the terminal.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    // Each progress update begins with a carriage return, so the very first byte must be one.
    EXPECT_EQ(said.front(), '\r') << said;
    EXPECT_NE(said.find("frame 12/12  100%"), std::string::npos) << said;
    EXPECT_EQ(said.find("rendered"), std::string::npos) << "no summary on a terminal";
    // The terminal turns the final newline into CR LF: one line, rewritten in place.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Whether the process has its own handler for the signal, as /proc tells.
bool catchesSignal(int pid, int signal) {
    // SigCgt holds a hexadecimal mask of the caught signals, in which bit n - 1 stands for signal
    // n.
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The 7 skips "SigCgt:". For example, SIGINT (2) is bit 1.
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}

// Whether every thread of the process is asleep: waiting on its input, or on another thread.
bool allThreadsAsleep(int pid) {
    // Each thread has its own stat file under task/.
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = readFile((task.path() / "stat").string());
        // The state letter follows ") "; searching for the last ')' keeps a name that itself holds
        // ')' from shifting the fields.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.substr(close + 2, 1) != "S") {
            return false;
        }
    }
    // A failed directory listing counts as not asleep.
    return !error;
}

// Waits for a condition, as long as a guard against a hang allows.
template <typename Condition>
bool eventually(Condition condition) {
    // The 60-second deadline only guards against a hang; the condition is tested once more after
    // the loop, so the result is the condition's own.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

struct Interruption {
    // The signal sent to the render.
    int signal;
    // The exit status expected, which is 128 plus the signal's number.
    int status;
    bool still;  // a still image held open by its writer, else the first half of a video
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
    *out << "signal " << interruption.signal << ", status " << interruption.status;
}

class InterruptedRender : public testing::TestWithParam<Interruption> {};

// The input comes through a FIFO whose writer stalls after part of it, so the render is
// waiting on its input, or about to, when the signal comes: it must end at once all the same.
TEST_P(InterruptedRender, EndsAtOnceRemovesItsTemporariesAndKeepsTheOldOutput) {
    const Interruption& want = GetParam();
    ScratchFolder folder;
    // The capture takes the output's extension: "cap" + ".png" or "cap" + ".avi".
    const std::string output = want.still ? "out.png" : "out.avi";
    if (want.still) {
        ASSERT_TRUE(cv::imwrite(folder.path("source.png"), syntheticScene()));
    } else {
        writeSyntheticVideo(folder.path("source.avi"), 300, kMjpg, {320, 240});
    }
    writeFile(folder.path(output), "precious");
    // A FIFO lets the test control how much input the render gets, and when.
    ASSERT_EQ(mkfifo(folder.path("in").c_str(), 0600), 0);
    // SIGPIPE is ignored so that a write after the child exits fails with an error instead of
    // killing the test process.
    std::signal(SIGPIPE, SIG_IGN);

    ChildProcess child({GLINTARA_RENDER_BINARY, "--capture", folder.path("cap" + output.substr(3)),
                        folder.path("in"), folder.path(output)},
                       {});
    // Opening a FIFO for writing blocks until the child opens it for reading, so the render has
    // started once this returns.
    const int writer = open(folder.path("in").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string source = want.still ? "source.png" : "source.avi";
    const std::string bytes = readFile(folder.path(source));
    // A still is sent whole but the writer stays open, so the decoder never sees the end of the
    // file; a video gets only its first tenth.
    const std::string_view part =
        want.still ? bytes : std::string_view(bytes).substr(0, bytes.size() / 10);
    for (std::size_t sent = 0; sent < part.size();) {
        const ssize_t n = write(writer, part.data() + sent, part.size() - sent);
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += static_cast<std::size_t>(n);
    }
    // The signal is sent only after the child has installed its handler; under the default action
    // it would die without cleaning up.
    ASSERT_TRUE(eventually([&] { return catchesSignal(child.pid(), want.signal); }));
    if (!want.still) {
        // The video is under way: its two temporary files exist.
        ASSERT_TRUE(eventually([&] { return folder.names().size() == 5; }))
            << "the temporaries never appeared";
    }
    // Everything written has been taken, and the render waits for more.
    ASSERT_TRUE(eventually([&] {
        // FIONREAD on the FIFO gives the bytes still unread in it, so 0 together with every thread
        // asleep means the render is blocked waiting for more.
        int unread = -1;
        return ioctl(writer, FIONREAD, &unread) == 0 && unread == 0 &&
               allThreadsAsleep(child.pid());
    }));
    kill(child.pid(), want.signal);
    // The 30-second limit turns a render stuck on its input into timedOut instead of a hang.
    const ProcessResult result = child.wait(30s);
    // The writer is closed only after the wait, so the render cannot end on end-of-file rather
    // than on the signal.
    close(writer);

    EXPECT_FALSE(result.timedOut) << "the render waited for its input's writer";
    EXPECT_EQ(result.exitStatus, want.status) << result.err;
    // The temporaries and the capture must be gone, leaving only the FIFO, the old output and the
    // source.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", output, source}));
    EXPECT_EQ(readFile(folder.path(output)), "precious");
    EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRender,
                         testing::Values(Interruption{SIGINT, 130, false},
                                         Interruption{SIGTERM, 143, false},
                                         Interruption{SIGHUP, 129, false},
                                         Interruption{SIGINT, 130, true}),
                         [](const testing::TestParamInfo<Interruption>& info) {
                             // sigabbrev_np gives the name without the SIG prefix, so the cases
                             // are INT, TERM, HUP and INTWhileAStillStalls.
                             return std::string(sigabbrev_np(info.param.signal)) +
                                    (info.param.still ? "WhileAStillStalls" : "");
                         });

}  // namespace
}  // namespace glintara
