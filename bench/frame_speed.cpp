// make bench, the web page's part: how long the page's work on one camera frame takes (an RGBA
// picture in, the capture and the kaleidoscope out in RGBA), built natively from the portable
// path or to WebAssembly and run under Node. Both run on one thread, as the page does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/natural_frame.hpp"
#include "web/web_kaleidoscope.hpp"

namespace {

#ifdef __EMSCRIPTEN__
constexpr const char* kBuild = "WebAssembly (Node)";
#else
constexpr const char* kBuild = "native portable path";
#endif
constexpr int kCameraFrames = 8;
constexpr int kRounds = 5;
constexpr int kFramesARound = 360;

std::vector<cv::Mat> cameraFrames() {
    std::vector<cv::Mat> frames;
    for (int i = 0; i < kCameraFrames; ++i) {
        cv::Mat rgba;
        cv::cvtColor(glintara::naturalFrame(i), rgba, cv::COLOR_BGR2RGBA);
        frames.push_back(rgba);
    }
    return frames;
}

// The median of kRounds rounds, each once round the turn, in milliseconds a frame.
double millisecondsAFrame(int canvasSide, const std::vector<cv::Mat>& frames) {
    glintara::web::WebKaleidoscope renderer(canvasSide);
    std::vector<double> rounds;
    for (int round = 0; round <= kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesARound; ++i) {
            const cv::Mat& frame = frames[i % frames.size()];
            std::copy(frame.datastart, frame.dataend,
                      renderer.pictureBuffer(frame.cols, frame.rows));
            renderer.render();
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (round > 0) {  // the first round warms up
            rounds.push_back(took.count() / kFramesARound);
        }
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    const std::vector<cv::Mat> frames = cameraFrames();
    for (const int side : {640, 1080}) {
        std::printf("web page's frame, %s, %d: %.2f ms\n", kBuild, side,
                    millisecondsAFrame(side, frames));
    }
    return 0;
}
