/*
 * Opens a named PulseAudio source through FFmpeg's "pulse" input device, and names a source the
 * way the user's error lines do. openPulseInput finds the device, parses the caller's key=value
 * options into a Dictionary and opens the source; each failure throws a UserError worded by
 * describeSource, and the caller owns the returned context.
 */
#include "media/pulse_input.hpp"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "media/ffmpeg_error.hpp"
#include "support/user_error.hpp"

namespace glintara::media {

std::string describeSource(const std::string& source) {
    return source == "default" ? "the default sound input" : "the sound input '" + source + "'";
}

FormatInputPtr openPulseInput(const std::string& source, const char* options) {
    // Device formats such as "pulse" can only be found by av_find_input_format once libavdevice
    // has registered them.
    avdevice_register_all();
    const AVInputFormat* pulse = av_find_input_format("pulse");
    if (pulse == nullptr) {
        throw UserError(describeSource(source) +
                        " cannot be opened: this FFmpeg has no PulseAudio input");
    }
    AVFormatContext* context = nullptr;
    Dictionary settings(options);
    const int opened = avformat_open_input(&context, source.c_str(), pulse, settings.get());
    if (opened < 0) {
        throw UserError(describeSource(source) + " cannot be opened: " + errorText(opened) +
                        " (is a PulseAudio or PipeWire sound server running?)");
    }
    return FormatInputPtr(context);
}

}  // namespace glintara::media
