// MIDI maps, read from text and applied to MIDI bytes.
#include "app/loop/midi_map.hpp"

#include <sstream>

#include "support/presets.hpp"
#include "support/text_file.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

// Status nibbles, compared with the status byte's upper four bits; its lower four bits are the
// channel.
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
// The low half of controller n arrives on controller n + 32, so 32..63 can be read as fine halves
// of 0..31.
constexpr int kLastPairedController = 31;  // controllers 0..31 pair with 32..63
// Divisors onto 0..1: a 7-bit 64 gives 64 / 127 ≈ 0.504, and a 14-bit 8192 gives 8192 / 16383 ≈
// 0.500.
constexpr double kSevenBits = 127.0;
constexpr double kFourteenBits = 16383.0;

// A default binding on every channel (-1). The value 0 is only a placeholder; read() fills it in
// for Set.
MidiBinding binding(MidiBinding::Source source, int number, ControlCommand::Kind kind,
                    const char* control) {
    return {source, number, -1, {kind, findControl(control), 0}};
}

// The words of a line.
std::vector<std::string> wordsOf(std::string_view line) {
    // Reading with >> splits on any run of whitespace, so an empty or blank line gives no words
    // and readBinding then rejects it.
    std::istringstream words{std::string(line)};
    std::vector<std::string> result;
    for (std::string word; words >> word;) {
        result.push_back(word);
    }
    return result;
}

// Both bounds are inclusive: for a channel, "16" passes and "17" or "0" throws. A word that does
// not parse as a whole number throws the same message.
int numberIn(const std::string& word, int least, int most, const std::string& where,
             const char* what) {
    const std::optional<long long> number = parseWholeNumber(word);
    if (!number || *number < least || *number > most) {
        throw UsageMistake(where + ": " + what + " is a whole number from " +
                           std::to_string(least) + " to " + std::to_string(most) + ", not '" +
                           word + "'");
    }
    return static_cast<int>(*number);
}

// "cc N TARGET [channel C]" or "note N|any TARGET [channel C]".
MidiBinding readBinding(std::vector<std::string> words, const std::string& where) {
    MidiBinding result;
    // The optional trailing "channel C" is taken off first, so the remaining words can be checked
    // by count. It is stored 0-based ("channel 2" gives 1) to match the status byte's low nibble.
    if (words.size() >= 2 && words[words.size() - 2] == "channel") {
        result.channel = numberIn(words.back(), 1, 16, where, "a channel") - 1;
        words.resize(words.size() - 2);
    }
    // After the channel is removed, at least the kind, the number and the target must remain.
    if (words.size() < 3 || (words[0] != "cc" && words[0] != "note")) {
        throw UsageMistake(where +
                           ": a line is 'cc N CONTROL' or 'note N CONTROL', with "
                           "'channel C' after it for one channel alone");
    }
    const bool note = words[0] == "note";
    result.source = note ? MidiBinding::Source::Note : MidiBinding::Source::ControlChange;
    // "any" is accepted only for notes; "cc any" goes to numberIn and throws. -1 matches every
    // number in find().
    result.number = note && words[1] == "any" ? -1 : numberIn(words[1], 0, 127, where, "a number");
    // A slot command has exactly four words. The slot is carried in command.value, and there is no
    // control.
    if (words[2] == "recall" || words[2] == "store") {
        if (words.size() != 4) {
            throw UsageMistake(where + ": " + words[2] + " takes a slot number");
        }
        result.command = {
            words[2] == "recall" ? ControlCommand::Kind::Recall : ControlCommand::Kind::Store,
            nullptr, double(numberIn(words[3], 1, kMostSlot, where, "a slot"))};
        return result;
    }
    const Control* control = findControl(words[2]);
    // Extra words after a control's name are refused here as well.
    if (control == nullptr || words.size() != 3) {
        throw UsageMistake(where + ": no control is named '" + words[2] + "'");
    }
    // A note can only turn a switch over; a cc becomes a Set scaled from the message's value.
    if (note && control->kind != ControlKind::Switch) {
        throw UsageMistake(where + ": a note turns a switch over, and " + words[2] +
                           " is not one; give it a cc");
    }
    result.command = {note ? ControlCommand::Kind::Toggle : ControlCommand::Kind::Set, control, 0};
    return result;
}

}  // namespace

// Controllers 1..6 on any channel, and any note toggling turning. find() takes the first match, so
// list order matters.
MidiMap MidiMap::defaults() {
    using Source = MidiBinding::Source;
    using Kind = ControlCommand::Kind;
    return {{binding(Source::ControlChange, 1, Kind::Set, "zoom"),
             binding(Source::ControlChange, 2, Kind::Set, "speed"),
             binding(Source::ControlChange, 3, Kind::Set, "center-x"),
             binding(Source::ControlChange, 4, Kind::Set, "center-y"),
             binding(Source::ControlChange, 5, Kind::Set, "angle"),
             binding(Source::ControlChange, 6, Kind::Set, "turning"),
             binding(Source::Note, -1, Kind::Toggle, "turning")}};
}

// Bindings are kept in file order, and where two lines match the same message find() takes the
// earlier one. An exception thrown for any line propagates, so no partial map is returned.
MidiMap parseMidiMap(std::string_view text, const std::string& name) {
    MidiMap map;
    forEachLine(text, name, [&](std::string_view line, const std::string& where) {
        map.bindings.push_back(readBinding(wordsOf(line), where));
    });
    return map;
}

MidiMap readMidiMapFile(const std::string& path) {
    return parseMidiMap(readTextFile(path), path);
}

// Only three-byte messages are read. A note-on with velocity 0 counts as a release and is dropped.
// A cc on 0..31 records its value in high_ and is still looked up as a 7-bit control. A cc on
// 32..63 that has no binding of its own is treated as the low half of controller number − 32.
std::optional<ControlCommand> MidiReader::read(std::span<const unsigned char> message) {
    if (message.size() != 3) {
        return std::nullopt;
    }
    const int kind = message[0] & 0xF0;
    const int channel = message[0] & 0x0F;
    int number = message[1] & 0x7F;
    const int data = message[2] & 0x7F;
    const bool noteOn = kind == kNoteOn && data > 0;
    if (kind != kControlChange && !noteOn) {
        return std::nullopt;  // a note's release, a program change, ...
    }
    const auto source = noteOn ? MidiBinding::Source::Note : MidiBinding::Source::ControlChange;
    double normal = data / kSevenBits;
    if (!noteOn && number <= kLastPairedController) {
        // Recorded whether or not the controller is bound, so a later low half can combine with
        // it.
        high_[channel][number] = data;
    } else if (!noteOn && number <= 2 * kLastPairedController + 1 &&
               !find(source, number, channel)) {
        // The less significant half of a 14-bit pair, unless mapped on its own: the pair's
        // controller, finer.
        number -= kLastPairedController + 1;
        // For example, cc 1 = 64 followed by cc 33 = 0 gives (64 × 128 + 0) / 16383 ≈ 0.50003 for
        // controller 1.
        normal = (high_[channel][number] * 128 + data) / kFourteenBits;
    }
    // For a paired low half this looks up the pair's controller, not 32..63.
    const MidiBinding* binding = find(source, number, channel);
    if (binding == nullptr) {
        return std::nullopt;
    }
    ControlCommand command = binding->command;
    if (command.kind == ControlCommand::Kind::Set) {
        command.value = fromNormal(*command.control, normal);
    } else if (!noteOn && data < 64) {
        return std::nullopt;  // a button bound to a slot acts as it goes down
    }
    return command;
}

// A linear scan in map order; -1 in number or channel matches anything, and the first match wins.
const MidiBinding* MidiReader::find(MidiBinding::Source source, int number, int channel) const {
    for (const MidiBinding& binding : map_.bindings) {
        if (binding.source == source && (binding.number == -1 || binding.number == number) &&
            (binding.channel == -1 || binding.channel == channel)) {
            return &binding;
        }
    }
    return nullptr;
}

}  // namespace glintara
