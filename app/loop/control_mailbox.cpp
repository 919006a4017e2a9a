// Holding control changes between threads.
#include "app/loop/control_mailbox.hpp"

#include <algorithm>

namespace glintara {

// values_ gets one Held per row of the control table, and calls_ reserves kMostCalls, so post
// allocates nothing afterwards.
ControlMailbox::ControlMailbox() : values_(controlTable().size()) {
    calls_.reserve(kMostCalls);
}

void ControlMailbox::post(const ControlCommand& command) {
    const std::lock_guard lock(mutex_);
    // Values are coalesced, the latest winning; each toggle and slot call counts.
    if (command.kind == ControlCommand::Kind::Set) {
        // The row is the pointer's offset into controlTable(), so command.control must point into
        // that table; at() checks the row against values_.
        const auto row = static_cast<std::size_t>(command.control - controlTable().data());
        // A later Set on the same control replaces the earlier one and takes a new, later order
        // number.
        values_.at(row) = {next_++, command};
    } else if (calls_.size() < kMostCalls) {
        calls_.push_back({next_++, command});
    } else {
        // Calls beyond kMostCalls are not queued; they are only counted and described.
        noteIgnored("a toggle or preset call beyond the 16 a frame takes");
    }
}

void ControlMailbox::ignore(std::string_view what) {
    const std::lock_guard lock(mutex_);
    noteIgnored(what);
}

void ControlMailbox::noteIgnored(std::string_view what) {
    ++ignored_.count;
    // The description is cut to 159 characters so that the terminator fits in the 160-byte array.
    const std::size_t length = std::min(what.size(), ignored_.last.size() - 1);
    std::copy_n(what.data(), length, ignored_.last.data());
    ignored_.last[length] = '\0';
}

void ControlMailbox::take(std::vector<ControlCommand>& commands, Ignored& ignored) {
    commands.clear();
    const std::lock_guard lock(mutex_);
    // The slot calls are in the order they came, and each control holds one value: merged by
    // the order of arrival.
    std::size_t call = 0;
    // Each pass picks the held value with the smallest order and compares it with the next call;
    // the smaller order goes out first. For example, Set A (1), Recall 2 (2) and Set A (3) hold A
    // at 3 and the call at 2, so the output is Recall 2 and then Set A. A taken value is marked
    // with order 0.
    for (;;) {
        std::size_t earliestValue = values_.size();
        for (std::size_t row = 0; row < values_.size(); ++row) {
            if (values_[row].order != 0 && (earliestValue == values_.size() ||
                                            values_[row].order < values_[earliestValue].order)) {
                earliestValue = row;
            }
        }
        const bool valueFirst =
            earliestValue < values_.size() &&
            (call == calls_.size() || values_[earliestValue].order < calls_[call].order);
        if (valueFirst) {
            commands.push_back(values_[earliestValue].command);
            values_[earliestValue].order = 0;
        } else if (call < calls_.size()) {
            commands.push_back(calls_[call++].command);
        } else {
            break;
        }
    }
    calls_.clear();
    // The ignored record is handed over and reset under the same lock, so no count falls between
    // two takes.
    ignored = ignored_;
    ignored_ = {};
}

}  // namespace glintara
