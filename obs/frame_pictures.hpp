// OBS's frames as the renderer takes and gives pictures: an asynchronous source's frame, in
// the formats cameras and media give (I420, NV12, YUY2, UYVY, BGRA, BGRX, RGBA), to 8-bit
// BGR with the project's own conversions, and a BGR picture back into the frame in its own
// format. The only part of the filter that reads a frame's planes.
#pragma once

#include <obs.h>

#include <opencv2/core.hpp>

namespace glintara::obs {

// Whether the filter takes frames of that format.
bool takesFormat(video_format format);

// Scratch images kept from frame to frame, so that nothing is allocated per frame.
struct FrameScratch {
    cv::Mat cb, cr;  // a 4:2:0 frame's colour planes, apart
    cv::Mat y;       // a 4:2:2 frame's brightness, for packing
    cv::Mat yuyv;    // a UYVY frame packed the other way first
};

// The frame as BGR, of its size; the frame's format must be one takesFormat accepts.
void frameToBgr(const obs_source_frame& frame, FrameScratch& scratch, cv::Mat& bgr);

// A BGR picture of the frame's size into the frame, in its own format: BT.601 in video range
// for the YUV formats, which the frame then says it is, and opaque for the RGB ones.
void bgrToFrame(const cv::Mat& bgr, FrameScratch& scratch, obs_source_frame& frame);

}  // namespace glintara::obs
