// Which MIDI message moves which control, and the MIDI bytes read through such a map. A map
// file has a line a mapping, "#" starting a comment:
//   cc 21 zoom              control change 21 spread over zoom's range (0..127, or 0..16383
//                           where the controller sends a 14-bit pair: CC n and CC n+32)
//   cc 22 center-x channel 2    only on MIDI channel 2 (1..16); any channel without it
//   note 36 turning         note 36 turns a switch over
//   note 40 recall 1        note 40 recalls preset slot 1 ("store 1" stores it)
//   note any turning        any note
// Without a file, control changes 1 to 6 move zoom, speed, center-x, center-y, angle and
// turning, as the first knobs of any controller send them, and any note turns the turning
// over, as S does.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/control_mailbox.hpp"

namespace glintara {

struct MidiBinding {
    enum class Source { ControlChange, Note };
    Source source = Source::ControlChange;
    int number = 0;          // the controller or note, 0..127; -1 for any
    int channel = -1;        // 0..15; -1 for any
    ControlCommand command;  // Set (the value filled in from the message), Toggle, Recall, Store
};

struct MidiMap {
    std::vector<MidiBinding> bindings;

    static MidiMap defaults();
};

// Reads a map file's text; throws UsageMistake "NAME:LINE: ..." for a line it cannot take.
MidiMap parseMidiMap(std::string_view text, const std::string& name);

// The map file read and parsed; throws UsageMistake naming the file when it cannot be read.
MidiMap readMidiMapFile(const std::string& path);

// MIDI messages into control commands by a map, one at a time, as they arrive.
class MidiReader {
  public:
    explicit MidiReader(MidiMap map) : map_(std::move(map)) {}

    // The command a whole MIDI message (status byte first) asks for, if any.
    std::optional<ControlCommand> read(std::span<const unsigned char> message);

  private:
    const MidiBinding* find(MidiBinding::Source source, int number, int channel) const;

    MidiMap map_;
    // The last most significant half of each channel's controllers 0..31, for 14-bit pairs.
    std::array<std::array<int, 32>, 16> high_{};
};

}  // namespace glintara
