// Controls steered from MIDI: an input named "Glintara" on the ALSA sequencer, or on JACK
// where that is what runs (PipeWire's JACK service among them), read through RtMidi; each
// message goes through the map into the mailbox the frame loop empties.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/loop/midi_map.hpp"
#include "app/loop/platform.hpp"
#include "app/loop/preset_slots.hpp"

namespace glintara {

// Opens the input, connected to the source port whose name contains `port` (or whose number
// it is) when it is not empty, else waiting for one to connect; throws UserError naming what
// is missing.
std::unique_ptr<ControlInput> openMidiInput(const std::string& port, MidiMap map,
                                            PresetSlots& slots, std::ostream& notes);

}  // namespace glintara
