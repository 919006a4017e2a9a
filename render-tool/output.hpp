// OUTPUT and the capture file: each kind of output one sink, and every file reaching its
// destination only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "media/containers.hpp"
#include "media/video_file_output.hpp"
#include "render-tool/image_codecs.hpp"
#include "render-tool/output_kind.hpp"
#include "support/pending_file.hpp"

namespace glintara::tool {

// Throws UserError naming the output when its kind cannot be written: a still or numbered
// name whose extension no image encoder takes. Checked before anything is read.
void checkWritable(const OutputName& output, ImageCodecs& codecs);

// One picture in the format of the path's extension, written to a temporary file beside it
// for publishTogether() to put in place.
class StillOutput {
  public:
    StillOutput(const std::string& path, const cv::Mat& picture, ImageCodecs& codecs);
    PendingFile* file() { return &file_; }

  private:
    PendingFile file_;
};

// Where the frames of a run go: a video file, an animated WebP or numbered stills, written
// beside their destinations for publishTogether() to put in place once finished.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // An 8-bit BGR frame shown from `time` on, in the format's time base.
    virtual void write(const cv::Mat& frame, std::int64_t time) = 0;
    // Ends the run where its last frame ends, the sound cut there too. True when the input's
    // sound went on more than a second past that end.
    virtual bool finish() = 0;
    // The files written, to be put in place together.
    virtual std::vector<PendingFile*> files() = 0;
    // A line for the user as the run starts (the input's sound left out), or empty.
    virtual std::string openingNote() const { return ""; }
    // A line for the user once the files are in place (older numbered stills left), or empty.
    virtual std::string closingNote() const { return ""; }
};

// The sink of an output that takes frames, checkWritable() already passed. The input's sound
// goes in too where the kind holds sound and `audio` is given (it must outlive the sink); the
// rest leave it out. Throws UserError naming the file.
std::unique_ptr<FrameSink> openSink(const OutputName& output,
                                    const media::VideoStreamFormat& format,
                                    media::AudioFileInput* audio, ImageCodecs& codecs);

}  // namespace glintara::tool
