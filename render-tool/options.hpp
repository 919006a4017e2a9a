// The command line of glintara-render.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "core/ratio.hpp"
#include "render-tool/output_kind.hpp"
#include "render/sizes.hpp"
#include "support/command_line.hpp"

namespace glintara::tool {

struct Options {
    Controls controls;  // those of the first frame
    // The canvas, N x N or W x H; the star and the capture are those of N = min(W, H): the
    // capture is N x 3N/4.
    cv::Size canvas{kDefaultCanvasSide, kDefaultCanvasSide};
    int side() const { return std::min(canvas.width, canvas.height); }
    std::optional<OutputName> capture;  // the picture with the guide triangle
    std::optional<long long> frameLimit;
    std::optional<Ratio> framesPerSecond;  // of the turn a still image becomes
    bool quiet = false;
    std::string soundPath;  // music the frames hear and OUTPUT carries, instead of INPUT's
    std::string inputPath;
    OutputName output;
};

using ParsedCommandLine = CommandLine<Options>;

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// The whole help text, ending in a newline.
std::string usageText();

}  // namespace glintara::tool
