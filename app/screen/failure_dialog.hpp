// A failure shown to a person who started the program from the desktop's menu, with no
// terminal to read its line in: a small dialog with the same words.
#pragma once

#include <string>

namespace glintara {

// Shows `lines` in a dialog titled "Glintara" and waits until it is closed; nothing where no
// display can be reached.
void showFailureDialog(const std::string& lines);

}  // namespace glintara
