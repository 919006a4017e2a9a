/*
 * Reads a file's first audio stream whole into one mono float buffer at that stream's own sample
 * rate. readMonoSound pulls packets from the demuxer, checking for interruption before each one,
 * and hands only that stream's packets to a MonoDecoder; once the demuxer ends, a null packet
 * drains the decoder. MonoDecoder builds its resampler from the first decoded frame, which also
 * fixes the sample rate, the channel count and the start time in the MonoSound. Each frame is then
 * converted to planar floats with its rate and layout unchanged, mixed down by mixToMono and
 * appended.
 */
#include "media/sound_reader.hpp"

#include "core/loudness.hpp"
#include "media/av_ratio.hpp"
#include "media/demuxer.hpp"
#include "media/ffmpeg_error.hpp"
#include "media/input_file.hpp"
#include "support/interruption.hpp"

namespace glintara::media {
namespace {

// The decoder of the first audio stream, and the conversion of its frames to planar floats at
// their own rate and channels.
class MonoDecoder {
  public:
    // The context is allocated before the null-codec test, so a missing decoder and a failed
    // allocation end in the same message.
    MonoDecoder(const AVStream& stream, const std::string& path) : path_(path) {
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        decoder_.reset(avcodec_alloc_context3(codec));
        if (codec == nullptr || !decoder_) {
            throw fileError(path, "its sound cannot be decoded");
        }
        check(avcodec_parameters_to_context(decoder_.get(), stream.codecpar), path,
              "its sound cannot be decoded");
        check(avcodec_open2(decoder_.get(), codec, nullptr), path, "its sound cannot be decoded");
        // Used only to turn the first frame's pts into seconds for MonoSound::start.
        timeBase_ = ratioOf(stream.time_base);
    }

    // Decodes a packet of the stream (nullptr: the end), adding its samples to `sound`.
    void decode(const AVPacket* packet, MonoSound& sound) {
        // The loop stops at the first nonzero return, whether the decoder wants more input, has
        // drained or has failed; after a null packet it collects every frame still buffered.
        check(avcodec_send_packet(decoder_.get(), packet), path_, "its sound does not decode");
        while (avcodec_receive_frame(decoder_.get(), frame_.get()) == 0) {
            take(*frame_, sound);
            av_frame_unref(frame_.get());
        }
    }

  private:
    void take(const AVFrame& frame, MonoSound& sound) {
        // Set up once, from the first frame; later frames are converted with that frame's format,
        // rate and layout.
        if (!resampler_) {
            SwrContext* resampler = nullptr;
            // FFmpeg 5's signature takes the layouts as not const; it only reads them.
            auto* layout = const_cast<AVChannelLayout*>(&frame.ch_layout);
            check(swr_alloc_set_opts2(&resampler, layout, AV_SAMPLE_FMT_FLTP, frame.sample_rate,
                                      layout, static_cast<AVSampleFormat>(frame.format),
                                      frame.sample_rate, 0, nullptr),
                  path_, "its sound cannot be converted");
            resampler_.reset(resampler);
            check(swr_init(resampler), path_, "its sound cannot be converted");
            sound.sampleRate = frame.sample_rate;
            channels_ = frame.ch_layout.nb_channels;
            // Without a pts the start stays 0. Example: pts 1024 in a 1/48000 time base gives 1024
            // * 1 / 48000 ≈ 0.0213 s.
            if (frame.pts != AV_NOPTS_VALUE) {
                sound.start = static_cast<double>(frame.pts) * timeBase_.num / timeBase_.den;
            }
        }
        // The planes are reused across frames; resizing down keeps their capacity, so allocation
        // happens only for a frame longer than any before it.
        planes_.resize(static_cast<std::size_t>(channels_));
        std::vector<float*> pointers(planes_.size());
        for (std::size_t c = 0; c < planes_.size(); ++c) {
            planes_[c].resize(static_cast<std::size_t>(frame.nb_samples));
            pointers[c] = planes_[c].data();
        }
        // With the rate unchanged, the output room equals the input count, and the return value is
        // the number of samples actually converted.
        const int converted = swr_convert(
            resampler_.get(), reinterpret_cast<uint8_t**>(pointers.data()), frame.nb_samples,
            const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
        check(converted, path_, "its sound cannot be converted");
        mixToMono(pointers.data(), channels_, converted, mono_);
        sound.samples.insert(sound.samples.end(), mono_.begin(), mono_.end());
    }

    std::string path_;
    CodecContextPtr decoder_;
    FramePtr frame_{av_frame_alloc()};
    ResamplerPtr resampler_;
    Ratio timeBase_{1, 1};
    int channels_ = 0;
    std::vector<std::vector<float>> planes_;
    std::vector<float> mono_;
};

}  // namespace

std::optional<MonoSound> readMonoSound(InputFile& file) {
    const std::unique_ptr<Demuxer> demuxer = Demuxer::openSound(file);
    if (!demuxer || demuxer->audioStreams().empty()) {
        return std::nullopt;
    }
    const AVStream& stream = *demuxer->audioStreams().front();
    MonoDecoder decoder(stream, file.path());
    MonoSound sound;
    const PacketPtr packet(av_packet_alloc());
    for (;;) {
        stopIfInterrupted();
        const Demuxer::Read read = demuxer->read(*packet);
        if (read == Demuxer::Read::Failed) {
            throw fileError(file.path(), "its sound could not be read to the end");
        }
        if (read == Demuxer::Read::End) {
            break;
        }
        if (packet->stream_index == stream.index) {
            decoder.decode(packet.get(), sound);
        }
        // Every packet is unreferenced, not just the decoded stream's, so the single packet can be
        // refilled by the next read.
        av_packet_unref(packet.get());
    }
    decoder.decode(nullptr, sound);
    return sound;
}

}  // namespace glintara::media
