/*
 * Checks that output names can be written and opens a writer for each kind of output, all writing
 * into PendingFile objects for publishTogether to put in place. checkWritable runs first and tries
 * an image encoder on an 8x8 picture. StillOutput encodes one picture at once, while openSink
 * picks a FrameSink for a run of frames. Only a video file sink carries sound; for every other
 * kind, openSink first has the audio input leave all of its sound out.
 */
#include "render-tool/output.hpp"

#include <filesystem>
#include <utility>

#include "media/extension.hpp"
#include "render-tool/webp_animation.hpp"
#include "support/output_names.hpp"
#include "support/user_error.hpp"

namespace glintara::tool {
namespace {

std::string describeExtension(const std::string& path) {
    // An empty extension gets its own wording, so a message never reads "the extension" with
    // nothing after it.
    const std::string extension = media::lowerExtension(path);
    return extension.empty() ? "a name without an extension" : "the extension " + extension;
}

// Encodes the picture in the format of the name's extension; throws UserError naming it
// when the encoder refuses.
std::vector<unsigned char> encode(const std::string& path, const cv::Mat& picture,
                                  ImageCodecs& codecs) {
    std::vector<unsigned char> bytes;
    bool encoded = false;
    // An OpenCV exception, a refusal and an empty result all end in the same UserError naming the
    // path.
    try {
        encoded = codecs.encode(media::lowerExtension(path), picture, bytes);
    } catch (const cv::Exception&) {
        encoded = false;
    }
    if (!encoded || bytes.empty()) {
        throw fileError(path, "the picture could not be encoded");
    }
    return bytes;
}

// A still image's format, tried on a small colour picture: an encoder OpenCV names but cannot
// run here (OpenEXR without its switch, say) is found before anything is read. `formats`
// names what the extension was looked for among.
void checkImageFormat(const std::string& path, ImageCodecs& codecs,
                      const std::string& formats = "image") {
    // There are two tests: the extension must have a known writer, and then a real trial encode
    // must succeed; a failed encode is reported in this function's own words instead of encode's.
    if (media::lowerExtension(path).empty() || !codecs.haveWriter(path)) {
        throw fileError(path, "no " + formats + " format has " + describeExtension(path));
    }
    try {
        encode(path, cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 128, 255)), codecs);
    } catch (const UserError&) {
        throw fileError(path, "no colour picture can be written with " + describeExtension(path));
    }
}

// A video in one of FFmpeg's containers.
class VideoFileSink final : public FrameSink {
  public:
    // file_ is declared before video_, so it is built first and its temporaryPath() exists for
    // video_ to write into; audio may be null.
    VideoFileSink(const std::string& path, const media::VideoStreamFormat& format,
                  media::AudioFileInput* audio)
        : file_(path), video_(path, file_.temporaryPath(), format, audio) {}
    void write(const cv::Mat& frame, std::int64_t time) override { video_.write(frame, time); }
    bool finish() override { return video_.finish(); }
    std::vector<PendingFile*> files() override { return {&file_}; }
    std::string openingNote() const override { return video_.audioNote(); }

  private:
    PendingFile file_;
    media::VideoFileOutput video_;
};

// An animated WebP, which holds no sound.
class WebpSink final : public FrameSink {
  public:
    WebpSink(const std::string& path, const media::VideoStreamFormat& format)
        : file_(path), webp_(path, format.size, format.timeBase, format.frameRate) {}
    void write(const cv::Mat& frame, std::int64_t time) override { webp_.write(frame, time); }
    bool finish() override {
        // The whole animation is encoded at finish and written in one go; finish returns false
        // because a WebP holds no sound to cut.
        file_.write(webp_.finish());
        return false;
    }
    std::vector<PendingFile*> files() override { return {&file_}; }

  private:
    PendingFile file_;
    WebpAnimation webp_;
};

// Each frame a still of its own, numbered from 1; no sound.
class NumberedSink final : public FrameSink {
  public:
    NumberedSink(const std::string& pattern, ImageCodecs& codecs)
        : pattern_(pattern), codecs_(codecs) {}
    void write(const cv::Mat& frame, std::int64_t) override {
        // The number is the count of stills so far plus one, so the first frame is 1; the time is
        // not used.
        const std::string name = numberedName(pattern_, static_cast<long long>(stills_.size()) + 1);
        // Each still lives in its own heap PendingFile, so the pointers that files() hands out
        // stay valid as the vector grows.
        stills_.push_back(std::make_unique<PendingFile>(name));
        stills_.back()->write(encode(name, frame, codecs_));
    }
    bool finish() override { return false; }
    std::vector<PendingFile*> files() override {
        std::vector<PendingFile*> files;
        for (const std::unique_ptr<PendingFile>& still : stills_) {
            files.push_back(still.get());
        }
        return files;
    }
    std::string closingNote() const override;

  private:
    std::string pattern_;
    ImageCodecs& codecs_;
    std::vector<std::unique_ptr<PendingFile>> stills_;
};

// Numbered stills of an earlier, longer run are left as they are, and said.
std::string NumberedSink::closingNote() const {
    long long older = 0;
    // Counts the existing names after the last one written, stopping at the first gap. With 5
    // written and 6 and 7 left over, the note reports 2 older stills after frame 5. The error_code
    // form keeps a failed check from throwing.
    for (long long number = static_cast<long long>(stills_.size()) + 1;; ++number) {
        std::error_code error;
        if (!std::filesystem::exists(numberedName(pattern_, number), error)) {
            break;
        }
        ++older;
    }
    if (older == 0) {
        return "";
    }
    return pattern_ + ": " + std::to_string(older) + " older " +
           (older == 1 ? "still after frame " : "stills after frame ") +
           std::to_string(stills_.size()) +
           (older == 1 ? " is left as it was" : " are left as they were");
}

}  // namespace

void checkWritable(const OutputName& output, ImageCodecs& codecs) {
    if (output.kind == OutputKind::Still) {
        // A Still name is one that matched no video, WebP or numbered rule, so its message names
        // both image and video. Video and WebP names are not checked here.
        checkImageFormat(output.path, codecs, "image or video");
    } else if (output.kind == OutputKind::Numbered) {
        checkImageFormat(output.path, codecs);
    }
}

StillOutput::StillOutput(const std::string& path, const cv::Mat& picture, ImageCodecs& codecs)
    : file_(path) {
    file_.write(encode(path, picture, codecs));
}

std::unique_ptr<FrameSink> openSink(const OutputName& output,
                                    const media::VideoStreamFormat& format,
                                    media::AudioFileInput* audio, ImageCodecs& codecs) {
    // The sound is left out before any sink is made, for every kind except a video file.
    const bool holdsSound = output.kind == OutputKind::VideoFile;
    if (audio != nullptr && !holdsSound) {
        audio->leaveOutAll();
    }
    switch (output.kind) {
        case OutputKind::VideoFile:
            return std::make_unique<VideoFileSink>(output.path, format, audio);
        case OutputKind::WebpTurn:
            return std::make_unique<WebpSink>(output.path, format);
        case OutputKind::Numbered:
            return std::make_unique<NumberedSink>(output.path, codecs);
        // Still breaks out to the throw below, because a single picture has no sink.
        case OutputKind::Still:
            break;
    }
    throw fileError(output.path, "no video format has " + describeExtension(output.path));
}

}  // namespace glintara::tool
