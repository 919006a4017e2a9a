#include "media/live_samples.hpp"

#include <cstring>

#include "media/pulse_input.hpp"
#include "support/user_error.hpp"

namespace glintara::media {
namespace {

// One channel of 16-bit samples at 48 kHz (the server mixes the source's channels to it), in
// fragments of 256 samples, so that a beat reaches the listener within about 5 ms.
constexpr const char* kListeningOptions = "sample_rate=48000:channels=1:fragment_size=512";

}  // namespace

LiveSamples::LiveSamples(const std::string& source, Take take)
    : input_(openPulseInput(source, kListeningOptions)), take_(std::move(take)) {
    if (input_->nb_streams != 1 ||
        input_->streams[0]->codecpar->codec_id != AV_CODEC_ID_PCM_S16LE) {
        throw UserError(describeSource(source) + " gives no 16-bit sound to listen to");
    }
    reader_ = std::thread([this] { read(); });
}

LiveSamples::~LiveSamples() {
    stopping_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Until stopped, or until the sound server goes away: the picture goes on without.
void LiveSamples::read() {
    const PacketPtr packet(av_packet_alloc());
    const AVRational unit = input_->streams[0]->time_base;
    while (packet && !stopping_ && av_read_frame(input_.get(), packet.get()) >= 0) {
        const std::size_t count = static_cast<std::size_t>(packet->size) / 2;
        mono_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t sample = 0;
            std::memcpy(&sample, packet->data + 2 * i, 2);
            mono_[i] = static_cast<float>(sample) / 32768.0f;
        }
        const double heardAt = static_cast<double>(packet->pts) * unit.num / unit.den;
        take_(mono_, heardAt);
        av_packet_unref(packet.get());
    }
}

}  // namespace glintara::media
