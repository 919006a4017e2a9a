// What OUTPUT and the capture are, decided from their names once, while the command line is
// read: a still image, a video file, an animated WebP, or numbered stills. A table, a row a
// kind; a new format is a row here and a sink in output.cpp.
#pragma once

#include <string>

namespace glintara::tool {

enum class OutputKind {
    Still,      // one picture, in the format of its extension
    VideoFile,  // FFmpeg's containers: .mp4, .mkv, .webm, .avi, ...
    WebpTurn,   // animated WebP, looping
    Numbered,   // a still name with a number field: each frame a still of its own
};

struct OutputName {
    std::string path;
    OutputKind kind = OutputKind::Still;
};

// The kind the name's extension and number field make it.
OutputName outputNamed(const std::string& path);

// Whether the output takes a run of frames rather than one picture.
inline bool takesFrames(OutputKind kind) {
    return kind != OutputKind::Still;
}

}  // namespace glintara::tool
