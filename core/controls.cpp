// The table of controls, and reading, writing and ranging their values.
#include "core/controls.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <system_error>

namespace glintara {
namespace {

// A reaction row's value: how far the beat, or the loudness, moves reactable control I.
template <bool Beat, std::size_t I>
double getReaction(const Controls& c) {
    // Beat is fixed at compile time, so each (Beat, I) pair is a separate plain function with no
    // captures, which lets it sit in Control's get and set function pointers.
    return (Beat ? c.reactions.beat : c.reactions.loudness)[I];
}
template <bool Beat, std::size_t I>
void setReaction(Controls& c, double v) {
    (Beat ? c.reactions.beat : c.reactions.loudness)[I] = v;
}

// A reaction row: named SOURCE-CONTROL, given as --react SOURCE:CONTROL=AMOUNT.
template <bool Beat, std::size_t I>
constexpr Control reaction(std::string_view name, std::string_view meaning, double least,
                           double most) {
    // A reaction row has no title, option or unit of its own: its name serves as title, it shares
    // the option "--react", and its default of 0 means the sound moves nothing until asked; it
    // never wraps and is marked as a reaction.
    return {name,
            "--react",
            "AMOUNT",
            name,
            ControlKind::Decimal,
            least,
            most,
            0,
            ControlScale::Even,
            "",
            meaning,
            getReaction<Beat, I>,
            setReaction<Beat, I>,
            false,
            true};
}

// clang-format off
constexpr Control kTable[] = {
    {"angle", "--angle", "DEG", "Angle", ControlKind::Whole, 0, 359, 0, ControlScale::Even, "degrees",
     "the triangle's angle",
     [](const Controls& c) { return double(c.angle); },
     [](Controls& c, double v) { c.angle = int(v); }, true},
    {"speed", "--speed", "D", "Speed", ControlKind::Whole, -kFastestSpeed, kFastestSpeed, 1, ControlScale::Even,
     "degrees a frame", "how far the triangle turns each frame; negative turns the other way",
     [](const Controls& c) { return double(c.speed); },
     [](Controls& c, double v) { c.speed = int(v); }, false},
    {"turning", "--turning", "on|off", "Turning", ControlKind::Switch, 0, 1, 1, ControlScale::Even, "",
     "whether the triangle turns; off holds the angle, as S does",
     [](const Controls& c) { return c.turning ? 1.0 : 0.0; },
     [](Controls& c, double v) { c.turning = v != 0.0; }, false},
    {"center-x", "--center-x", "X", "Centre across", ControlKind::Decimal, 0, 1, 0.5, ControlScale::Even, "",
     "where the triangle samples, as a fraction of the picture's width",
     [](const Controls& c) { return c.sample.centerX; },
     [](Controls& c, double v) { c.sample.centerX = v; }, false},
    {"center-y", "--center-y", "Y", "Centre down", ControlKind::Decimal, 0, 1, 0.5, ControlScale::Even, "",
     "where the triangle samples, as a fraction of the picture's height",
     [](const Controls& c) { return c.sample.centerY; },
     [](Controls& c, double v) { c.sample.centerY = v; }, false},
    {"zoom", "--zoom", "Z", "Zoom", ControlKind::Decimal, kLeastZoom, kMostZoom, kLeastZoom,
     ControlScale::Doubling, "", "how closely the triangle samples",
     [](const Controls& c) { return c.sample.zoom; },
     [](Controls& c, double v) { c.sample.zoom = v; }, false},
    {"fill", "--fill", "[on|off]", "Fill", ControlKind::Switch, 0, 1, 0, ControlScale::Even, "",
     "whether the star's lattice carries on over the whole canvas, leaving no black",
     [](const Controls& c) { return c.fill ? 1.0 : 0.0; },
     [](Controls& c, double v) { c.fill = v != 0.0; }, false},
    reaction<true, 0>("beat-angle", "degrees the angle steps on each beat, and stays", -359, 359),
    reaction<true, 1>("beat-speed", "how far the speed rises on a beat, back over 200 ms", -359, 359),
    reaction<true, 2>("beat-center-x", "how far the centre moves across on a beat, back over 200 ms", -1, 1),
    reaction<true, 3>("beat-center-y", "how far the centre moves down on a beat, back over 200 ms", -1, 1),
    reaction<true, 4>("beat-zoom", "how far the zoom rises on a beat, back over 200 ms", -7, 7),
    reaction<false, 0>("loudness-angle", "degrees the angle turns at full loudness", -359, 359),
    reaction<false, 1>("loudness-speed", "how far the speed rises at full loudness", -359, 359),
    reaction<false, 2>("loudness-center-x", "how far the centre moves across at full loudness", -1, 1),
    reaction<false, 3>("loudness-center-y", "how far the centre moves down at full loudness", -1, 1),
    reaction<false, 4>("loudness-zoom", "how far the zoom rises at full loudness", -7, 7),
};
// clang-format on

// A number written plainly ("0.25", "2", "-1.5"): digits with at most one point, an optional
// sign before; nothing for anything else. Read in the C locale whatever the program's is (the
// windows' toolkit sets it from the user's), and without from_chars for doubles, which the web
// page's C++ library lacks.
std::optional<double> parseDecimal(std::string_view text) {
    // Skips one leading sign, then accepts only digits and a single point, so "1e3", "inf", " 2"
    // and "1.2.3" are refused before the stream ever sees them; "1." and ".5" pass as 1 and 0.5.
    std::size_t at = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    bool digits = false, point = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A sign or point alone ("-", ".", "+.") has no digits and is refused; this also keeps an
    // empty text from reaching front() below.
    if (!digits) {
        return std::nullopt;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    // A number too large for a double sets the stream's failbit and is refused; peek() at
    // end-of-file makes sure the whole text was read.
    std::istringstream reading{std::string(text)};
    reading.imbue(std::locale::classic());
    double value = 0.0;
    reading >> value;
    return reading && reading.peek() == std::char_traits<char>::eof() ? std::optional(value)
                                                                      : std::nullopt;
}

// Matches exactly and with case, so "ON" or "yes" give nothing.
std::optional<double> parseSwitch(std::string_view text) {
    for (const auto& [word, value] : {std::pair{"on", 1.0},
                                      {"true", 1.0},
                                      {"1", 1.0},
                                      {"off", 0.0},
                                      {"false", 0.0},
                                      {"0", 0.0}}) {
        if (text == word) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<long long> parseWholeNumber(std::string_view text) {
    // from_chars takes a '-' but not a '+', so the plus is dropped first; "+" alone leaves an
    // empty text and is refused, as is a number beyond long long, which from_chars reports as out
    // of range.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The span looks at the static table, so it and every row pointer taken from it stay valid for the
// whole run.
std::span<const Control> controlTable() {
    return kTable;
}

// A linear search by exact name; reaction rows are found here too by their full name, such as
// "beat-zoom".
const Control* findControl(std::string_view name) {
    for (const Control& control : kTable) {
        if (control.name == name) {
            return &control;
        }
    }
    return nullptr;
}

// The length check with the '-' at the join makes this an exact match: "beat" and "zoom" need a
// 9-character name "beat-zoom", so "beat" with "center" cannot match a longer or shorter row. Only
// rows marked as reactions are looked at.
const Control* findReaction(std::string_view source, std::string_view control) {
    for (const Control& row : kTable) {
        if (row.reaction && row.name.size() == source.size() + 1 + control.size() &&
            row.name.starts_with(source) && row.name[source.size()] == '-' &&
            row.name.ends_with(control)) {
            return &row;
        }
    }
    return nullptr;
}

// True as soon as any one of the ten amounts, beat or loudness, is not 0.
bool Reactions::any() const {
    const auto moves = [](double amount) { return amount != 0.0; };
    return std::any_of(beat.begin(), beat.end(), moves) ||
           std::any_of(loudness.begin(), loudness.end(), moves);
}

// NaN is caught first because clamp would pass it through. Example: angle 400.7 clamps to 359, and
// a decimal -0.2 for center-x becomes 0; a switch given 0.4 turns off.
double withinRange(const Control& control, double value) {
    if (std::isnan(value)) {
        return control.byDefault;
    }
    value = std::clamp(value, control.least, control.most);
    switch (control.kind) {
        case ControlKind::Whole:
            // std::round takes halves away from zero, so 179.5 becomes 180.
            return std::round(value);
        case ControlKind::Switch:
            return value >= 0.5 ? 1.0 : 0.0;
        case ControlKind::Decimal:
            break;
    }
    return value;
}

void setControl(Controls& controls, const Control& control, double value) {
    // The row's set function expects an in-range value, so everything reaching it from here is
    // clamped and rounded first.
    control.set(controls, withinRange(control, value));
}

double fromNormal(const Control& control, double normal) {
    if (std::isnan(normal)) {
        return control.byDefault;
    }
    normal = std::clamp(normal, 0.0, 1.0);
    // Doubling spreads the range geometrically: for a range of 1 to 8, normal 0.5 gives 1 × 2^(0.5
    // × 3) ≈ 2.83. Even spreading goes through withinRange, so a whole control is rounded: angle
    // at 0.5 gives 0 + 0.5 × 359 = 179.5, then 180.
    if (control.scale == ControlScale::Doubling) {
        return control.least * std::exp2(normal * std::log2(control.most / control.least));
    }
    return withinRange(control, control.least + normal * (control.most - control.least));
}

// The inverse of fromNormal without clamping, so a value beyond the range gives a result outside 0
// to 1; for a range of 1 to 8, a doubling value of 2 gives 1/3.
double toNormal(const Control& control, double value) {
    if (control.scale == ControlScale::Doubling) {
        return std::log2(value / control.least) / std::log2(control.most / control.least);
    }
    return (value - control.least) / (control.most - control.least);
}

std::optional<double> readControlValue(const Control& control, std::string_view text) {
    if (control.kind == ControlKind::Whole) {
        const std::optional<long long> whole = parseWholeNumber(text);
        if (whole && control.wraps) {
            // Round the circle in whole numbers, exact however large the number written.
            const auto least = static_cast<long long>(control.least);
            const auto turn = static_cast<long long>(control.most) - least + 1;
            // Adding turn before the second modulo makes negative numbers land inside: for 0 to
            // 359, turn is 360 and -30 gives (-30 + 360) % 360 = 330, while 725 gives 5.
            return static_cast<double>(((*whole - least) % turn + turn) % turn + least);
        }
        // A whole control that does not wrap refuses out-of-range text rather than clamping it,
        // unlike withinRange.
        if (!whole || *whole < control.least || *whole > control.most) {
            return std::nullopt;
        }
        return static_cast<double>(*whole);
    }
    const std::optional<double> value =
        control.kind == ControlKind::Switch ? parseSwitch(text) : parseDecimal(text);
    // Written so that NaN, which fails every comparison, is refused too.
    if (!(*value >= control.least && *value <= control.most)) {
        return std::nullopt;
    }
    return value;
}

std::string describeRange(const Control& control) {
    switch (control.kind) {
        case ControlKind::Switch:
            return "on or off";
        case ControlKind::Whole:
            // A wrapping control accepts any whole number, so only its unit is named, as in "a
            // whole number of degrees".
            if (control.wraps) {
                return "a whole number of " + std::string(control.unit);
            }
            return "a whole number from " + writeControlValue(control, control.least) + " to " +
                   writeControlValue(control, control.most);
        case ControlKind::Decimal:
            break;
    }
    return "a number from " + writeControlValue(control, control.least) + " to " +
           writeControlValue(control, control.most);
}

std::string shortRange(const Control& control) {
    if (control.kind == ControlKind::Switch) {
        return "on or off";
    }
    // Only whole controls are marked as wrapping in the table, so this line speaks of whole
    // numbers.
    if (control.wraps) {
        return "any whole number";
    }
    return writeControlValue(control, control.least) + " to " +
           writeControlValue(control, control.most);
}

// "%.10g" drops trailing zeros and keeps ten significant digits: 0.5 gives "0.5", 359 gives "359"
// and 1/3 gives "0.3333333333". For a switch, any non-zero value reads as "on".
std::string writeControlValue(const Control& control, double value) {
    if (control.kind == ControlKind::Switch) {
        return value != 0.0 ? "on" : "off";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace glintara
