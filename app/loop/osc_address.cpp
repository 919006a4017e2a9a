// OSC addresses and arguments into control commands.
#include "app/loop/osc_address.hpp"

#include <cmath>

namespace glintara {
namespace {

// Every handled address starts with this prefix; anything else is ignored.
constexpr std::string_view kPrefix = "/glintara/";
constexpr std::string_view kNormal = "/norm";

// count stays 0. Each caller here passes a string literal, so the view stays valid after return.
OscMeaning ignored(std::string_view because) {
    OscMeaning meaning;
    meaning.ignoredBecause = because;
    return meaning;
}

// T and F are counted as numbers, so a switch can take them. A NaN of any type is refused.
bool isNumber(const OscArgument& argument) {
    switch (argument.type) {
        case 'i':
        case 'h':
        case 'f':
        case 'd':
        case 'T':
        case 'F':
            return !std::isnan(argument.number);
        default:
            return false;
    }
}

// For example, 3 is accepted, while 2.5, 0, 10000 or two arguments are ignored. The slot travels
// in value, with no control.
OscMeaning slotCall(ControlCommand::Kind kind, std::span<const OscArgument> arguments) {
    if (arguments.size() != 1 || !isNumber(arguments[0]) ||
        arguments[0].number != std::floor(arguments[0].number) || arguments[0].number < 1 ||
        arguments[0].number > 9999) {
        return ignored("a preset slot is one whole number from 1 to 9999");
    }
    OscMeaning meaning;
    meaning.commands[0] = {kind, nullptr, arguments[0].number};
    meaning.count = 1;
    return meaning;
}

// With normal set, 0..1 is mapped over the control's range by fromNormal; otherwise the value goes
// through unchanged.
ControlCommand set(const Control& control, double value, bool normal) {
    return {ControlCommand::Kind::Set, &control, normal ? fromNormal(control, value) : value};
}

}  // namespace

OscMeaning interpretOsc(std::string_view path, std::span<const OscArgument> arguments) {
    if (!path.starts_with(kPrefix)) {
        return ignored("not a /glintara/ address");
    }
    std::string_view name = path.substr(kPrefix.size());
    if (name == "preset/recall") {
        return slotCall(ControlCommand::Kind::Recall, arguments);
    }
    if (name == "preset/store") {
        return slotCall(ControlCommand::Kind::Store, arguments);
    }
    // "zoom/norm" looks up "zoom" and "center/norm" looks up "center", each with the 0..1 scaling.
    const bool normal = name.ends_with(kNormal);
    if (normal) {
        name.remove_suffix(kNormal.size());
    }
    // Every argument is checked before any count check, so a non-number is reported ahead of a
    // wrong count.
    for (const OscArgument& argument : arguments) {
        if (!isNumber(argument)) {
            return ignored("its values are not numbers");
        }
    }
    OscMeaning meaning;
    if (name == "center") {
        if (arguments.size() != 2) {
            return ignored("center takes two numbers, across and down");
        }
        // Both halves go out in one meaning, so the two values arrive together.
        meaning.commands = {set(*findControl("center-x"), arguments[0].number, normal),
                            set(*findControl("center-y"), arguments[1].number, normal)};
        meaning.count = 2;
        return meaning;
    }
    const Control* control = findControl(name);
    if (control == nullptr) {
        return ignored("no control has that name");
    }
    if (arguments.size() != 1) {
        return ignored("a control takes one number");
    }
    meaning.commands[0] = set(*control, arguments[0].number, normal);
    meaning.count = 1;
    return meaning;
}

}  // namespace glintara
