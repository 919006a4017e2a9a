// What an OSC message asks of the controls, by its address and arguments:
//   /glintara/<control> VALUE        the control's own value (a switch also takes T or F)
//   /glintara/<control>/norm V       0..1 over the control's range, as a fader sends it
//   /glintara/center X Y             center-x and center-y at once (also /center/norm)
//   /glintara/preset/recall N        a preset slot recalled, or stored with .../store N
// Values beyond a range are taken at its end when applied; a message asking for nothing that
// can be done (an unknown address, a wrong argument, NaN) is ignored, with the reason.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "app/loop/control_mailbox.hpp"

namespace glintara {

// An argument as OSC typed it: 'i', 'h', 'f', 'd', 'T' or 'F' with its number; any other
// type's number is NaN.
struct OscArgument {
    char type;
    double number;
};

struct OscMeaning {
    std::array<ControlCommand, 2> commands{};
    int count = 0;                    // 0: ignored
    std::string_view ignoredBecause;  // when ignored
};

OscMeaning interpretOsc(std::string_view path, std::span<const OscArgument> arguments);

}  // namespace glintara
