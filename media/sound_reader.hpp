// A file's sound read whole for listening to: its first audio stream decoded and mixed to mono
// at its own rate.
#pragma once

#include <optional>
#include <vector>

namespace glintara::media {

class InputFile;

struct MonoSound {
    std::vector<float> samples;  // -1 to 1
    int sampleRate = 0;
    double start = 0.0;  // the first sample's time in the file, in seconds
    double seconds() const { return static_cast<double>(samples.size()) / sampleRate; }
};

// Nothing for a file without sound. Throws UserError naming the file where its sound does not
// decode, Interrupted after a signal.
std::optional<MonoSound> readMonoSound(InputFile& file);

}  // namespace glintara::media
