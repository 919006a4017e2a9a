// glintara-render as a user runs it: files in, files out, one line when something fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <sstream>

#include "app/loop/frame_loop.hpp"
#include "core/frame_sequence.hpp"
#include "core/workspace.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/render_tool.hpp"
#include "tests/helpers/scripted.hpp"
#include "tests/helpers/subprocess.hpp"

namespace glintara {
namespace {

using namespace testing_support;

// What the live loop shows in "Glintara" for a frame at an angle.
cv::Mat liveKaleidoscope(const cv::Mat& frame, int angle) {
    // The one scene frame and angle + 1 script the source; whatever the loop leaves shown in the
    // kaleidoscope window is the picture returned.
    ScriptedSource source(frame, angle + 1);
    ScriptedScreen screen(std::map<int, int>{});
    ImageWorkspace ws = createWorkspace();
    // The loop has to return before the screen can be read, so it runs on the scripted source
    // until that source stops it.
    runFrameLoop(source, screen, ws, renderFrame);
    return screen.shown[kKaleidoscopeWindow];
}

// Runs the tool once at angle 10 with a capture, then checks the written kaleidoscope pixel for
// pixel against the live loop's picture and the capture against the plain scene.
TEST(RenderStill, WritesTheSameKaleidoscopeAsTheLiveLoopAndTheCapture) {
    ScratchFolder folder;
    const cv::Mat scene = syntheticScene();
    ASSERT_TRUE(cv::imwrite(folder.path("frame.png"), scene));

    // Options come first and the two paths come last: the input, then the output.
    const auto result = runRenderTool({"--angle", "10", "--capture", folder.path("cap.png"),
                                       folder.path("frame.png"), folder.path("out.png")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // A successful still render is silent on both streams.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    const cv::Mat out = cv::imread(folder.path("out.png"));
    const cv::Mat cap = cv::imread(folder.path("cap.png"));
    // With no --size the output is a 640 square, while the capture keeps the 640x480 shape of the
    // frame it was drawn on.
    ASSERT_EQ(out.size(), cv::Size(640, 640));
    ASSERT_EQ(cap.size(), cv::Size(640, 480));
    const cv::Mat live = liveKaleidoscope(scene, 10);
    // NORM_INF is the largest difference of any single channel value, so 0.0 means the two images
    // are identical in every byte of every pixel.
    EXPECT_EQ(cv::norm(out, live, cv::NORM_INF), 0.0) << "bit-identical to the live window";
    // The capture is the scene with only the red outline added.
    cv::Mat changed;
    // CMP_NE gives a three-channel mask, and reshape(1) makes it a single channel so countNonZero
    // can count it; more than 1000 changed values shows an outline was drawn, though not its
    // colour.
    cv::compare(cap, scene, changed, cv::CMP_NE);
    EXPECT_GT(cv::countNonZero(changed.reshape(1)), 1000);
    // Only the three named files may be in the folder afterwards, so no temporary file is left
    // behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"cap.png", "frame.png", "out.png"}));
}

// --center x,y and --zoom fill the sample's three fields; rendering the same FrameSequence
// in-process must give both written files exactly.
TEST(RenderStill, TheCenterAndZoomSteerTheSampleAndTheGuideMarksIt) {
    ScratchFolder folder;
    const cv::Mat scene = syntheticScene();
    ASSERT_TRUE(cv::imwrite(folder.path("frame.png"), scene));
    const auto result =
        runRenderTool({"--angle", "20", "--center", "0.25,0.625", "--zoom", "1.19", "--capture",
                       folder.path("cap.png"), folder.path("frame.png"), folder.path("out.png")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // What every front door's frame sequence makes of that sample.
    FrameSequence sequence({.angle = 20, .sample = {0.25, 0.625, 1.19}});
    ImageWorkspace ws = createWorkspace();
    // Guide::Wanted has the sequence draw the guide into ws.frameImage, which is what the capture
    // file is compared with.
    sequence.render(scene, ws, Guide::Wanted);
    EXPECT_EQ(cv::norm(cv::imread(folder.path("out.png")), ws.outputImage, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(cv::imread(folder.path("cap.png")), ws.frameImage, cv::NORM_INF), 0.0);
    // renderOf at the same angle uses the default sample, so a nonzero difference proves the
    // center and zoom were not dropped.
    EXPECT_GT(cv::norm(ws.outputImage, renderOf(scene, 20), cv::NORM_INF), 0.0)
        << "the steered sample made the middle's picture";
}

// A wide and a tall canvas, filled or with the star alone on black: the frame sequence's
// picture on a canvas of that size, the capture that of the shorter side.
TEST(RenderStill, AnyCanvasFilledOrNotIsTheFrameSequencesPicture) {
    ScratchFolder folder;
    const cv::Mat scene = syntheticScene();
    ASSERT_TRUE(cv::imwrite(folder.path("frame.png"), scene));
    // Each row gives the --size text, the canvas it must produce, and whether --fill is passed;
    // "640" alone stands for a square.
    const struct {
        const char* size;
        cv::Size canvas;
        bool fill;
    } rows[] = {{"1920x1080", {1920, 1080}, true},
                {"720x1280", {720, 1280}, false},
                {"640", {640, 640}, true}};
    for (const auto& row : rows) {
        std::vector<std::string> args{"--size",
                                      row.size,
                                      "--angle",
                                      "33",
                                      "--capture",
                                      folder.path("cap.png"),
                                      folder.path("frame.png"),
                                      folder.path("out.png")};
        if (row.fill) {
            // --fill is put in front of the other options, so the order of the options must not
            // matter.
            args.insert(args.begin(), "--fill");
        }
        const auto result = runRenderTool(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // An empty sample keeps the default, so only the angle and the fill differ from one row to
        // the next.
        FrameSequence sequence({.angle = 33, .sample = {}, .fill = row.fill});
        // The workspace is made at the row's canvas size so the in-process render matches what
        // --size asks of the tool.
        ImageWorkspace ws = createWorkspace(row.canvas);
        sequence.render(scene, ws, Guide::Wanted);
        const cv::Mat out = cv::imread(folder.path("out.png"));
        ASSERT_EQ(out.size(), row.canvas) << row.size;
        EXPECT_EQ(cv::norm(out, ws.outputImage, cv::NORM_INF), 0.0) << row.size;
        EXPECT_EQ(cv::norm(cv::imread(folder.path("cap.png")), ws.frameImage, cv::NORM_INF), 0.0)
            << row.size;
        cv::Mat grey;
        cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);
        // This is the share of pixels that are exactly zero in grey. For example, 1000 black
        // pixels out of 10000 gives 0.1.
        const double black = 1.0 - cv::countNonZero(grey) / double(grey.total());
        // A filled canvas must be almost free of black (under 1%), while the star alone must leave
        // more than 40% of the canvas black.
        EXPECT_TRUE(row.fill ? black < 0.01 : black > 0.4) << row.size << ": " << black;
    }
}

// -30 and 330 must give byte-identical files, not just equal pixels, so the whole encoding must
// match as well; an upper-case .JPG name must still be taken as JPEG.
TEST(RenderStill, NegativeAnglesWrapAroundAndJpegOutputWorks) {
    ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.path("frame.png"), syntheticScene()));
    ASSERT_EQ(
        runRenderTool({"--angle=-30", folder.path("frame.png"), folder.path("a.png")}).exitStatus,
        0);
    ASSERT_EQ(
        runRenderTool({"--angle=330", folder.path("frame.png"), folder.path("b.png")}).exitStatus,
        0);
    EXPECT_EQ(readFile(folder.path("a.png")), readFile(folder.path("b.png")));
    ASSERT_EQ(runRenderTool({folder.path("frame.png"), folder.path("c.JPG")}).exitStatus, 0);
    EXPECT_EQ(cv::imread(folder.path("c.JPG")).size(), cv::Size(640, 640));
}

// A single-channel 1024x768 PNG must be prepared the way the renderer prepares any frame, so the
// output equals renderOf of the grey matrix itself.
TEST(RenderStill, OddInputsArePreparedLikeCameraFrames) {
    ScratchFolder folder;
    cv::Mat grey;
    cv::cvtColor(syntheticScene({1024, 768}), grey, cv::COLOR_BGR2GRAY);
    ASSERT_TRUE(cv::imwrite(folder.path("grey.png"), grey));
    ASSERT_EQ(runRenderTool({folder.path("grey.png"), folder.path("out.png")}).exitStatus, 0);

    EXPECT_EQ(cv::norm(cv::imread(folder.path("out.png")), renderOf(grey, 0), cv::NORM_INF), 0.0);
}

// The README's two pictures are what the command it gives beside them makes, within what
// another libjpeg's encoding may change.
TEST(RenderTool, TheReadmesPicturesAreWhatItsCommandMakes) {
    // GLINTARA_SOURCE_DIR is set at build time, so the README and docs/ pictures are read from the
    // source tree.
    const std::string source = GLINTARA_SOURCE_DIR;
    const std::string readme = readFile(source + "/README.md");
    // Group 1 captures the command's arguments, everything up to the closing backtick.
    const std::regex command("Made with `glintara-render ([^`]+)`");
    int commands = 0;
    for (std::sregex_iterator made(readme.begin(), readme.end(), command), end; made != end;
         ++made, ++commands) {
        std::istringstream words((*made)[1].str());
        std::vector<std::string> arguments, pictures;
        ScratchFolder folder;
        for (std::string word; words >> word;) {
            // A word with a dot is taken for a file name and put in the scratch folder, and any
            // other word is passed on unchanged.
            const bool file = word.find('.') != std::string::npos;
            arguments.push_back(file ? folder.path(word) : word);
            // fruits.jpg is the input, and every other file named in the command is a picture the
            // README shows from docs/.
            if (file && word != "fruits.jpg") {
                pictures.push_back(word);
            }
        }
        // copy_file throws if the OpenCV sample image is not installed, so the test then fails
        // instead of running without an input.
        const std::string fruits = "/usr/share/doc/opencv-doc/examples/data/fruits.jpg";
        std::filesystem::copy_file(fruits, folder.path("fruits.jpg"));
        const ProcessResult result = runRenderTool(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        for (const std::string& picture : pictures) {
            const cv::Mat shown = cv::imread(source + "/docs/" + picture);
            const cv::Mat remade = cv::imread(folder.path(picture));
            ASSERT_EQ(shown.size(), remade.size()) << picture;
            // 45 dB allows the small changes another JPEG encoder makes, but not a different
            // picture.
            EXPECT_GT(cv::PSNR(shown, remade), 45.0) << picture;
        }
    }
    // Exactly two commands must be found, so a changed README wording cannot silently skip the
    // check.
    EXPECT_EQ(commands, 2);
}

// --help exits 0 with the usage on stdout, while each usage mistake exits 2 with one line on
// stderr and nothing on stdout.
TEST(RenderTool, HelpGoesToStdoutAndUsageMistakesToStderr) {
    const auto help = runRenderTool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // rfind(prefix, 0) == 0 checks that the string starts with the prefix.
    EXPECT_EQ(help.out.rfind("Usage: glintara-render", 0), 0u);
    EXPECT_EQ(help.err, "");

    // No arguments, a single path, an unknown option and an angle that is not a number all count
    // as usage mistakes.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"only-one"},
                                                 {"--bogus", "a", "b"},
                                                 {"--angle", "ten", "a", "b"}}) {
        const auto mistake = runRenderTool(args);
        EXPECT_EQ(mistake.exitStatus, 2);
        EXPECT_EQ(mistake.out, "");
        EXPECT_EQ(mistake.err.rfind("glintara-render: ", 0), 0u) << mistake.err;
        // The reason alone, on one line, without the whole help scrolling it away.
        EXPECT_EQ(linesOf(mistake.err).size(), 1u) << mistake.err;
        EXPECT_NE(mistake.err.find("; see glintara-render --help"), std::string::npos);
    }
}

// A run that must fail. Arguments not starting with "--" name files in the test's folder,
// which holds good.png, good.jpg, an earlier out.png and an empty folder "folder".
struct FailingRun {
    // The test name that INSTANTIATE_TEST_SUITE_P's name generator returns, which must therefore
    // be a valid identifier.
    std::string name;
    // Arguments given relative to the folder; the test turns them into full paths.
    std::vector<std::string> arguments;
    std::string namedFile;  // the file the error line must name
    // A fragment that must occur somewhere in the error line.
    std::string says;
    // This runs after the standard files are made and before the folder is listed, so the files it
    // writes count as already there.
    std::function<void(const ScratchFolder&)> prepare = [](const ScratchFolder&) {};
};

// gtest prints this instead of the struct's bytes when it reports a parameter.
void PrintTo(const FailingRun& run, std::ostream* out) {
    *out << run.name;
}

class RenderFailure : public testing::TestWithParam<FailingRun> {};

// Every failing run must exit 1, print one line starting with the program name and the full path
// of the offending file, and leave the folder exactly as it was.
TEST_P(RenderFailure, SaysOneLineNamingTheFileAndLeavesNothingBehind) {
    ScratchFolder folder;
    const cv::Mat scene = syntheticScene();
    cv::imwrite(folder.path("good.png"), scene);
    cv::imwrite(folder.path("good.jpg"), scene);
    // The earlier out.png holds text rather than an image, so any overwrite is caught byte for
    // byte.
    writeFile(folder.path("out.png"), "precious");  // an earlier result must survive
    std::filesystem::create_directory(folder.path("folder"));
    GetParam().prepare(folder);
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        // "./good.png" also becomes a path in the folder, which keeps the "./" so the capture
        // names the input by another spelling.
        arguments.push_back(argument.starts_with("--") ? argument : folder.path(argument));
    }
    // The folder is listed after prepare has run, so only files the tool creates would show up as
    // differences.
    const auto before = folder.names();

    const auto result = runRenderTool(arguments);
    // Exit status 1 separates file problems from the usage mistakes, which exit 2.
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("glintara-render: " + folder.path(GetParam().namedFile) + ": ", 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;

    // No new, partial or temporary file may appear, and out.png must keep its old content.
    EXPECT_EQ(folder.names(), before) << "no new, partial or temporary file";
    EXPECT_EQ(readFile(folder.path("out.png")), "precious");
}

// A copy of the file cut to half its length, named "cut-" + name.
std::function<void(const ScratchFolder&)> cutInHalf(const std::string& name) {
    // The copy keeps size / 2 bytes, rounded down, so a 1001-byte file gives 500 bytes.
    return [name](const ScratchFolder& folder) {
        const std::string bytes = readFile(folder.path(name));
        writeFile(folder.path("cut-" + name), bytes.substr(0, bytes.size() / 2));
    };
}

std::function<void(const ScratchFolder&)> fileHolding(const std::string& name,
                                                      const std::string& bytes) {
    // The name and the bytes are captured by value, because the lambda runs long after the call
    // that built it returns.
    return [=](const ScratchFolder& folder) { writeFile(folder.path(name), bytes); };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Paths, RenderFailure,
    testing::Values(
        FailingRun{"MissingInput", {"none.png", "out.png"}, "none.png", "no such file"},
        FailingRun{"DirectoryInput", {"folder", "out.png"}, "folder", "is a directory"},
        FailingRun{"EmptyInput", {"empty.png", "out.png"}, "empty.png", "is empty",
                   fileHolding("empty.png", "")},
        FailingRun{"TextInput", {"notes.png", "out.png"}, "notes.png", "not an image or a video",
                   fileHolding("notes.png", "this is not a picture\n")},
        FailingRun{"TruncatedPng", {"cut-good.png", "out.png"}, "cut-good.png",
                   "damaged or truncated", cutInHalf("good.png")},
        FailingRun{"TruncatedJpeg", {"cut-good.jpg", "out.png"}, "cut-good.jpg",
                   "damaged or truncated", cutInHalf("good.jpg")},
        FailingRun{"UnknownOutputExtension", {"good.png", "out.xyz"}, "out.xyz", "no image or video format"},
        FailingRun{"OutputWithoutExtension", {"good.png", "out"}, "out", "no image or video format"},
        FailingRun{"UnknownCaptureExtension", {"--capture", "cap.doc", "good.png", "out.png"},
                   "cap.doc", "no image or video format"},
        FailingRun{"OutputIsADirectory", {"good.png", "folder.png"}, "folder.png",
                   "is a directory",
                   [](const ScratchFolder& f) { std::filesystem::create_directory(f.path("folder.png")); }},
        FailingRun{"OutputFolderMissing", {"good.png", "nowhere/out.png"}, "nowhere/out.png",
                   "cannot be written"},
        FailingRun{"CaptureFolderMissing", {"--capture", "nowhere/cap.png", "good.png", "out.png"},
                   "nowhere/cap.png", "cannot be written"},
        FailingRun{"OutputIsInput", {"good.png", "good.png"}, "good.png", "is INPUT too"},
        FailingRun{"CaptureIsInputByAnotherName", {"--capture", "./good.png", "good.png", "out.png"},
                   "./good.png", "is INPUT too"},
        FailingRun{"CaptureIsOutput", {"--capture", "out.png", "good.png", "out.png"}, "out.png",
                   "is OUTPUT too"},
        FailingRun{"OverSizeImage", {"huge.pgm", "out.png"}, "huge.pgm", "too large",
                   fileHolding("huge.pgm", "P5\n40000 40000\n255\nxxxx")}),
    [](const testing::TestParamInfo<FailingRun>& info) { return info.param.name; });
// clang-format on

// Fingerprints of renders of the synthetic scene, taken when the renderer's output was
// checked against the layout tables, the blur counts and the transforms above. A change
// here means the picture changed: look at the image written beside the test before
// updating them.
struct Golden {
    // The angle rendered, which also names the test case.
    int angle;
    // The fingerprint of the kaleidoscope render.
    std::uint64_t kaleidoscope;
    // The fingerprint of the capture render, which renderOf returns when its third argument is
    // true.
    std::uint64_t capture;
};

void PrintTo(const Golden& golden, std::ostream* out) {
    *out << "angle " << golden.angle;
}

class GoldenRender : public testing::TestWithParam<Golden> {};

// Both pictures are rendered in-process at the golden angle and fingerprinted. Any mismatch writes
// the two PNGs before the expectations fail.
TEST_P(GoldenRender, MatchesTheRecordedPicture) {
    const Golden golden = GetParam();
    const cv::Mat outputImage = renderOf(syntheticScene(), golden.angle);
    const cv::Mat frameImage = renderOf(syntheticScene(), golden.angle, true);
    const std::uint64_t kaleidoscope = fingerprint(outputImage);
    const std::uint64_t capture = fingerprint(frameImage);
    if (kaleidoscope != golden.kaleidoscope || capture != golden.capture) {
        // Kept in the build tree for a look, never in the sources.
        const std::filesystem::path folder(GLINTARA_TEST_OUTPUT_DIR);
        // create_directories does not fail when the folder already exists.
        std::filesystem::create_directories(folder);
        const std::string name = "golden-" + std::to_string(golden.angle);
        cv::imwrite((folder / (name + "-kaleidoscope.png")).string(), outputImage);
        cv::imwrite((folder / (name + "-capture.png")).string(), frameImage);
        // Reported as a separate failure, so the folder's location shows up even when only one
        // fingerprint differs.
        ADD_FAILURE() << "the pictures are in " << folder.string();
    }
    // The actual fingerprint is printed in hex so it can be compared against the table entry.
    EXPECT_EQ(kaleidoscope, golden.kaleidoscope) << std::hex << kaleidoscope;
    EXPECT_EQ(capture, golden.capture) << std::hex << capture;
}

INSTANTIATE_TEST_SUITE_P(Angles, GoldenRender,
                         testing::Values(Golden{0, 0xe0877994d8db4125, 0xf84b4399984588e4},
                                         Golden{10, 0x1ba4cf526dbc19a6, 0x5fbc8223707927c6},
                                         Golden{137, 0x451f469b2e572976, 0x9883047f7951cd83},
                                         Golden{359, 0x7225e73f8bed761e, 0xdbf902a4ebdb127d}),
                         [](const testing::TestParamInfo<Golden>& info) {
                             // The case names come out as Angle0, Angle10, Angle137 and Angle359.
                             return "Angle" + std::to_string(info.param.angle);
                         });

}  // namespace
}  // namespace glintara
