// Changes to the controls asked for on other threads (OSC, MIDI), held until the frame loop
// takes them at a frame boundary: the latest value of each control, and the preset slots
// recalled and stored, in the order they came. However fast they come, it holds no more than
// one value a control and a few slot calls, and allocates nothing after it is made.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/controls.hpp"

namespace glintara {

struct ControlCommand {
    // Set a control to a value; turn a switch over; recall or store a preset slot.
    enum class Kind { Set, Toggle, Recall, Store };
    Kind kind = Kind::Set;
    const Control* control = nullptr;  // Set and Toggle: the control
    double value = 0;                  // Set: its own value; Recall and Store: the slot's number
};

// What was ignored since the last take: how many messages, and the last one's description.
struct Ignored {
    int count = 0;
    std::array<char, 160> last{};
    std::string_view lastText() const { return last.data(); }
};

class ControlMailbox {
  public:
    ControlMailbox();

    // From any thread; never waits on the frame loop and never allocates.
    void post(const ControlCommand& command);
    // A message that asked for nothing that can be done: counted, and described by `what`.
    void ignore(std::string_view what);

    // Everything posted since the last take, in order, into `commands` (cleared first; with
    // room for mostCommands() it never allocates), and what was ignored.
    void take(std::vector<ControlCommand>& commands, Ignored& ignored);

    static constexpr std::size_t kMostCalls = 16;
    static std::size_t mostCommands() { return controlTable().size() + kMostCalls; }

  private:
    void noteIgnored(std::string_view what);

    struct Held {
        std::uint64_t order = 0;  // 0: none
        ControlCommand command;
    };

    std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::vector<Held> values_;  // one a row of the table
    std::vector<Held> calls_;   // at most kMostCalls
    Ignored ignored_;
};

}  // namespace glintara
