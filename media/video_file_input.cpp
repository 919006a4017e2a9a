// Reading a video file: the demuxer's packets routed to the picture decoder or the sound
// queue, frame by frame.
#include "media/video_file_input.hpp"

#include <deque>
#include <new>
#include <string_view>

#include "media/av_ratio.hpp"
#include "media/demuxer.hpp"
#include "media/input_file.hpp"
#include "media/sound_packets.hpp"
#include "media/video_decoder.hpp"
#include "support/interruption.hpp"

namespace glintara::media {

// The packet being decoded, and the picture packets read ahead to count the pictures.
struct VideoFileInput::Packets {
    // Reused for every packet sent to the decoder, and unreferenced after each send.
    PacketPtr packet{av_packet_alloc()};
    // Picture packets taken early by holdsMoreThanOnePicture; readVideoPacket hands them out first
    // and in order, so none is lost.
    std::deque<PacketPtr> readAhead;
    // Latches on the demuxer's end or failure, so the demuxer is not read again.
    bool demuxerEnded = false;
};

// Leaves opened.video empty when the demuxer cannot open or the decoder cannot start;
// stopIfInterrupted runs first, so an interrupted open is not mistaken for a file without video.
VideoFileInput::Opened VideoFileInput::open(InputFile& file) {
    Opened opened;
    std::unique_ptr<Demuxer> demuxer = Demuxer::open(file, opened.soundOnly);
    if (!demuxer) {
        stopIfInterrupted();
        return opened;
    }
    std::unique_ptr<VideoDecoder> decoder =
        VideoDecoder::open(demuxer->videoStream(), demuxer->videoCodec(), file.path());
    if (decoder) {
        opened.video.reset(new VideoFileInput(std::move(demuxer), std::move(decoder), file.path()));
    }
    return opened;
}

// sound_ takes *demuxer_, so demuxer_ must be declared before sound_: members are initialised in
// declaration order, not in list order.
VideoFileInput::VideoFileInput(std::unique_ptr<Demuxer> demuxer,
                               std::unique_ptr<VideoDecoder> decoder, const std::string& path)
    : demuxer_(std::move(demuxer)),
      decoder_(std::move(decoder)),
      sound_(std::make_unique<SoundPackets>(*demuxer_, path)),
      packets_(std::make_unique<Packets>()) {
    if (!packets_->packet) {
        throw std::bad_alloc();
    }
}

VideoFileInput::~VideoFileInput() = default;

Ratio VideoFileInput::timeBase() const {
    return ratioOf(demuxer_->videoStream().time_base);
}

// The average rate, else r_frame_rate, else an empty Ratio when neither is positive.
Ratio VideoFileInput::frameRate() const {
    const AVStream& stream = demuxer_->videoStream();
    AVRational rate = stream.avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream.r_frame_rate;
    }
    if (rate.num <= 0 || rate.den <= 0) {
        return {};
    }
    return ratioOf(rate);
}

Ratio VideoFileInput::pixelAspect() const {
    return decoder_->pixelAspect();
}

// A count of 0 means the container does not state one.
std::optional<long long> VideoFileInput::frameCount() const {
    const std::int64_t count = demuxer_->videoStream().nb_frames;
    return count > 0 ? std::optional<long long>(count) : std::nullopt;
}

bool VideoFileInput::isPictureFile() const {
    return demuxer_->holdsPictures();
}

bool VideoFileInput::isAnimatedPng() const {
    return demuxer_->formatName() == "apng";
}

bool VideoFileInput::isQuickTime() const {
    // FFmpeg's QuickTime demuxer names itself with a list starting "mov,mp4", which this prefix
    // matches.
    return demuxer_->formatName().starts_with("mov,mp4");
}

// Skips to the next picture packet, handing every other packet to the sound queue on the way; at
// the end or on failure it tells the sound queue the file has ended.
VideoFileInput::PacketRead VideoFileInput::readFromDemuxer(AVPacket& packet) {
    if (packets_->demuxerEnded) {
        return PacketRead::End;
    }
    for (;;) {
        const Demuxer::Read read = demuxer_->read(packet);
        if (read != Demuxer::Read::Packet) {
            packets_->demuxerEnded = true;
            sound_->markFileEnded();
            return read == Demuxer::Read::End ? PacketRead::End : PacketRead::Failed;
        }
        if (packet.stream_index == demuxer_->videoStream().index) {
            return PacketRead::Packet;
        }
        sound_->keep(packet);
    }
}

VideoFileInput::PacketRead VideoFileInput::readVideoPacket(AVPacket& packet) {
    std::deque<PacketPtr>& readAhead = packets_->readAhead;
    if (readAhead.empty()) {
        return readFromDemuxer(packet);
    }
    // Moving the reference leaves the queued packet empty, so popping it frees nothing the caller
    // holds.
    av_packet_move_ref(&packet, readAhead.front().get());
    readAhead.pop_front();
    return PacketRead::Packet;
}

bool VideoFileInput::feedDecoder() {
    AVPacket& packet = *packets_->packet;
    switch (readVideoPacket(packet)) {
        case PacketRead::End:
            // The end of the packets is sent as a null packet, which starts the decoder draining.
            return decoder_->send(nullptr);
        case PacketRead::Failed:
            failed_ = true;
            return false;
        case PacketRead::Packet:
            break;
    }
    const bool sent = decoder_->send(&packet);
    av_packet_unref(&packet);
    failed_ = !sent;
    return sent;
}

// Reads picture packets ahead without decoding, until two are queued or the demuxer stops; it
// counts packets, not decoded pictures, and any sound packets met on the way go to the sound
// queue.
bool VideoFileInput::holdsMoreThanOnePicture() {
    std::deque<PacketPtr>& readAhead = packets_->readAhead;
    while (readAhead.size() < 2) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            throw std::bad_alloc();
        }
        if (readFromDemuxer(*packet) != PacketRead::Packet) {
            break;
        }
        readAhead.push_back(std::move(packet));
    }
    stopIfInterrupted();
    return readAhead.size() >= 2;
}

// Feeds packets until a frame comes out; each way of stopping checks for interruption first, so a
// read broken by a signal ends in Interrupted rather than in false.
bool VideoFileInput::readFrame(cv::Mat& frame, std::int64_t& time) {
    for (;;) {
        switch (decoder_->receive()) {
            case VideoDecoder::Receive::Frame:
                // Both must run before the next receive(), which releases the frame.
                decoder_->toBgr(frame);
                time = decoder_->time();
                return true;
            case VideoDecoder::Receive::End:
                stopIfInterrupted();
                return false;
            case VideoDecoder::Receive::Failed:
                failed_ = true;
                stopIfInterrupted();
                return false;
            case VideoDecoder::Receive::NeedsPacket:
                break;
        }
        if (!feedDecoder()) {
            stopIfInterrupted();
            return false;
        }
    }
}

AudioFileInput* VideoFileInput::audio() {
    return sound_->streams().empty() ? nullptr : sound_.get();
}

void VideoFileInput::finishPictures() {
    sound_->finishPictures();
}

}  // namespace glintara::media
