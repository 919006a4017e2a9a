// The X display the windows open on: whether it can be reached, and its size.
#pragma once

#include <optional>

#include <opencv2/core.hpp>

namespace glintara {

// Whether windows can be opened: Qt aborts the process when its X connection fails, so X is
// asked first. Another Qt platform chosen on purpose (offscreen, say) is left to Qt.
bool displayReachable();

// Qt, under the windows and the dialog, prints its own lines (a missing XDG_RUNTIME_DIR, a
// font it lacks) beside glintara's; its log is turned off unless the user has set its rules.
void quietenQt();

// The size of the X screen the windows open on, or none where there is no X display to ask.
std::optional<cv::Size> displaySize();

}  // namespace glintara
