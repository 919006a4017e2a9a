/*
 * Drives one web frame at a time: the page fills the buffer from pictureBuffer(), and render()
 * converts it to BGR, applies any heard reactions, renders into the workspace, converts both
 * outputs to RGBA and then advances the sequence. Sound takes a separate path: startListening()
 * once, then soundBuffer() and listen() per batch, which feed the beat and loudness detectors into
 * reactor_; render() reads reactor_ when listening. setCanvas() rebuilds the workspace and outputs
 * but leaves sequence_, so the controls carry over. steer() maps a capture pixel into the sample
 * through the same steering the live program uses.
 */
#include "web/web_kaleidoscope.hpp"

#include <opencv2/imgproc.hpp>

namespace glintara::web {

// Output sizes are taken from the workspace's images, so the capture always matches frameImage and
// the kaleidoscope outputImage.
WebKaleidoscope::WebKaleidoscope(cv::Size canvas)
    : workspace_(createWorkspace(canvas)),
      captureRgba_(workspace_.frameImage.size(), CV_8UC4),
      kaleidoscopeRgba_(workspace_.outputImage.size(), CV_8UC4) {}

void WebKaleidoscope::setCanvas(cv::Size canvas) {
    // An unchanged canvas keeps the workspace and outputs, and so their addresses.
    if (canvas == workspace_.outputImage.size()) {
        return;
    }
    // sequence_ is not touched, so the angle and sample carry to the new canvas.
    workspace_ = createWorkspace(canvas);
    captureRgba_.create(workspace_.frameImage.size(), CV_8UC4);
    kaleidoscopeRgba_.create(workspace_.outputImage.size(), CV_8UC4);
}

std::uint8_t* WebKaleidoscope::pictureBuffer(int width, int height) {
    // create keeps the same memory while the size stays, so the address the page holds remains
    // valid; a new size can move it.
    picture_.create(height, width, CV_8UC4);
    return picture_.data;
}

void WebKaleidoscope::render(double now) {
    // A picture of the frame's own size is taken in place of frameImage, which comes back for
    // the next conversion: no copy and no allocation a frame.
    cv::cvtColor(picture_, pictureBgr_, cv::COLOR_RGBA2BGR);
    // The reactions are applied before rendering, so what was heard moves this frame.
    if (listening_) {
        showHeard(sequence_, reactor_, now);
    }
    sequence_.renderTaking(pictureBgr_, workspace_, Guide::Wanted);
    cv::cvtColor(workspace_.frameImage, captureRgba_, cv::COLOR_BGR2RGBA);
    cv::cvtColor(workspace_.outputImage, kaleidoscopeRgba_, cv::COLOR_BGR2RGBA);
    // Advanced only after both conversions, so the outputs show the angle the frame was rendered
    // at.
    sequence_.advance();
}

void WebKaleidoscope::startListening(int sampleRate) {
    // A later call keeps the first rate; the detectors are never rebuilt.
    if (!listening_) {
        listening_.emplace(static_cast<unsigned>(sampleRate));
    }
}

float* WebKaleidoscope::soundBuffer(int count) {
    // Resizing to the same count keeps the storage, so the page's pointer stays valid.
    sound_.resize(static_cast<std::size_t>(count));
    return sound_.data();
}

void WebKaleidoscope::listen(int count, double now) {
    // A batch larger than the buffer, or any batch before startListening, is ignored.
    if (!listening_ || count < 0 || static_cast<std::size_t>(count) > sound_.size()) {
        return;
    }
    Listening& heard = *listening_;
    // Cleared each call so only this batch's beats and levels are acted on.
    heard.found.clear();
    heard.levels.clear();
    const std::span<const float> samples(sound_.data(), static_cast<std::size_t>(count));
    heard.beats.take(samples, heard.found);
    heard.loudness.take(samples, heard.levels);
    // Each beat found is given to the reactor at the batch's arrival time, not at its own place in
    // the batch.
    for (std::size_t i = 0; i < heard.found.size(); ++i) {
        reactor_.beat(now);
    }
    // Only the batch's last level reading reaches the reactor.
    if (!heard.levels.empty()) {
        reactor_.level(heard.levels.back().level);
    }
}

void WebKaleidoscope::steer(bool reset, int x, int y, int zoomSteps) {
    Steering steering{.reset = reset, .zoomSteps = zoomSteps};
    // A negative coordinate leaves steering.centre unset, so only the reset and the zoom act.
    if (x >= 0 && y >= 0) {
        steering.centre = centreUnder(x, y, workspace_.frameImage.size());
    }
    // Read, change and write back, so only the sample changes and the other controls stay.
    Controls controls = sequence_.controls();
    controls.sample = glintara::steer(controls.sample, steering);
    sequence_.setControls(controls);
}

}  // namespace glintara::web
