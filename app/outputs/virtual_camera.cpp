/*
 * Chooses the camera by the device string: an empty one publishes the PipeWire node, and any path
 * opens the V4L2 output device there.
 */
#include "app/outputs/virtual_camera.hpp"

#include "app/outputs/pipewire_camera.hpp"
#include "app/outputs/v4l2_output.hpp"

namespace glintara {

std::unique_ptr<FrameOutput> openVirtualCamera(const std::string& device, cv::Size size,
                                               WhenPipewireEnds whenEnded, std::ostream& notes) {
    return device.empty() ? openPipewireCamera(size, whenEnded, notes)
                          : openV4l2Output(device, size);
}

}  // namespace glintara
