// Reading and writing preset files.
#include "support/presets.hpp"

#include "support/pending_file.hpp"
#include "support/text_file.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

// "[N]": the slot number, or the reason it is none.
int sectionNumber(std::string_view line, const std::string& where) {
    // The bracket contents run from just after '[' to one short of the end, so "[12]" gives "12";
    // the closing bracket is only checked on the next line, so "[12x" is refused there.
    const std::optional<long long> number =
        parseWholeNumber(trimmed(line.substr(1, line.size() - 2)));
    // A number outside 1 to kMostSlot, such as [0] or [10000], is refused with the same message,
    // so the cast below never narrows.
    if (line.back() != ']' || !number || *number < 1 || *number > kMostSlot) {
        throw UsageMistake(where + ": a section is a slot number from 1 to " +
                           std::to_string(kMostSlot) + " in brackets, such as [1], not '" +
                           std::string(line) + "'");
    }
    return static_cast<int>(*number);
}

// "name = value" into `values`.
void readSetting(std::string_view line, const std::string& where, PresetValues& into) {
    // Only the first '=' splits the line; any later '=' stays in the value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        throw UsageMistake(where + ": a line is 'control = value', not '" + std::string(line) +
                           "'");
    }
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    // "center" is no control of its own: its X,Y pair becomes a center-x entry and a center-y
    // entry, in that order. Whatever reason readCenter gives is replaced by this file's fixed
    // message.
    if (name == "center") {
        Controls centre;
        if (const std::optional<UsageError> mistake = readCenter(value, centre)) {
            throw UsageMistake(where + ": center takes X,Y, two fractions from 0 to 1, not '" +
                               std::string(value) + "'");
        }
        into.values.emplace_back(findControl("center-x"), centre.sample.centerX);
        into.values.emplace_back(findControl("center-y"), centre.sample.centerY);
        return;
    }
    // Names are matched as trimmed; an unknown one stops the whole parse at this line.
    const Control* control = findControl(name);
    if (control == nullptr) {
        throw UsageMistake(where + ": no control is named '" + std::string(name) + "'");
    }
    const std::optional<double> read = readControlValue(*control, value);
    if (!read) {
        throw UsageMistake(where + ": " + std::string(name) + " takes " + describeRange(*control) +
                           ", not '" + std::string(value) + "'");
    }
    // A repeated control is appended, not replaced; applyTo then sets both, so the later value
    // wins.
    into.values.emplace_back(control, *read);
}

}  // namespace

// Values are set in the order they were read, which is what makes a control given twice end with
// its later value.
void PresetValues::applyTo(Controls& controls) const {
    for (const auto& [control, value] : values) {
        control->set(controls, value);
    }
}

// One entry per table control, in table order, so writing it back names every control.
PresetValues PresetValues::of(const Controls& controls) {
    PresetValues every;
    for (const Control& control : controlTable()) {
        every.values.emplace_back(&control, control.get(controls));
    }
    return every;
}

Presets parsePresets(std::string_view text, const std::string& name) {
    Presets presets;
    // Lines before any header fill the look. After a header they fill that slot. A repeated
    // header, such as [3] twice, returns to the same map entry, so its settings add to the ones
    // already there.
    PresetValues* section = &presets.look;
    forEachLine(text, name, [&](std::string_view line, const std::string& where) {
        // forEachLine passes only non-empty lines, so front() always has a character to read.
        if (line.front() == '[') {
            section = &presets.slots[sectionNumber(line, where)];
        } else {
            readSetting(line, where, *section);
        }
    });
    return presets;
}

std::string writePresets(const Presets& presets) {
    // The header starts with '#', so parsePresets passes over it as a comment.
    std::string text = "# Glintara presets: the look a run starts with, then the slots.\n";
    const auto write = [&text](const PresetValues& values) {
        for (const auto& [control, value] : values.values) {
            text += std::string(control->name) + " = " + writeControlValue(*control, value) + "\n";
        }
    };
    write(presets.look);
    // The map yields slots in ascending number. A slot with no values still gets its header, which
    // reads back as an empty slot.
    for (const auto& [number, values] : presets.slots) {
        text += "\n[" + std::to_string(number) + "]\n";
        write(values);
    }
    return text;
}

Presets readPresetFile(const std::string& path) {
    return parsePresets(readTextFile(path), path);
}

std::optional<UsageError> readPresetOption(std::string_view path, Controls& controls,
                                           Presets& presets) {
    try {
        // On a throw the assignment never happens, so both presets and controls keep what they
        // held.
        presets = readPresetFile(std::string(path));
    } catch (const UserError& error) {
        return UsageError{error.what()};
    }
    presets.look.applyTo(controls);
    return std::nullopt;
}

void savePresetFile(const std::string& path, const Presets& presets) {
    // Write, sync and publish must come in this order. A throw before publish leaves the old file
    // in place, and the destructor removes the temporary.
    PendingFile file(path);
    const std::string text = writePresets(presets);
    file.write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    file.sync();
    file.publish();
}

}  // namespace glintara
