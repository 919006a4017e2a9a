/*
 * Converts an OBS asynchronous frame to 8-bit BGR and writes a BGR picture back into the same
 * frame. Each plane is wrapped in place as a cv::Mat, so reading and writing both work directly on
 * the frame's own memory. When reading YUV, the colour matrix is picked by matching it against the
 * frame's own conversion. When writing YUV, the frame is relabelled as BT.601 video range.
 * FrameScratch holds the separate chroma and packing buffers between calls, so NV12, YUY2 and UYVY
 * can reuse them. Callers check takesFormat first, because both converters treat any other format
 * as four-channel BGR.
 */
#include "obs/frame_pictures.hpp"

#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/yuv420.hpp"

namespace glintara::obs {
namespace {

// The stride comes from linesize, so padded rows are skipped; the returned Mat aliases the frame's
// data and must not outlive it.
cv::Mat plane(const obs_source_frame& frame, int index, cv::Size size, int type) {
    return cv::Mat(size, type, frame.data[index], frame.linesize[index]);
}

cv::Size sizeOf(const obs_source_frame& frame) {
    return {static_cast<int>(frame.width), static_cast<int>(frame.height)};
}

// Rounds up so an odd size keeps its last chroma sample: 5x3 gives 3x2.
cv::Size halfOf(cv::Size size) {
    return {(size.width + 1) / 2, (size.height + 1) / 2};
}

// How the frame's values stand for colours: the matrix of BT.601 or BT.709, video or full
// range, whose conversion the frame carries (OBS gives the conversion, not its name).
YuvMatrix matrixOf(const obs_source_frame& frame) {
    struct Candidate {
        video_colorspace space;
        double kr, kb;
    };
    const Candidate candidates[] = {{VIDEO_CS_601, 0.299, 0.114}, {VIDEO_CS_709, 0.2126, 0.0722}};
    // The range is the frame's own. Only a strictly smaller distance replaces the current best, so
    // BT.601 wins a tie.
    YuvMatrix best{.fullRange = frame.full_range};
    double nearest = INFINITY;
    for (const Candidate& candidate : candidates) {
        float matrix[16];
        float least[3];
        float most[3];
        video_format_get_parameters(candidate.space,
                                    frame.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL,
                                    matrix, least, most);
        // Sum of absolute differences over all 16 entries, against the matrix OBS builds for this
        // candidate at the frame's range.
        double distance = 0.0;
        for (int i = 0; i < 16; ++i) {
            distance += std::abs(matrix[i] - frame.color_matrix[i]);
        }
        if (distance < nearest) {
            nearest = distance;
            best.kr = candidate.kr;
            best.kb = candidate.kb;
        }
    }
    return best;
}

}  // namespace

bool takesFormat(video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_NV12:
        case VIDEO_FORMAT_YUY2:
        case VIDEO_FORMAT_UYVY:
        case VIDEO_FORMAT_BGRA:
        case VIDEO_FORMAT_BGRX:
        case VIDEO_FORMAT_RGBA:
            return true;
        default:
            return false;
    }
}

void frameToBgr(const obs_source_frame& frame, FrameScratch& scratch, cv::Mat& bgr) {
    const cv::Size size = sizeOf(frame);
    const cv::Rect whole({0, 0}, size);
    switch (frame.format) {
        case VIDEO_FORMAT_I420:
            yuv420ToBgr(plane(frame, 0, size, CV_8UC1), plane(frame, 1, halfOf(size), CV_8UC1),
                        plane(frame, 2, halfOf(size), CV_8UC1), whole, matrixOf(frame), bgr);
            return;
        case VIDEO_FORMAT_NV12: {
            // The scratch headers are passed in so split can fill their buffers; assigning them
            // back keeps any buffers split had to allocate.
            cv::Mat colours[] = {scratch.cb, scratch.cr};
            cv::split(plane(frame, 1, halfOf(size), CV_8UC2), colours);
            scratch.cb = colours[0];
            scratch.cr = colours[1];
            yuv420ToBgr(plane(frame, 0, size, CV_8UC1), scratch.cb, scratch.cr, whole,
                        matrixOf(frame), bgr);
            return;
        }
        case VIDEO_FORMAT_YUY2:
            // Packed 4:2:2 is read as one two-channel byte per pixel pair half, the frame's width
            // wide.
            cv::cvtColor(plane(frame, 0, size, CV_8UC2), bgr, cv::COLOR_YUV2BGR_YUY2);
            return;
        case VIDEO_FORMAT_UYVY:
            cv::cvtColor(plane(frame, 0, size, CV_8UC2), bgr, cv::COLOR_YUV2BGR_UYVY);
            return;
        case VIDEO_FORMAT_RGBA:
            cv::cvtColor(plane(frame, 0, size, CV_8UC4), bgr, cv::COLOR_RGBA2BGR);
            return;
        default:  // BGRA, BGRX
            cv::cvtColor(plane(frame, 0, size, CV_8UC4), bgr, cv::COLOR_BGRA2BGR);
            return;
    }
}

void bgrToFrame(const cv::Mat& bgr, FrameScratch& scratch, obs_source_frame& frame) {
    const cv::Size size = sizeOf(frame);
    // The label is rewritten before the planes, whatever matrix or range the frame arrived with.
    const bool yuv = frame.format == VIDEO_FORMAT_I420 || frame.format == VIDEO_FORMAT_NV12 ||
                     frame.format == VIDEO_FORMAT_YUY2 || frame.format == VIDEO_FORMAT_UYVY;
    if (yuv) {
        // What the frame now holds, for OBS to show it by.
        frame.full_range = false;
        video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame.color_matrix,
                                    frame.color_range_min, frame.color_range_max);
    }
    switch (frame.format) {
        case VIDEO_FORMAT_I420: {
            cv::Mat y = plane(frame, 0, size, CV_8UC1);
            cv::Mat cb = plane(frame, 1, halfOf(size), CV_8UC1);
            cv::Mat cr = plane(frame, 2, halfOf(size), CV_8UC1);
            bgrToYuv420(bgr, y, cb, cr);
            return;
        }
        case VIDEO_FORMAT_NV12: {
            cv::Mat y = plane(frame, 0, size, CV_8UC1);
            // create allocates only when the size or type changes, so steady frame sizes reuse the
            // buffers.
            scratch.cb.create(halfOf(size), CV_8UC1);
            scratch.cr.create(halfOf(size), CV_8UC1);
            bgrToYuv420(bgr, y, scratch.cb, scratch.cr);
            cv::Mat colours = plane(frame, 1, halfOf(size), CV_8UC2);
            // Interleaves Cb and Cr into the frame's second plane, one two-channel sample per 2x2
            // block.
            cv::merge(std::array{scratch.cb, scratch.cr}, colours);
            return;
        }
        case VIDEO_FORMAT_YUY2:
        case VIDEO_FORMAT_UYVY: {
            scratch.y.create(size, CV_8UC1);
            scratch.cb.create(halfOf(size), CV_8UC1);
            scratch.cr.create(halfOf(size), CV_8UC1);
            bgrToYuv420(bgr, scratch.y, scratch.cb, scratch.cr);
            cv::Mat packed = plane(frame, 0, size, CV_8UC2);
            if (frame.format == VIDEO_FORMAT_YUY2) {
                packYuyv(scratch.y, scratch.cb, scratch.cr, packed);
                return;
            }
            // Y0 Cb Y1 Cr to Cb Y0 Cr Y1: each byte pair turned round.
            packYuyv(scratch.y, scratch.cb, scratch.cr, scratch.yuyv);
            // The pairs copy source channel 0 to destination 1 and 1 to 0, so each Y, Cb element
            // becomes Cb, Y.
            const int order[] = {0, 1, 1, 0};
            cv::mixChannels(&scratch.yuyv, 1, &packed, 1, order, 2);
            return;
        }
        case VIDEO_FORMAT_RGBA: {
            cv::Mat out = plane(frame, 0, size, CV_8UC4);
            cv::cvtColor(bgr, out, cv::COLOR_BGR2RGBA);
            return;
        }
        default: {  // BGRA, BGRX
            cv::Mat out = plane(frame, 0, size, CV_8UC4);
            // cvtColor sets the fourth byte to 255, which BGRX ignores and BGRA reads as opaque.
            cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
            return;
        }
    }
}

}  // namespace glintara::obs
