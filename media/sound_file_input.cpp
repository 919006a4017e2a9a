/*
 * Opens a file for its sound alone: InputFile gives the bytes, Demuxer::openSound demuxes them,
 * and SoundPackets queues the audio packets that an output takes through audio().
 */
#include "media/sound_file_input.hpp"

#include "media/demuxer.hpp"
#include "media/input_file.hpp"
#include "media/sound_packets.hpp"

namespace glintara::media {

SoundFileInput::SoundFileInput(const std::string& path)
    : file_(std::make_unique<InputFile>(path)), demuxer_(Demuxer::openSound(*file_)) {
    // A file that cannot be demuxed and a file without audio streams both end in this one error.
    if (!demuxer_ || demuxer_->audioStreams().empty()) {
        throw fileError(path, "holds no sound that can be read");
    }
    packets_ = std::make_unique<SoundPackets>(*demuxer_, path);
    packets_->finishPictures();  // there are none: the sound reads on by itself
}

SoundFileInput::~SoundFileInput() = default;

AudioFileInput& SoundFileInput::audio() {
    return *packets_;
}

}  // namespace glintara::media
