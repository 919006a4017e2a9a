// FFmpeg's and its codec libraries' messages go to one sink set once by each program's main:
// nothing reaches the terminal, since the front doors say one line of their own, but the last
// error a thread met is kept, so that a failed call can say its cause in that line.
#pragma once

#include <string>

namespace glintara::media {

void silenceFfmpeg();

// The last error FFmpeg logged on this thread, or empty; taken away. Asked only when a call has
// failed, it is that failure's cause as FFmpeg said it.
std::string takeLastFfmpegError();

}  // namespace glintara::media
