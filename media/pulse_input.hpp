// A sound input of PulseAudio (or PipeWire through its PulseAudio service), opened through
// FFmpeg's PulseAudio input device. Its packets are timed by the wall clock, in microseconds.
#pragma once

#include <string>

#include "media/ffmpeg_handles.hpp"

namespace glintara::media {

// `source` is the source's name ("default" for the default input), `options` FFmpeg's options
// for the device ("fragment_size=4096"). Throws UserError naming the source when it cannot be
// opened.
FormatInputPtr openPulseInput(const std::string& source, const char* options);

// How the user knows a source: "the default sound input", or "the sound input 'NAME'".
std::string describeSource(const std::string& source);

}  // namespace glintara::media
