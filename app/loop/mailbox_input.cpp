// Applying what another thread's messages asked, at a frame boundary.
#include "app/loop/mailbox_input.hpp"

#include "support/user_error.hpp"

namespace glintara {

namespace {
constexpr auto kNoteEvery = std::chrono::seconds(1);
}  // namespace

// commands_ is reserved for the most a single take can hand over, so take never allocates on the
// frame loop's thread.
MailboxInput::MailboxInput(std::string name, PresetSlots& slots, std::ostream& notes)
    : name_(std::move(name)), slots_(slots), notes_(notes) {
    commands_.reserve(ControlMailbox::mostCommands());
}

// Runs on the frame loop: it takes everything posted since the last frame, applies it in arrival
// order, adds what the mailbox ignored to the running tally, and may print that tally.
void MailboxInput::applyTo(Controls& controls) {
    Ignored taken;
    mailbox_.take(commands_, taken);
    for (const ControlCommand& command : commands_) {
        apply(command, controls);
    }
    if (taken.count > 0) {
        ignored_.count += taken.count;
        ignored_.last = taken.last;
    }
    sayIgnored();
}

void MailboxInput::apply(const ControlCommand& command, Controls& controls) {
    // For Recall and Store the value is the slot number; the cast truncates toward zero, so 2.9
    // becomes slot 2.
    const int slot = static_cast<int>(command.value);
    switch (command.kind) {
        case ControlCommand::Kind::Set:
            setControl(controls, *command.control, command.value);
            return;
        case ControlCommand::Kind::Toggle:
            // Toggle reflects the current value across the control's range: with least 0 and most
            // 1, a value of 1 becomes 0 and a value of 0.25 becomes 0.75.
            setControl(
                controls, *command.control,
                command.control->least + command.control->most - command.control->get(controls));
            return;
        case ControlCommand::Kind::Recall:
            // An empty slot is only reported, and the run goes on.
            if (!slots_.recall(slot, controls)) {
                notes_ << "glintara: " << name_ << ": preset " << slot << " is empty" << std::endl;
            }
            return;
        case ControlCommand::Kind::Store:
            try {
                slots_.store(slot, controls);
            } catch (const UserError& error) {
                notes_ << "glintara: " << error.what() << std::endl;
            }
            return;
    }
}

// At most a line a second.
void MailboxInput::sayIgnored() {
    const auto now = std::chrono::steady_clock::now();
    // Nothing is said until a second has passed since the last line. Counts keep adding up
    // meanwhile, and the line describes only the last ignored message.
    if (ignored_.count == 0 || now - lastNote_ < kNoteEvery) {
        return;
    }
    notes_ << "glintara: " << name_ << ": " << ignored_.count
           << (ignored_.count == 1 ? " message ignored: " : " messages ignored, the last: ")
           << ignored_.lastText() << std::endl;
    // The tally is reset only once a line has been printed.
    ignored_ = {};
    lastNote_ = now;
}

}  // namespace glintara
