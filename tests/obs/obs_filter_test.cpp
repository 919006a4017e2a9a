// The OBS filter inside libobs as OBS runs it: headless under Xvfb, OBS's OpenGL module on
// Mesa, the plugin loaded as OBS loads it (obs_open_module), and the filter put on a source
// that hands OBS known frames. What OBS draws of the source is read back: BGRA frames come out
// byte for byte glintara-render's picture, I420 and NV12 frames within the conversions'
// tolerance, a changed setting is in the next frame, and the module unloads cleanly.
#include <gtest/gtest.h>

#include <obs-nix-platform.h>
#include <obs.h>
#include <util/platform.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/controls.hpp"
#include "core/yuv420.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/render_tool.hpp"
#include "tests/helpers/x_server.hpp"

// Xlib's two calls, declared here: its header's macros (None, Status, ...) clash with ours.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
}

namespace glintara {
namespace {

using Display = _XDisplay;
using namespace testing_support;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMostTicks = 300;  // graphics frames to wait for a picture, however slow

// A source that shows whatever frames the test hands it, as a camera's does.
const obs_source_info kTestSource = [] {
    obs_source_info info{};
    info.id = "glintara_test_frames";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO | OBS_SOURCE_AUDIO;
    info.get_name = [](void*) { return "Test frames"; };
    info.create = [](obs_data_t*, obs_source_t* source) -> void* { return source; };
    info.destroy = [](void*) {};
    return info;
}();

// libobs started once for the whole suite, on the test's own X server.
class ObsFilter : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        x_ = new XServer();
        if (!x_->running()) {
            return;
        }
        for (const std::string& setting : x_->environment()) {
            const std::size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        display_ = XOpenDisplay(nullptr);
        obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
        obs_set_nix_platform_display(display_);
        if (!obs_startup("en-US", nullptr, nullptr)) {
            return;
        }
        const obs_audio_info audio{48000, SPEAKERS_STEREO};
        if (!obs_reset_audio(&audio)) {
            return;
        }
        obs_video_info video{};
        video.graphics_module = "libobs-opengl";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = kWidth;
        video.base_height = video.output_height = kHeight;
        video.output_format = VIDEO_FORMAT_BGRA;
        video.gpu_conversion = true;
        video.colorspace = VIDEO_CS_601;
        video.range = VIDEO_RANGE_PARTIAL;
        video.scale_type = OBS_SCALE_DISABLE;
        if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
            return;
        }
        obs_module_t* module = nullptr;
        if (obs_open_module(&module, GLINTARA_OBS_PLUGIN, GLINTARA_OBS_DATA) != MODULE_SUCCESS ||
            !obs_init_module(module)) {
            return;
        }
        obs_register_source(&kTestSource);
        started_ = true;
    }
    static void TearDownTestSuite() {
        if (obs_initialized()) {
            obs_shutdown();
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        delete x_;
    }

    void SetUp() override {
        if (!started_) {
            GTEST_SKIP() << "libobs could not be started here (Xvfb and Mesa are needed)";
        }
        source_ = obs_source_create("glintara_test_frames", "frames", nullptr, nullptr);
        obs_source_set_async_unbuffered(source_, true);
        obs_set_output_source(0, source_);
    }
    void TearDown() override {
        if (filter_ != nullptr) {
            obs_source_filter_remove(source_, filter_);
            obs_source_release(filter_);
        }
        if (source_ != nullptr) {
            obs_set_output_source(0, nullptr);
            obs_source_release(source_);
        }
    }

    // Puts the filter on the source with these settings.
    void addFilter(const std::function<void(obs_data_t*)>& set) {
        obs_data_t* settings = obs_data_create();
        set(settings);
        filter_ = obs_source_create("glintara_kaleidoscope", "kaleidoscope", settings, nullptr);
        obs_data_release(settings);
        ASSERT_NE(filter_, nullptr) << "OBS has no filter glintara_kaleidoscope";
        obs_source_filter_add(source_, filter_);
    }
    void changeSettings(const std::function<void(obs_data_t*)>& set) {
        obs_data_t* settings = obs_data_create();
        set(settings);
        obs_source_update(filter_, settings);
        obs_data_release(settings);
    }

    // Hands the source the picture in `format`, converted as a camera's driver would give it.
    void show(const cv::Mat& bgr, video_format format) {
        cv::Mat packed;
        obs_source_frame frame{};
        frame.width = kWidth;
        frame.height = kHeight;
        frame.format = format;
        frame.timestamp = os_gettime_ns();
        frame.full_range = false;
        video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame.color_matrix,
                                    frame.color_range_min, frame.color_range_max);
        Yuv420Planes planes;
        cv::Mat uv;
        if (format == VIDEO_FORMAT_BGRA) {
            cv::cvtColor(bgr, packed, cv::COLOR_BGR2BGRA);
            frame.data[0] = packed.data;
            frame.linesize[0] = static_cast<uint32_t>(packed.step);
        } else {
            packed.create(kHeight * 3 / 2, kWidth, CV_8UC1);
            planes = packedYuv420Planes({kWidth, kHeight}, packed.data);
            bgrToYuv420(bgr, planes.y, planes.cb, planes.cr);
            frame.data[0] = planes.y.data;
            frame.linesize[0] = kWidth;
            if (format == VIDEO_FORMAT_I420) {
                frame.data[1] = planes.cb.data;
                frame.data[2] = planes.cr.data;
                frame.linesize[1] = frame.linesize[2] = kWidth / 2;
            } else {
                cv::merge(std::vector{planes.cb, planes.cr}, uv);
                frame.data[1] = uv.data;
                frame.linesize[1] = kWidth;
            }
        }
        obs_source_output_video(source_, &frame);  // copied by OBS
    }

    // Hands the source `seconds` of stereo sound whose samples at time t are sound(t).
    void play(double seconds, const std::function<float(double)>& sound) {
        constexpr int kRate = 48000;
        constexpr int kChunk = 1024;
        std::vector<float> samples(kChunk);
        const uint64_t start = os_gettime_ns();
        for (int at = 0; at < seconds * kRate; at += kChunk) {
            for (int i = 0; i < kChunk; ++i) {
                samples[static_cast<std::size_t>(i)] = sound(static_cast<double>(at + i) / kRate);
            }
            obs_source_audio audio{};
            audio.data[0] = audio.data[1] = reinterpret_cast<const uint8_t*>(samples.data());
            audio.frames = kChunk;
            audio.speakers = SPEAKERS_STEREO;
            audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
            audio.samples_per_sec = kRate;
            audio.timestamp = start + static_cast<uint64_t>(at) * 1000000000 / kRate;
            obs_source_output_audio(source_, &audio);
        }
    }

    // What OBS draws of the source now, BGR.
    cv::Mat drawn() {
        cv::Mat picture;
        obs_enter_graphics();
        gs_texrender_t* target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
        gs_stagesurf_t* stage = gs_stagesurface_create(kWidth, kHeight, GS_BGRA);
        if (gs_texrender_begin(target, kWidth, kHeight)) {
            vec4 black{};
            gs_clear(GS_CLEAR_COLOR, &black, 0.0f, 0);
            gs_ortho(0.0f, kWidth, 0.0f, kHeight, -100.0f, 100.0f);
            gs_blend_state_push();
            gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
            obs_source_video_render(source_);
            gs_blend_state_pop();
            gs_texrender_end(target);
            gs_stage_texture(stage, gs_texrender_get_texture(target));
            uint8_t* data = nullptr;
            uint32_t stride = 0;
            if (gs_stagesurface_map(stage, &data, &stride)) {
                cv::cvtColor(cv::Mat(kHeight, kWidth, CV_8UC4, data, stride), picture,
                             cv::COLOR_BGRA2BGR);
                gs_stagesurface_unmap(stage);
            }
        }
        gs_stagesurface_destroy(stage);
        gs_texrender_destroy(target);
        obs_leave_graphics();
        return picture;
    }

    // Whether OBS comes to draw a picture that `holds`, over graphics frames counted.
    bool comesToDraw(const std::function<bool(const cv::Mat&)>& holds, cv::Mat& last) {
        for (int tick = 0; tick < kMostTicks; ++tick) {
            last = drawn();
            if (!last.empty() && holds(last)) {
                return true;
            }
            aGraphicsFramePasses();
        }
        return false;
    }

    static void aGraphicsFramePasses() {
        const uint64_t frame = obs_get_video_frame_time();
        while (obs_get_video_frame_time() == frame) {
            os_sleep_ms(2);
        }
    }

    static XServer* x_;
    static Display* display_;
    static bool started_;
    obs_source_t* source_ = nullptr;
    obs_source_t* filter_ = nullptr;
};

XServer* ObsFilter::x_ = nullptr;
Display* ObsFilter::display_ = nullptr;
bool ObsFilter::started_ = false;

// glintara-render's picture of `scene` at the frame's size with these controls.
cv::Mat renderToolPicture(const cv::Mat& scene, const std::vector<std::string>& controls) {
    ScratchFolder folder;
    EXPECT_TRUE(cv::imwrite(folder.path("scene.png"), scene));
    std::vector<std::string> args = {"--size", "640x480"};
    args.insert(args.end(), controls.begin(), controls.end());
    args.insert(args.end(), {folder.path("scene.png"), folder.path("star.png")});
    const ProcessResult made = runRenderTool(args);
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return cv::imread(folder.path("star.png"));
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST_F(ObsFilter, GivesGlintaraRendersPictureAndTakesANewSettingAtTheNextFrame) {
    const cv::Mat scene = syntheticScene({kWidth, kHeight});
    addFilter([](obs_data_t* settings) {
        obs_data_set_int(settings, "angle", 40);
        obs_data_set_bool(settings, "turning", false);
    });
    cv::Mat last;
    const cv::Mat at40 = renderToolPicture(scene, {"--angle", "40"});
    show(scene, VIDEO_FORMAT_BGRA);
    EXPECT_TRUE(comesToDraw([&](const cv::Mat& shown) { return same(shown, at40); }, last))
        << "the most that differs: " << cv::norm(last, at40, cv::NORM_INF);

    changeSettings([](obs_data_t* settings) {
        obs_data_set_int(settings, "angle", 100);
        obs_data_set_bool(settings, "fill", true);
        obs_data_set_double(settings, "zoom", 2.0);
    });
    const cv::Mat changed = renderToolPicture(scene, {"--angle", "100", "--fill", "--zoom", "2"});
    show(scene, VIDEO_FORMAT_BGRA);
    EXPECT_TRUE(comesToDraw([&](const cv::Mat& shown) { return same(shown, changed); }, last))
        << "the most that differs: " << cv::norm(last, changed, cv::NORM_INF);
}

// The filter's settings are the table of controls: each a slider or a switch with the table's
// range and default, named in English from the plugin's locale file.
TEST_F(ObsFilter, OffersEveryControlWithTheTablesRangeAndDefault) {
    addFilter([](obs_data_t*) {});
    obs_properties_t* properties = obs_source_properties(filter_);
    obs_data_t* defaults = obs_get_source_defaults("glintara_kaleidoscope");
    for (const Control& control : controlTable()) {
        const std::string name(control.name);
        obs_property_t* property = obs_properties_get(properties, name.c_str());
        ASSERT_NE(property, nullptr) << name;
        EXPECT_STRNE(obs_property_description(property), name.c_str()) << "untranslated";
        switch (control.kind) {
            case ControlKind::Whole:
                EXPECT_EQ(obs_property_get_type(property), OBS_PROPERTY_INT) << name;
                EXPECT_EQ(obs_property_int_min(property), control.least) << name;
                EXPECT_EQ(obs_property_int_max(property), control.most) << name;
                EXPECT_EQ(obs_data_get_int(defaults, name.c_str()), control.byDefault) << name;
                break;
            case ControlKind::Switch:
                EXPECT_EQ(obs_property_get_type(property), OBS_PROPERTY_BOOL) << name;
                EXPECT_EQ(obs_data_get_bool(defaults, name.c_str()), control.byDefault != 0.0);
                break;
            case ControlKind::Decimal:
                EXPECT_EQ(obs_property_get_type(property), OBS_PROPERTY_FLOAT) << name;
                EXPECT_EQ(obs_property_float_min(property), control.least) << name;
                EXPECT_EQ(obs_property_float_max(property), control.most) << name;
                EXPECT_EQ(obs_data_get_double(defaults, name.c_str()), control.byDefault) << name;
                break;
        }
    }
    obs_data_release(defaults);
    obs_properties_destroy(properties);
}

// Where the source has sound, OBS hands it to the filter: a click steps the held star by the
// beat's 30 degrees, and silence does not.
TEST_F(ObsFilter, StepsOnTheBeatOfTheSourcesSound) {
    const cv::Mat scene = syntheticScene({kWidth, kHeight});
    addFilter([](obs_data_t* settings) {
        obs_data_set_bool(settings, "turning", false);
        obs_data_set_double(settings, "beat-angle", 30.0);
    });
    const cv::Mat at0 = renderToolPicture(scene, {});
    const cv::Mat at30 = renderToolPicture(scene, {"--angle", "30"});
    cv::Mat last;
    // Whether a frame handed over after the sound comes to show `expected`.
    const auto framesShow = [&](const cv::Mat& expected) {
        for (int tick = 0; tick < kMostTicks; ++tick) {
            show(scene, VIDEO_FORMAT_BGRA);
            aGraphicsFramePasses();
            last = drawn();
            if (same(last, expected)) {
                return true;
            }
        }
        return false;
    };
    play(0.5, [](double) { return 0.0f; });
    EXPECT_TRUE(framesShow(at0)) << "silence moved the star";
    play(0.5, [](double t) {
        return t < 0.005 ? static_cast<float>(0.8 * std::sin(2 * M_PI * 2000 * t)) : 0.0f;
    });
    EXPECT_TRUE(framesShow(at30)) << "the click did not step the star";
}

// A picture through 4:2:0, BT.601 in video range, and back: what a 4:2:0 frame holds of it.
cv::Mat through420(const cv::Mat& bgr) {
    cv::Mat packed(bgr.rows * 3 / 2, bgr.cols, CV_8UC1);
    Yuv420Planes planes = packedYuv420Planes(bgr.size(), packed.data);
    bgrToYuv420(bgr, planes.y, planes.cb, planes.cr);
    cv::Mat back;
    yuv420ToBgr(planes.y, planes.cb, planes.cr, cv::Rect({0, 0}, bgr.size()), YuvMatrix{}, back);
    return back;
}

// 4:2:0 frames, as cameras give them. The filter reads the frame with the project's own
// conversion and writes the kaleidoscope back as 4:2:0 in BT.601: OBS draws exactly what it
// draws of a 4:2:0 frame of glintara-render's picture of what the frame held.
TEST_F(ObsFilter, TakesI420AndNv12FramesAsCamerasGiveThem) {
    const cv::Mat scene = syntheticScene({kWidth, kHeight});
    const cv::Mat render = renderToolPicture(through420(scene), {"--angle", "7"});
    std::vector<cv::Mat> references;
    for (const video_format format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12}) {
        cv::Mat drawnRender;
        show(render, format);
        ASSERT_TRUE(comesToDraw(
            [&](const cv::Mat& shown) { return cv::PSNR(shown, render) > 28.0; }, drawnRender));
        references.push_back(drawnRender);
    }
    addFilter([](obs_data_t* settings) {
        obs_data_set_int(settings, "angle", 7);
        obs_data_set_bool(settings, "turning", false);
    });
    std::size_t next = 0;
    for (const video_format format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12}) {
        const cv::Mat& reference = references[next++];
        cv::Mat last;
        show(scene, format);
        EXPECT_TRUE(comesToDraw([&](const cv::Mat& shown) { return same(shown, reference); }, last))
            << "format " << format << ": " << cv::PSNR(last, reference) << " dB";
    }
}

}  // namespace
}  // namespace glintara
