// A file's sound alone, for an output to copy or re-encode: a song put under the pictures.
#pragma once

#include <memory>
#include <string>

#include "media/audio_input.hpp"

namespace glintara::media {

class InputFile;
class Demuxer;
class SoundPackets;

class SoundFileInput {
  public:
    // Throws UserError naming the file when it cannot be opened or holds no sound.
    explicit SoundFileInput(const std::string& path);
    ~SoundFileInput();
    SoundFileInput(const SoundFileInput&) = delete;
    SoundFileInput& operator=(const SoundFileInput&) = delete;

    AudioFileInput& audio();

  private:
    std::unique_ptr<InputFile> file_;
    std::unique_ptr<Demuxer> demuxer_;
    std::unique_ptr<SoundPackets> packets_;
};

}  // namespace glintara::media
