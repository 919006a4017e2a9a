// Controls steered over OSC 1.0 on UDP: a socket bound to one address and port, read on a
// thread of its own; liblo decodes each packet, and what it asks is held for the frame loop.
// Recalled and stored preset slots go to the run's PresetSlots. What is ignored is said at
// most once a second.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/loop/platform.hpp"
#include "app/loop/preset_slots.hpp"

namespace glintara {

// Listens on `address` (an IPv4 or IPv6 address) and `port`; throws UserError naming them
// when they cannot be had.
std::unique_ptr<ControlInput> openOscInput(const std::string& address, int port, PresetSlots& slots,
                                           std::ostream& notes);

}  // namespace glintara
