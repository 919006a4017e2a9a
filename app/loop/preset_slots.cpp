// Recalling and storing preset slots.
#include "app/loop/preset_slots.hpp"

namespace glintara {

PresetSlots::PresetSlots(std::string file, Presets presets)
    : file_(std::move(file)), presets_(std::move(presets)) {}

// A missing slot returns false before anything touches controls.
bool PresetSlots::recall(int slot, Controls& controls) const {
    const auto found = presets_.slots.find(slot);
    if (found == presets_.slots.end()) {
        return false;
    }
    found->second.applyTo(controls);
    return true;
}

// An earlier slot is overwritten. The map is updated before saving, so it holds the slot even if
// savePresetFile throws.
void PresetSlots::store(int slot, const Controls& controls) {
    presets_.slots[slot] = PresetValues::of(controls);
    if (!file_.empty()) {
        savePresetFile(file_, presets_);
    }
}

}  // namespace glintara
