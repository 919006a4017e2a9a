/*
 * Checks parseCommandLine, which turns the render program's argv into a variant holding Options,
 * HelpRequested or UsageError. Every test builds its argv through parse, which puts the program
 * name first. Accepted lines check the angle after it is brought into 0 to 359 and the two
 * operands. Other tests check centre, zoom, speed, the on/off switches, capture, frame limit and
 * frame rate. Rejected lines check that the UsageError message quotes the offending text or states
 * the allowed range.
 */
#include "render-tool/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glintara::tool {
namespace {

// args is taken by value, so the name can be inserted without touching the caller's vector; the
// argv pointers point into args' strings and stay valid because args is not changed again before
// parseCommandLine returns.
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "glintara-render");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// angle is the expected value after reduction into 0 to 359, not the text given.
struct GoodLine {
    std::vector<std::string> args;
    int angle;
    std::string input;
    std::string output;
};

// Lets a failing case print its arguments quoted, one by one, instead of raw bytes.
void PrintTo(const GoodLine& line, std::ostream* out) {
    for (const std::string& arg : line.args) {
        *out << "'" << arg << "' ";
    }
}

class AcceptedCommandLine : public testing::TestWithParam<GoodLine> {};

TEST_P(AcceptedCommandLine, GivesTheAngleInRangeAndTheOperands) {
    const GoodLine& line = GetParam();
    const ParsedCommandLine parsed = parse(line.args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.controls.angle, line.angle);
    EXPECT_EQ(options.inputPath, line.input);
    EXPECT_EQ(options.output.path, line.output);
}

// Angles wrap modulo 360 and negatives come out positive: -30 gives 330, 720 gives 0, +365 gives
// 5, -1 gives 359, and -9223372036854775807 gives 353 because 9223372036854775807 leaves 7 over
// 360. Options may follow an operand, and after "--" names starting with a dash are operands.
INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptedCommandLine,
    testing::Values(GoodLine{{"in.png", "out.png"}, 0, "in.png", "out.png"},
                    GoodLine{{"--angle", "10", "in.png", "out.png"}, 10, "in.png", "out.png"},
                    GoodLine{{"--angle", "-30", "a", "b"}, 330, "a", "b"},
                    GoodLine{{"--angle=720", "a", "b"}, 0, "a", "b"},
                    GoodLine{{"--angle", "+365", "a", "b"}, 5, "a", "b"},
                    GoodLine{{"--angle", "-360", "a", "b"}, 0, "a", "b"},
                    GoodLine{{"--angle", "-1", "a", "b"}, 359, "a", "b"},
                    GoodLine{{"--angle", "-9223372036854775807", "a", "b"}, 353, "a", "b"},
                    GoodLine{{"a", "--angle", "7", "b"}, 7, "a", "b"},
                    GoodLine{{"--", "-in.png", "-out.png"}, 0, "-in.png", "-out.png"}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

// "-45" after --speed is taken as its value, not as an option; "0.25,1" fills x and y and --zoom
// the third field, while the defaults are Sample{} and speed 1.
TEST(CommandLine, CenterZoomAndSpeed) {
    const ParsedCommandLine parsed =
        parse({"--center", "0.25,1", "--zoom=1.5", "--speed", "-45", "in.png", "out.mp4"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.controls.sample, (Sample{0.25, 1.0, 1.5}));
    EXPECT_EQ(options.controls.speed, -45);
    const Options defaults = std::get<Options>(parse({"in.png", "out.png"}));
    EXPECT_EQ(defaults.controls.sample, Sample{});
    EXPECT_EQ(defaults.controls.speed, 1);
}

// A switch alone is on, and takes the next argument only when it is one of its words.
TEST(CommandLine, ASwitchAloneIsOnAndLeavesTheOperands) {
    // The first line has no --turning yet expects it on, so turning defaults to on; "in.png" after
    // a lone --fill is not one of its words and stays an operand.
    const struct {
        std::vector<std::string> args;
        bool fill, turning;
    } lines[] = {{{"--fill", "in.png", "out.png"}, true, true},
                 {{"--fill", "off", "in.png", "out.png"}, false, true},
                 {{"--turning", "off", "--fill", "in.png", "out.png"}, true, false},
                 {{"--fill=on", "--turning", "in.png", "out.png"}, true, true}};
    for (const auto& line : lines) {
        const ParsedCommandLine parsed = parse(line.args);
        // The first two arguments are streamed with each failure because the cases share no name.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << line.args[0];
        const Options& options = std::get<Options>(parsed);
        EXPECT_EQ(options.controls.fill, line.fill) << line.args[0] << " " << line.args[1];
        EXPECT_EQ(options.controls.turning, line.turning) << line.args[0] << " " << line.args[1];
        EXPECT_EQ(options.inputPath, "in.png");
    }
}

TEST(CommandLine, CaptureFramesAndQuiet) {
    const ParsedCommandLine parsed =
        parse({"--capture", "cap-%03d.png", "--frames=12", "--quiet", "in.avi", "out.avi"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    // ASSERT because capture is optional and dereferenced below; a %03d pattern makes it Numbered
    // while "out.avi" is a VideoFile.
    ASSERT_TRUE(options.capture);
    EXPECT_EQ(options.capture->path, "cap-%03d.png");
    EXPECT_EQ(options.capture->kind, OutputKind::Numbered);
    EXPECT_EQ(options.output.kind, OutputKind::VideoFile);
    EXPECT_EQ(options.frameLimit, 12);
    EXPECT_TRUE(options.quiet);
}

struct RateLine {
    std::string text;
    Ratio rate;
};

void PrintTo(const RateLine& line, std::ostream* out) {
    *out << "'" << line.text << "'";
}

class FrameRateOption : public testing::TestWithParam<RateLine> {};

TEST_P(FrameRateOption, IsKeptAsAnExactRatio) {
    const ParsedCommandLine parsed = parse({"--fps", GetParam().text, "in.png", "out.mp4"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    EXPECT_EQ(std::get<Options>(parsed).framesPerSecond, GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateOption,
                         testing::Values(RateLine{"30", {30, 1}}, RateLine{"12.5", {25, 2}},
                                         RateLine{"29.97", {2997, 100}}, RateLine{"0.5", {1, 2}},
                                         RateLine{"1000", {1000, 1}}, RateLine{"24.000", {24, 1}}),
                         [](const auto& info) { return "Rate" + std::to_string(info.index); });

// Help wins even after the operands and in its short form.
TEST(CommandLine, HelpIsRecognisedAmongOperands) {
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"--help"})));
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"a", "b", "-h"})));
}

// mentions is a substring the UsageError message must contain, such as the quoted bad value or the
// allowed range.
struct BadLine {
    std::vector<std::string> args;
    std::string mentions;
};

void PrintTo(const BadLine& line, std::ostream* out) {
    for (const std::string& arg : line.args) {
        *out << "'" << arg << "' ";
    }
}

class RejectedCommandLine : public testing::TestWithParam<BadLine> {};

TEST_P(RejectedCommandLine, IsAUsageMistakeThatSaysWhy) {
    const ParsedCommandLine parsed = parse(GetParam().args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_NE(std::get<UsageError>(parsed).message.find(GetParam().mentions), std::string::npos)
        << std::get<UsageError>(parsed).message;
}

// Each case breaks one rule: operand count, unknown or unprefixed option names, whole-number
// angles, option values at the end with nothing after, a single-still capture beside a video
// (which suggests a numbered name), frames above 0, fps from above 0 to 1000 without trailing dot,
// exponent or fraction, size a multiple of 8 from 128 to 4096 (1004 is 125.5 eights), centre
// coordinates from 0 to 1, zoom from 1 to 8 and integer speed from -359 to 359.
INSTANTIATE_TEST_SUITE_P(
    Lines, RejectedCommandLine,
    testing::Values(
        BadLine{{}, "missing INPUT"}, BadLine{{"in.png"}, "missing OUTPUT"},
        BadLine{{"a", "b", "c"}, "'c'"}, BadLine{{"--bogus", "a", "b"}, "--bogus"},
        BadLine{{"--angle", "1.5", "a", "b"}, "'1.5'"},
        BadLine{{"--angle", "10x", "a", "b"}, "'10x'"},
        BadLine{{"--angle", "", "a", "b"}, "whole number"},
        BadLine{{"--angle", "99999999999999999999", "a", "b"}, "whole number"},
        BadLine{{"a", "b", "--angle"}, "--angle needs"},
        BadLine{{"--capture", "", "a", "b"}, "--capture"},
        BadLine{{"--capture", "cap.png", "a", "b.mp4"}, "'cap-%04d.png'"},
        BadLine{{"--capture", "cap.webp", "a", "b.png"}, "both still images"},
        BadLine{{"--frames", "0", "a", "b"}, "--frames"},
        BadLine{{"--frames", "-3", "a", "b"}, "--frames"},
        BadLine{{"--anglex", "3", "a", "b"}, "--anglex"},
        BadLine{{"--fps", "0", "a", "b"}, "--fps"}, BadLine{{"--fps", "1001", "a", "b"}, "--fps"},
        BadLine{{"--fps", "-5", "a", "b"}, "--fps"}, BadLine{{"--fps", "12.", "a", "b"}, "'12.'"},
        BadLine{{"--fps", "1e3", "a", "b"}, "'1e3'"},
        BadLine{{"--fps", "30000/1001", "a", "b"}, "--fps"},
        BadLine{{"--size", "1004", "a", "b"}, "multiple of 8 from 128 to 4096"},
        BadLine{{"--size", "120", "a", "b"}, "'120'"},
        BadLine{{"--size", "4104", "a", "b"}, "'4104'"},
        BadLine{{"--size", "99999999999", "a", "b"}, "--size"},
        BadLine{{"--size", "big", "a", "b"}, "'big'"},
        BadLine{{"--size", "1920x100", "a", "b"}, "N or WxH"},
        BadLine{{"--size", "1920x", "a", "b"}, "'1920x'"},
        BadLine{{"--center", "1.2,0.5", "a", "b"}, "from 0 to 1"},
        BadLine{{"--center", "0.5", "a", "b"}, "X,Y"},
        BadLine{{"--center", "a,b", "a", "b"}, "'a,b'"},
        BadLine{{"--center", "0.5,-0.1", "a", "b"}, "--center"},
        BadLine{{"--zoom", "0.5", "a", "b"}, "from 1 to 8"},
        BadLine{{"--zoom", "9", "a", "b"}, "'9'"}, BadLine{{"--zoom", "nan", "a", "b"}, "'nan'"},
        BadLine{{"--zoom", "2e0", "a", "b"}, "'2e0'"},
        BadLine{{"--speed", "360", "a", "b"}, "from -359 to 359"},
        BadLine{{"--speed", "-360", "a", "b"}, "'-360'"},
        BadLine{{"--speed", "1.5", "a", "b"}, "'1.5'"}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

}  // namespace
}  // namespace glintara::tool
