// A control input whose messages arrive on a thread of their own (OSC, MIDI): what they ask is
// held in a mailbox and applied to the controls at a frame boundary, the preset slots recalled
// and stored, and what was ignored said at most once a second, named by the input.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/loop/control_mailbox.hpp"
#include "app/loop/platform.hpp"
#include "app/loop/preset_slots.hpp"

namespace glintara {

class MailboxInput : public ControlInput {
  public:
    // `name` begins its lines: "OSC", "MIDI".
    MailboxInput(std::string name, PresetSlots& slots, std::ostream& notes);

    void applyTo(Controls& controls) final;

  protected:
    // For the receiving thread.
    ControlMailbox& mailbox() { return mailbox_; }

  private:
    void apply(const ControlCommand& command, Controls& controls);
    void sayIgnored();

    std::string name_;
    PresetSlots& slots_;
    std::ostream& notes_;
    ControlMailbox mailbox_;
    std::vector<ControlCommand> commands_;
    Ignored ignored_;  // since the last line said
    std::chrono::steady_clock::time_point lastNote_{};
};

}  // namespace glintara
