// The command line of glintara-render.
#pragma once

#include <optional>
#include <string>

#include "core/ratio.hpp"
#include "render-tool/output_kind.hpp"
#include "render/sizes.hpp"
#include "support/command_line.hpp"

namespace glintara::tool {

struct Options {
    Controls controls;                  // those of the first frame
    int size = kDefaultCanvasSide;      // the canvas side; the capture is size x 3 size / 4
    std::optional<OutputName> capture;  // the picture with the guide triangle
    std::optional<long long> frameLimit;
    std::optional<Ratio> framesPerSecond;  // of the turn a still image becomes
    bool quiet = false;
    std::string inputPath;
    OutputName output;
};

using ParsedCommandLine = CommandLine<Options>;

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// The whole help text, ending in a newline.
std::string usageText();

}  // namespace glintara::tool
