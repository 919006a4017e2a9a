/*
 * Builds the full-screen picture from the kaleidoscope's canvas. A canvas equal to canvasCovering
 * of this screen, and at least as large as it, is cropped to its centre. Any other canvas is
 * scaled to fit and centred on black.
 */
#include "app/loop/full_screen.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "render/sizes.hpp"

namespace glintara {

void composeFullScreen(const cv::Mat& kaleidoscope, cv::Size screen, cv::Mat& composed) {
    const cv::Size canvas = kaleidoscope.size();
    if (canvas == canvasCovering(screen) && canvas.width >= screen.width &&
        canvas.height >= screen.height) {
        const cv::Rect middle((canvas.width - screen.width) / 2,
                              (canvas.height - screen.height) / 2, screen.width, screen.height);
        kaleidoscope(middle).copyTo(composed);
        return;
    }
    composed.create(screen, CV_8UC3);
    composed.setTo(cv::Scalar::all(0));
    // The fit scale is the smaller ratio: a 1024x1024 canvas on a 1920x1080 screen gives
    // min(1.875, 1.0547) = 1.0547, so it is shown at 1080x1080 starting at x = 420.
    const double scale = std::min(static_cast<double>(screen.width) / canvas.width,
                                  static_cast<double>(screen.height) / canvas.height);
    const cv::Size shown(
        std::min(screen.width, static_cast<int>(std::lround(canvas.width * scale))),
        std::min(screen.height, static_cast<int>(std::lround(canvas.height * scale))));
    cv::Mat place =
        composed(cv::Rect((screen.width - shown.width) / 2, (screen.height - shown.height) / 2,
                          shown.width, shown.height));
    // At an equal size the canvas is copied without resampling.
    if (shown == canvas) {
        kaleidoscope.copyTo(place);
    } else {
        cv::resize(kaleidoscope, place, shown, 0, 0,
                   scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
}

}  // namespace glintara
