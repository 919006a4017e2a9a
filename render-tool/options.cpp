/*
 * Turns glintara-render's arguments into an Options value. A table of option rules is widened with
 * the control options and handed to parseArguments, along with takeOperands for INPUT and OUTPUT.
 * Each setter either returns a UsageError to refuse its text or stores the value and returns
 * nothing. Output kinds are decided from the names as they are stored, and takeOperands ends by
 * checking the capture's kind against OUTPUT's.
 */
#include "render-tool/options.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string_view>
#include <vector>

#include "support/presets.hpp"

namespace glintara::tool {
namespace {

// The look a preset file starts with; its slots are for the live program.
std::optional<UsageError> setPreset(std::string_view value, Options& options) {
    // readPresetOption gets the controls to fill and a Presets object that lives only for this
    // call.
    Presets presets;
    return readPresetOption(value, options.controls, presets);
}

std::optional<UsageError> setCapture(std::string_view value, Options& options) {
    // Only an empty name is refused here; outputNamed decides the kind (still, video, WebP or
    // numbered) from the name alone.
    if (value.empty()) {
        return UsageError{"--capture needs a file name"};
    }
    options.capture = outputNamed(std::string(value));
    return std::nullopt;
}

std::optional<UsageError> setFrameLimit(std::string_view value, Options& options) {
    const auto count = parseWholeNumber(value);
    // Zero, negatives and anything parseWholeNumber rejects all get the same message, which quotes
    // the text as typed.
    if (!count || *count < 1) {
        return UsageError{"--frames takes a whole number of at least 1, not '" +
                          std::string(value) + "'"};
    }
    options.frameLimit = *count;
    return std::nullopt;
}

// A frame rate as written, kept exact: "12.5" is 25/2 and "29.97" is 2997/100.
std::optional<Ratio> parseRate(std::string_view text) {
    // The text splits at the first point; with no point the fraction is empty and the denominator
    // stays 1, so "30" gives 30/1.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digitsOnly = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Each side holds at most four digits, so the numerator is at most 99999999 and fits an int. A
    // bare point ("5." or ".5"), a sign or a second point is refused.
    if (whole.empty() || whole.size() > 4 || fraction.size() > 4 || !digitsOnly(whole) ||
        !digitsOnly(fraction) || (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    int num = 0;
    int den = 1;
    // Both digit runs are read as one number over a power of ten: "29.970" is 29970/1000, and
    // dividing by their gcd of 10 gives 2997/100.
    for (const char digit : std::string(whole) + std::string(fraction)) {
        num = num * 10 + (digit - '0');
    }
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        den *= 10;
    }
    // Zero in any spelling, such as "0" or "0.00", is refused before the gcd.
    if (num == 0) {
        return std::nullopt;
    }
    const int common = std::gcd(num, den);
    return Ratio{num / common, den / common};
}

std::optional<UsageError> setFrameRate(std::string_view value, Options& options) {
    const std::optional<Ratio> rate = parseRate(value);
    // The upper bound is checked on the reduced ratio's value, so "1000.0001" passes parseRate and
    // is refused here.
    if (!rate || rate->value() > 1000.0) {
        return UsageError{
            "--fps takes a frame rate above 0 and up to 1000, such as 30 or 29.97, not '" +
            std::string(value) + "'"};
    }
    options.framesPerSecond = rate;
    return std::nullopt;
}

std::optional<UsageError> setSize(std::string_view value, Options& options) {
    return readCanvas(value, options.canvas);
}

std::optional<UsageError> setSound(std::string_view value, Options& options) {
    // Any text is kept, even an empty one; the render job reads an empty soundPath as no --sound.
    options.soundPath = value;
    return std::nullopt;
}

void setQuiet(Options& options) {
    options.quiet = true;
}

// The capture is a run of frames where OUTPUT is one, and one picture where OUTPUT is one.
std::optional<UsageError> checkCaptureKind(const Options& options) {
    // With no capture there is nothing to check; otherwise both names must either take frames or
    // not. For OUTPUT out.mp4 and --capture cap.png, only OUTPUT takes frames, so the first
    // message is given.
    if (!options.capture ||
        takesFrames(options.capture->kind) == takesFrames(options.output.kind)) {
        return std::nullopt;
    }
    const std::string& capture = options.capture->path;
    if (takesFrames(options.output.kind)) {
        return UsageError{"--capture " + capture +
                          " names a still image, but OUTPUT takes every frame: give the capture "
                          "a video's name, or a numbered still name such as 'cap-%04d.png'"};
    }
    return UsageError{"--capture " + capture +
                      " takes every frame, but OUTPUT names a still image: give both still "
                      "images' names, or both videos' names"};
}

// INPUT and OUTPUT, in that order.
std::optional<UsageError> takeOperands(const std::vector<std::string>& operands, Options& options) {
    // Exactly two operands are accepted: with none or one, the message names what is missing, and
    // with more, the first extra one is quoted.
    if (operands.size() < 2) {
        return UsageError{operands.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT"};
    }
    if (operands.size() > 2) {
        return UsageError{"unexpected operand '" + operands[2] + "'"};
    }
    options.inputPath = operands[0];
    options.output = outputNamed(operands[1]);
    // The check compares against whatever options.capture holds when this runs.
    return checkCaptureKind(options);
}

// Each row has a long name, a second name and one of two setters. Only --quiet (also "-q") uses
// the no-value setter; every other row passes its text to a setter.
constexpr OptionRule<Options> kRules[] = {
    {"--capture", "", nullptr, setCapture}, {"--frames", "", nullptr, setFrameLimit},
    {"--fps", "", nullptr, setFrameRate},   {"--size", "", nullptr, setSize},
    {"--quiet", "-q", setQuiet, nullptr},   {"--preset", "", nullptr, setPreset},
    {"--sound", "", nullptr, setSound},
};

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    // The control options are appended to kRules before parsing.
    const std::vector<OptionRule<Options>> rules = withControlOptions<Options>(std::span(kRules));
    return parseArguments<Options>(argc, argv, rules, takeOperands);
}

std::string usageText() {
    // Some limits stated here are enforced elsewhere: the --fps bound in setFrameRate, the
    // --frames floor in setFrameLimit, and the turn's frame count in framesPerTurn.
    return "Usage: glintara-render [--preset FILE] [CONTROL OPTIONS] [--size N]\n"
           "                       [--capture FILE] [--frames N] [--fps F] [--sound FILE]\n"
           "                       [--react SOURCE:CONTROL=AMOUNT] [--quiet] INPUT OUTPUT\n"
           "Renders the Glintara kaleidoscope of a still image or a video file.\n"
           "\n"
           "  INPUT           a still image or a video; which it is is read from its content\n"
           "  OUTPUT          the NxN kaleidoscope (640x640), in the format of its extension:\n"
           "                    .png .jpg .tif ...    a still image, from a still INPUT\n"
           "                    .mp4 .m4v .mov        H.264, the sound copied or made AAC\n"
           "                    .mkv                  H.264, the sound copied or made AAC\n"
           "                    .webm                 VP9, the sound copied or made Opus\n"
           "                    .avi                  MJPG, the sound copied where it fits\n"
           "                    .webp                 animated WebP that loops forever\n"
           "                    NAME-%04d.png (.jpg, .tif)  each frame as a numbered still, from\n"
           "                                          0001 (%d or %0Nd in the file name)\n"
           "                  a still INPUT with a video or .webp OUTPUT becomes one whole turn,\n"
           "                  360 / gcd(360, D) frames that loop without a seam\n"
           "  --size N        the canvas side: a multiple of 8 from 128 to 4096 (default 640);\n"
           "  --size WxH      or a canvas W x H, such as 1920x1080: the star is that of the\n"
           "                  shorter side, in the middle (--fill carries it to the edges)\n"
           "  --capture FILE  also write the N x 3N/4 picture with the red guide triangle\n"
           "  --frames N      stop a video after N frames\n"
           "  --fps F         the frame rate of the turn made from a still (default 30)\n"
           "  --sound FILE    music for the frames to hear (--react) and OUTPUT to carry,\n"
           "                  instead of INPUT's own sound; a still INPUT becomes a video as\n"
           "                  long as the music\n"
           "  --quiet         no progress or summary on stderr\n"
           "  --preset FILE   start from the look in FILE (the options after it override it)\n"
           "  --help          show this help\n"
           "The controls, as at the first frame; frame n is rendered at DEG + n D, and with\n"
           "--react moved by everything heard up to its own time:\n" +
           controlOptionsHelp(18) +
           "\n"
           "Exit status: 0 done, 1 failed, 2 usage mistake, 129 hung up, 130 interrupted,\n"
           "143 terminated.\n";
}

}  // namespace glintara::tool
