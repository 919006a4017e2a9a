// Presets: sets of control values in a plain text file, one "control = value" a line (the
// table's names; "center = X,Y" for center-x and center-y), "#" starting a comment. The lines
// before the first section are the look a run starts with; numbered sections ("[1]", "[2]",
// ...) are the slots a player recalls and stores while it runs.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/controls.hpp"
#include "support/command_line.hpp"

namespace glintara {

// Control values in the order they were given; a control given twice takes the later value.
struct PresetValues {
    std::vector<std::pair<const Control*, double>> values;

    void applyTo(Controls& controls) const;
    // Every control, as `controls` holds them.
    static PresetValues of(const Controls& controls);
};

struct Presets {
    PresetValues look;
    std::map<int, PresetValues> slots;
};

// The highest slot number a section may have.
inline constexpr int kMostSlot = 9999;

// Reads the text of a preset file named `name`; throws UsageMistake "NAME:LINE: ..." naming
// the first line the table refuses.
Presets parsePresets(std::string_view text, const std::string& name);

// The text of a preset file: the look, then the slots in order.
std::string writePresets(const Presets& presets);

// The file read and parsed; throws UsageMistake naming the file when it cannot be read.
Presets readPresetFile(const std::string& path);

// Replaces the file with the presets at once: readers see the old file or the new, whole.
// Throws UserError naming it.
void savePresetFile(const std::string& path, const Presets& presets);

// --preset FILE: the file read, its look set on the controls; a file that cannot be read or
// that the table refuses is a usage mistake naming it.
std::optional<UsageError> readPresetOption(std::string_view path, Controls& controls,
                                           Presets& presets);

}  // namespace glintara
