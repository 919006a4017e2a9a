// The preset slots a player recalls and stores while the program runs: those of the --preset
// file, each store saved back to that file at once (and to no other), or kept for the run
// without one.
#pragma once

#include <string>

#include "core/controls.hpp"
#include "support/presets.hpp"

namespace glintara {

class PresetSlots {
  public:
    // `file` empty: none to save to.
    PresetSlots(std::string file, Presets presets);

    // The slot's values set on `controls`; false, with nothing changed, for an empty slot.
    bool recall(int slot, Controls& controls) const;
    // Every control as `controls` holds it, into the slot, and the file saved; throws
    // UserError naming the file should it fail (the slot is kept for the run).
    void store(int slot, const Controls& controls);

  private:
    std::string file_;
    Presets presets_;
};

}  // namespace glintara
