// Recording into the unfinished form, and turning it into the finished file.
#include "media/recording_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "media/remux.hpp"
#include "media/video_file_output.hpp"
#include "support/pending_file.hpp"
#include "support/user_error.hpp"

namespace glintara::media {
namespace {

// A power cut loses at most what was written since the last sync.
constexpr std::chrono::seconds kSyncEvery{1};
constexpr int kMostUnfinished = 1000;

const ContainerFormat& checkedContainer(const std::string& destination) {
    const ContainerFormat* container = containerFor(destination);
    if (container == nullptr) {
        throw fileError(destination, "no video format has this extension");
    }
    return *container;
}

// "FILE.recording.mkv", "FILE.recording-2.mkv", ...: FILE shortened where the whole would be
// longer than a folder takes.
std::string unfinishedName(const std::string& destination, int number) {
    std::string ending = ".recording";
    if (number > 1) {
        ending += '-';
        ending += std::to_string(number);
    }
    ending += ".mkv";
    const std::size_t nameStart = destination.rfind('/') + 1;  // 0 without a folder
    std::string name = destination.substr(0, nameStart);
    name += fittedFileName(destination.substr(nameStart), ending.size());
    name += ending;
    return name;
}

// Matroska keeps times in milliseconds: in the format's unit, how long one is (at least one
// unit).
std::int64_t millisecondIn(Ratio timeBase) {
    return std::max<std::int64_t>(1, timeBase.den / (std::int64_t{1000} * timeBase.num));
}

// Creates the first free unfinished name; its descriptor is kept for syncing.
std::string reserveUnfinished(const std::string& destination, int& fd) {
    for (int number = 1; number <= kMostUnfinished; ++number) {
        const std::string name = unfinishedName(destination, number);
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return name;
        }
        if (errno != EEXIST) {
            throw fileError(destination,
                            "cannot be recorded: " + name + ": " + std::strerror(errno));
        }
    }
    throw fileError(destination, "cannot be recorded: too many unfinished recordings beside it");
}

}  // namespace

RecordingFile::RecordingFile(const std::string& destination, const VideoStreamFormat& format,
                             AudioFileInput* sound)
    : destination_(destination),
      // A folder's name would only fail when the recording is put in place, at the end.
      finished_((refuseFolder(destination), checkedContainer(destination))),
      unfinishedForm_(unfinishedForm(finished_)),
      frameRate_(format.frameRate),
      millisecond_(millisecondIn(format.timeBase)),
      unfinished_(reserveUnfinished(destination, syncedFd_)),
      lastSync_(std::chrono::steady_clock::now()) {
    try {
        output_ = std::make_unique<VideoFileOutput>(unfinishedForm_, unfinished_, unfinished_,
                                                    format, sound);
        soundNote_ = output_->audioNote();
    } catch (...) {
        close(syncedFd_);
        unlink(unfinished_.c_str());
        throw;
    }
}

RecordingFile::~RecordingFile() {
    if (syncedFd_ >= 0) {
        close(syncedFd_);
    }
    if (output_ && frames_ == 0) {
        output_.reset();
        unlink(unfinished_.c_str());  // no picture in it: nothing of the user's to keep
    }
}

void RecordingFile::write(const cv::Mat& frame, std::int64_t time) {
    // Two frames within one millisecond (a late pair handed over back to back) would share a
    // time in the unfinished file, which the finished containers refuse: each gets its own.
    if (frames_ > 0 && time / millisecond_ <= lastMillisecond_) {
        time = (lastMillisecond_ + 1) * millisecond_;
    }
    lastMillisecond_ = time / millisecond_;
    output_->write(frame, time);
    ++frames_;
    syncNowAndThen();
}

void RecordingFile::syncNowAndThen() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ >= kSyncEvery) {
        lastSync_ = now;
        if (fdatasync(syncedFd_) != 0) {
            throw fileError(unfinished_, std::string("cannot be written: ") + std::strerror(errno));
        }
    }
}

void RecordingFile::finish() {
    output_->finish();
    output_.reset();
    if (frames_ == 0) {
        unlink(unfinished_.c_str());
        return;
    }
    PendingFile finished(destination_);
    remux(unfinished_, finished_, destination_, finished.temporaryPath(), frameRate_);
    finished.sync();
    finished.publish();
    unlink(unfinished_.c_str());
}

}  // namespace glintara::media
