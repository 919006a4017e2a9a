// The values both programs read the same way.
#include "support/command_line.hpp"

#include <charconv>
#include <system_error>

#include "render/sizes.hpp"

namespace glintara {

namespace {

std::optional<int> canvasSideIn(std::string_view text) {
    const std::optional<long long> number = parseWholeNumber(text);
    // The range is checked on the long long before narrowing, so a number too large for int is
    // rejected instead of wrapping into range.
    if (!number || *number < kSmallestCanvasSide || *number > kLargestCanvasSide ||
        !isCanvasSide(static_cast<int>(*number))) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

}  // namespace

std::optional<UsageError> readCanvas(std::string_view value, cv::Size& canvas) {
    const std::size_t by = value.find('x');
    const std::optional<int> width = canvasSideIn(value.substr(0, by));
    // With no 'x', substr(0, npos) is the whole value and the one side serves both: 1080 gives
    // 1080 x 1080.
    const std::optional<int> height =
        by == std::string_view::npos ? width : canvasSideIn(value.substr(by + 1));
    if (!width || !height) {
        return UsageError{
            "--size takes N or WxH, each a multiple of 8 from 128 to 4096, such as 1080 or "
            "1920x1080, not '" +
            std::string(value) + "'"};
    }
    // canvas is written only when both sides are valid, so on a mistake it keeps its earlier
    // value.
    canvas = {*width, *height};
    return std::nullopt;
}

std::optional<UsageError> readControlOption(const Control& control, std::string_view value,
                                            Controls& controls) {
    // A switch given alone arrives with an empty value and is set to 1, on. Any other empty value
    // goes through readControlValue like the rest.
    const std::optional<double> read = value.empty() && control.kind == ControlKind::Switch
                                           ? std::optional(1.0)
                                           : readControlValue(control, value);
    if (!read) {
        return UsageError{std::string(control.option) + " takes " + describeRange(control) +
                          ", not '" + std::string(value) + "'"};
    }
    control.set(controls, *read);
    return std::nullopt;
}

std::optional<UsageError> readReaction(std::string_view value, Controls& controls) {
    const std::size_t colon = value.find(':');
    const std::size_t equals = value.find('=');
    // Only a colon before an equals sign selects a row. In "beat:angle=30" colon is 4 and equals
    // is 10, giving "beat" and substr(5, 5) = "angle". A missing '=' (npos) or an '=' before ':'
    // leaves row null and leads to the error below.
    const Control* row =
        colon < equals && equals != std::string_view::npos
            ? findReaction(value.substr(0, colon), value.substr(colon + 1, equals - colon - 1))
            : nullptr;
    const std::optional<double> amount =
        row ? readControlValue(*row, value.substr(equals + 1)) : std::nullopt;
    if (!amount) {
        return UsageError{
            "--react takes SOURCE:CONTROL=AMOUNT, SOURCE beat or loudness, CONTROL "
            "angle, speed, center-x, center-y or zoom, AMOUNT in its range (such "
            "as beat:angle=30 or loudness:zoom=3), not '" +
            std::string(value) + "'"};
    }
    // row is non-null here, since amount is set only when a row was found.
    row->set(controls, *amount);
    return std::nullopt;
}

std::optional<UsageError> readCenter(std::string_view value, Controls& controls) {
    const std::size_t comma = value.find(',');
    // Both controls are looked up and dereferenced unconditionally, so the table must contain
    // center-x and center-y.
    const Control& across = *findControl("center-x");
    const Control& down = *findControl("center-y");
    const std::optional<double> x = comma == std::string_view::npos
                                        ? std::nullopt
                                        : readControlValue(across, value.substr(0, comma));
    const std::optional<double> y = comma == std::string_view::npos
                                        ? std::nullopt
                                        : readControlValue(down, value.substr(comma + 1));
    // Neither control is set unless both parse, so a half-valid --center changes nothing.
    if (!x || !y) {
        return UsageError{
            "--center takes X,Y, two fractions of the picture from 0 to 1 (0.5,0.5 is the "
            "middle), not '" +
            std::string(value) + "'"};
    }
    across.set(controls, *x);
    down.set(controls, *y);
    return std::nullopt;
}

std::string controlOptionsHelp(std::size_t column, bool reactions) {
    // Words carried on to lines of their own under the first, none longer than 80.
    const auto line = [column](const std::string& left, const std::string& right) {
        std::string text = "  " + left;
        std::size_t lineStart = 0;
        const auto newLine = [&] {
            text += "\n";
            lineStart = text.size();
        };
        // The option part starts after two spaces. When it already reaches the column, the
        // description starts on a line of its own.
        if (text.size() >= column) {
            newLine();
        }
        // Pads with spaces up to the column, measured from the start of the current line.
        text.resize(lineStart + column, ' ');
        bool lineEmpty = true;
        for (std::size_t at = 0; at < right.size();) {
            const std::size_t end = std::min(right.find(' ', at), right.size());
            // A word moves to a new line when it and its space would take the line past 80
            // characters. The first word of a line is always placed, so a word longer than the
            // room overflows on its own line.
            if (!lineEmpty && text.size() - lineStart + 1 + (end - at) > 80) {
                newLine();
                text.append(column, ' ');
                lineEmpty = true;
            }
            if (!lineEmpty) {
                text += ' ';
            }
            text.append(right, at, end - at);
            lineEmpty = false;
            // Steps past the space. After the last word, end is right.size(), so at becomes one
            // past it and the loop ends.
            at = end + 1;
        }
        return text + "\n";
    };
    std::string help;
    for (const Control& control : controlTable()) {
        // Reaction rows are not listed one by one; the --react line below covers them.
        if (control.reaction) {
            continue;
        }
        help += line(std::string(control.option) + " " + std::string(control.metavar),
                     std::string(control.meaning) + " (" + shortRange(control) + ", default " +
                         writeControlValue(control, control.byDefault) + ")");
    }
    help += line("--center X,Y", "the two at once: --center-x X --center-y Y");
    if (reactions) {
        help += line("--react SOURCE:CONTROL=AMOUNT",
                     "the sound moves a control (repeatable): beat:angle=30 steps the angle 30 "
                     "degrees on each beat; beat:zoom=1 raises the zoom by 1 on a beat, back "
                     "over 200 ms; loudness:zoom=3 raises it by 3 at full loudness. CONTROL: "
                     "angle, speed, center-x, center-y or zoom");
    }
    return help;
}

}  // namespace glintara
