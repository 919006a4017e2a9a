#include "app/inputs/midi_input.hpp"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "app/loop/mailbox_input.hpp"
#include "support/quiet_stderr.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

constexpr const char* kName = "Glintara";
constexpr const char* kSequencer = "/dev/snd/seq";

// RtMidi's problems are kept for the line said, not printed by it.
void keepError(RtMidiError::Type, const std::string& text, void* kept) {
    *static_cast<std::string*>(kept) = text;
}

// "\nMidiInJack::initialize: JACK server not running?\n\n": the reason alone.
std::string reasonOf(std::string text) {
    text.erase(text.find_last_not_of(" \n") + 1);
    if (const std::size_t reason = text.rfind(": "); reason != std::string::npos) {
        text.erase(0, reason + 2);
    }
    text.erase(0, text.find_first_not_of(" \n"));
    return text;
}

// The source port named by `wanted`: its number, or the first whose name contains it.
std::optional<unsigned> portNamed(RtMidiIn& midi, const std::string& wanted) {
    const unsigned count = midi.getPortCount();
    if (const std::optional<long long> number = parseWholeNumber(wanted)) {
        if (*number >= 0 && *number < count) {
            return static_cast<unsigned>(*number);
        }
    }
    for (unsigned port = 0; port < count; ++port) {
        if (midi.getPortName(port).find(wanted) != std::string::npos) {
            return port;
        }
    }
    return std::nullopt;
}

class MidiInput final : public MailboxInput {
  public:
    MidiInput(const std::string& port, MidiMap map, PresetSlots& slots, std::ostream& notes)
        : MailboxInput("MIDI", slots, notes), reader_(std::move(map)) {
        std::string alsa, jack;
        if (open(RtMidi::LINUX_ALSA, port, alsa) || open(RtMidi::UNIX_JACK, port, jack)) {
            return;
        }
        if (alsa.empty() && !port.empty()) {
            throw UserError("MIDI: " + jack);  // no port of that name
        }
        throw UserError(
            "MIDI: neither the ALSA sequencer (" +
            (alsa.empty() ? std::string(kSequencer) + ": " + std::strerror(errno) : alsa) +
            ") nor JACK (" + jack + ") can be reached");
    }
    ~MidiInput() override {
        if (midi_) {
            midi_->cancelCallback();
            midi_->closePort();
        }
    }

  private:
    // The input on one MIDI system; false, with the reason in `problem`, when it cannot be had.
    bool open(RtMidi::Api api, const std::string& port, std::string& problem) {
        // ALSA says a missing sequencer on stderr itself: its device is looked for first.
        if (api == RtMidi::LINUX_ALSA && access(kSequencer, R_OK | W_OK) != 0) {
            problem = std::string(kSequencer) + ": " + std::strerror(errno);
            return false;
        }
        try {
            error_.clear();
            // RtMidi says what it meets while it is made on stderr, before it can be told
            // not to: kept for the line said instead.
            QuietStderr quiet;
            auto midi = std::make_unique<RtMidiIn>(api, kName);
            const std::string said = quiet.finish();
            midi->setErrorCallback(keepError, &error_);
            if (said.find_first_not_of(" \n") != std::string::npos) {
                error_ = said;
            }
            // Reaches the MIDI system: a JACK that is not running is said here, not later.
            midi->getPortCount();
            if (!error_.empty()) {
                problem = reasonOf(error_);
                return false;
            }
            if (port.empty()) {
                midi->openVirtualPort(kName);
            } else if (const std::optional<unsigned> found = portNamed(*midi, port)) {
                midi->openPort(*found, kName);
            } else {
                problem = "no MIDI source port is named '" + port + "'";
                return false;
            }
            if (!error_.empty() || (!port.empty() && !midi->isPortOpen())) {
                problem = error_.empty() ? "the port cannot be opened" : reasonOf(error_);
                return false;
            }
            midi->setCallback(onMessage, this);
            midi_ = std::move(midi);
            return true;
        } catch (const RtMidiError& error) {
            problem = reasonOf(error.getMessage());
            return false;
        }
    }

    // On RtMidi's thread.
    static void onMessage(double, std::vector<unsigned char>* message, void* self) noexcept {
        auto& input = *static_cast<MidiInput*>(self);
        if (message == nullptr) {
            return;
        }
        if (const std::optional<ControlCommand> command = input.reader_.read(*message)) {
            input.mailbox().post(*command);
        }
    }

    MidiReader reader_;  // RtMidi's thread's alone once open
    std::string error_;
    std::unique_ptr<RtMidiIn> midi_;
};

}  // namespace

std::unique_ptr<ControlInput> openMidiInput(const std::string& port, MidiMap map,
                                            PresetSlots& slots, std::ostream& notes) {
    return std::make_unique<MidiInput>(port, std::move(map), slots, notes);
}

}  // namespace glintara
