// Silencing FFmpeg's log, and with it that of the codec libraries that speak through it,
// keeping each thread's last error.
#include "media/ffmpeg_log.hpp"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace glintara::media {
namespace {

// FFmpeg's log is one for the whole process, so its sink is too; each thread writes only its
// own message, and nothing here allocates.
thread_local char lastError[256] = {};

extern "C" void keepErrors(void*, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    std::vsnprintf(lastError, sizeof lastError, format, arguments);
}

}  // namespace

void silenceFfmpeg() {
    // x264, libvpx, libwebp and the rest speak through FFmpeg's log too; errors are still
    // handed to the sink.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(keepErrors);
}

std::string takeLastFfmpegError() {
    std::string message = lastError;
    lastError[0] = '\0';
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace glintara::media
