/*
 * Receives OSC over UDP. OscInput binds a BoundSocket in its constructor and then starts a jthread
 * that polls the socket, reads each datagram into one reused buffer and passes it to handle.
 * handle splits bundles by recursing into their elements. handleMessage has liblo decode each
 * message, turns up to four arguments into numbers, and posts the commands interpretOsc gives to
 * the mailbox inherited from MailboxInput; anything refused goes to mailbox().ignore instead.
 */
#include "app/inputs/osc_input.hpp"

#include <lo/lo_lowlevel.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/loop/mailbox_input.hpp"
#include "app/loop/osc_address.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

// Any UDP datagram fits whole in a buffer this large, so recv never cuts one short.
constexpr std::size_t kLargestPacket = 65536;  // a UDP datagram's most
// A message with more arguments than this is refused as a whole in handleMessage.
constexpr int kMostArguments = 4;
constexpr int kPollMs = 100;  // how soon the thread sees it is asked to stop
// Eight bytes including the terminating zero, which the view's size would drop if it were built
// from the literal alone.
constexpr std::string_view kBundle{"#bundle\0", 8};

// A UDP socket bound to an address and port, closed with it.
class BoundSocket {
  public:
    BoundSocket(const std::string& address, int port) {
        const std::string where = "OSC: " + address + " port " + std::to_string(port);
        addrinfo hints{};
        hints.ai_socktype = SOCK_DGRAM;
        // Numeric host and service only, so no name lookup is made; AI_PASSIVE asks for an address
        // suited to bind.
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        // getaddrinfo returns nonzero on failure and gai_strerror gives its text; found is freed
        // only after a successful lookup.
        if (const int error = getaddrinfo(address.c_str(), service.c_str(), &hints, &found)) {
            throw UserError("OSC: '" + address + "' is not an address to listen on (" +
                            gai_strerror(error) + "); give one such as 127.0.0.1 or 0.0.0.0");
        }
        // Only the first address found is tried.
        fd_ = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int bound = fd_ < 0 ? -1 : bind(fd_, found->ai_addr, found->ai_addrlen);
        // errno is read before freeaddrinfo runs, so the message names why socket or bind failed.
        const int reason = errno;
        freeaddrinfo(found);
        if (bound < 0) {
            throw UserError(where + " cannot be listened on: " + std::strerror(reason));
        }
    }
    ~BoundSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Reads four bytes as a big-endian unsigned number, the byte order OSC uses for a bundle element's
// size; 00 00 00 14 gives 20.
std::uint32_t bigEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

// An argument's number; T and F carry no data at all (liblo gives them no pointer).
double numberOf(char type, const lo_arg* argument) {
    switch (type) {
        case 'T':
            return 1.0;
        case 'F':
            return 0.0;
        default:
            break;
    }
    // Any other type without a value pointer gives NaN rather than being read.
    if (argument == nullptr) {
        return std::nan("");
    }
    switch (type) {
        case 'i':
            return argument->i;
        case 'h':
            return static_cast<double>(argument->h);
        case 'f':
            return argument->f;
        case 'd':
            return argument->d;
        default:
            // Other types, such as strings or blobs, become NaN.
            return std::nan("");
    }
}

class OscInput final : public MailboxInput {
  public:
    OscInput(const std::string& address, int port, PresetSlots& slots, std::ostream& notes)
        : MailboxInput("OSC", slots, notes), socket_(address, port), packet_(kLargestPacket) {
        // Started at the end of the constructor, after the socket is bound and the buffer sized,
        // since receive uses both.
        thread_ = std::jthread([this](std::stop_token stop) { receive(stop); });
    }

  private:
    void receive(const std::stop_token& stop) noexcept;
    void handle(const char* data, std::size_t size, int depth) noexcept;
    void handleMessage(const char* data, std::size_t size) noexcept;

    BoundSocket socket_;
    std::vector<char> packet_;  // the receiving thread's
    std::jthread thread_;       // last: it stops and is joined before the rest goes
};

void OscInput::receive(const std::stop_token& stop) noexcept {
    pollfd waiting{socket_.fd(), POLLIN, 0};
    while (!stop.stop_requested()) {
        // Waits at most kPollMs, so a stop request is noticed within about 100 ms; timeouts and
        // poll errors just go round again.
        if (poll(&waiting, 1, kPollMs) <= 0) {
            continue;
        }
        const ssize_t size = recv(socket_.fd(), packet_.data(), packet_.size(), 0);
        // Empty datagrams and recv errors are dropped without a word.
        if (size > 0) {
            handle(packet_.data(), static_cast<std::size_t>(size), 0);
        }
    }
}

// A message, or a bundle of them (nested a few deep at most).
void OscInput::handle(const char* data, std::size_t size, int depth) noexcept {
    constexpr int kDeepest = 4;
    // Anything that does not start with the eight bundle bytes is treated as a single message.
    if (size < kBundle.size() || std::string_view(data, kBundle.size()) != kBundle) {
        handleMessage(data, size);
        return;
    }
    // After the time tag, each element is a four-byte size followed by that many bytes.
    std::size_t at = 16;  // "#bundle\0" and its time tag
    while (depth < kDeepest && at + 4 <= size) {
        const std::uint32_t length = bigEndian32(data + at);
        // A zero size, or one that runs past the packet, stops the loop. In a 36-byte packet an
        // element at 16 with size 16 ends at 36 exactly, but size 20 would not fit.
        if (length == 0 || length > size - at - 4) {
            break;
        }
        handle(data + at + 4, length, depth + 1);
        at += 4 + length;
    }
    // Ending exactly at the packet's end means every element was taken. A bad size, or the depth
    // limit on a bundle with elements, leaves at short and the bundle is reported as ignored.
    if (at != size) {
        mailbox().ignore("a bundle that is cut short or nested too deep");
    }
}

void OscInput::handleMessage(const char* data, std::size_t size) noexcept {
    int result = 0;
    // The cast only meets liblo's non-const parameter. A null result means the bytes are not a
    // valid message.
    lo_message message = lo_message_deserialise(const_cast<char*>(data), size, &result);
    if (message == nullptr) {
        mailbox().ignore("a packet that is not an OSC message");
        return;
    }
    // In OSC the address pattern is the packet's first zero-terminated string, so the raw data can
    // serve as the path.
    const char* path = data;  // a message begins with its address
    const char* types = lo_message_get_types(message);
    lo_arg** values = lo_message_get_argv(message);
    const int count = lo_message_get_argc(message);
    OscArgument arguments[kMostArguments];
    // At most four arguments are converted, so the arguments array is never overrun; a longer
    // message is refused below without asking interpretOsc.
    const int taken = std::min(count, kMostArguments);
    for (int i = 0; i < taken; ++i) {
        arguments[i] = {types[i], numberOf(types[i], values[i])};
    }
    const OscMeaning meaning =
        count > kMostArguments
            ? OscMeaning{.commands = {}, .count = 0, .ignoredBecause = "too many values"}
            : interpretOsc(path, std::span(arguments, static_cast<std::size_t>(taken)));
    for (int i = 0; i < meaning.count; ++i) {
        mailbox().post(meaning.commands[static_cast<std::size_t>(i)]);
    }
    if (meaning.count == 0) {
        char what[160];
        // The precision fields bound the text: at most 100 characters of path, the separator and
        // 50 of reason come to 153 bytes, within 160.
        std::snprintf(what, sizeof what, "%.100s: %.50s", path,
                      std::string(meaning.ignoredBecause).c_str());
        mailbox().ignore(what);
    }
    // Reached on every path once decoding succeeded, since the only early return is for a null
    // message.
    lo_message_free(message);
}

}  // namespace

std::unique_ptr<ControlInput> openOscInput(const std::string& address, int port, PresetSlots& slots,
                                           std::ostream& notes) {
    return std::make_unique<OscInput>(address, port, slots, notes);
}

}  // namespace glintara
