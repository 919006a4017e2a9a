#include "gst/glintara_element.hpp"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include <gst/video/video.h>

#include "core/kaleidoscope_filter.hpp"
#include "core/yuv420.hpp"

using glintara::isCanvasSide;
using glintara::KaleidoscopeFilter;
using glintara::kDefaultCanvasSide;
using glintara::kLargestCanvasSide;
using glintara::kSmallestCanvasSide;
using glintara::Picture;

GST_DEBUG_CATEGORY_STATIC(glintara_debug);
#define GST_CAT_DEFAULT glintara_debug

namespace {

constexpr Picture kDefaultPicture = Picture::Kaleidoscope;

// The inputs taken: any size in these formats. I420, what decoders give, comes first: only
// the part the renderer reads is made BGR, in the matrix and range the caps name. The rest are
// the formats a camera frame is prepared from without a conversion beyond dropping a padding
// byte or spreading grey. Plain text, so that nothing is built (and nothing can throw) inside
// GStreamer's callbacks.
constexpr const char* kInputCaps =
    "video/x-raw, format=(string){ I420, BGR, BGRx, BGRA, GRAY8 }, width=(int)[1, 2147483647], "
    "height=(int)[1, 2147483647]";

// The picture, then one property for each row of the table of controls, by its name.
enum Property { kPropertyPicture = 1, kFirstControlProperty };

const glintara::Control* controlOf(guint id) {
    const auto table = glintara::controlTable();
    return id >= kFirstControlProperty && id - kFirstControlProperty < table.size()
               ? &table[id - kFirstControlProperty]
               : nullptr;
}

// The element's own C++ state, made in place when GObject makes the instance and destroyed
// when it is finalised.
struct ElementState {
    // The properties, under the object lock: they may be set from any thread.
    glintara::Controls controls;
    Picture picture = kDefaultPicture;
    bool angleSet = true;     // the next frame starts again from the angle property
    bool pictureSet = false;  // `picture` changed since the streaming thread last took it
    // The picture the caps are worked out for, under the object lock: while streaming, taken
    // from `picture` by the streaming thread before a buffer, so that every call of one
    // negotiation sees the same; before, `picture` itself, as pipelines are linked.
    Picture capsPicture = kDefaultPicture;
    bool streaming = false;  // between start and stop

    // From start to stop: the renderer and its images, used only by the streaming thread.
    std::unique_ptr<KaleidoscopeFilter> filter;
    Picture negotiated = kDefaultPicture;         // the picture the output caps were agreed for
    bool yuv420 = false;                          // put out as I420 rather than BGR
    std::optional<glintara::YuvMatrix> yuvInput;  // taken in as I420, in this matrix
    glintara::Ratio pixelAspect{1, 1};            // of the input, as its caps say
    cv::Mat fromYuv;                              // an I420 frame's part the renderer reads
};

}  // namespace

struct _GstGlintara {
    GstVideoFilter parent;
    ElementState state;
};

// GStreamer's own preset store takes every property as it stands: gst-launch-1.0's
// "glintara @preset=NAME" and applications' preset menus work as for its own elements.
G_DEFINE_TYPE_WITH_CODE(GstGlintara, gst_glintara, GST_TYPE_VIDEO_FILTER,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_PRESET, nullptr))

GType gst_glintara_picture_get_type(void) {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {static_cast<gint>(Picture::Kaleidoscope), "The NxN kaleidoscope", "kaleidoscope"},
            {static_cast<gint>(Picture::Capture),
             "The prepared N x 3N/4 frame with the red guide triangle", "capture"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("GstGlintaraPicture", values));
    }
    return type;
}

namespace {

GstGlintara* elementOf(gpointer object) {
    return GST_GLINTARA(object);
}

ElementState& stateOf(gpointer object) {
    return GST_GLINTARA(object)->state;
}

Picture capsPicture(GstGlintara* self) {
    GST_OBJECT_LOCK(self);
    const Picture picture = self->state.capsPicture;
    GST_OBJECT_UNLOCK(self);
    return picture;
}

// A control's value as a GValue of its kind holds it, and back.
double controlValueOf(const GValue* value, glintara::ControlKind kind) {
    switch (kind) {
        case glintara::ControlKind::Whole:
            return g_value_get_int(value);
        case glintara::ControlKind::Switch:
            return g_value_get_boolean(value) ? 1.0 : 0.0;
        case glintara::ControlKind::Decimal:
            break;
    }
    return g_value_get_double(value);
}

void setControlValue(GValue* value, glintara::ControlKind kind, double control) {
    switch (kind) {
        case glintara::ControlKind::Whole:
            g_value_set_int(value, static_cast<gint>(control));
            return;
        case glintara::ControlKind::Switch:
            g_value_set_boolean(value, control != 0.0);
            return;
        case glintara::ControlKind::Decimal:
            g_value_set_double(value, control);
            return;
    }
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstGlintara* self = elementOf(object);
    GST_OBJECT_LOCK(self);
    if (const glintara::Control* control = controlOf(id)) {
        glintara::setControl(self->state.controls, *control, controlValueOf(value, control->kind));
        self->state.angleSet = self->state.angleSet || control->name == "angle";
    } else if (id == kPropertyPicture) {
        const auto picture = static_cast<Picture>(g_value_get_enum(value));
        self->state.pictureSet = self->state.pictureSet || picture != self->state.picture;
        self->state.picture = picture;
        if (!self->state.streaming) {
            self->state.capsPicture = picture;
            self->state.pictureSet = false;
        }
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstGlintara* self = elementOf(object);
    GST_OBJECT_LOCK(self);
    if (const glintara::Control* control = controlOf(id)) {
        setControlValue(value, control->kind, control->get(self->state.controls));
    } else if (id == kPropertyPicture) {
        g_value_set_enum(value, static_cast<gint>(self->state.picture));
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

// A GValue holding the range of whole numbers from `low` to `high` in steps of `step`.
void setSteppedRange(GstStructure* structure, const char* field, int low, int high, int step) {
    GValue range = G_VALUE_INIT;
    g_value_init(&range, GST_TYPE_INT_RANGE);
    gst_value_set_int_range_step(&range, low, high, step);
    gst_structure_take_value(structure, field, &range);
}

// The outputs for one input structure, at its rate and at every canvas side N the renderer
// serves (N x N, or N x 3N/4 for the guide picture): I420 first, which encoders take as it is,
// then BGR, the renderer's own bytes. The caps cannot say that width and height go together;
// fixateCaps makes them, and setInfo refuses any pair that does not.
GstCaps* outputCapsFor(const GstStructure* input, Picture picture) {
    GstCaps* caps = gst_caps_new_empty();
    for (const char* format : {"I420", "BGR"}) {
        GstStructure* output =
            gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format, "pixel-aspect-ratio",
                              GST_TYPE_FRACTION, 1, 1, nullptr);
        setSteppedRange(output, "width", kSmallestCanvasSide, kLargestCanvasSide, 8);
        if (picture == Picture::Kaleidoscope) {
            setSteppedRange(output, "height", kSmallestCanvasSide, kLargestCanvasSide, 8);
        } else {
            setSteppedRange(output, "height", kSmallestCanvasSide * 3 / 4,
                            kLargestCanvasSide * 3 / 4, 6);
        }
        if (const GValue* rate = gst_structure_get_value(input, "framerate")) {
            gst_structure_set_value(output, "framerate", rate);
        }
        // Left unsaid, a large picture would be taken for BT.709.
        if (std::string_view(format) == "I420") {
            gst_structure_set(output, "colorimetry", G_TYPE_STRING, "bt601", nullptr);
        }
        caps = gst_caps_merge_structure(caps, output);
    }
    return caps;
}

// The output size settles on the side downstream asks for, by width or by height, or on the
// usual side when it asks for none; the other length follows from it.
GstCaps* fixateCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                    GstCaps* othercaps) {
    if (direction != GST_PAD_SINK) {
        return GST_BASE_TRANSFORM_CLASS(gst_glintara_parent_class)
            ->fixate_caps(trans, direction, caps, othercaps);
    }
    othercaps = gst_caps_make_writable(gst_caps_truncate(othercaps));
    GstStructure* output = gst_caps_get_structure(othercaps, 0);
    const bool capture = capsPicture(elementOf(trans)) == Picture::Capture;
    const auto heightOf = [capture](int side) { return capture ? side * 3 / 4 : side; };
    int side = kDefaultCanvasSide;
    int height = 0;
    if (!gst_structure_get_int(output, "width", &side)) {
        if (gst_structure_get_int(output, "height", &height)) {
            side = capture ? height * 4 / 3 : height;
        } else {
            side = kDefaultCanvasSide;
        }
        gst_structure_fixate_field_nearest_int(output, "width", side);
        gst_structure_get_int(output, "width", &side);
    }
    gst_structure_fixate_field_nearest_int(output, "height", heightOf(side));
    return gst_caps_fixate(othercaps);
}

// The inputs that give an output structure: any size in the formats taken, at its rate.
GstStructure* inputStructureFor(const GstStructure* output) {
    GstStructure* input = gst_structure_new_from_string(kInputCaps);
    if (const GValue* rate = gst_structure_get_value(output, "framerate")) {
        gst_structure_set_value(input, "framerate", rate);
    }
    return input;
}

GstCaps* transformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filter) {
    const Picture picture = capsPicture(elementOf(trans));
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        result = direction == GST_PAD_SINK
                     ? gst_caps_merge(result, outputCapsFor(structure, picture))
                     : gst_caps_merge_structure(result, inputStructureFor(structure));
    }
    if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    GST_DEBUG_OBJECT(trans, "%s caps %" GST_PTR_FORMAT " give %" GST_PTR_FORMAT,
                     direction == GST_PAD_SINK ? "sink" : "source", static_cast<void*>(caps),
                     static_cast<void*>(result));
    return result;
}

// How an I420 input's values stand for colours; BT.601 where the caps name no matrix.
glintara::YuvMatrix matrixOf(const GstVideoInfo* info) {
    glintara::YuvMatrix matrix;
    gdouble kr = 0.0;
    gdouble kb = 0.0;
    if (gst_video_color_matrix_get_Kr_Kb(info->colorimetry.matrix, &kr, &kb)) {
        matrix.kr = kr;
        matrix.kb = kb;
    }
    matrix.fullRange = info->colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    return matrix;
}

// The picture an output size is and the canvas it is rendered on: the guide picture N x 3N/4
// of a canvas side N, or a kaleidoscope of any canvas, the star that of its shorter side. A
// size that is both (640 x 480) is the picture the caps were worked out for.
std::optional<std::pair<Picture, cv::Size>> canvasServing(cv::Size out, Picture preferred) {
    const bool capture = isCanvasSide(out.width) &&
                         out == glintara::pictureSize(Picture::Capture, {out.width, out.width});
    const bool kaleidoscope = isCanvasSide(out.width) && isCanvasSide(out.height);
    if (capture && (preferred == Picture::Capture || !kaleidoscope)) {
        return std::pair(Picture::Capture, cv::Size(out.width, out.width));
    }
    if (kaleidoscope) {
        return std::pair(Picture::Kaleidoscope, out);
    }
    return std::nullopt;
}

gboolean setInfo(GstVideoFilter* videoFilter, GstCaps*, GstVideoInfo* inInfo, GstCaps*,
                 GstVideoInfo* outInfo) {
    GstGlintara* self = elementOf(videoFilter);
    self->state.yuvInput.reset();
    if (GST_VIDEO_INFO_FORMAT(inInfo) == GST_VIDEO_FORMAT_I420) {
        self->state.yuvInput = matrixOf(inInfo);
    }
    // Frames are prepared as they are shown: anamorphic pixels are not squeezed.
    self->state.pixelAspect = {GST_VIDEO_INFO_PAR_N(inInfo), GST_VIDEO_INFO_PAR_D(inInfo)};
    const cv::Size out(GST_VIDEO_INFO_WIDTH(outInfo), GST_VIDEO_INFO_HEIGHT(outInfo));
    if (const std::optional<std::pair<Picture, cv::Size>> served =
            canvasServing(out, capsPicture(self));
        served && self->state.filter) {
        self->state.negotiated = served->first;
        self->state.yuv420 = GST_VIDEO_INFO_FORMAT(outInfo) == GST_VIDEO_FORMAT_I420;
        try {
            self->state.filter->setCanvas(served->second);
            self->state.filter->setPixelAspect(self->state.pixelAspect);
        } catch (const std::exception& error) {
            GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("glintara could not set up its renderer"),
                              ("%s", error.what()));
            return FALSE;
        }
        return TRUE;
    }
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("glintara puts out W x H or N x 3N/4, each of W, H and N a multiple of 8 "
                       "from 128 to 4096"),
                      ("offered %dx%d", out.width, out.height));
    return FALSE;
}

// A view of a mapped packed frame; BGRx and BGRA are seen as four channels.
cv::Mat matOf(GstVideoFrame* frame) {
    return cv::Mat(GST_VIDEO_FRAME_HEIGHT(frame), GST_VIDEO_FRAME_WIDTH(frame),
                   CV_8UC(GST_VIDEO_FRAME_COMP_PSTRIDE(frame, 0)),
                   GST_VIDEO_FRAME_PLANE_DATA(frame, 0),
                   static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0)));
}

// The three planes of a mapped I420 frame.
glintara::Yuv420Planes yuv420PlanesOf(GstVideoFrame* frame) {
    const auto data = [&](int plane) {
        return static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame, plane));
    };
    return glintara::yuv420Planes(
        {GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame)}, {data(0), data(1), data(2)},
        {GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1),
         GST_VIDEO_FRAME_PLANE_STRIDE(frame, 2)});
}

// The rendered picture into the output frame, as it is or as I420's three planes.
void putOut(const cv::Mat& picture, bool yuv420, GstVideoFrame* out) {
    if (!yuv420) {
        cv::Mat bgr = matOf(out);
        picture.copyTo(bgr);
        return;
    }
    glintara::Yuv420Planes planes = yuv420PlanesOf(out);
    glintara::bgrToYuv420(picture, planes.y, planes.cb, planes.cr);
}

// Hands the properties set since the last frame to the renderer.
void applySettings(GstGlintara* self) {
    GST_OBJECT_LOCK(self);
    ElementState& state = self->state;
    glintara::Controls next = state.controls;
    if (!state.angleSet) {
        next.angle = state.filter->controls().angle;  // turning on from where it is
    }
    state.angleSet = false;
    state.filter->setControls(next);
    GST_OBJECT_UNLOCK(self);
}

// Before each buffer, the properties a controller drives take their values at its time, as
// GStreamer's own video filters do.
void beforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime streamTime = gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME,
                                                               GST_BUFFER_TIMESTAMP(buffer));
    if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
        gst_object_sync_values(GST_OBJECT(transform), streamTime);
    }
}

// The frame as the renderer takes it. Of an I420 frame only the centred 4:3 part, which is all
// the renderer reads, is made BGR, in its place in a picture of the frame's size.
cv::Mat frameOf(ElementState& state, GstVideoFrame* in) {
    if (!state.yuvInput) {
        return matOf(in);
    }
    const glintara::Yuv420Planes planes = yuv420PlanesOf(in);
    state.fromYuv.create(planes.y.size(), CV_8UC3);
    const cv::Rect part = glintara::centredFourByThree(planes.y.size(), state.pixelAspect);
    cv::Mat partImage = state.fromYuv(part);
    glintara::yuv420ToBgr(planes.y, planes.cb, planes.cr, part, *state.yuvInput, partImage);
    return state.fromYuv;
}

GstFlowReturn transformFrame(GstVideoFilter* videoFilter, GstVideoFrame* in, GstVideoFrame* out) {
    GstGlintara* self = elementOf(videoFilter);
    applySettings(self);
    try {
        ElementState& state = self->state;
        putOut(state.filter->render(frameOf(state, in), state.negotiated), state.yuv420, out);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("glintara could not render a frame"),
                          ("%s", error.what()));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// Before each buffer, in the streaming thread: a picture set since the last one is taken for
// the caps, and the output caps are agreed anew for it, with the same picture throughout. Where
// downstream cannot take it, the element goes on with the picture it has, and says so.
GstFlowReturn submitInputBuffer(GstBaseTransform* trans, gboolean discont, GstBuffer* input) {
    GstGlintara* self = elementOf(trans);
    GST_OBJECT_LOCK(self);
    const bool switching = self->state.pictureSet;
    const Picture wanted = self->state.picture;
    self->state.pictureSet = false;
    if (switching) {
        self->state.capsPicture = wanted;
    }
    GST_OBJECT_UNLOCK(self);
    if (switching) {
        gst_base_transform_reconfigure_src(trans);
    }
    const GstFlowReturn result = GST_BASE_TRANSFORM_CLASS(gst_glintara_parent_class)
                                     ->submit_input_buffer(trans, discont, input);
    if (switching && self->state.negotiated != wanted) {
        GST_OBJECT_LOCK(self);
        self->state.capsPicture = self->state.negotiated;
        GST_OBJECT_UNLOCK(self);
        GST_ELEMENT_WARNING(self, CORE, NEGOTIATION,
                            ("glintara cannot switch to the %s picture: downstream does not take "
                             "its size; it goes on with the %s",
                             wanted == Picture::Capture ? "capture" : "kaleidoscope",
                             wanted == Picture::Capture ? "kaleidoscope" : "capture"),
                            (nullptr));
    }
    return result;
}

gboolean start(GstBaseTransform* trans) {
    GstGlintara* self = elementOf(trans);
    try {
        self->state.filter = std::make_unique<KaleidoscopeFilter>();
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("glintara could not set up its renderer"),
                          ("%s", error.what()));
        return FALSE;
    }
    GST_OBJECT_LOCK(self);
    self->state.angleSet = true;  // every run starts from the angle property
    self->state.capsPicture = self->state.picture;
    self->state.pictureSet = false;
    self->state.streaming = true;
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

gboolean stop(GstBaseTransform* trans) {
    GstGlintara* self = elementOf(trans);
    GST_OBJECT_LOCK(self);
    self->state.streaming = false;
    self->state.capsPicture = self->state.picture;
    self->state.pictureSet = false;
    GST_OBJECT_UNLOCK(self);
    self->state.filter.reset();
    return TRUE;
}

void finalize(GObject* object) {
    stateOf(object).~ElementState();
    G_OBJECT_CLASS(gst_glintara_parent_class)->finalize(object);
}

// A control's property: its name, title and meaning from the table, of the type of its kind.
GParamSpec* controlProperty(const glintara::Control& control, GParamFlags flags) {
    // The table's texts are literals, so each view ends in a NUL and lives for ever.
    const char* name = control.name.data();
    const char* nick = control.title.data();
    const char* blurb = control.meaning.data();
    switch (control.kind) {
        case glintara::ControlKind::Whole:
            return g_param_spec_int(name, nick, blurb, static_cast<gint>(control.least),
                                    static_cast<gint>(control.most),
                                    static_cast<gint>(control.byDefault), flags);
        case glintara::ControlKind::Switch:
            return g_param_spec_boolean(name, nick, blurb, control.byDefault != 0.0, flags);
        case glintara::ControlKind::Decimal:
            break;
    }
    return g_param_spec_double(name, nick, blurb, control.least, control.most, control.byDefault,
                               flags);
}

void installProperties(GObjectClass* objectClass) {
    // Every property may change while playing, and a controller may drive it.
    constexpr auto flags =
        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                 GST_PARAM_MUTABLE_PLAYING | GST_PARAM_CONTROLLABLE);
    g_object_class_install_property(
        objectClass, kPropertyPicture,
        g_param_spec_enum("picture", "Picture",
                          "What to put out: the kaleidoscope, or the frame with the guide",
                          GST_TYPE_GLINTARA_PICTURE, static_cast<gint>(kDefaultPicture), flags));
    // The reactions to sound are last in the table: the element hears none.
    guint id = kFirstControlProperty;
    for (const glintara::Control& control : glintara::controlTable()) {
        if (!control.reaction) {
            g_object_class_install_property(objectClass, id++, controlProperty(control, flags));
        }
    }
}

void addPadTemplates(GstElementClass* elementClass) {
    GstCaps* sink = gst_caps_from_string(kInputCaps);
    gst_caps_set_simple(sink, "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
    GstCaps* source = gst_caps_from_string(
        "video/x-raw, format=(string){ I420, BGR }, width=(int)[128, 4096], "
        "height=(int)[96, 4096], "
        "pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)[0/1, 2147483647/1]");
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, source));
    gst_caps_unref(sink);
    gst_caps_unref(source);
}

}  // namespace

static void gst_glintara_class_init(GstGlintaraClass* klass) {
    GST_DEBUG_CATEGORY_INIT(glintara_debug, "glintara", 0, "Glintara kaleidoscope");
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    installProperties(objectClass);
    gst_type_mark_as_plugin_api(GST_TYPE_GLINTARA_PICTURE, static_cast<GstPluginAPIFlags>(0));

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Glintara kaleidoscope", "Filter/Effect/Video",
        "Turns each frame into a kaleidoscope of 25 copies of a triangle cut from it (its centre "
        "unless steered), turning as the frames go by",
        "Glintara developers");
    addPadTemplates(elementClass);

    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->transform_caps = transformCaps;
    transformClass->fixate_caps = fixateCaps;
    transformClass->start = start;
    transformClass->submit_input_buffer = submitInputBuffer;
    transformClass->stop = stop;
    transformClass->before_transform = beforeTransform;

    GstVideoFilterClass* videoFilterClass = GST_VIDEO_FILTER_CLASS(klass);
    videoFilterClass->set_info = setInfo;
    videoFilterClass->transform_frame = transformFrame;
}

static void gst_glintara_init(GstGlintara* self) {
    new (&self->state) ElementState();
}
