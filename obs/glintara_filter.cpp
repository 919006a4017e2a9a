// The OBS Studio filter "Glintara Kaleidoscope": one obs_source_info, an asynchronous video
// filter for sources that hand their frames over on the CPU. Its settings are the table of
// controls; each frame becomes the kaleidoscope at the frame's own size (the star on black, or
// the fill), written back into the frame in its own format. Where the source has sound, OBS
// hands it to the filter too, and the reactions move the picture with it.
#include <obs-module.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <util/platform.h>

#include "core/beats.hpp"
#include "core/kaleidoscope_filter.hpp"
#include "core/loudness.hpp"
#include "core/reactions.hpp"
#include "obs/frame_pictures.hpp"
#include "render/sizes.hpp"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("glintara", "en-US")

namespace {

using glintara::Control;
using glintara::ControlKind;
using glintara::Controls;

// What the filter hears of the source's sound, on OBS's audio thread, for the video thread.
struct Hearing {
    std::optional<glintara::BeatDetector> beats;
    std::optional<glintara::LoudnessMeter> loudness;
    std::vector<float> mono;
    std::vector<double> found;
    std::vector<glintara::LevelReading> levels;

    std::mutex mutex;           // over the two below
    std::vector<double> heard;  // beats not yet taken by a frame, in seconds of OBS's clock
    double level = 0.0;
};

// The filter's state: its controls as the settings last gave them, and the renderer.
struct Filter {
    explicit Filter(obs_source_t* of) : source(of) {}

    obs_source_t* source;
    // OBS defers update() to the video thread, which also filters the frames: the two never
    // overlap.
    Controls controls;
    bool controlsChanged = true;
    std::optional<glintara::KaleidoscopeFilter> renderer;
    glintara::obs::FrameScratch scratch;
    cv::Mat picture;  // the frame as BGR
    Hearing hearing;
    glintara::Reactor reactor;
};

double seconds() {
    return static_cast<double>(os_gettime_ns()) / 1e9;
}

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
    auto* filter = new (std::nothrow) Filter(source);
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
    if (filter.controls.reactions.any()) {
        // Drawn as the sound moves it now; the beats' steps of the angle stay.
        {
            const std::lock_guard lock(filter.hearing.mutex);
            for (const double beat : filter.hearing.heard) {
                filter.reactor.beat(beat);
            }
            filter.hearing.heard.clear();
            filter.reactor.level(filter.hearing.level);
        }
        glintara::showHeard(*filter.renderer, filter.reactor, seconds());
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

// The source's sound, as OBS mixes it (planar floats at its own rate): heard where the
// reactions ask for it, and passed on as it is.
void hear(Filter& filter, const obs_audio_data& audio) {
    Hearing& hearing = filter.hearing;
    const audio_t* output = obs_get_audio();
    if (output == nullptr || audio.frames == 0) {
        return;
    }
    const auto rate = audio_output_get_sample_rate(output);
    const auto channels = static_cast<int>(audio_output_get_channels(output));
    if (!hearing.beats) {
        hearing.beats.emplace(rate);
        hearing.loudness.emplace(rate);
    }
    glintara::mixToMono(reinterpret_cast<const float* const*>(audio.data), channels,
                        static_cast<int>(audio.frames), hearing.mono);
    hearing.found.clear();
    hearing.levels.clear();
    hearing.beats->take(hearing.mono, hearing.found);
    hearing.loudness->take(hearing.mono, hearing.levels);
    const double now = seconds();
    const std::lock_guard lock(hearing.mutex);
    for (std::size_t i = 0; i < hearing.found.size(); ++i) {
        hearing.heard.push_back(now);
    }
    if (!hearing.levels.empty()) {
        hearing.level = hearing.levels.back().level;
    }
}

obs_audio_data* filterAudio(void* data, obs_audio_data* audio) {
    auto& filter = *static_cast<Filter*>(data);
    if (audio != nullptr && filter.controls.reactions.any()) {
        try {
            hear(filter, *audio);
        } catch (const std::exception& error) {
            blog(LOG_ERROR, "[glintara] the sound could not be heard: %s", error.what());
        }
    }
    return audio;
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
        filter.filter_audio = filterAudio;
        return filter;
    }();
    obs_register_source(&info);
    return true;
}

const char* obs_module_description() {
    return obs_module_text("Description");
}
