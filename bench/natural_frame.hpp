// Natural-looking frames for the benchmarks, made rather than read, so that the WebAssembly
// build, which reads no files, times the same pictures.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace glintara {

// Natural-looking content: soft shapes of light and colour with fine grain over them.
inline cv::Mat naturalFrame(int seed, cv::Size size = {640, 480}) {
    cv::RNG rng(static_cast<std::uint64_t>(seed) + 7);
    cv::Mat coarse(12, 16, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    cv::Mat frame;
    cv::resize(coarse, frame, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(frame.size(), CV_8UC3);
    rng.fill(grain, cv::RNG::NORMAL, 0, 12);
    cv::add(frame, grain, frame);
    for (int i = 0; i < 40; ++i) {
        cv::ellipse(frame, {rng.uniform(0, size.width), rng.uniform(0, size.height)},
                    {rng.uniform(4, 50), rng.uniform(4, 50)}, rng.uniform(0, 180), 0, 360,
                    cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)),
                    cv::FILLED, cv::LINE_AA);
    }
    cv::GaussianBlur(frame, frame, {3, 3}, 0);
    return frame;
}

}  // namespace glintara
