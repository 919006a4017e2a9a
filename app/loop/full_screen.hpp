// The picture a full screen shows: the kaleidoscope's canvas made to the screen's size.
#pragma once

#include <opencv2/core.hpp>

namespace glintara {

// A canvas composed for the screen that covers it (canvasCovering of the screen's size, up to
// 7 pixels larger each way) is shown centred and cropped to the screen, pixel for pixel. Any
// other is shown whole, as large as the screen allows (shrunk by area averaging, grown
// bilinearly), centred on black. `composed` is reused while the screen's size holds.
void composeFullScreen(const cv::Mat& kaleidoscope, cv::Size screen, cv::Mat& composed);

}  // namespace glintara
