#include "web/web_kaleidoscope.hpp"

#include <opencv2/imgproc.hpp>

namespace glintara::web {

WebKaleidoscope::WebKaleidoscope(cv::Size canvas)
    : workspace_(createWorkspace(canvas)),
      captureRgba_(workspace_.frameImage.size(), CV_8UC4),
      kaleidoscopeRgba_(workspace_.outputImage.size(), CV_8UC4) {}

void WebKaleidoscope::setCanvas(cv::Size canvas) {
    if (canvas == workspace_.outputImage.size()) {
        return;
    }
    workspace_ = createWorkspace(canvas);
    captureRgba_.create(workspace_.frameImage.size(), CV_8UC4);
    kaleidoscopeRgba_.create(workspace_.outputImage.size(), CV_8UC4);
}

std::uint8_t* WebKaleidoscope::pictureBuffer(int width, int height) {
    picture_.create(height, width, CV_8UC4);
    return picture_.data;
}

void WebKaleidoscope::render() {
    // A picture of the frame's own size is taken in place of frameImage, which comes back for
    // the next conversion: no copy and no allocation a frame.
    cv::cvtColor(picture_, pictureBgr_, cv::COLOR_RGBA2BGR);
    sequence_.renderTaking(pictureBgr_, workspace_, Guide::Wanted);
    cv::cvtColor(workspace_.frameImage, captureRgba_, cv::COLOR_BGR2RGBA);
    cv::cvtColor(workspace_.outputImage, kaleidoscopeRgba_, cv::COLOR_BGR2RGBA);
    sequence_.advance();
}

void WebKaleidoscope::steer(bool reset, int x, int y, int zoomSteps) {
    Steering steering{.reset = reset, .zoomSteps = zoomSteps};
    if (x >= 0 && y >= 0) {
        steering.centre = centreUnder(x, y, workspace_.frameImage.size());
    }
    Controls controls = sequence_.controls();
    controls.sample = glintara::steer(controls.sample, steering);
    sequence_.setControls(controls);
}

}  // namespace glintara::web
