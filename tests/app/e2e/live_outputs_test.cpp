// The live program's outputs beyond its windows, as a user meets them: glintara-synthetic
// (glintara with a still picture for a camera) recording to files, killed in the middle of
// a recording, and publishing its camera on a PipeWire daemon of the test's own.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cctype>
#include <csignal>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <random>

#include "core/kaleidoscope_filter.hpp"
#include "core/yuv420.hpp"
#include "support/presets.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/subprocess.hpp"
#include "tests/helpers/x_server.hpp"

namespace glintara {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

const cv::Mat& scene() {
    static const cv::Mat picture = syntheticScene();
    return picture;
}

// Waits until `ready` holds, for at most `longest`.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds longest = 30s) {
    const auto end = std::chrono::steady_clock::now() + longest;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

cv::Mat firstFrameOf(const std::string& path) {
    cv::VideoCapture video(path, cv::CAP_FFMPEG);
    cv::Mat frame;
    video.read(frame);
    return frame;
}

// Whether a decoded frame is the render at `angle`, within a codec's loss: close to it, and
// clearly closer than to the render three degrees on.
void expectRenderAt(const cv::Mat& decoded, int angle, bool capture = false) {
    const cv::Mat expected = renderOf(scene(), angle, capture);
    ASSERT_EQ(decoded.size(), expected.size());
    const double match = cv::PSNR(decoded, expected);
    EXPECT_GT(match, 25.0);
    EXPECT_GT(match, cv::PSNR(decoded, renderOf(scene(), angle + 3, capture)) + 3.0);
}

// A recording ended by a signal: the file it makes, what it records and how it is stopped.
struct RecordingCase {
    const char* name;
    const char* option;  // --record or --record-capture
    const char* file;
    int signal;
    const char* codec;
};

void PrintTo(const RecordingCase& recording, std::ostream* out) {
    *out << recording.name;
}

class LiveRecording : public testing::TestWithParam<RecordingCase> {
  protected:
    ScratchFolder folder_;
};

TEST_P(LiveRecording, EndsCleanlyOnTheSignalAndPutsTheWholeRecordingInPlace) {
    const RecordingCase& recording = GetParam();
    const std::string file = folder_.path(recording.file);
    const std::string unfinished = file + ".recording.mkv";
    writeFile(file, "an older file that the finished recording replaces");

    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", recording.option, file}, {});
    ASSERT_TRUE(waitFor([&] { return sizeOf(unfinished) > 4096; }))
        << "no unfinished recording grew beside " << file;
    std::this_thread::sleep_for(500ms);
    kill(app.pid(), recording.signal);
    const ProcessResult result = app.wait(60s);

    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::smatch said;
    ASSERT_TRUE(std::regex_search(result.out, said, std::regex("^Recorded (.+): (\\d+) frames")))
        << result.out;
    EXPECT_EQ(said[1], file);
    EXPECT_EQ(folder_.names(), std::vector<std::string>{recording.file})
        << "the unfinished recording was left beside the finished one";

    // Every frame written is there, in the order and at the times the camera gave them.
    const std::vector<double> times = frameTimes(file);
    EXPECT_EQ(times.size(), std::stoul(said[2]));
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) ==
                times.end())
        << "frame times do not rise";
    const ProcessResult codec =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name", "-of", "csv=p=0", file});
    EXPECT_EQ(codec.out, std::string(recording.codec) + "\n");

    // The first frame is the picture asked for, at the first angle.
    const bool capture = std::string_view(recording.option) == "--record-capture";
    expectRenderAt(firstFrameOf(file), 0, capture);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LiveRecording,
    testing::Values(RecordingCase{"Mp4EndedByCtrlC", "--record", "star.mp4", SIGINT, "h264"},
                    RecordingCase{"WebmEndedBySigterm", "--record", "star.webm", SIGTERM, "vp9"},
                    RecordingCase{"CaptureAviEndedBySighup", "--record-capture", "guide.avi",
                                  SIGHUP, "mjpeg"},
                    RecordingCase{"MovEndedByCtrlC", "--record", "star.mov", SIGINT, "h264"},
                    RecordingCase{"CaptureMkvEndedBySigterm", "--record-capture", "guide.mkv",
                                  SIGTERM, "h264"}),
    [](const testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

TEST(LiveRecordingKilled, LeavesAPlayableUnfinishedFileAndTheOlderFileUntouched) {
    ScratchFolder folder;
    const std::string file = folder.path("star.mp4");
    const std::string unfinished = file + ".recording.mkv";
    const std::string older = "an older file that only a finished recording replaces";
    writeFile(file, older);
    // An earlier run's unfinished recording is never overwritten either.
    writeFile(unfinished, "kept");

    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", "--record", file}, {});
    const std::string second = file + ".recording-2.mkv";
    ASSERT_TRUE(waitFor([&] { return sizeOf(second) > 4096; }));
    kill(app.pid(), SIGKILL);
    app.wait(20s);

    EXPECT_EQ(readFile(file), older);
    EXPECT_EQ(readFile(unfinished), "kept");
    const ProcessResult decoded =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", second});
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_GE(std::atoi(decoded.out.c_str()), 1) << "no frame can be read back";
    expectRenderAt(firstFrameOf(second), 0);
}

// A PipeWire daemon and session manager of the test's own, on a session bus of its own, in a
// private runtime folder.
class PrivatePipewire {
  public:
    PrivatePipewire() {
        bus_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                     "--address=unix:path=" + folder_.path("bus")},
            std::vector<std::string>{});
        if (waitFor([&] { return std::filesystem::exists(folder_.path("bus")); }, 10s)) {
            start();
        }
    }

    // The daemon, the session manager and the sound server: started, and ended as a crash
    // ends them.
    void start() {
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/pipewire"},
                                                 environment());
        if (!waitFor([&] { return std::filesystem::exists(folder_.path("pipewire-0")); }, 10s)) {
            return;
        }
        // WirePlumber links readers to nodes; it is at work once it has a client of its own.
        sessionManager_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/wireplumber"}, environment());
        // The sound server programs reach as PulseAudio's.
        pulse_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/pipewire-pulse"},
                                                environment());
        ready_ = waitFor([&] { return dump().find("\"WirePlumber\"") != std::string::npos; }) &&
                 waitFor([&] { return std::filesystem::exists(folder_.path("pulse/native")); });
    }
    void end() {
        pulse_.reset();
        sessionManager_.reset();
        daemon_.reset();
        ready_ = false;
    }

    bool ready() const { return ready_; }
    bool publishes(const std::string& node) const {
        return dump().find("\"node.name\": \"" + node + "\"") != std::string::npos;
    }
    std::vector<std::string> environment() const {
        return {"XDG_RUNTIME_DIR=" + folder_.root().string(),
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_.path("bus"), "PIPEWIRE_REMOTE="};
    }
    std::string dump() const { return runProcess({"/usr/bin/pw-dump"}, 20s, environment()).out; }
    // A reader of `frames` frames of the node in `format`, into a file of raw frames.
    ProcessResult read(const std::string& format, int frames, const std::string& into) const {
        return runProcess({"/usr/bin/gst-launch-1.0", "-q", "pipewiresrc", "target-object=glintara",
                           "num-buffers=" + std::to_string(frames), "!",
                           "video/x-raw,format=" + format, "!", "filesink", "location=" + into},
                          60s, environment());
    }

  private:
    ScratchFolder folder_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<ChildProcess> sessionManager_;
    std::unique_ptr<ChildProcess> pulse_;
    bool ready_ = false;
};

// The angle whose kaleidoscope `matches`, looking from `from` on round the circle; on another
// canvas than the usual square, the one `filter` renders.
std::optional<int> angleOf(const std::function<bool(const cv::Mat&)>& matches, int from = 0,
                           KaleidoscopeFilter* filter = nullptr) {
    for (int step = 0; step < 360; ++step) {
        const int angle = (from + step) % 360;
        if (filter != nullptr) {
            Controls controls = filter->controls();
            controls.angle = angle;
            filter->setControls(controls);
        }
        if (matches(filter != nullptr ? filter->render(scene(), Picture::Kaleidoscope)
                                      : renderOf(scene(), angle))) {
            return angle;
        }
    }
    return std::nullopt;
}

// The frames in a file of raw frames, `rows` rows of `width` of `type` each.
std::vector<cv::Mat> rawFrames(const std::string& path, int rows, int type, int width = 640) {
    const std::string bytes = readFile(path);
    const std::size_t frameBytes = static_cast<std::size_t>(rows) * width * CV_ELEM_SIZE(type);
    std::vector<cv::Mat> frames;
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        frames.push_back(cv::Mat(rows, width, type, const_cast<char*>(bytes.data() + at)).clone());
    }
    return frames;
}

// The sound each container takes from the sound input: its file and the two codecs.
struct SoundCase {
    const char* file;
    const char* video;
    const char* sound;
};

void PrintTo(const SoundCase& sound, std::ostream* out) {
    *out << sound.file;
}

class LiveSound : public testing::TestWithParam<SoundCase> {};

TEST_P(LiveSound, TheDefaultInputIsRecordedInStepWithThePictures) {
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    ScratchFolder folder;
    const std::string file = folder.path(GetParam().file);
    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", "--record", file, "--sound"},
                     pipewire.environment());
    ASSERT_TRUE(waitFor([&] { return sizeOf(file + ".recording.mkv") > 4096; }));
    std::this_thread::sleep_for(1s);
    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(60s);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "") << "a library spoke";

    // The sound beside the pictures, starting with them and lasting as long as they do.
    const ProcessResult streams =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_name,start_time", "-of", "csv=p=0", file});
    const std::vector<std::string> lines = linesOf(streams.out);
    ASSERT_EQ(lines.size(), 2u) << streams.out;
    const std::string sound = std::string(GetParam().sound) + ",";
    EXPECT_TRUE(lines[0].starts_with(std::string(GetParam().video) + ",")) << lines[0];
    ASSERT_TRUE(lines[1].starts_with(sound)) << lines[1];
    EXPECT_LT(std::abs(std::stod(lines[1].substr(sound.size()))), 0.1) << "the sound starts late";
    const std::vector<double> soundTimes = timesOf(file, "a:0", "packet=pts_time");
    const std::vector<double> times = frameTimes(file);
    ASSERT_FALSE(times.empty());
    ASSERT_FALSE(soundTimes.empty());
    EXPECT_NEAR(soundTimes.back(), times.back(), 0.1) << "the sound does not reach the last frame";
}

INSTANTIATE_TEST_SUITE_P(Containers, LiveSound,
                         testing::Values(SoundCase{"star.webm", "vp9", "opus"},
                                         SoundCase{"star.mkv", "h264", "aac"},
                                         SoundCase{"guide.avi", "mjpeg", "pcm_s16le"}),
                         [](const testing::TestParamInfo<SoundCase>& info) {
                             std::string name = info.param.file;
                             name[name.find('.')] = '_';
                             return name;
                         });

class VirtualCamera : public testing::TestWithParam<bool> {};

TEST_P(VirtualCamera, ReadersComeAndGoAndEachFrameIsTheRenderersOwn) {
    const bool windows = GetParam();
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    std::unique_ptr<XServer> x;
    std::vector<std::string> environment = pipewire.environment();
    std::vector<std::string> argv{GLINTARA_SYNTHETIC_BINARY, "--virtual-camera"};
    if (windows) {
        x = std::make_unique<XServer>();
        ASSERT_TRUE(x->running()) << "no X server could be started";
        environment = x->environment();
        for (const std::string& setting : pipewire.environment()) {
            environment.push_back(setting);
        }
    } else {
        argv.push_back("--no-window");
    }
    ChildProcess app(argv, environment);
    ASSERT_TRUE(waitFor([&] { return pipewire.publishes("glintara"); }))
        << "no node named glintara appeared";

    ScratchFolder folder;
    // The first reader takes BGRx: the renderer's bytes, at angles that go on turning.
    const ProcessResult bgrxRead = pipewire.read("BGRx", 30, folder.path("bgrx.raw"));
    ASSERT_EQ(bgrxRead.exitStatus, 0) << bgrxRead.err;
    const std::vector<cv::Mat> bgrx = rawFrames(folder.path("bgrx.raw"), 640, CV_8UC4);
    ASSERT_EQ(bgrx.size(), 30u);
    std::vector<int> angles;
    for (const cv::Mat& frame : bgrx) {
        cv::Mat channels[4];
        cv::split(frame, channels);
        EXPECT_EQ(cv::countNonZero(channels[3] != 255), 0) << "the fourth byte is not 255";
        cv::Mat bgr;
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
        const std::optional<int> angle = angleOf(
            [&](const cv::Mat& render) { return cv::norm(render, bgr, cv::NORM_INF) == 0.0; },
            angles.empty() ? 0 : angles.back());
        ASSERT_TRUE(angle) << "frame " << angles.size() << " is no render of the picture";
        angles.push_back(*angle);
    }
    // Frames a busy reader misses are left out, never sent late: the angles rise.
    for (std::size_t i = 1; i < angles.size(); ++i) {
        EXPECT_GT((angles[i] - angles[0] + 360) % 360, (angles[i - 1] - angles[0] + 360) % 360);
    }

    // glintara-render makes the same picture of that frame at that angle.
    ASSERT_TRUE(cv::imwrite(folder.path("scene.png"), scene()));
    const ProcessResult rendered =
        runProcess({GLINTARA_RENDER_BINARY, "--angle", std::to_string(angles[0]),
                    folder.path("scene.png"), folder.path("rendered.png")});
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;
    cv::Mat first;
    cv::cvtColor(bgrx[0], first, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(cv::norm(cv::imread(folder.path("rendered.png")), first, cv::NORM_INF), 0.0);

    // A second reader after the first has gone takes I420: BT.601 in video range, as the
    // element converts.
    const ProcessResult i420Read = pipewire.read("I420", 5, folder.path("i420.raw"));
    ASSERT_EQ(i420Read.exitStatus, 0) << i420Read.err;
    const std::vector<cv::Mat> i420 = rawFrames(folder.path("i420.raw"), 960, CV_8UC1);
    ASSERT_EQ(i420.size(), 5u);
    int from = angles.back();
    for (const cv::Mat& frame : i420) {
        const cv::Mat y = frame.rowRange(0, 640);
        const cv::Mat cb = frame.rowRange(640, 800).reshape(1, 320);
        const cv::Mat cr = frame.rowRange(800, 960).reshape(1, 320);
        cv::Mat ey(640, 640, CV_8UC1), ecb(320, 320, CV_8UC1), ecr(320, 320, CV_8UC1);
        const auto converted = [&](const cv::Mat& render) {
            bgrToYuv420(render, ey, ecb, ecr);
            return cv::norm(ey, y, cv::NORM_INF) == 0.0 && cv::norm(ecb, cb, cv::NORM_INF) == 0.0 &&
                   cv::norm(ecr, cr, cv::NORM_INF) == 0.0;
        };
        const std::optional<int> angle = angleOf(converted, from);
        ASSERT_TRUE(angle) << "an I420 frame is not the element's conversion of a render";
        EXPECT_LE(yuv420Distance(renderOf(scene(), *angle), y, cb, cr), 0.51);
        from = *angle;
    }

    // Both readers gone, the program runs on and ends cleanly.
    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(30s);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Views, VirtualCamera, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindows" : "WithoutWindows";
                         });

// A 16:9 call is given a 16:9 camera with the pattern carried over all of it.
TEST(VirtualCameraWide, GivesTheWholeFilledPictureOfItsSize) {
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", "--virtual-camera", "--size",
                      "1280x720", "--fill"},
                     pipewire.environment());
    ASSERT_TRUE(waitFor([&] { return pipewire.publishes("glintara"); }))
        << "no node named glintara appeared";
    ScratchFolder folder;
    const ProcessResult read = pipewire.read("BGRx", 3, folder.path("bgrx.raw"));
    ASSERT_EQ(read.exitStatus, 0) << read.err;
    const std::vector<cv::Mat> frames = rawFrames(folder.path("bgrx.raw"), 720, CV_8UC4, 1280);
    ASSERT_EQ(frames.size(), 3u);
    KaleidoscopeFilter filled({1280, 720});
    filled.setControls({.turning = false, .sample = {}, .fill = true});
    int from = 0;
    for (const cv::Mat& frame : frames) {
        cv::Mat bgr;
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
        const std::optional<int> angle = angleOf(
            [&](const cv::Mat& render) { return cv::norm(render, bgr, cv::NORM_INF) == 0.0; }, from,
            &filled);
        ASSERT_TRUE(angle) << "a frame is not the filled render of the picture";
        from = *angle;
    }
    kill(app.pid(), SIGINT);
    EXPECT_EQ(app.wait(30s).exitStatus, 0);
}

// PipeWire ending under the virtual camera: a run that did nothing else ends, saying why; a run
// that also records goes on, and publishes the camera again once PipeWire is back.
TEST(VirtualCameraWhenPipewireEnds, ARunThatDidNothingElseEndsSayingWhy) {
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", "--virtual-camera"},
                     pipewire.environment());
    ASSERT_TRUE(waitFor([&] { return pipewire.publishes("glintara"); }));
    pipewire.end();
    const ProcessResult result = app.wait(30s);
    ASSERT_FALSE(result.timedOut) << "the run went on without its only output";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "glintara: PipeWire: the daemon ended; the virtual camera is gone\n");
}

TEST(VirtualCameraWhenPipewireEnds, ARecordingRunGoesOnAndPublishesTheCameraAgain) {
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    ScratchFolder folder;
    const std::string file = folder.path("star.mkv");
    ChildProcess app(
        {GLINTARA_SYNTHETIC_BINARY, "--no-window", "--virtual-camera", "--record", file},
        pipewire.environment());
    ASSERT_TRUE(waitFor([&] { return pipewire.publishes("glintara"); }));
    pipewire.end();
    pipewire.start();
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start again";
    EXPECT_TRUE(waitFor([&] { return pipewire.publishes("glintara"); }))
        << "the camera was not published again";
    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(60s);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err,
              "glintara: PipeWire: the daemon ended; the virtual camera is gone until it returns\n"
              "glintara: PipeWire: the daemon is back, and the virtual camera with it\n");
    EXPECT_TRUE(result.out.starts_with("Recorded " + file)) << result.out;
}

// A UDP port on 127.0.0.1 that is free now.
int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// liblo's own sender, as a player's script would use it: oscsend HOST PORT PATH TYPES VALUES.
void oscsend(int port, std::vector<std::string> message) {
    message.insert(message.begin(), {"/usr/bin/oscsend", "127.0.0.1", std::to_string(port)});
    const ProcessResult sent = runProcess(message);
    ASSERT_EQ(sent.exitStatus, 0) << sent.err;
}

// The kaleidoscope of the synthetic scene with those controls.
cv::Mat renderWith(const Controls& controls) {
    KaleidoscopeFilter filter;
    filter.setControls(controls);
    return filter.render(scene(), Picture::Kaleidoscope).clone();
}

// The last frame of a recording.
cv::Mat lastFrameOf(const std::string& path) {
    cv::VideoCapture video(path, cv::CAP_FFMPEG);
    cv::Mat frame, last;
    while (video.read(frame)) {
        frame.copyTo(last);
    }
    return last;
}

// A click track played into a virtual source in the private PipeWire: the recorded frames,
// held still between beats, step by 30 degrees on each of its five clicks and never otherwise.
TEST(LiveReactions, TheRecordedFramesStepOnTheClicks) {
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    ScratchFolder folder;
    const ProcessResult clicks = runProcess(
        {"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
         "aevalsrc=exprs=if(gte(t\\,1)*lt(mod(t-1\\,0.5)\\,0.005)\\,0.8*sin(2*PI*2000*t)\\,0)"
         ":s=48000:d=3.2",
         "-c:a", "pcm_s16le", folder.path("clicks.wav")});
    ASSERT_EQ(clicks.exitStatus, 0) << clicks.err;
    const ProcessResult sink = runProcess(
        {"/usr/bin/pw-cli", "create-node", "adapter",
         "{ factory.name=support.null-audio-sink node.name=clicks media.class=Audio/Sink "
         "object.linger=true audio.position=[FL FR] }"},
        20s, pipewire.environment());
    ASSERT_EQ(sink.exitStatus, 0) << sink.err;
    ASSERT_TRUE(waitFor([&] { return pipewire.publishes("clicks"); }));
    const std::string file = folder.path("star.mkv");
    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", "--record", file, "--speed", "0",
                      "--react", "beat:angle=30", "--react-input", "clicks.monitor"},
                     pipewire.environment());
    ASSERT_TRUE(waitFor([&] { return sizeOf(file + ".recording.mkv") > 4096; }));
    const ProcessResult played =
        runProcess({"/usr/bin/pw-play", "--target", "clicks", folder.path("clicks.wav")}, 60s,
                   pipewire.environment());
    ASSERT_EQ(played.exitStatus, 0) << played.err;
    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(60s);
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    cv::VideoCapture video(file, cv::CAP_FFMPEG);
    std::vector<int> angles;
    for (cv::Mat frame; video.read(frame);) {
        int nearest = 0;
        double best = 0.0;
        for (int angle = 0; angle <= 180; angle += 30) {
            const double match = cv::PSNR(frame, renderOf(scene(), angle));
            if (match > best) {
                best = match;
                nearest = angle;
            }
        }
        if (angles.empty() || angles.back() != nearest) {
            angles.push_back(nearest);
        }
    }
    EXPECT_EQ(angles, (std::vector<int>{0, 30, 60, 90, 120, 150}));
}

// A player recalls a slot of the preset file and holds the turning, then stores the look in
// another slot: the recording ends on the slot's look, the same picture glintara-render makes
// with that look, and the file holds the new slot, written whole in place of the old file.
TEST(LiveOsc, RecallsAndStoresPresetSlotsThatTheRecordingAndTheFileShow) {
    ScratchFolder folder;
    const std::string looks = folder.path("looks.txt");
    writeFile(looks, "zoom = 1.5\n[1]\nzoom = 2\ncenter = 0.25,0.625\n[2]\nspeed = 3\n");
    struct stat before {};
    ASSERT_EQ(stat(looks.c_str(), &before), 0);
    const std::string file = folder.path("star.avi");
    const int port = freeUdpPort();
    ChildProcess app({GLINTARA_SYNTHETIC_BINARY, "--no-window", "--record", file, "--osc",
                      std::to_string(port), "--preset", looks},
                     {});
    ASSERT_TRUE(waitFor([&] { return sizeOf(file + ".recording.mkv") > 4096; }));
    oscsend(port, {"/glintara/preset/recall", "i", "1"});
    oscsend(port, {"/glintara/turning", "F"});
    oscsend(port, {"/glintara/preset/store", "i", "3"});
    ASSERT_TRUE(waitFor([&] { return readFile(looks).find("[3]") != std::string::npos; }))
        << readFile(looks);
    std::this_thread::sleep_for(500ms);  // a few frames held on the look
    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(60s);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The slot, stored whole; the look and the other slots kept; the file replaced, not
    // rewritten in place, and nothing else left beside it.
    const Presets saved = readPresetFile(looks);
    Controls look, stored;
    saved.look.applyTo(look);
    saved.slots.at(3).applyTo(stored);
    EXPECT_EQ(look.sample.zoom, 1.5);
    EXPECT_EQ(saved.slots.size(), 3u);
    EXPECT_EQ(stored.sample, (Sample{0.25, 0.625, 2.0}));
    EXPECT_FALSE(stored.turning);
    struct stat after {};
    ASSERT_EQ(stat(looks.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the preset file was rewritten in place";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"looks.txt", "star.avi"}));

    // The last frame is the slot's look at the angle it was held at.
    const cv::Mat last = lastFrameOf(file);
    ASSERT_FALSE(last.empty());
    int held = -1;
    double best = 0;
    for (int angle = 0; angle < 360; ++angle) {
        const double match =
            cv::PSNR(last, renderWith({.angle = angle, .turning = false, .sample = stored.sample}));
        if (match > best) {
            best = match;
            held = angle;
        }
    }
    EXPECT_GT(best, 30.0);
    Controls lookAtHeld = look;
    lookAtHeld.angle = held;
    EXPECT_GT(best, cv::PSNR(last, renderWith(lookAtHeld)) + 3.0) << "the slot was not recalled";

    // glintara-render with the slot's look makes that very picture.
    writeFile(folder.path("slot.txt"), "zoom = 2\ncenter = 0.25,0.625\n");
    ASSERT_TRUE(cv::imwrite(folder.path("scene.png"), scene()));
    const ProcessResult rendered =
        runProcess({GLINTARA_RENDER_BINARY, "--preset", folder.path("slot.txt"), "--angle",
                    std::to_string(held), folder.path("scene.png"), folder.path("slot.png")});
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;
    Controls slotLook{.angle = held, .turning = false, .sample = stored.sample};
    EXPECT_EQ(cv::norm(cv::imread(folder.path("slot.png")), renderWith(slotLook), cv::NORM_INF),
              0.0);
}

// A controller's first knob and a note, through PipeWire's JACK service into the program's
// MIDI input: the recording ends at zoom 8, held still.
TEST(LiveMidi, TheFirstKnobZoomsAndANoteHoldsTheTurning) {
#ifndef GLINTARA_JACK_MIDI_SEND
    GTEST_SKIP() << "JACK's headers were missing when the tests were built";
#else
    PrivatePipewire pipewire;
    ASSERT_TRUE(pipewire.ready()) << "the private PipeWire did not start";
    ScratchFolder folder;
    const std::string file = folder.path("star.avi");
    ChildProcess app(
        {"/usr/bin/pw-jack", GLINTARA_SYNTHETIC_BINARY, "--no-window", "--record", file, "--midi"},
        pipewire.environment());
    ASSERT_TRUE(waitFor([&] { return sizeOf(file + ".recording.mkv") > 4096; }));
    const ProcessResult sent = runProcess(
        {"/usr/bin/pw-jack", GLINTARA_JACK_MIDI_SEND, "Glintara", "B0:01:7F", "90:3C:64"}, 30s,
        pipewire.environment());
    ASSERT_EQ(sent.exitStatus, 0) << sent.err;
    std::this_thread::sleep_for(1s);  // frames held at the new look
    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(60s);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const cv::Mat last = lastFrameOf(file);
    ASSERT_FALSE(last.empty());
    double best = 0, atZoom1 = 0;
    for (int angle = 0; angle < 360; ++angle) {
        best = std::max(
            best,
            cv::PSNR(last,
                     renderWith({.angle = angle, .turning = false, .sample = {0.5, 0.5, 8.0}})));
        atZoom1 = std::max(atZoom1, cv::PSNR(last, renderOf(scene(), angle)));
    }
    EXPECT_GT(best, 30.0) << "the last frame is no render at zoom 8";
    EXPECT_GT(best, atZoom1 + 3.0);
#endif
}

// An OSC message of a float argument, as the protocol lays it out.
std::string oscMessage(const std::string& path, float value) {
    std::string packet = path;
    packet.append(4 - path.size() % 4, '\0');
    packet += std::string(",f\0\0", 4);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        packet += static_cast<char>(bits >> shift & 0xff);
    }
    return packet;
}

std::size_t residentKilobytes(int pid) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6));
}

// A hundred thousand packets, good, cut short, random and nested, leave the program running,
// taking the good ones, with its memory where it was; what it ignored is said in a few lines.
TEST(LiveOsc, AFloodOfMessagesAndGarbageLeavesItRunningWithItsMemoryFlat) {
    ScratchFolder folder;
    const std::string file = folder.path("star.mkv");
    const int port = freeUdpPort();
    // Under AddressSanitizer, freed memory would wait in its quarantine and be counted.
    ChildProcess app(
        {GLINTARA_SYNTHETIC_BINARY, "--no-window", "--record", file, "--osc", std::to_string(port)},
        {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
    ASSERT_TRUE(waitFor([&] { return sizeOf(file + ".recording.mkv") > 4096; }));
    std::this_thread::sleep_for(1s);
    const std::size_t startKb = residentKilobytes(app.pid());

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 random(7);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) {
        std::string packet;
        switch (i % 5) {
            case 0:
                packet =
                    oscMessage("/glintara/zoom", 1.0f + static_cast<float>(random() % 700) / 100);
                break;
            case 1:
                packet = oscMessage("/glintara/center/norm", 0.5f).substr(0, random() % 28);
                break;
            case 2:
                packet.resize(random() % 200);
                for (char& c : packet) {
                    c = static_cast<char>(random());
                }
                break;
            case 3:
                packet = std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\xff", 20);
                break;
            default:
                packet = oscMessage("/glintara/nothing", std::nanf(""));
                break;
        }
        sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (i % 1000 == 999) {
            std::this_thread::sleep_for(
                10ms);  // as a busy surface sends, not faster than UDP keeps
        }
    }
    const std::string last = oscMessage("/glintara/turning", 0.0f);
    sendto(fd, last.data(), last.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::this_thread::sleep_for(1500ms);
    const std::size_t endKb = residentKilobytes(app.pid());

    kill(app.pid(), SIGINT);
    const ProcessResult result = app.wait(60s);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(endKb, startKb + 8 * 1024) << "from " << startKb << " kB to " << endKb << " kB";
    const std::vector<std::string> lines = linesOf(result.err);
    EXPECT_GE(lines.size(), 1u);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(seconds) + 3) << result.err;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("glintara: OSC: ")) << line;
    }
}

}  // namespace
}  // namespace glintara
