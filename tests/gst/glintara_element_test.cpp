// The GStreamer element glintara, loaded from the build tree as a user's pipeline would load
// it, held against glintara-render on the same frames.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/controls.hpp"
#include "tests/helpers/install.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/render_tool.hpp"
#include "tests/helpers/subprocess.hpp"

namespace glintara {
namespace {

using namespace testing_support;

// One buffer that reached an appsink: its picture, its time and the caps it came with.
struct SinkFrame {
    cv::Mat picture;              // the first plane
    std::vector<cv::Mat> planes;  // all of them
    // Written by gst_video_colorimetry_to_string from the caps, such as "bt601"; left empty where
    // that gives nothing.
    std::string colorimetry;
    // Copied from the buffer as they are, so both stay unset where the buffer carried none.
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    // The caps' framerate as a fraction, such as 25 and 2 where the source was asked for 25/2.
    int rateNumerator = 0;
    int rateDenominator = 0;
};

// What one run of a pipeline left behind. Where the description cannot be built, both lists stay
// empty and only `error` is set.
struct PipelineRun {
    std::vector<SinkFrame> raw;  // from the appsink named "raw", when there is one
    std::vector<SinkFrame> out;  // from the appsink named "out"
    std::optional<std::string> error;
};

// Deleter for unique_ptr that drops one reference of a GstObject instead of deleting it. It
// releases the reference that gst_parse_launch or gst_bin_get_by_name handed back.
template <typename T>
struct GstUnref {
    void operator()(T* object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, GstUnref<GstElement>>;

// A pipeline from its description, or none, with the reason in `error`.
ElementPtr parsePipeline(const std::string& description, std::string& error) {
    GError* failure = nullptr;
    ElementPtr pipeline(gst_parse_launch(description.c_str(), &failure));
    // gst_parse_launch may return a pipeline together with an error. That pipeline is released as
    // `pipeline` leaves scope, so a caller gets either a pipeline or a reason, never both.
    if (failure != nullptr) {
        error = std::string("could not build the pipeline: ") + failure->message;
        g_error_free(failure);
        return nullptr;
    }
    return pipeline;
}

// The same, the test failing where it cannot be built.
ElementPtr launch(const std::string& description) {
    std::string error;
    ElementPtr pipeline = parsePipeline(description, error);
    if (!pipeline) {
        ADD_FAILURE() << error << "\n" << description;
    }
    return pipeline;
}

// Holds the reference gst_bin_get_by_name gives and is null where no element has that name; drain
// relies on that null.
ElementPtr child(GstElement* pipeline, const char* name) {
    return ElementPtr(gst_bin_get_by_name(GST_BIN(pipeline), name));
}

// Makes one plane of a mapped frame a Mat of that component's size, one byte per channel with as
// many channels as the pixel stride: BGR gives CV_8UC3, BGRx CV_8UC4, GRAY8 and each I420 plane
// one channel. The row stride is passed so that padding is skipped. The clone copies the bytes
// out, so the Mat outlives the unmapping.
cv::Mat planeOf(GstVideoFrame* mapped, int plane) {
    return cv::Mat(GST_VIDEO_FRAME_COMP_HEIGHT(mapped, plane),
                   GST_VIDEO_FRAME_COMP_WIDTH(mapped, plane),
                   CV_8UC(GST_VIDEO_FRAME_COMP_PSTRIDE(mapped, plane)),
                   GST_VIDEO_FRAME_PLANE_DATA(mapped, plane),
                   static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(mapped, plane)))
        .clone();
}

// Reads geometry and framerate from the sample's caps, then maps the buffer for reading and copies
// every plane out. The caller keeps ownership of the sample and unrefs it.
SinkFrame frameOf(GstSample* sample) {
    GstVideoInfo info;
    EXPECT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(sample)));
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame mapped;
    EXPECT_TRUE(gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ));
    // The loop below copies plane 0 again into `planes`, so `picture` and planes[0] hold the same
    // bytes.
    SinkFrame frame{planeOf(&mapped, 0),
                    {},
                    {},
                    GST_BUFFER_PTS(buffer),
                    GST_BUFFER_DURATION(buffer),
                    GST_VIDEO_INFO_FPS_N(&info),
                    GST_VIDEO_INFO_FPS_D(&info)};
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&mapped); ++plane) {
        frame.planes.push_back(planeOf(&mapped, static_cast<int>(plane)));
    }
    // gst_video_colorimetry_to_string returns a newly allocated string, or null. It is copied into
    // the frame and then freed.
    gchar* colorimetry = gst_video_colorimetry_to_string(&info.colorimetry);
    frame.colorimetry = colorimetry != nullptr ? colorimetry : "";
    g_free(colorimetry);
    // Unmapped only after every plane has been cloned, so no Mat points into the buffer.
    gst_video_frame_unmap(&mapped);
    return frame;
}

// Pulls samples until gst_app_sink_pull_sample returns null, which it does at end of stream or
// once the sink stops. A pipeline without a sink of that name yields an empty list, so runPipeline
// can ask for "raw" whether beside built it or not.
std::vector<SinkFrame> drain(GstElement* pipeline, const char* name) {
    std::vector<SinkFrame> frames;
    const ElementPtr sink = child(pipeline, name);
    if (!sink) {
        return frames;
    }
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))) {
        frames.push_back(frameOf(sample));
        gst_sample_unref(sample);
    }
    return frames;
}

// The error on the bus once the pipeline has ended, if it ended in one.
std::optional<std::string> busError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits at most 30 s for the first error or end of stream. Messages of other types ahead of it
    // are discarded.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    std::optional<std::string> error;
    // An end of stream leaves `error` empty, so a run that ended normally tests as false.
    if (message == nullptr) {
        error = "the pipeline neither ended nor failed within 30 s";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &failure, &debug);
        // Joins the name of the element that posted the error, the error's message and the debug
        // text in brackets. Tests search this string for the element's name or for a reason such
        // as not-negotiated.
        error = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + failure->message +
                " (" + (debug ? debug : "") + ")";
        g_error_free(failure);
        g_free(debug);
    }
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return error;
}

// Builds the pipeline and lets `prepare` act on it while it is still in the NULL state, before any
// frame flows. It then plays the pipeline, drains "out" and then "raw", and reads the bus. While
// "out" is drained, raw's samples queue up inside its appsink, since appsink keeps every sample by
// default.
PipelineRun runPipeline(const std::string& description,
                        const std::function<void(GstElement*)>& prepare = {}) {
    PipelineRun run;
    std::string error;
    const ElementPtr pipeline = parsePipeline(description, error);
    if (!pipeline) {
        run.error = error;
        return run;
    }
    if (prepare) {
        prepare(pipeline.get());
    }
    // The state change is not waited on: pulling from the appsink simply blocks until samples
    // arrive.
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    run.out = drain(pipeline.get(), "out");
    run.raw = drain(pipeline.get(), "raw");
    // The bus is read only after both sinks have been drained, so by then the stream has ended or
    // failed.
    run.error = busError(pipeline.get());
    // Returning to NULL stops the streaming threads before the last reference to the pipeline is
    // dropped.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return run;
}

// GStreamer finds the plugin in the build tree, keeps a registry of its own for this test
// program (tests run side by side) and scans plugins in this process, which a sanitizer
// build needs.
class GlintaraElement : public testing::Test {
  protected:
    // Runs once before the suite's first test. The variables must be set before gst_init, which
    // reads them when it loads or builds the registry.
    static void SetUpTestSuite() {
        std::filesystem::create_directories(GLINTARA_GST_REGISTRY_DIR);
        const std::string registry = std::string(GLINTARA_GST_REGISTRY_DIR) + "/registry-" +
                                     std::to_string(getpid()) + ".bin";
        setenv("GST_PLUGIN_PATH", GLINTARA_GST_PLUGIN_BUILD_DIR, 1);
        setenv("GST_REGISTRY", registry.c_str(), 1);
        setenv("GST_REGISTRY_FORK", "no", 1);
        // Presets are kept in a folder of the test's own.
        setenv(
            "XDG_DATA_HOME",
            (std::string(GLINTARA_GST_REGISTRY_DIR) + "/data-" + std::to_string(getpid())).c_str(),
            1);
        gst_init(nullptr, nullptr);
        // TearDownTestSuite removes only this registry file; the data folder for presets is left
        // in place.
        registry_ = new std::string(registry);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*registry_);
        delete registry_;
    }

  private:
    static std::string* registry_;
};

std::string* GlintaraElement::registry_ = nullptr;

// With sync=false the appsink takes frames as soon as they arrive instead of at their timestamps,
// so a test does not last as long as its stream.
std::string sink(const char* name) {
    return std::string("appsink name=") + name + " sync=false";
}

// The renderer's own bytes, at the size asked for when there is one.
std::string bgrCaps(const std::string& size = "") {
    // `size` is appended as further caps fields, so it must begin with a comma, as in
    // ",width=1080,height=810". Left empty, it leaves the size to negotiation.
    return "video/x-raw,format=BGR" + size;
}

// The source's frames to the appsink "raw" as they are, and through glintara with the given
// properties and the output caps asked for to the appsink "out".
std::string beside(const std::string& source, const std::string& properties,
                   const std::string& asked = bgrCaps()) {
    // The tee hands the same buffers to both branches. Each queue gives its branch a thread of its
    // own, so one appsink filling up does not stall the other branch.
    return source + " ! tee name=t t. ! queue ! " + sink("raw") + " t. ! queue ! glintara " +
           properties + " ! " + asked + " ! " + sink("out");
}

// What glintara-render makes of each frame, saved losslessly, at angle, angle + 1, ...; with
// `more` options for frame n where given.
std::vector<cv::Mat> renderToolOf(
    const std::vector<SinkFrame>& frames, int angle, bool turning, bool capture,
    const std::string& size = "640",
    const std::function<std::vector<std::string>(std::size_t n)>& more = {}) {
    // Every frame is written to the same frame.png and rendered to star.png, or to guide.png with
    // --capture. Each frame overwrites the previous frame's files, so each render is read back
    // before the next frame is written.
    ScratchFolder folder;
    std::vector<cv::Mat> renders;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const std::string in = folder.path("frame.png");
        EXPECT_TRUE(cv::imwrite(in, frames[n].picture));
        // With turning, frame n is drawn at (angle + n) mod 360: starting from 358, frames 0 to 3
        // get 358, 359, 0 and 1.
        const int frameAngle = turning ? (angle + static_cast<int>(n)) % 360 : angle;
        std::vector<std::string> args = {"--angle", std::to_string(frameAngle), "--size", size,
                                         in,        folder.path("star.png")};
        if (more) {
            // After the angle, which they may set instead; before the operands.
            const std::vector<std::string> options = more(n);
            // end() - 2 points just before the two operands. With --zoom 1.19, for example, the
            // arguments become --angle 30 --size 640 --zoom 1.19 frame.png star.png.
            args.insert(args.end() - 2, options.begin(), options.end());
        }
        if (capture) {
            // --capture and its path go in front of every other argument, and the image read back
            // is then the guide picture rather than the kaleidoscope.
            args.insert(args.begin(), {"--capture", folder.path("guide.png")});
        }
        const auto result = runRenderTool(args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        renders.push_back(cv::imread(folder.path(capture ? "guide.png" : "star.png")));
    }
    return renders;
}

// Requires the same number of frames, each of the same size, and a largest absolute difference of
// 0 over every pixel and channel. A failed ASSERT here returns from this helper only; the calling
// test goes on.
void expectSameBytes(const std::vector<SinkFrame>& out, const std::vector<cv::Mat>& expected) {
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        ASSERT_EQ(out[n].picture.size(), expected[n].size()) << "frame " << n;
        EXPECT_EQ(cv::norm(out[n].picture, expected[n], cv::NORM_INF), 0.0) << "frame " << n;
    }
}

// The sanitizer runtimes that a sanitizer build's plugin needs loaded into GStreamer's own
// tools first; nothing in other builds.
std::string preloadForTools() {
    // Handed to runProcess as one more NAME=value entry of the child process's environment.
    return std::string("LD_PRELOAD=") + GLINTARA_TOOLS_PRELOAD;
}

TEST_F(GlintaraElement, GstInspectListsItWithItsProperties) {
    // Each expected string needs only to appear somewhere in the output. The License and Binary
    // package lines include gst-inspect's own column padding, so they match only in that layout.
    const ProcessResult inspect = runProcess({"/usr/bin/gst-inspect-1.0", "glintara"},
                                             std::chrono::seconds(30), {preloadForTools()});
    ASSERT_EQ(inspect.exitStatus, 0) << inspect.err;
    for (const char* expected :
         {"Glintara kaleidoscope", "Filter/Effect/Video", "angle", "Range: 0 - 359 Default: 0",
          "turning", "Boolean. Default: true", "picture", "(0): kaleidoscope", "(1): capture",
          "width: [ 128, 4096 ]", "License                  GPL",
          "Binary package           Glintara"}) {
        EXPECT_NE(inspect.out.find(expected), std::string::npos) << expected << "\n" << inspect.out;
    }
}

// Every control of the table is a property of its name, with its range and default, which a
// controller may drive while playing.
TEST_F(GlintaraElement, EveryControlIsAPropertyWithTheTablesRangeAndDefault) {
    // A control that is a reaction must have no property at all. Every other control must be
    // controllable and mutable while playing, and must match the table's kind, range and default.
    GstElement* element = gst_element_factory_make("glintara", nullptr);
    ASSERT_NE(element, nullptr);
    for (const Control& control : controlTable()) {
        const std::string name(control.name);
        if (control.reaction) {
            EXPECT_EQ(g_object_class_find_property(G_OBJECT_GET_CLASS(element), name.c_str()),
                      nullptr);
            continue;
        }
        GParamSpec* property =
            g_object_class_find_property(G_OBJECT_GET_CLASS(element), name.c_str());
        ASSERT_NE(property, nullptr) << name;
        EXPECT_TRUE(property->flags & GST_PARAM_CONTROLLABLE) << name;
        EXPECT_TRUE(property->flags & GST_PARAM_MUTABLE_PLAYING) << name;
        // A switch has no range, so its least and most are compared as 0 and 1, and its default
        // TRUE counts as 1.
        double least = 0, most = 1, byDefault = 0;
        if (G_IS_PARAM_SPEC_INT(property)) {
            const auto* whole = G_PARAM_SPEC_INT(property);
            // Int bounds convert to double exactly, so the EXPECT_EQs below compare exact values.
            least = whole->minimum, most = whole->maximum, byDefault = whole->default_value;
            EXPECT_EQ(control.kind, ControlKind::Whole) << name;
        } else if (G_IS_PARAM_SPEC_DOUBLE(property)) {
            const auto* decimal = G_PARAM_SPEC_DOUBLE(property);
            least = decimal->minimum, most = decimal->maximum, byDefault = decimal->default_value;
            EXPECT_EQ(control.kind, ControlKind::Decimal) << name;
        } else {
            ASSERT_TRUE(G_IS_PARAM_SPEC_BOOLEAN(property)) << name;
            byDefault = G_PARAM_SPEC_BOOLEAN(property)->default_value ? 1 : 0;
            EXPECT_EQ(control.kind, ControlKind::Switch) << name;
        }
        EXPECT_EQ(least, control.least) << name;
        EXPECT_EQ(most, control.most) << name;
        EXPECT_EQ(byDefault, control.byDefault) << name;
    }
    gst_object_unref(element);
}

// A look saved as a preset comes back in another element, and gst-launch's @preset names it.
TEST_F(GlintaraElement, APresetSavedIsLoadedAgainAndNamedInALaunchLine) {
    // Saving writes the preset under XDG_DATA_HOME, which the suite points at a folder of its own;
    // presets kept outside that folder are neither read nor changed.
    GstElement* saving = gst_element_factory_make("glintara", nullptr);
    ASSERT_NE(saving, nullptr);
    ASSERT_TRUE(GST_IS_PRESET(saving));
    g_object_set(saving, "zoom", 2.5, "center-x", 0.25, "speed", -3, "turning", FALSE, nullptr);
    ASSERT_TRUE(gst_preset_save_preset(GST_PRESET(saving), "Wide"));
    gst_object_unref(saving);

    GError* error = nullptr;
    // In a launch line, @preset=Wide loads the saved preset into the element as it is built.
    GstElement* loaded = gst_parse_launch("glintara @preset=Wide", &error);
    ASSERT_NE(loaded, nullptr) << error->message;
    double zoom = 0, centerX = 0;
    int speed = 0;
    // Each variable starts at a value other than the saved one, so any property the preset failed
    // to restore makes a check fail.
    gboolean turning = TRUE;
    g_object_get(loaded, "zoom", &zoom, "center-x", &centerX, "speed", &speed, "turning", &turning,
                 nullptr);
    EXPECT_EQ(zoom, 2.5);
    EXPECT_EQ(centerX, 0.25);
    EXPECT_EQ(speed, -3);
    EXPECT_FALSE(turning);
    gst_object_unref(loaded);
}

TEST_F(GlintaraElement, InstalledIntoAPrefixItLoadsFromThere) {
    // Installs the build into a scratch prefix and points a new registry there. gst-inspect must
    // then report the plugin file from that prefix, and gst-launch must run with it.
    ScratchFolder prefix;
    const auto installed = installBuildInto(prefix.root());
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    const std::filesystem::path plugins = prefix.root() / GLINTARA_GST_PLUGIN_DIR;
    ASSERT_TRUE(std::filesystem::exists(plugins / "libgstglintara.so"));

    const std::vector<std::string> environment = {"GST_PLUGIN_PATH=" + plugins.string(),
                                                  "GST_REGISTRY=" + prefix.path("registry.bin"),
                                                  preloadForTools()};
    const auto inspect =
        runProcess({"/usr/bin/gst-inspect-1.0", "glintara"}, std::chrono::seconds(30), environment);
    ASSERT_EQ(inspect.exitStatus, 0) << inspect.err;
    EXPECT_NE(inspect.out.find(plugins.string()), std::string::npos) << inspect.out;
    // No caps follow glintara here, so the frame must come out at 640x640. pngenc with
    // snapshot=true ends the stream after the first frame it encodes.
    const auto launch =
        runProcess({"/usr/bin/gst-launch-1.0", "-q", "videotestsrc", "num-buffers=2", "!",
                    "glintara", "!", "videoconvert", "!", "pngenc", "snapshot=true", "!",
                    "filesink", "location=" + prefix.path("star.png")},
                   std::chrono::seconds(30), environment);
    ASSERT_EQ(launch.exitStatus, 0) << launch.err;
    EXPECT_EQ(cv::imread(prefix.path("star.png")).size(), cv::Size(640, 640));
}

// A frame size and format into the element, and the angle it starts from.
struct Feed {
    int width;
    int height;
    const char* format;
    // The angle of the first frame; turning is on, so each later frame adds one.
    int angle;
    int side = 640;       // asked downstream; 640 asks nothing
    int askedHeight = 0;  // asked downstream with the side as width, where not 0
    // Sets fill=true on the element and passes --fill to every glintara-render run.
    bool fill = false;
};

// gtest uses this to show the parameter in failure messages.
void PrintTo(const Feed& feed, std::ostream* out) {
    *out << feed.width << "x" << feed.height << " " << feed.format << " from " << feed.angle;
}

class ElementFeed : public GlintaraElement, public testing::WithParamInterface<Feed> {};

TEST_P(ElementFeed, GivesGlintaraRendersBytesAtEachFramesAngleAndKeepsTheTimes) {
    const Feed feed = GetParam();
    // The framerate 25/2 is checked again on the output, so a rate the element changed would show.
    const std::string caps = std::string("video/x-raw,format=") + feed.format +
                             ",width=" + std::to_string(feed.width) +
                             ",height=" + std::to_string(feed.height) + ",framerate=25/2";
    // A side of 640 with no asked height leaves the caps unconstrained and expects 640x640.
    // Otherwise the canvas is side by askedHeight, or side by side where askedHeight is 0: 136
    // gives 136x136, and 720 with 1280 gives 720x1280.
    const cv::Size canvas(feed.side, feed.askedHeight == 0 ? feed.side : feed.askedHeight);
    const std::string size = std::to_string(canvas.width) + "x" + std::to_string(canvas.height);
    const std::string asked = feed.side == 640
                                  ? bgrCaps()
                                  : bgrCaps(",width=" + std::to_string(canvas.width) +
                                            ",height=" + std::to_string(canvas.height));
    const PipelineRun run = runPipeline(
        beside("videotestsrc num-buffers=4 pattern=ball ! " + caps,
               "angle=" + std::to_string(feed.angle) + (feed.fill ? " fill=true" : ""), asked));
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_EQ(run.raw.size(), 4u);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out[0].picture.size(), canvas);
    // Frame n of "raw" and of "out" come from the same buffer through the tee, so the reference
    // renders raw[n] at angle + n.
    expectSameBytes(run.out, renderToolOf(run.raw, feed.angle, true, false, size, [&](std::size_t) {
                        return feed.fill ? std::vector<std::string>{"--fill"}
                                         : std::vector<std::string>{};
                    }));
    for (std::size_t n = 0; n < run.out.size(); ++n) {
        // Timestamps and durations pass through the element unchanged.
        EXPECT_EQ(run.out[n].pts, run.raw[n].pts) << "frame " << n;
        EXPECT_EQ(run.out[n].duration, run.raw[n].duration) << "frame " << n;
        EXPECT_EQ(run.out[n].rateNumerator, 25);
        EXPECT_EQ(run.out[n].rateDenominator, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SizesFormatsAngles, ElementFeed,
    testing::Values(Feed{640, 480, "BGR", 0}, Feed{320, 240, "BGR", 358},
                    Feed{1280, 720, "BGRx", 90}, Feed{641, 479, "BGRA", 200},
                    Feed{160, 90, "GRAY8", 45}, Feed{1280, 720, "BGRx", 300, 1080},
                    Feed{320, 240, "BGR", 10, 136}, Feed{1280, 720, "BGRx", 45, 1280, 720, true},
                    Feed{640, 480, "BGR", 5, 720, 1280}),
    [](const testing::TestParamInfo<Feed>& info) {
        // Builds names such as 640x480_BGR_to_720x1280 or 1280x720_BGRx_to_1280x720_filled; the
        // angle is not part of the name.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
               info.param.format + "_to_" + std::to_string(info.param.side) +
               (info.param.askedHeight ? "x" + std::to_string(info.param.askedHeight) : "") +
               (info.param.fill ? "_filled" : "");
    });

// I420, which an encoder takes as it is, is the renderer's bytes in BT.601 4:2:0, and says so:
// left unsaid, a picture this large would be read as BT.709.
TEST_F(GlintaraElement, AskedForI420ItGivesTheRenderersPictureInBt601) {
    const PipelineRun run = runPipeline(beside(
        "videotestsrc num-buffers=3 pattern=ball ! video/x-raw,format=BGR,width=1280,height=720",
        "angle=30", "video/x-raw,format=I420,width=1080,height=1080"));
    ASSERT_FALSE(run.error) << *run.error;
    // A size of "1080" asks glintara-render for the same 1080x1080 square that the caps ask of the
    // element.
    const std::vector<cv::Mat> expected = renderToolOf(run.raw, 30, true, false, "1080");
    ASSERT_EQ(run.out.size(), expected.size());
    for (std::size_t n = 0; n < run.out.size(); ++n) {
        const std::vector<cv::Mat>& planes = run.out[n].planes;
        // I420 maps to three planes: full-size Y, then U and V at half the width and half the
        // height.
        ASSERT_EQ(planes.size(), 3u);
        // I420 output is converted and subsampled, so it is held to a bound on yuv420Distance
        // instead of to equal bytes.
        EXPECT_LE(yuv420Distance(expected[n], planes[0], planes[1], planes[2]), 0.51)
            << "frame " << n;
        EXPECT_EQ(run.out[n].colorimetry, "bt601");
    }
}

// I420 as decoders give it, in the matrix and range its caps name.
struct YuvFeed {
    // kr and kb are the matrix's weights of red and blue in luma: 0.2126 and 0.0722 for BT.709,
    // 0.299 and 0.114 for BT.601.
    const char* colorimetry;
    double kr, kb;
    // When set, the samples span the full range 0 to 255 instead of the video range.
    bool fullRange;
};

void PrintTo(const YuvFeed& feed, std::ostream* out) {
    *out << "I420 in " << feed.colorimetry;
}

class ElementYuvFeed : public GlintaraElement, public testing::WithParamInterface<YuvFeed> {};

// Only the part the renderer reads is converted, by the element itself: the kaleidoscope is
// that of the frame's exact colours, within the rounding of one step in the frame.
TEST_P(ElementYuvFeed, TakesI420InTheColoursItsCapsName) {
    const YuvFeed feed = GetParam();
    // The caps set the colorimetry explicitly, so the element has to read the matrix and range
    // from the caps rather than guess them from the frame size.
    const PipelineRun run = runPipeline(beside(
        std::string("videotestsrc num-buffers=2 pattern=smpte ! video/x-raw,format=I420,width=800,"
                    "height=480,colorimetry=") +
            feed.colorimetry,
        "angle=12"));
    ASSERT_FALSE(run.error) << *run.error;
    std::vector<SinkFrame> exact;
    // The test converts each raw frame to BGR itself, with the same weights and range, to get the
    // exact colours that the reference is rendered from.
    for (const SinkFrame& raw : run.raw) {
        ASSERT_EQ(raw.planes.size(), 3u);
        SinkFrame frame;
        bgrOfYuv420(raw.planes[0], raw.planes[1], raw.planes[2], feed.kr, feed.kb, feed.fullRange)
            .convertTo(frame.picture, CV_8UC3);
        exact.push_back(frame);
    }
    const std::vector<cv::Mat> expected = renderToolOf(exact, 12, true, false);
    ASSERT_EQ(run.out.size(), expected.size());
    for (std::size_t n = 0; n < run.out.size(); ++n) {
        // Output may differ from that reference by at most one level per channel.
        EXPECT_LE(cv::norm(run.out[n].picture, expected[n], cv::NORM_INF), 1.0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Colorimetries, ElementYuvFeed,
                         testing::Values(YuvFeed{"bt709", 0.2126, 0.0722, false},
                                         YuvFeed{"1:4:0:0", 0.299, 0.114, true}),
                         [](const testing::TestParamInfo<YuvFeed>& info) {
                             return info.param.fullRange ? "Bt601FullRange" : "Bt709VideoRange";
                         });

TEST_F(GlintaraElement, HeldStillEveryFrameIsDrawnAtTheAngleProperty) {
    // With turning=false, every frame is drawn at 33, so the reference is rendered at a fixed
    // angle.
    const PipelineRun run = runPipeline(beside(
        "videotestsrc num-buffers=3 pattern=ball ! video/x-raw,format=BGR,width=640,height=480",
        "angle=33 turning=false"));
    ASSERT_FALSE(run.error) << *run.error;
    expectSameBytes(run.out, renderToolOf(run.raw, 33, false, false));
}

TEST_F(GlintaraElement, SteeredByItsPropertiesItGivesGlintaraRendersBytes) {
    const PipelineRun run = runPipeline(beside(
        "videotestsrc num-buffers=3 pattern=ball ! video/x-raw,format=BGR,width=640,height=480",
        "angle=30 speed=-5 center-x=0.25 center-y=0.625 zoom=1.19 turning=false fill=true"));
    ASSERT_FALSE(run.error) << *run.error;
    expectSameBytes(
        run.out, renderToolOf(run.raw, 30, false, false, "640", [](std::size_t) {
            // center-x and center-y become a single --center option written as x,y.
            return std::vector<std::string>{"--center", "0.25,0.625", "--zoom", "1.19", "--fill"};
        }));
    // In this second run turning keeps its default, true, and speed -5 is expected to turn frame n
    // to 30 - 5n, that is 30, 25 and 20. The extra --angle overrides the fixed 30. center-y is
    // left unset and is expected at 0.5.
    const PipelineRun turning = runPipeline(beside(
        "videotestsrc num-buffers=3 pattern=ball ! video/x-raw,format=BGR,width=640,height=480",
        "angle=30 speed=-5 center-x=0.75 picture=capture", bgrCaps()));
    ASSERT_FALSE(turning.error) << *turning.error;
    expectSameBytes(
        turning.out, renderToolOf(turning.raw, 30, false, true, "640", [](std::size_t n) {
            return std::vector<std::string>{"--center", "0.75,0.5", "--angle",
                                            std::to_string(30 - 5 * static_cast<int>(n))};
        }));
}

// A controller drives the zoom from 1 to 8 over the first three frames (80 ms apart): each
// frame is glintara-render's picture at the zoom of its time.
TEST_F(GlintaraElement, AControlSourceDrivesItsZoomFrameByFrame) {
    const PipelineRun run = runPipeline(
        beside("videotestsrc num-buffers=4 pattern=ball ! "
               "video/x-raw,format=BGR,width=640,height=480,framerate=25/2",
               "name=g turning=false"),
        [](GstElement* pipeline) {
            // prepare runs before PLAYING, so the binding is already in place for the first frame.
            const ElementPtr element = child(pipeline, "g");
            GstControlSource* source = gst_interpolation_control_source_new();
            // Linear mode interpolates between the two points below, so each frame gets the value
            // at its own time.
            g_object_set(source, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
            // Values from 0 to 1 stand for the property's range, 1 to 8.
            gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(source), 0, 0.0);
            gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(source),
                                               240 * GST_MSECOND, 1.0);
            gst_object_add_control_binding(
                GST_OBJECT(element.get()),
                gst_direct_control_binding_new(GST_OBJECT(element.get()), "zoom", source));
            // The binding holds its own reference to the source, so the test's reference is
            // dropped here.
            gst_object_unref(source);
        });
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_EQ(run.out.size(), 4u);
    expectSameBytes(run.out, renderToolOf(run.raw, 0, false, false, "640", [](std::size_t n) {
                        // Frame n at n × 80 ms has zoom 1 + 7n/3: 1, 3.333…, 5.666… and 8;
                        // std::min keeps it within the range's top. Printing 17 significant digits
                        // hands the renderer the same double.
                        const double zoom = std::min(8.0, 1.0 + 7.0 * static_cast<double>(n) / 3.0);
                        char text[32];
                        std::snprintf(text, sizeof text, "%.17g", zoom);
                        return std::vector<std::string>{"--zoom", text};
                    }));
    // Frame 0 and frame 3 must also differ from each other.
    EXPECT_GT(cv::norm(run.out[0].picture, run.out[3].picture, cv::NORM_INF), 0.0);
}

TEST_F(GlintaraElement, CapturePictureIsThePreparedFrameWithTheGuideAtEachAngle) {
    const PipelineRun run = runPipeline(beside(
        "videotestsrc num-buffers=3 pattern=smpte ! video/x-raw,format=BGR,width=800,height=600",
        "angle=120 picture=capture"));
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_FALSE(run.out.empty());
    // With no size asked, the guide picture comes out at 640x480.
    EXPECT_EQ(run.out[0].picture.size(), cv::Size(640, 480));
    expectSameBytes(run.out, renderToolOf(run.raw, 120, true, true));
}

TEST_F(GlintaraElement, CapturePictureAtALargerSizeIsNByThreeQuartersN) {
    const PipelineRun run = runPipeline(beside(
        "videotestsrc num-buffers=2 pattern=smpte ! video/x-raw,format=BGR,width=800,height=600",
        "angle=7 picture=capture", bgrCaps(",width=1080,height=810")));
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_FALSE(run.out.empty());
    // 810 is three quarters of 1080, the width the caps ask.
    EXPECT_EQ(run.out[0].picture.size(), cv::Size(1080, 810));
    expectSameBytes(run.out, renderToolOf(run.raw, 7, true, true, "1080"));
}

// Anamorphic frames (pixels 4/3 as wide as high, as HDV's) are prepared as they are shown:
// videotestsrc's ball, round in stored pixels, is shown 4/3 as wide as high, in I420 and BGR.
TEST_F(GlintaraElement, AnamorphicFramesArePreparedAsTheyAreShown) {
    // Pixels at 200 or more in every channel are taken as the white ball, and their bounding box
    // gives its shape. Width over height must be within 0.1 of 4/3, its shape as shown rather than
    // as stored.
    for (const char* format : {"I420", "BGR"}) {
        const PipelineRun run = runPipeline(
            std::string("videotestsrc num-buffers=1 pattern=ball ! video/x-raw,format=") + format +
            ",width=1440,height=1080,pixel-aspect-ratio=4/3 ! glintara picture=capture ! " +
            bgrCaps() + " ! " + sink("out"));
        ASSERT_FALSE(run.error) << *run.error;
        ASSERT_EQ(run.out.size(), 1u);
        cv::Mat white;
        cv::inRange(run.out[0].picture, cv::Scalar::all(200), cv::Scalar::all(255), white);
        const cv::Rect ball = cv::boundingRect(white);
        ASSERT_GT(ball.height, 8) << format;
        EXPECT_NEAR(static_cast<double>(ball.width) / ball.height, 4.0 / 3.0, 0.1)
            << format << ": the ball is " << ball.width << "x" << ball.height;
    }
}

TEST_F(GlintaraElement, ConvertedFromACameraFormatItRuns) {
    // videoconvert on each side of glintara lets negotiation settle on formats the element and the
    // I420 caps at the end accept. Only the number of frames is checked.
    const PipelineRun run = runPipeline(
        "videotestsrc num-buffers=2 is-live=true ! video/x-raw,format=YUY2,width=640,height=480 "
        "! videoconvert ! glintara ! videoconvert ! video/x-raw,format=I420 ! " +
        sink("out"));
    ASSERT_FALSE(run.error) << *run.error;
    EXPECT_EQ(run.out.size(), 2u);
}

// The sizes of the frames the appsink "out" takes, the element "g" switched to the guide
// picture after the second.
std::vector<cv::Size> sizesSwitchingToCapture(GstElement* pipeline) {
    // Both elements are looked up before playing. The appsink's max-buffers=1 keeps upstream from
    // running far ahead of the pulls, so frames are still to come when the switch is made.
    const ElementPtr element = child(pipeline, "g");
    const ElementPtr out = child(pipeline, "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<cv::Size> sizes;
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(out.get()))) {
        sizes.push_back(frameOf(sample).picture.size());
        gst_sample_unref(sample);
        if (sizes.size() == 2) {
            // A value of 1 selects capture; the switch happens while the pipeline is running.
            g_object_set(element.get(), "picture", 1, nullptr);  // capture
        }
    }
    return sizes;
}

TEST_F(GlintaraElement, PictureSetWhilePlayingSwitchesTheOutputAndItsSize) {
    const ElementPtr pipeline = launch(
        "videotestsrc num-buffers=8 ! video/x-raw,format=BGR,width=320,height=240 ! glintara "
        "name=g ! " +
        bgrCaps() + " ! appsink name=out sync=false max-buffers=1");
    ASSERT_TRUE(pipeline);
    // All eight frames must come through. The first is the 640x640 kaleidoscope and the last the
    // 640x480 guide picture.
    const std::vector<cv::Size> sizes = sizesSwitchingToCapture(pipeline.get());
    EXPECT_FALSE(busError(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    ASSERT_EQ(sizes.size(), 8u);
    EXPECT_EQ(sizes.front(), cv::Size(640, 640));
    EXPECT_EQ(sizes.back(), cv::Size(640, 480));
}

// Switching the picture as fast as a thread can while frames flow: each negotiation settles on
// one picture, never on the width of one and the height of the other.
TEST_F(GlintaraElement, PictureToggledWhileFramesFlowNeverBreaksTheNegotiation) {
    const ElementPtr pipeline = launch(
        "videotestsrc num-buffers=150 ! video/x-raw,width=320,height=240 ! glintara name=g "
        "! fakesink sync=false");
    ASSERT_TRUE(pipeline);
    const ElementPtr element = child(pipeline.get(), "g");
    std::atomic<bool> ended = false;
    // Writes `picture` from another thread without pause, alternating 0 and 1, until the bus gives
    // a result.
    std::jthread toggler([&] {
        for (int picture = 0; !ended; picture = 1 - picture) {
            g_object_set(element.get(), "picture", picture, nullptr);
        }
    });
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const std::optional<std::string> error = busError(pipeline.get());
    // Set only once busError has returned. The thread is joined before the pipeline goes back to
    // NULL, so no property write overlaps the teardown.
    ended = true;
    toggler.join();
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    // The run must end in end of stream; an error here means a negotiation broke.
    EXPECT_FALSE(error) << *error;
}

// Downstream holds the size at 1080x1080, where the guide picture cannot go: the element goes on
// with the kaleidoscope and says why on the bus.
TEST_F(GlintaraElement, APictureDownstreamCannotTakeIsRefusedWithAWarning) {
    const ElementPtr pipeline = launch(
        "videotestsrc num-buffers=6 ! video/x-raw,format=BGR,width=320,height=240 ! glintara "
        "name=g ! " +
        bgrCaps(",width=1080,height=1080") + " ! appsink name=out sync=false max-buffers=1");
    ASSERT_TRUE(pipeline);
    // Downstream caps fix the size at 1080x1080, so all six frames must keep that size after the
    // switch to capture.
    const std::vector<cv::Size> sizes = sizesSwitchingToCapture(pipeline.get());
    GstBus* bus = gst_element_get_bus(pipeline.get());
    // gst_bus_pop_filtered does not wait, so the warning must already be posted once every frame
    // has been pulled. It pops the first warning and discards earlier messages of other types.
    GstMessage* warning = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
    gst_object_unref(bus);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    EXPECT_EQ(sizes, std::vector<cv::Size>(6, cv::Size(1080, 1080)));
    ASSERT_NE(warning, nullptr) << "no warning on the bus";
    GError* said = nullptr;
    gst_message_parse_warning(warning, &said, nullptr);
    // The warning's text must name capture, the picture that was refused.
    EXPECT_NE(std::string(said->message).find("capture"), std::string::npos) << said->message;
    g_error_free(said);
    gst_message_unref(warning);
}

TEST_F(GlintaraElement, AFormatItDoesNotTakeFailsWithAnErrorNotACrash) {
    const PipelineRun linked = runPipeline(
        "videotestsrc num-buffers=2 ! video/x-raw,format=NV12 ! glintara ! " + sink("out"));
    ASSERT_TRUE(linked.error);
    EXPECT_NE(linked.error->find("glintara"), std::string::npos) << *linked.error;
    EXPECT_TRUE(linked.out.empty());

    // Caps pushed without asking first meet the element only when the stream starts.
    const ElementPtr pipeline = launch(
        "appsrc name=in format=time caps=video/x-raw,format=NV12,width=320,height=240,"
        "framerate=30/1 ! glintara ! fakesink");
    ASSERT_TRUE(pipeline);
    const ElementPtr source = child(pipeline.get(), "in");
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    gst_app_src_push_buffer(GST_APP_SRC(source.get()),
                            gst_buffer_new_allocate(nullptr, 320 * 240 * 3 / 2, nullptr));
    gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
    // The caps arrive with the first buffer and the element refuses them, so the pipeline must end
    // in a not-negotiated error, not a crash.
    const std::optional<std::string> pushed = busError(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    ASSERT_TRUE(pushed);
    EXPECT_NE(pushed->find("not-negotiated"), std::string::npos) << *pushed;
}

}  // namespace
}  // namespace glintara
