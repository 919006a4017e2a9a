// Holding control changes between threads.
#include "app/loop/control_mailbox.hpp"

#include <algorithm>

namespace glintara {

ControlMailbox::ControlMailbox() : values_(controlTable().size()) {
    slotCalls_.reserve(kMostSlotCalls);
}

void ControlMailbox::post(const ControlCommand& command) {
    const std::lock_guard lock(mutex_);
    if (command.kind == ControlCommand::Kind::Set) {
        const auto row = static_cast<std::size_t>(command.control - controlTable().data());
        values_.at(row) = {next_++, command};
    } else if (slotCalls_.size() < kMostSlotCalls) {
        slotCalls_.push_back({next_++, command});
    } else {
        noteIgnored("a preset call beyond the 16 a frame takes");
    }
}

void ControlMailbox::ignore(std::string_view what) {
    const std::lock_guard lock(mutex_);
    noteIgnored(what);
}

void ControlMailbox::noteIgnored(std::string_view what) {
    ++ignored_.count;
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
            (call == slotCalls_.size() || values_[earliestValue].order < slotCalls_[call].order);
        if (valueFirst) {
            commands.push_back(values_[earliestValue].command);
            values_[earliestValue].order = 0;
        } else if (call < slotCalls_.size()) {
            commands.push_back(slotCalls_[call++].command);
        } else {
            break;
        }
    }
    slotCalls_.clear();
    ignored = ignored_;
    ignored_ = {};
}

}  // namespace glintara
