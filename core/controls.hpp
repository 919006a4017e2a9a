// The controls a player turns while the kaleidoscope runs, and the one table that describes
// each of them: its name, kind, range, default, unit and meaning. Every front door derives
// what it offers from the table: the programs' options and presets, the element's
// properties, the frei0r parameters, the web page's controls and the OSC addresses.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "render/sample.hpp"

namespace glintara {

inline constexpr int kFastestSpeed = 359;

// The controls the sound may move, in this order: angle, speed, center-x, center-y, zoom.
inline constexpr std::size_t kReactable = 5;
inline constexpr std::array<std::string_view, kReactable> kReactableNames{
    "angle", "speed", "center-x", "center-y", "zoom"};

// How far the sound moves each of those controls: on each beat, and at full loudness. All 0,
// the sound moves nothing.
struct Reactions {
    std::array<double, kReactable> beat{};
    std::array<double, kReactable> loudness{};
    bool any() const;
    bool operator==(const Reactions&) const = default;
};

// The values of every control at a frame.
struct Controls {
    int angle = 0;          // degrees, 0..359: the angle the frame is drawn at
    int speed = 1;          // degrees a frame while turning, -359..359
    bool turning = true;    // false holds the angle, as S does
    Sample sample;          // where and how closely the triangle samples
    bool fill = false;      // the star's lattice carried over the whole canvas around it
    Reactions reactions{};  // how the sound moves the controls above
    bool operator==(const Controls&) const = default;
};

// Degrees the angle moves from one frame to the next: the speed while turning, else none.
inline int turnPerFrame(const Controls& controls) {
    return controls.turning ? controls.speed : 0;
}

enum class ControlKind {
    Whole,    // a whole number
    Switch,   // on (1) or off (0)
    Decimal,  // any number in the range
};

// How a value from 0 to 1 (a fader, a frei0r parameter) spreads over the range: evenly, or
// doubling in equal steps (zoom: 2^(3v) from 1 to 8).
enum class ControlScale { Even, Doubling };

struct Control {
    std::string_view name;     // "zoom": property, parameter, address and preset key
    std::string_view option;   // "--zoom"
    std::string_view metavar;  // "Z", the value in the help's line
    std::string_view title;    // "Zoom", for menus and the element's nick
    ControlKind kind;
    double least;
    double most;
    double byDefault;
    ControlScale scale;
    std::string_view unit;     // "degrees a frame", or empty
    std::string_view meaning;  // one line, lower case, no full stop
    double (*get)(const Controls&);
    void (*set)(Controls&, double);  // with a value already in range
    // Written values go round the circle instead of being refused (-30 is 330); values
    // arriving from a host or a fader are still taken at the range's ends.
    bool wraps;
    // How far the sound moves a control ("beat-zoom"): given with --react rather than an
    // option of its own, and only where there is sound.
    bool reaction = false;
};

// The table, in the order frei0r and the element list them.
std::span<const Control> controlTable();

// The row of that name; nullptr for none.
const Control* findControl(std::string_view name);

// The reaction rows: the row of SOURCE ("beat" or "loudness") moving CONTROL, as --react
// names them ("beat:zoom" is the row "beat-zoom"); nullptr for none.
const Control* findReaction(std::string_view source, std::string_view control);

// A value taken into the control's range: beyond an end at that end, a whole one rounded, a
// switch on from 0.5; NaN is the default.
double withinRange(const Control& control, double value);

// Sets one control, the value taken into range first.
void setControl(Controls& controls, const Control& control, double value);

// From a value from 0 to 1 over the control's range, and back.
double fromNormal(const Control& control, double normal);
double toNormal(const Control& control, double value);

// A whole number as written, with an optional '+'; nothing for anything else.
std::optional<long long> parseWholeNumber(std::string_view text);

// A value as a person writes it ("2", "1.5", "-30"; a switch also "on", "off", "true",
// "false"), within the range (or brought round into it, for a control that wraps); nothing for
// anything else.
std::optional<double> readControlValue(const Control& control, std::string_view text);

// What a control takes, for a line that refuses a value: "a number from 1 to 8".
std::string describeRange(const Control& control);
// The same, short, for a help line: "1 to 8", "on or off", "any whole number".
std::string shortRange(const Control& control);

// A value as a person reads it: "2", "1.5", "-30", "on".
std::string writeControlValue(const Control& control, double value);

}  // namespace glintara
