// The frame loop, its keys and the whole live program over scripted seams.
#include "app/loop/frame_loop.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/loop/application.hpp"
#include "app/loop/keys.hpp"
#include "core/frame.hpp"
#include "core/steering.hpp"
#include "core/workspace.hpp"
#include "core/yuv420.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/scripted.hpp"

namespace glintara {
namespace {

using testing_support::renderOf;
using testing_support::ScriptedScreen;
using testing_support::ScriptedSource;

// Key codes as waitKey hands them to the loop. The arrow and Shift codes carry high bits, and the
// right arrow's low byte is that of 'S', so the tests can show that only a bare s or S toggles
// rotation.
constexpr int kEscape = 27;
constexpr int kEnter = 13;
constexpr int kSpace = 32;
constexpr int kRightArrow = 0xff53;  // low byte 0x53 is 'S'
constexpr int kShiftLeft = 0xffe1;

// A uniform colour frame already at the classic frame size with three 8-bit channels, the shape
// the capture window shows.
cv::Mat plainFrame() {
    return cv::Mat(kClassic.frameSize.height, kClassic.frameSize.width, CV_8UC3,
                   cv::Scalar(40, 80, 120));
}

// Runs the loop with a renderer that only records the angle of every frame.
struct RecordedRun {
    LoopEnd end;
    std::vector<int> angles;
};

// Keys maps a frame index to the key the scripted screen returns after that frame is rendered, so
// a key at k means k + 1 renders; a source limited to frames frames can end the run sooner. The
// lambda writes into run by reference, and run outlives the loop call.
RecordedRun runWithKeys(std::map<int, int> keys, int frames = -1) {
    ScriptedSource source(plainFrame(), frames);
    ScriptedScreen screen(std::move(keys));
    ImageWorkspace ws = createWorkspace();
    RecordedRun run;
    const RenderStep record = [&](ImageWorkspace&, double angle) {
        run.angles.push_back(static_cast<int>(angle));
    };
    run.end = runFrameLoop(source, screen, ws, record);
    return run;
}

TEST(FrameLoop, StartsAtZeroAndComesBackAfter360Frames) {
    // Escape after the render at index 361 gives 362 renders; the angle climbs one per frame and
    // wraps from 359 to 0, so indices 360 and 361 show 0 and 1.
    const RecordedRun run = runWithKeys({{361, kEscape}});
    ASSERT_EQ(run.angles.size(), 362u);
    EXPECT_EQ(run.angles[0], 0);
    EXPECT_EQ(run.angles[1], 1);
    EXPECT_EQ(run.angles[359], 359);
    EXPECT_EQ(run.angles[360], 0);
    EXPECT_EQ(run.angles[361], 1);
}

class ToggleKey : public testing::TestWithParam<int> {};

TEST_P(ToggleKey, StopsOnTheFrameAtAngle10AndRestartsOnTheNext) {
    const int key = GetParam();
    // S on the frame rendered at 10 holds it; S again on that held frame lets it go on.
    const RecordedRun run = runWithKeys({{10, key}, {12, key}, {15, kEscape}});
    // Renders 0 to 10 climb; the key after render 10 holds the angle, so renders 11 and 12 repeat
    // 10; the key after render 12 releases it, so render 13 is 11, and Escape after render 15
    // makes sixteen in all.
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 11, 12, 13};
    EXPECT_EQ(run.angles, expected);
    EXPECT_EQ(run.end, LoopEnd::ExitKey);
}

INSTANTIATE_TEST_SUITE_P(LowerAndUpper, ToggleKey, testing::Values(int{'s'}, int{'S'}));

class ExitKey : public testing::TestWithParam<int> {};

TEST_P(ExitKey, EndsTheLoopOnTheFrameItArrives) {
    const RecordedRun run = runWithKeys({{3, GetParam()}});
    EXPECT_EQ(run.end, LoopEnd::ExitKey);
    // The key after render 3 ends the loop at once, so exactly four renders happen.
    EXPECT_EQ(run.angles.size(), 4u);
}

// Any key but a bare s or S exits: Enter, Space, the right arrow whose low byte is that of 'S',
// and s or S codes with an extra high bit set are all exit keys, not toggles.
INSTANTIATE_TEST_SUITE_P(Keys, ExitKey,
                         testing::Values(kEscape, kEnter, kSpace, kRightArrow, int{'q'},
                                         int{'s'} + 0x10000, 0x100053));

// A render step that only notes the angle and the square sampled of each frame.
struct RecordedRenders {
    std::vector<int> angles;
    std::vector<cv::Rect> cuts;
    // The lambda captures this, so the RecordedRenders must outlive the loop that calls it; each
    // call stores the angle and the workspace's squareCut as they stood at that render.
    RenderStep step() {
        return [this](ImageWorkspace& workspace, double angle) {
            angles.push_back(static_cast<int>(angle));
            cuts.push_back(workspace.squareCut);
        };
    }
};

TEST(FrameLoop, StartsWhereToldAndTurnsAtItsSpeed) {
    ScriptedSource source(plainFrame(), 3);
    ScriptedScreen screen({});
    ImageWorkspace ws = createWorkspace();
    RecordedRenders recorded;
    // Starting options: speed -3 turns the angle backwards and wraps below zero, 0 then 357 then
    // 354, and the given sample fixes one square cut that all three frames use.
    runFrameLoop(source, screen, ws, recorded.step(), {},
                 {.controls = {.speed = -3, .sample = {0.25, 0.5, 2.0}}, .inputs = {}});
    EXPECT_EQ(recorded.angles, (std::vector<int>{0, 357, 354}));
    EXPECT_EQ(recorded.cuts, std::vector<cv::Rect>(3, cv::Rect(45, 125, 230, 230)));
}

// Another input's change is in the very frame after it came, whole: angle and sample together.
TEST(FrameLoop, AnInputsChangeIsInTheNextFrameWhole) {
    class ChangeAtThirdFrame final : public ControlInput {
      public:
        // Called once per frame before its render: the third call sets both fields, so render 2
        // shows angle 100 with the new cut, render 3 advances to 101 and keeps that cut, while
        // renders 0 and 1 share the starting cut.
        void applyTo(Controls& controls) override {
            if (++calls_ == 3) {
                controls.angle = 100;
                controls.sample = {0.25, 0.5, 2.0};
            }
        }

      private:
        int calls_ = 0;
    } input;
    ScriptedSource source(plainFrame(), 4);
    ScriptedScreen screen({});
    ImageWorkspace ws = createWorkspace();
    RecordedRenders recorded;
    ControlInput* inputs[] = {&input};
    runFrameLoop(source, screen, ws, recorded.step(), {}, {.controls = {}, .inputs = inputs});
    EXPECT_EQ(recorded.angles, (std::vector<int>{0, 1, 100, 101}));
    EXPECT_EQ(recorded.cuts[1], recorded.cuts[0]);
    EXPECT_EQ(recorded.cuts[2], cv::Rect(45, 125, 230, 230));
    EXPECT_EQ(recorded.cuts[3], recorded.cuts[2]);
}

TEST(FrameLoop, BareModifierPressesAreNoKey) {
    // Shift, Control, Caps Lock, Alt, Super and AltGr before a capital S: the S toggles.
    const RecordedRun run = runWithKeys({{1, kShiftLeft},
                                         {2, 0xffe4},
                                         {3, 0xffe5},
                                         {4, 0xffe9},
                                         {5, 0xffec},
                                         {6, 0xfe03},
                                         {7, 'S'},
                                         {9, kEscape}});
    // Modifier codes after renders 1 to 6 neither exit nor toggle; the S after render 7 holds the
    // angle at 7 for renders 8 and 9, and Escape after render 9 ends the run at ten.
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 7, 7};
    EXPECT_EQ(run.angles, expected);
}

TEST(FrameLoop, WaitsThirtyMillisecondsForAKeyAndShowsBothWindows) {
    ScriptedSource source(plainFrame(), -1);
    ScriptedScreen screen(std::map<int, int>{{4, kEscape}});
    ImageWorkspace ws = createWorkspace();
    runFrameLoop(source, screen, ws, renderFrame);
    // Escape after render 4 gives five frames: each waits 30 ms for a key and shows both windows
    // once, the capture at 640x480 and the kaleidoscope at 640x640.
    EXPECT_EQ(screen.waits, std::vector<int>(5, 30));
    EXPECT_EQ(screen.shows[kCaptureWindow], 5);
    EXPECT_EQ(screen.shows[kKaleidoscopeWindow], 5);
    EXPECT_EQ(screen.shown[kCaptureWindow].size(), cv::Size(640, 480));
    EXPECT_EQ(screen.shown[kKaleidoscopeWindow].size(), cv::Size(640, 640));
}

TEST(FrameLoop, GuideOutlineNeverReachesTheKaleidoscope) {
    // A black picture: any red in the kaleidoscope could only come from the outline.
    ScriptedSource source(
        cv::Mat::zeros(kClassic.frameSize.height, kClassic.frameSize.width, CV_8UC3), -1);
    ScriptedScreen screen(std::map<int, int>{{2, kEscape}});
    ImageWorkspace ws = createWorkspace();
    runFrameLoop(source, screen, ws, renderFrame);
    cv::Mat captureGrey;
    cv::cvtColor(screen.shown[kCaptureWindow], captureGrey, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(captureGrey), 1000) << "the outline is drawn on the capture";
    // The reshape(1) calls view three channels as one so countNonZero, which takes a single
    // channel, sees every byte; the capture must hold over 1000 lit pixels while the square and
    // the kaleidoscope stay all zero.
    EXPECT_EQ(cv::countNonZero(ws.squareImage.reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(screen.shown[kKaleidoscopeWindow].reshape(1)), 0);
}

TEST(FrameLoop, ClosedWindowEndsTheLoop) {
    ScriptedSource source(plainFrame(), -1);
    ScriptedScreen screen(std::map<int, int>{}, 2);
    ImageWorkspace ws = createWorkspace();
    // With the screen given 2 as its second argument, the loop ends WindowClosed after taking
    // three frames from the source.
    EXPECT_EQ(runFrameLoop(source, screen, ws, renderFrame), LoopEnd::WindowClosed);
    EXPECT_EQ(source.taken, 3);
}

TEST(FrameLoop, SourceThatStopsOrGivesAnEmptyFrameEndsTheLoop) {
    // A source limited to seven frames ends with NoFrame after seven renders; each call builds a
    // fresh run.
    EXPECT_EQ(runWithKeys({}, 7).end, LoopEnd::NoFrame);
    EXPECT_EQ(runWithKeys({}, 7).angles.size(), 7u);

    ScriptedSource empty(cv::Mat(), -1);
    ScriptedScreen screen(std::map<int, int>{});
    ImageWorkspace ws = createWorkspace();
    EXPECT_EQ(runFrameLoop(empty, screen, ws, renderFrame), LoopEnd::NoFrame);
    // An empty frame ends the loop before anything is waited for, so the screen records no waits.
    EXPECT_TRUE(screen.waits.empty());
}

struct OddFrame {
    cv::Size size;
    int type;
};

void PrintTo(const OddFrame& odd, std::ostream* out) {
    *out << odd.size.width << "x" << odd.size.height << " " << cv::typeToString(odd.type);
}

class OddFrames : public testing::TestWithParam<OddFrame> {};

TEST_P(OddFrames, AreBroughtTo640x480ColourBeforeTheCopy) {
    const OddFrame odd = GetParam();
    // A picture that is uniform grey 100 in every format's own range.
    double full = 255.0;
    // Full scale per depth: 255 for 8-bit, 65535 for 16-bit, 1.0 for float; 100/255 of it, such as
    // 25700 for 16-bit, must come out near 100 once brought to 8 bits.
    if (CV_MAT_DEPTH(odd.type) == CV_16U)
        full = 65535.0;
    if (CV_MAT_DEPTH(odd.type) == CV_32F)
        full = 1.0;
    const cv::Mat frame(odd.size, odd.type, cv::Scalar::all(100.0 / 255.0 * full));
    ScriptedSource source(frame, 1);
    ScriptedScreen screen(std::map<int, int>{});
    ImageWorkspace ws = createWorkspace();
    // A Mat copy shares the pixel buffer, keeping its data pointer for the check that conversion
    // wrote into the existing workspace image.
    const cv::Mat frameBuffer = ws.frameImage;
    // The renderer is a no-op; the single frame is still shown in the capture window, and the
    // source's end gives NoFrame.
    EXPECT_EQ(runFrameLoop(source, screen, ws, [](ImageWorkspace&, double) {}), LoopEnd::NoFrame);

    const cv::Mat& shown = screen.shown[kCaptureWindow];
    ASSERT_EQ(shown.size(), cv::Size(640, 480));
    ASSERT_EQ(shown.type(), CV_8UC3);
    const cv::Scalar mean = cv::mean(shown);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(mean[c], 100.0, 1.0) << "channel " << c;
    }
    EXPECT_EQ(ws.frameImage.data, frameBuffer.data) << "the workspace image was reallocated";
}

INSTANTIATE_TEST_SUITE_P(
    SizesChannelsDepths, OddFrames,
    testing::Values(OddFrame{{1280, 720}, CV_8UC3}, OddFrame{{320, 240}, CV_8UC3},
                    OddFrame{{640, 480}, CV_8UC1}, OddFrame{{640, 480}, CV_8UC4},
                    OddFrame{{1920, 1080}, CV_8UC1}, OddFrame{{641, 479}, CV_8UC2},
                    OddFrame{{640, 480}, CV_16UC3}, OddFrame{{800, 600}, CV_32FC3},
                    OddFrame{{1, 1}, CV_8UC3}),
    [](const testing::TestParamInfo<OddFrame>& info) {
        // Test names allow only letters, digits and underscores: typeToString gives CV_8UC3, for
        // example, and substr(3) drops the CV_ to make 1280x720_8UC3.
        return std::to_string(info.param.size.width) + "x" +
               std::to_string(info.param.size.height) + "_" +
               cv::typeToString(info.param.type).substr(3);
    });

// A picture of another shape, the centred 4:3 part of it that must be used, and how OpenCV
// must scale that part to the frame.

TEST(KeyHelp, TwoLinesByteForByteWithTheColonsInColumn15) {
    std::ostringstream out;
    // The help must match byte for byte, and in each line the colon sits at index 14, the
    // fifteenth column.
    printKeyHelp(out);
    EXPECT_EQ(out.str(), "\"S\" Key       : Rotate Stop/Start\nAny Other Key : Exit\n");
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(':'), 14u) << line;
    }
}

// A platform whose parts log when they are released, to check the order of clean-up.
struct Recorder {
    // Shared by reference by the logged source, screen and outputs, so the order of entries is the
    // order of release and finishing across all of them.
    std::vector<std::string> events;
};

class LoggedSource : public ScriptedSource {
  public:
    LoggedSource(Recorder& recorder, int frames)
        : ScriptedSource(plainFrame(), frames), recorder_(recorder) {}
    ~LoggedSource() override { recorder_.events.push_back("camera released"); }

  private:
    Recorder& recorder_;
};

class LoggedScreen : public ScriptedScreen {
  public:
    LoggedScreen(Recorder& recorder, std::map<int, int> keys)
        : ScriptedScreen(std::move(keys)), recorder_(recorder) {}
    ~LoggedScreen() override { recorder_.events.push_back("windows destroyed"); }

  private:
    Recorder& recorder_;
};

// An output that keeps what it is given and logs its end, or fails as told.
enum class OutputScript { Works, FailsToOpen, FailsToFinish };

struct TakenFrames {
    std::vector<cv::Mat> kaleidoscopes;
    std::vector<cv::Mat> captures;
    std::vector<Clock::time_point> times;
};

class LoggedOutput : public FrameOutput {
  public:
    LoggedOutput(Recorder& recorder, OutputScript script, TakenFrames& taken)
        : recorder_(recorder), script_(script), taken_(taken) {}
    void take(const ShownFrame& frame) override {
        // Clones each image, so what is stored stays as it was whatever later happens to the Mats
        // handed in.
        taken_.kaleidoscopes.push_back(frame.kaleidoscope.clone());
        taken_.captures.push_back(frame.capture.clone());
        taken_.times.push_back(frame.takenAt);
    }
    std::string finish() override {
        // The event is logged before the scripted failure, so a failing finish still counts as
        // finished.
        recorder_.events.push_back("output finished");
        if (script_ == OutputScript::FailsToFinish) {
            throw std::runtime_error("a.mp4: cannot be written: No space left on device");
        }
        return "Recorded " + std::to_string(taken_.times.size()) + " frames";
    }

  private:
    Recorder& recorder_;
    OutputScript script_;
    TakenFrames& taken_;
};

struct AppRun {
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> events;
    std::vector<TakenFrames> taken;  // per output
};

// The platform lambdas capture recorder, keys, outputs and taken by reference, which stay valid
// because runApplication returns before this function does. openOutputs throws at the first
// FailsToOpen, and each LoggedOutput writes into the TakenFrames slot with its script's index.
AppRun runApp(int frames, std::map<int, int> keys, bool cameraOpens = true,
              bool displayOpens = true, std::vector<OutputScript> outputs = {}) {
    Recorder recorder;
    std::vector<TakenFrames> taken(outputs.size());
    const Platform platform{
        .openSource = [&]() -> std::unique_ptr<FrameSource> {
            if (!cameraOpens)
                throw std::runtime_error("no camera could be opened (device 0)");
            return std::make_unique<LoggedSource>(recorder, frames);
        },
        .openScreen = [&]() -> std::unique_ptr<Screen> {
            if (!displayOpens)
                throw std::runtime_error("no display could be opened");
            return std::make_unique<LoggedScreen>(recorder, keys);
        },
        .openOutputs =
            [&] {
                std::vector<std::unique_ptr<FrameOutput>> opened;
                for (std::size_t i = 0; i < outputs.size(); ++i) {
                    if (outputs[i] == OutputScript::FailsToOpen) {
                        throw std::runtime_error("/dev/null: is not a V4L2 video output device");
                    }
                    opened.push_back(
                        std::make_unique<LoggedOutput>(recorder, outputs[i], taken[i]));
                }
                return opened;
            },
    };
    std::ostringstream out;
    std::ostringstream err;
    const int status = runApplication(platform, out, err, renderFrame);
    return {status, out.str(), err.str(), recorder.events, std::move(taken)};
}

TEST(Application, ExitKeyEndsWithStatusZeroAfterTheHelp) {
    const AppRun run = runApp(-1, {{2, kEscape}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\"S\" Key       : Rotate Stop/Start\nAny Other Key : Exit\n");
    EXPECT_EQ(run.err, "");
    // Escape after render 2 ends normally: status 0, only the help on stdout, and the camera
    // released before the windows.
    EXPECT_EQ(run.events, (std::vector<std::string>{"camera released", "windows destroyed"}));
}

TEST(Application, FailuresGiveOneLineAndStatusOne) {
    // A failure is one stderr line, the program name, a colon and the thrown message, with status
    // 1 and nothing on stdout.
    const AppRun noCamera = runApp(-1, {}, false);
    EXPECT_EQ(noCamera.status, 1);
    EXPECT_EQ(noCamera.out, "");
    EXPECT_EQ(noCamera.err, "glintara: no camera could be opened (device 0)\n");

    const AppRun noDisplay = runApp(-1, {}, true, false);
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_EQ(noDisplay.out, "");
    EXPECT_EQ(noDisplay.err, "glintara: no display could be opened\n");
    // The camera opens before the screen, so a display failure still releases the camera.
    EXPECT_EQ(noDisplay.events, std::vector<std::string>{"camera released"});

    // A source that runs out after five frames is a failure at this level, with both camera and
    // windows released in order.
    const AppRun cameraStops = runApp(5, {});
    EXPECT_EQ(cameraStops.status, 1);
    EXPECT_EQ(cameraStops.err, "glintara: no frame could be taken from the camera\n");
    EXPECT_EQ(cameraStops.events,
              (std::vector<std::string>{"camera released", "windows destroyed"}));
}

TEST(Application, EveryOutputTakesEachShownFrameAndFinishesAfterTheWindowsClose) {
    const AppRun run =
        runApp(-1, {{2, kEscape}}, true, true, {OutputScript::Works, OutputScript::Works});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "\"S\" Key       : Rotate Stop/Start\nAny Other Key : Exit\n"
              "Recorded 3 frames\nRecorded 3 frames\n");
    // Three frames reach every output; outputs finish, in order, only after camera and windows are
    // released, and each prints its line on stdout after the help.
    EXPECT_EQ(run.events, (std::vector<std::string>{"camera released", "windows destroyed",
                                                    "output finished", "output finished"}));
    for (const TakenFrames& taken : run.taken) {
        ASSERT_EQ(taken.times.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            // Each kept image must equal the helper's rendering of the plain frame at step k
            // exactly, the capture with the helper's third argument set, and the times must not go
            // backwards.
            EXPECT_EQ(cv::norm(taken.kaleidoscopes[k], renderOf(plainFrame(), k), cv::NORM_INF),
                      0.0);
            EXPECT_EQ(cv::norm(taken.captures[k], renderOf(plainFrame(), k, true), cv::NORM_INF),
                      0.0);
        }
        EXPECT_TRUE(std::is_sorted(taken.times.begin(), taken.times.end()));
    }
}

TEST(Application, AnOutputThatCannotOpenIsSaidBeforeTheCameraOrAnyWindowOpens) {
    // With no camera at all, the output is what is said.
    const AppRun run = runApp(-1, {}, false, true, {OutputScript::FailsToOpen});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "glintara: /dev/null: is not a V4L2 video output device\n");
    EXPECT_TRUE(run.events.empty());
}

TEST(Application, AnOutputThatFailsToFinishIsSaidAndTheOthersStillFinish) {
    const AppRun run =
        runApp(-1, {{0, kEscape}}, true, true, {OutputScript::FailsToFinish, OutputScript::Works});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "glintara: a.mp4: cannot be written: No space left on device\n");
    EXPECT_TRUE(run.out.ends_with("Recorded 1 frames\n")) << run.out;
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "output finished"), 2);
}

}  // namespace
}  // namespace glintara
