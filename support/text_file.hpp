// The small text files people write for the programs (presets, MIDI maps): read whole, and
// walked a line at a time, "#" starting a comment, blank lines passed over, each line named
// "FILE:LINE" for the message that refuses it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace glintara {

// The file's whole text; throws UsageMistake "PATH: <the system's reason>" when it cannot be
// read (a folder among them).
std::string readTextFile(const std::string& path);

// The text without the blanks around it.
std::string_view trimmed(std::string_view text);

// Calls `take` with each line that holds more than a comment, the comment and the blanks
// around it gone, and where it stands ("NAME:LINE").
void forEachLine(std::string_view text, const std::string& name,
                 const std::function<void(std::string_view line, const std::string& where)>& take);

}  // namespace glintara
