// glintara-render's job: a still to a still, or a video (or the turn a still becomes) to a
// video, each output published only when complete.
#include "render-tool/render_job.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>

#include "core/beats.hpp"
#include "core/frame.hpp"
#include "core/frame_sequence.hpp"
#include "core/workspace.hpp"
#include "media/input_file.hpp"
#include "media/sound_file_input.hpp"
#include "media/sound_reader.hpp"
#include "render-tool/input.hpp"
#include "render-tool/output.hpp"
#include "render-tool/video_job.hpp"
#include "support/output_names.hpp"
#include "support/user_error.hpp"

namespace glintara::tool {
namespace {

void renderStill(const Options& options, const cv::Mat& picture, Ratio pixelAspect,
                 ImageCodecs& codecs) {
    ImageWorkspace workspace = createWorkspace(options.canvas);
    FrameSequence sequence(options.controls);
    sequence.setPixelAspect(pixelAspect);
    sequence.render(picture, workspace, guideFor(options));

    // Both are written beside their destinations before either is put in place.
    StillOutput output(options.output.path, workspace.outputImage, codecs);
    std::optional<StillOutput> capture;
    if (options.capture) {
        capture.emplace(options.capture->path, workspace.frameImage, codecs);
    }
    publishTogether({output.file(), capture ? capture->file() : nullptr});
}

// Every format can be written, and no output is a folder: found before anything is read.
void checkOutputsWritable(const Options& options, ImageCodecs& codecs) {
    for (const OutputName* output :
         {&options.output, options.capture ? &*options.capture : nullptr}) {
        if (output != nullptr) {
            if (output->kind != OutputKind::Numbered) {
                refuseFolder(output->path);
            }
            checkWritable(*output, codecs);
        }
    }
}

// A whole turn at `speed` degrees a frame: the frames until the angle first comes back.
long long framesPerTurn(int speed) {
    return 360 / std::gcd(360, std::abs(speed));
}

NameSet namesOf(const OutputName& output, long long most) {
    return output.kind == OutputKind::Numbered ? NameSet::numbered(output.path, most)
                                               : NameSet::single(output.path);
}

// Throws UserError when an output (the kaleidoscope or the capture) would write a file that
// `other` (INPUT or OUTPUT) reads or writes.
void checkApart(const NameSet& output, const std::string& outputRole, const NameSet& other,
                const std::string& otherRole) {
    const std::optional<std::string> shared = output.sharedWith(other);
    if (!shared) {
        return;
    }
    const std::string needs = "; the " + outputRole + " needs another name";
    if (!output.isNumbered() && !other.isNumbered()) {
        throw fileError(output.path(), "is " + otherRole + " too" + needs);
    }
    const std::string which = other.isNumbered() ? otherRole + " makes too" : "is " + otherRole;
    throw fileError(output.path(), "makes " + *shared + ", which " + which + needs);
}

// No output may overwrite the input, nor the two outputs each other: every name a numbered
// output will make (at most `frames` of them) and every link on the way is counted.
void checkDistinctFiles(const Options& options, long long frames) {
    const NameSet input = NameSet::single(options.inputPath);
    const NameSet output = namesOf(options.output, frames);
    checkApart(output, "kaleidoscope", input, "INPUT");
    if (options.capture) {
        const NameSet capture = namesOf(*options.capture, frames);
        checkApart(capture, "capture", input, "INPUT");
        checkApart(capture, "capture", output, "OUTPUT");
    }
}

// The most frames the outputs take: a still's turn, or what --frames allows.
long long mostFrames(const Options& options, const Input& input) {
    long long most = options.frameLimit.value_or(NameSet::kUnbounded);
    if (input.isStill() && options.soundPath.empty()) {
        most = std::min(most, framesPerTurn(turnPerFrame(options.controls)));
    }
    return most;
}

// The sound the run hears, mixed to mono: --sound's file, else INPUT's own where the frames
// react to it; none where neither is asked for. Sound asked for and not there is a mistake.
std::optional<media::MonoSound> soundHeard(const Options& options, const Input& input) {
    const bool reacting = options.controls.reactions.any();
    if (options.soundPath.empty() && !reacting) {
        return std::nullopt;
    }
    const std::string& path = options.soundPath.empty() ? input.path() : options.soundPath;
    if (options.soundPath.empty() && !input.isStill() && !std::filesystem::is_regular_file(path)) {
        throw UsageMistake("--react hears INPUT's sound before its pictures, so " + path +
                           " must be a file, not a pipe: give the music with --sound FILE");
    }
    std::optional<media::MonoSound> sound;
    if (!options.soundPath.empty() || !input.isStill()) {
        media::InputFile file(path);
        sound = media::readMonoSound(file);
    }
    if (sound && !sound->samples.empty()) {
        return sound;
    }
    if (!options.soundPath.empty()) {
        throw fileError(path, "holds no sound that can be read");
    }
    throw UsageMistake("--react needs sound, and " + path +
                       " has none: give the music with --sound FILE");
}

// What the frames hear and OUTPUT carries: the music's beats and loudness where they react,
// and --sound's file in place of INPUT's own sound.
Listening listenTo(const Options& options, Input& input,
                   const std::optional<media::MonoSound>& sound,
                   std::unique_ptr<media::SoundFileInput>& music) {
    Listening listening{input.audio(), std::nullopt};
    if (!options.soundPath.empty()) {
        music = std::make_unique<media::SoundFileInput>(options.soundPath);
        if (input.audio() != nullptr) {
            input.audio()->leaveOutAll();
        }
        listening.sound = &music->audio();
    }
    if (sound && options.controls.reactions.any()) {
        HeardSound heard =
            hearSound(sound->samples, static_cast<unsigned>(sound->sampleRate), sound->start);
        listening.replay.emplace(std::move(heard.beats), std::move(heard.levels));
    }
    return listening;
}

}  // namespace

void renderFile(const Options& options, ProgressMode progressMode, std::ostream& err) {
    ImageCodecs codecs;
    checkOutputsWritable(options, codecs);
    Input input = Input::open(options.inputPath, codecs);
    checkDistinctFiles(options, mostFrames(options, input));
    const bool toFrames = takesFrames(options.output.kind);
    const bool turnOfAStill = input.isStill() && toFrames;
    const std::optional<media::MonoSound> sound = soundHeard(options, input);
    if (sound && !toFrames) {
        throw UsageMistake(std::string(options.soundPath.empty() ? "--react" : "--sound") +
                           " makes frames that move with the sound, but OUTPUT " +
                           options.output.path +
                           " names a still image: give a video's name or a numbered one");
    }
    if (options.framesPerSecond && !turnOfAStill) {
        throw UserError("--fps sets the frame rate of the turn a still image becomes; " +
                        input.path() +
                        (input.isStill() ? " is rendered to a still image" : " keeps its own"));
    }
    if (input.isStill() && !toFrames) {
        renderStill(options, input.still(), kSquarePixels, codecs);
        return;
    }
    if (!input.isStill() && !toFrames) {
        if (options.frameLimit != 1) {
            throw fileError(options.output.path,
                            "INPUT is a video, so OUTPUT needs the extension of a video format "
                            "(.mp4, .m4v, .mov, .mkv, .webm, .avi or .webp) or a numbered still "
                            "name (%d or %0Nd in it, such as frame-%04d.png); with --frames 1 a "
                            "still name takes the first frame");
        }
        // One frame of a video to a still name: that frame, as a still.
        cv::Mat first;
        std::int64_t time = 0;
        if (!input.readFrame(first, time)) {
            throw fileError(input.path(), "holds no frame that can be read");
        }
        renderStill(options, first, input.pixelAspect(), codecs);
        return;
    }
    if (turnOfAStill) {
        const Ratio rate = options.framesPerSecond.value_or(Ratio{30, 1});
        long long frames = framesPerTurn(turnPerFrame(options.controls));
        if (sound) {
            // As long as the music: a frame for every frame time within it.
            frames = static_cast<long long>(std::ceil(sound->seconds() * rate.value()));
        } else if (turnPerFrame(options.controls) == 0) {
            throw UsageMistake(
                "--speed 0 or --turning off holds the angle, so a still makes no turn: give "
                "--speed a whole number of degrees other than 0, or OUTPUT a still image's "
                "extension");
        }
        // Prepared once, as the first frame would be: every frame after is the same picture.
        cv::Mat prepared(geometryFor(options.side()).frameSize, CV_8UC3);
        FrameScratch scratch;
        prepareFrame(input.still(), prepared, scratch);
        input.readStillAsTurn(rate, prepared, frames);
    }
    std::optional<long long> total = input.frameCount();
    if (options.frameLimit && (!total || *options.frameLimit < *total)) {
        total = options.frameLimit;
    }
    Progress progress(progressMode, err, total);
    try {
        std::unique_ptr<media::SoundFileInput> music;
        VideoJob(options, input, progress, err, codecs, listenTo(options, input, sound, music))
            .run();
    } catch (...) {
        progress.abandon();
        throw;
    }
}

}  // namespace glintara::tool
