// The renderer's C interface to the page's script: one call a step, each returning a plain
// value; no C++ exception reaches the script, a failure is a null pointer or a non-zero status.
#include <cstdint>
#include <exception>

#include <emscripten/emscripten.h>

#include "render/sizes.hpp"
#include "web/web_kaleidoscope.hpp"

using glintara::web::WebKaleidoscope;

namespace {

// Runs `step`, giving `failed` instead should it throw.
template <typename Step, typename Result>
Result guarded(Step step, Result failed) {
    try {
        return step();
    } catch (const std::exception& error) {
        emscripten_log(EM_LOG_ERROR, "glintara: %s", error.what());
    } catch (...) {
        emscripten_log(EM_LOG_ERROR, "glintara: an unknown failure");
    }
    return failed;
}

// Runs `step`, which returns nothing: 0 when it is done, 1 should it throw.
template <typename Step>
int statusOf(Step step) {
    return guarded(
        [&] {
            step();
            return 0;
        },
        1);
}

// A row of the table; an index outside it is the first row's, never past the end.
const glintara::Control& rowOf(int row) {
    const auto table = glintara::controlTable();
    return row >= 0 && static_cast<std::size_t>(row) < table.size()
               ? table[static_cast<std::size_t>(row)]
               : table.front();
}

}  // namespace

extern "C" {

// A renderer for a width x height canvas (each a multiple of 8 from 128 to 4096), or null.
EMSCRIPTEN_KEEPALIVE WebKaleidoscope* glintara_create(int width, int height) {
    if (!glintara::isCanvasSide(width) || !glintara::isCanvasSide(height)) {
        return nullptr;
    }
    return guarded([&] { return new WebKaleidoscope(cv::Size(width, height)); },
                   static_cast<WebKaleidoscope*>(nullptr));
}

// Another canvas from the next frame on: 0, or 1 if it cannot be had.
EMSCRIPTEN_KEEPALIVE int glintara_resize(WebKaleidoscope* renderer, int width, int height) {
    if (!glintara::isCanvasSide(width) || !glintara::isCanvasSide(height)) {
        return 1;
    }
    return statusOf([&] { renderer->setCanvas(cv::Size(width, height)); });
}

EMSCRIPTEN_KEEPALIVE void glintara_destroy(WebKaleidoscope* renderer) {
    delete renderer;
}

// Where the next width x height RGBA picture goes, or null.
EMSCRIPTEN_KEEPALIVE std::uint8_t* glintara_picture(WebKaleidoscope* renderer, int width,
                                                    int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    return guarded([&] { return renderer->pictureBuffer(width, height); },
                   static_cast<std::uint8_t*>(nullptr));
}

// Renders the picture at the current angle, as the music heard moves it at `now` (seconds),
// and turns on: 0, or 1 on a failure.
EMSCRIPTEN_KEEPALIVE int glintara_render(WebKaleidoscope* renderer, double now) {
    return statusOf([&] { renderer->render(now); });
}

// Listening to the microphone for the reactions: from now on, at that rate; 0, or 1 on a
// failure.
EMSCRIPTEN_KEEPALIVE int glintara_listen_start(WebKaleidoscope* renderer, int sampleRate) {
    if (sampleRate <= 0) {
        return 1;
    }
    return statusOf([&] { renderer->startListening(sampleRate); });
}
// Where the next `count` mono samples go, or null.
EMSCRIPTEN_KEEPALIVE float* glintara_sound(WebKaleidoscope* renderer, int count) {
    if (count <= 0) {
        return nullptr;
    }
    return guarded([&] { return renderer->soundBuffer(count); }, static_cast<float*>(nullptr));
}
// Hears the samples put there, which arrived at `now` (seconds, the clock render() is given).
EMSCRIPTEN_KEEPALIVE int glintara_listen(WebKaleidoscope* renderer, int count, double now) {
    return statusOf([&] { renderer->listen(count, now); });
}

// The last render's pictures, RGBA: the capture, N x capture height (N the canvas's shorter
// side), and the kaleidoscope, the whole canvas.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glintara_capture(WebKaleidoscope* renderer) {
    return renderer->capture().data;
}
EMSCRIPTEN_KEEPALIVE int glintara_capture_height(WebKaleidoscope* renderer) {
    return renderer->capture().rows;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glintara_kaleidoscope(WebKaleidoscope* renderer) {
    return renderer->kaleidoscope().data;
}

// The table of controls, row by row: the page builds its controls and reads its address by
// it.
EMSCRIPTEN_KEEPALIVE int glintara_control_count() {
    return static_cast<int>(glintara::controlTable().size());
}
EMSCRIPTEN_KEEPALIVE const char* glintara_control_name(int row) {
    return rowOf(row).name.data();  // a literal: it ends in a NUL
}
// 0 the least value, 1 the most, 2 the default, 3 the kind (0 whole, 1 switch, 2 decimal).
EMSCRIPTEN_KEEPALIVE double glintara_control_range(int row, int which) {
    const glintara::Control& control = rowOf(row);
    return which == 0   ? control.least
           : which == 1 ? control.most
           : which == 2 ? control.byDefault
                        : static_cast<double>(control.kind);
}

// A control's value for the next frame, taken into its range; and its value now.
EMSCRIPTEN_KEEPALIVE void glintara_set_control(WebKaleidoscope* renderer, int row, double value) {
    glintara::Controls controls = renderer->controls();
    glintara::setControl(controls, rowOf(row), value);
    renderer->setControls(controls);
}
EMSCRIPTEN_KEEPALIVE double glintara_control(WebKaleidoscope* renderer, int row) {
    return rowOf(row).get(renderer->controls());
}

// The angle of the next frame, 0..359; a value outside is taken modulo 360.
EMSCRIPTEN_KEEPALIVE void glintara_set_angle(WebKaleidoscope* renderer, int degrees) {
    glintara::Controls controls = renderer->controls();
    controls.angle = (degrees % 360 + 360) % 360;
    renderer->setControls(controls);
}
EMSCRIPTEN_KEEPALIVE int glintara_angle(WebKaleidoscope* renderer) {
    return renderer->controls().angle;
}

// S: stops the turning, or starts it again; returns 1 while it turns.
EMSCRIPTEN_KEEPALIVE int glintara_toggle_turning(WebKaleidoscope* renderer) {
    glintara::Controls controls = renderer->controls();
    controls.turning = !controls.turning;
    renderer->setControls(controls);
    return controls.turning ? 1 : 0;
}

// The pointer's steering: back to the middle first if `reset`, the centre under pixel (x, y)
// of the capture unless x < 0, and `zoomSteps` steps of the fourth root of 2 closer.
EMSCRIPTEN_KEEPALIVE void glintara_steer(WebKaleidoscope* renderer, int reset, int x, int y,
                                         int zoomSteps) {
    renderer->steer(reset != 0, x, y, zoomSteps);
}

// What is sampled: 0 the centre's fraction across, 1 down, 2 the zoom.
EMSCRIPTEN_KEEPALIVE double glintara_sample(WebKaleidoscope* renderer, int which) {
    const glintara::Sample& sample = renderer->controls().sample;
    return which == 0 ? sample.centerX : which == 1 ? sample.centerY : sample.zoom;
}

}  // extern "C"
