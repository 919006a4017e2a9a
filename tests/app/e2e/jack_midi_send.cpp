// The tests' MIDI controller: a JACK client that connects to the first MIDI input whose name
// holds PATTERN and sends it the given messages, one a process cycle, then ends. Run under
// pw-jack, it plays into PipeWire's JACK service.
//   jack_midi_send PATTERN B0:01:7F 90:3C:64 ...
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shared by the main thread and JACK's process thread. messages is filled before activation and
// never changed afterwards; connected and sent are atomic because both threads use them.
struct Sender {
    jack_port_t* port = nullptr;
    std::vector<std::vector<unsigned char>> messages;
    std::atomic<bool> connected = false;
    std::atomic<std::size_t> sent = 0;
};

// Runs once per JACK cycle. It sends at most one message, at frame offset 0 of the cycle.
int process(jack_nframes_t frames, void* data) {
    auto& sender = *static_cast<Sender*>(data);
    void* buffer = jack_port_get_buffer(sender.port, frames);
    // The port buffer is cleared every cycle, including cycles that send nothing.
    jack_midi_clear_buffer(buffer);
    const std::size_t next = sender.sent;
    if (sender.connected && next < sender.messages.size()) {
        const auto& message = sender.messages[next];
        // If the write fails, sent does not move, so the same message is tried again in the next
        // cycle.
        if (jack_midi_event_write(buffer, 0, message.data(), message.size()) == 0) {
            sender.sent = next + 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc < 3) {
        std::fprintf(stderr, "usage: jack_midi_send PATTERN XX:XX:XX...\n");
        return 2;
    }
    Sender sender;
    for (int i = 2; i < argc; ++i) {
        std::vector<unsigned char> message;
        for (const char* at = argv[i]; *at != '\0';) {
            char* end = nullptr;
            // Each field is read as hexadecimal, and a colon separates fields, so "B0:01:7F"
            // becomes the bytes 0xB0, 0x01 and 0x7F.
            message.push_back(static_cast<unsigned char>(std::strtoul(at, &end, 16)));
            at = *end == ':' ? end + 1 : end;
        }
        sender.messages.push_back(message);
    }
    // JackNoStartServer makes the open fail when no server is running, instead of starting one.
    jack_client_t* client = jack_client_open("glintara-test-sender", JackNoStartServer, nullptr);
    if (client == nullptr) {
        std::fprintf(stderr, "jack_midi_send: no JACK server\n");
        return 1;
    }
    sender.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // The process callback has to be set before jack_activate.
    jack_set_process_callback(client, process, &sender);
    if (sender.port == nullptr || jack_activate(client) != 0) {
        std::fprintf(stderr, "jack_midi_send: the port cannot be made\n");
        return 1;
    }
    int status = 1;
    // The program tries up to 100 times, 100 ms apart, which gives the receiving program about ten
    // seconds to register its input. It connects to the first matching input.
    for (int attempt = 0; attempt < 100 && status != 0; ++attempt) {
        const char** inputs =
            jack_get_ports(client, argv[1], JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        if (inputs != nullptr && inputs[0] != nullptr &&
            jack_connect(client, jack_port_name(sender.port), inputs[0]) == 0) {
            status = 0;
        }
        jack_free(inputs);
        if (status != 0) {
            std::this_thread::sleep_for(100ms);
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "jack_midi_send: no MIDI input holds '%s'\n", argv[1]);
        jack_client_close(client);
        return 1;
    }
    std::this_thread::sleep_for(200ms);  // the connection settles
    sender.connected = true;
    // The program waits at most 100 × 50 ms, which is 5 s, for process to send every message.
    for (int wait = 0; wait < 100 && sender.sent < sender.messages.size(); ++wait) {
        std::this_thread::sleep_for(50ms);
    }
    // The client stays open a little longer so the last event can reach the reader before the port
    // disappears.
    std::this_thread::sleep_for(200ms);
    jack_client_close(client);
    if (sender.sent < sender.messages.size()) {
        std::fprintf(stderr, "jack_midi_send: %zu of %zu sent\n", sender.sent.load(),
                     sender.messages.size());
        return 1;
    }
    return 0;
}
