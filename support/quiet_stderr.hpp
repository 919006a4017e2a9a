// Catches what a library prints on stderr while it is at work (libjpeg and the other image
// codecs while a still is decoded, RtMidi while it is made: they have no log of their own to
// silence), so the user sees the program's one line instead. Only while no other thread of
// the program writes to stderr: it moves stderr itself.
#pragma once

#include <string>

namespace glintara {

class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

    // Restores stderr and returns what was printed meanwhile.
    std::string finish();

  private:
    int savedStderr_ = -1;
    int capture_ = -1;
};

}  // namespace glintara
