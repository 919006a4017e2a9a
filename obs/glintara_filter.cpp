// The OBS Studio filter "Glintara Kaleidoscope": one obs_source_info, an asynchronous video
// filter for sources that hand their frames over on the CPU. Its settings are the table of
// controls; each frame becomes the kaleidoscope at the frame's own size (the star on black, or
// the fill), written back into the frame in its own format.
#include <obs-module.h>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "core/kaleidoscope_filter.hpp"
#include "obs/frame_pictures.hpp"
#include "render/sizes.hpp"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("glintara", "en-US")

namespace {

using glintara::Control;
using glintara::ControlKind;
using glintara::Controls;

// The filter's state: its controls as the settings last gave them, and the renderer.
struct Filter {
    obs_source_t* source;
    // OBS defers update() to the video thread, which also filters the frames: the two never
    // overlap.
    Controls controls;
    bool controlsChanged = true;
    std::optional<glintara::KaleidoscopeFilter> renderer;
    glintara::obs::FrameScratch scratch;
    cv::Mat picture;  // the frame as BGR
    cv::Mat shown;    // the part of the kaleidoscope the frame shows
};

// The settings a row is: the control's name, as everywhere else.
const char* key(const Control& control) {
    return control.name.data();  // a literal: it ends in a NUL
}

const char* filterName(void*) {
    return obs_module_text("GlintaraKaleidoscope");
}

void readSettings(Filter& filter, obs_data_t* settings) {
    Controls controls = filter.controls;
    for (const Control& control : glintara::controlTable()) {
        if (control.reaction) {
            continue;
        }
        const double value = control.kind == ControlKind::Whole
                                 ? static_cast<double>(obs_data_get_int(settings, key(control)))
                             : control.kind == ControlKind::Switch
                                 ? (obs_data_get_bool(settings, key(control)) ? 1.0 : 0.0)
                                 : obs_data_get_double(settings, key(control));
        glintara::setControl(controls, control, value);
    }
    filter.controls = controls;
    filter.controlsChanged = true;
}

void update(void* data, obs_data_t* settings) {
    readSettings(*static_cast<Filter*>(data), settings);
}

void* create(obs_data_t* settings, obs_source_t* source) {
    auto* filter = new (std::nothrow) Filter{source, {}, true, std::nullopt, {}, {}, {}};
    if (filter != nullptr) {
        readSettings(*filter, settings);
    }
    return filter;
}

void destroy(void* data) {
    delete static_cast<Filter*>(data);
}

void defaults(obs_data_t* settings) {
    for (const Control& control : glintara::controlTable()) {
        switch (control.reaction ? ControlKind::Decimal : control.kind) {
            case ControlKind::Whole:
                obs_data_set_default_int(settings, key(control),
                                         static_cast<long long>(control.byDefault));
                break;
            case ControlKind::Switch:
                obs_data_set_default_bool(settings, key(control), control.byDefault != 0.0);
                break;
            case ControlKind::Decimal:
                obs_data_set_default_double(settings, key(control), control.byDefault);
                break;
        }
    }
}

obs_properties_t* properties(void*) {
    obs_properties_t* properties = obs_properties_create();
    for (const Control& control : glintara::controlTable()) {
        if (control.reaction) {
            continue;
        }
        const char* title = obs_module_text(key(control));
        obs_property_t* property = nullptr;
        switch (control.kind) {
            case ControlKind::Whole:
                property = obs_properties_add_int_slider(properties, key(control), title,
                                                         static_cast<int>(control.least),
                                                         static_cast<int>(control.most), 1);
                break;
            case ControlKind::Switch:
                property = obs_properties_add_bool(properties, key(control), title);
                break;
            case ControlKind::Decimal:
                property = obs_properties_add_float_slider(properties, key(control), title,
                                                           control.least, control.most, 0.01);
                break;
        }
        obs_property_set_long_description(property, control.meaning.data());
    }
    return properties;
}

// The kaleidoscope at the frame's own size: rendered on the canvas covering it, its middle
// shown, as the frei0r filter fills a frame.
void render(Filter& filter, obs_source_frame& frame) {
    const cv::Size size(static_cast<int>(frame.width), static_cast<int>(frame.height));
    const cv::Size canvas = glintara::canvasCovering(size);
    if (!filter.renderer) {
        filter.renderer.emplace(canvas);
    }
    filter.renderer->setCanvas(canvas);
    if (filter.controlsChanged) {
        filter.renderer->setControls(filter.controls);
        filter.controlsChanged = false;
    }
    glintara::obs::frameToBgr(frame, filter.scratch, filter.picture);
    const cv::Mat& kaleidoscope =
        filter.renderer->render(filter.picture, glintara::Picture::Kaleidoscope);
    const cv::Rect middle((canvas.width - size.width) / 2, (canvas.height - size.height) / 2,
                          size.width, size.height);
    glintara::obs::bgrToFrame(kaleidoscope(middle), filter.scratch, frame);
}

obs_source_frame* filterVideo(void* data, obs_source_frame* frame) {
    auto& filter = *static_cast<Filter*>(data);
    if (frame == nullptr || !glintara::obs::takesFormat(frame->format) || frame->width == 0 ||
        frame->height == 0 || frame->width > glintara::kLargestCanvasSide ||
        frame->height > glintara::kLargestCanvasSide) {
        return frame;  // passed on as it is
    }
    try {
        render(filter, *frame);
    } catch (const std::exception& error) {
        blog(LOG_ERROR, "[glintara] a frame could not be rendered: %s", error.what());
    }
    return frame;
}

}  // namespace

bool obs_module_load() {
    static obs_source_info info = [] {
        obs_source_info filter{};
        filter.id = "glintara_kaleidoscope";
        filter.type = OBS_SOURCE_TYPE_FILTER;
        filter.output_flags = OBS_SOURCE_ASYNC_VIDEO;
        filter.get_name = filterName;
        filter.create = create;
        filter.destroy = destroy;
        filter.update = update;
        filter.get_defaults = defaults;
        filter.get_properties = properties;
        filter.filter_video = filterVideo;
        return filter;
    }();
    obs_register_source(&info);
    return true;
}

const char* obs_module_description() {
    return obs_module_text("Description");
}
