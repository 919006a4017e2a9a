/*
 * Holds the frei0r filter's parameter values and turns each host frame into the placed picture.
 * Parameters that are controls go through the control table with fromNormal and toNormal, while
 * fill, guide and tessellate are stored directly. update works out a Placement from the frame size
 * and switches; renderPlaced then sizes the KaleidoscopeFilter's canvas, converts RGBA to BGR,
 * renders, and writes the visible part back as RGBA.
 */
#include "frei0r/glintara_frei0r.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace glintara::frei0r {
namespace {

// Indices of the filter's own rows in kParameters; they must match that table's order.
constexpr int kFill = 1;
constexpr int kGuide = 2;
constexpr int kTessellate = 6;

bool boolFromParameter(double value) {
    // Bool parameters arrive as doubles; 0.5 and above reads as true.
    return value >= 0.5;
}

// The control a parameter is, or nullptr for the filter's own.
const Control* controlAt(int index) {
    if (index < 0 || index >= static_cast<int>(kParameters.size())) {
        return nullptr;
    }
    const Parameter& parameter = kParameters[static_cast<std::size_t>(index)];
    // A row not marked isControl yields nullptr even where a control of that name exists, so
    // "fill" stays the filter's own switch.
    return parameter.isControl ? findControl(parameter.name) : nullptr;
}

}  // namespace

void GlintaraFrei0r::setParameter(int index, double value) {
    if (const Control* control = controlAt(index)) {
        setControl(controls_, *control, fromNormal(*control, value));
    } else if (index == kFill) {
        fill_ = boolFromParameter(value);
    } else if (index == kGuide) {
        guide_ = boolFromParameter(value);
    } else if (index == kTessellate) {
        controls_.fill = boolFromParameter(value);
    }
}

double GlintaraFrei0r::parameter(int index) const {
    if (const Control* control = controlAt(index)) {
        return toNormal(*control, control->get(controls_));
    }
    if (index == kFill) {
        return fill_ ? 1.0 : 0.0;
    }
    if (index == kTessellate) {
        return controls_.fill ? 1.0 : 0.0;
    }
    // Any other index, out-of-range ones included, reads 0.
    return index == kGuide && guide_ ? 1.0 : 0.0;
}

void GlintaraFrei0r::update(const cv::Mat& in, cv::Mat& out) {
    CV_Assert(in.size() == frame_ && in.type() == CV_8UC4);
    CV_Assert(out.size() == frame_ && out.type() == CV_8UC4);
    const std::optional<Placement> placement = placementFor(frame_, fill_, guide_, controls_.fill);
    // No placement means the frame's shorter side is below the smallest canvas, so the frame is
    // passed through.
    if (!placement) {
        in.copyTo(out);
        return;
    }
    renderPlaced(*placement, in, out);
}

void GlintaraFrei0r::renderPlaced(const Placement& placement, const cv::Mat& in, cv::Mat& out) {
    if (filter_) {
        // The first frame creates the filter, so constructing an instance stays cheap; later
        // frames rebuild it only if the canvas changes.
        filter_->setCanvas(placement.canvas);
    } else {
        filter_.emplace(placement.canvas);
    }
    // Set on every frame, so the angle drawn is always the host's, whatever the filter advanced to
    // after the last frame.
    filter_->setControls(controls_);
    // Read in full before out is written: a host may hand the same buffer for both.
    cv::cvtColor(in, frameBgr_, cv::COLOR_RGBA2BGR);
    const cv::Mat& picture = filter_->render(frameBgr_, placement.picture);

    if (placement.inFrame.size() != frame_) {
        // Opaque black borders are painted only when the picture does not cover the whole frame.
        out.setTo(cv::Scalar(0, 0, 0, 255));
    }
    cv::Mat placed = out(placement.inFrame);
    // Converts only the shown part of the picture, straight into the frame region it covers.
    cv::cvtColor(picture(placement.ofPicture), placed, cv::COLOR_BGR2RGBA);
}

}  // namespace glintara::frei0r
