/*
 * Publishes the shown kaleidoscope as a PipeWire video source node. The constructor starts a
 * thread loop, connects, offers one picture size in BGRx or I420, and waits up to kMostWaitSeconds
 * for the daemon to take the node. When a reader picks a format, onParamChanged runs on the loop
 * thread, records format_ and asks for buffers laid out for it. take() runs on the caller's thread
 * under the loop lock: it sends a frame only while streaming, by filling a dequeued buffer and
 * triggering a cycle, since the node drives. If the core reports an error, daemonEnded_ makes
 * take() either end the run or reconnect at most once per kRetryEvery.
 */
#include "app/outputs/pipewire_camera.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/yuv420.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

constexpr const char* kNodeName = "glintara";
constexpr const char* kNodeDescription = "Glintara";
// The rate the node states; frames go out as the camera gives them.
constexpr int kStatedRate = 30;
// The preferred buffer count, offered within a range of 2 to 16.
constexpr int kBuffers = 4;
// Used for the absolute deadline in waitUntilReady.
constexpr int kMostWaitSeconds = 5;
// How often a camera whose daemon ended looks for it again; a failed look costs a socket call.
constexpr auto kRetryEvery = std::chrono::seconds(1);

// How a frame of `size` lies in a buffer in the format the reader took: its row stride (of
// the brightness plane, for I420) and its length.
struct BufferLayout {
    // In bytes: width × 4 for BGRx, and width for I420's brightness plane.
    int stride;
    std::size_t bytes;
};

// For example, 640×480 BGRx gives stride 2560 and 1228800 bytes. Any other format, including
// UNKNOWN, takes the I420 layout.
BufferLayout layoutOf(spa_video_format format, cv::Size size) {
    if (format == SPA_VIDEO_FORMAT_BGRx) {
        return {size.width * 4, static_cast<std::size_t>(size.area()) * 4};
    }
    return {size.width, packedYuv420Bytes(size)};
}

std::runtime_error pipewireError(const std::string& problem) {
    return std::runtime_error("PipeWire: " + problem);
}

// The thread loop's lock, held for a scope.
class LoopLock {
  public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pw_thread_loop* loop_;
};

// One library initialisation for the camera's lifetime.
struct PipewireLibrary {
    // As the first member, library_ is built before the loop and destroyed after the destructor's
    // release(), so pw_deinit comes last.
    PipewireLibrary() { pw_init(nullptr, nullptr); }
    ~PipewireLibrary() { pw_deinit(); }
    PipewireLibrary(const PipewireLibrary&) = delete;
    PipewireLibrary& operator=(const PipewireLibrary&) = delete;
};

class PipewireCamera final : public FrameOutput {
  public:
    PipewireCamera(cv::Size size, WhenPipewireEnds whenEnded, std::ostream& notes);
    ~PipewireCamera() override;
    PipewireCamera(const PipewireCamera&) = delete;
    PipewireCamera& operator=(const PipewireCamera&) = delete;

    void take(const ShownFrame& frame) override;
    std::string finish() override { return ""; }

  private:
    // Each callback is registered with `this` as its data and runs on the loop thread.
    static void onStateChanged(void* self, pw_stream_state, pw_stream_state, const char*) noexcept;
    static void onParamChanged(void* self, uint32_t id, const spa_pod* param) noexcept;
    static void onCoreError(void* self, uint32_t id, int, int, const char*) noexcept;

    void connect();
    void disconnect();
    void waitUntilReady();
    void release();
    void reconnectOrEnd();
    void offerBuffers(spa_video_format format);
    void fill(spa_buffer& buffer, const cv::Mat& picture);

    PipewireLibrary library_;
    cv::Size size_;
    WhenPipewireEnds whenEnded_;
    std::ostream& notes_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    // The hooks and event tables are registered by address, so they must live as long as the
    // listeners.
    spa_hook coreListener_{};
    pw_core_events coreEvents_{};
    spa_hook listener_{};
    pw_stream_events events_{};
    bool daemonEnded_ = false;  // set on the loop's thread, read under its lock
    bool endSaid_ = false;      // and not yet its return
    // Starts at the clock's epoch, so the first reconnect attempt happens at once.
    std::chrono::steady_clock::time_point nextLook_{};
    spa_video_format format_ = SPA_VIDEO_FORMAT_UNKNOWN;  // what the reader took
    std::uint64_t sequence_ = 0;
};

PipewireCamera::PipewireCamera(cv::Size size, WhenPipewireEnds whenEnded, std::ostream& notes)
    : size_(size), whenEnded_(whenEnded), notes_(notes) {
    // The loop thread is started before any connection. Callbacks therefore run concurrently,
    // which is why connect and waitUntilReady run under the lock.
    loop_ = pw_thread_loop_new("glintara-camera", nullptr);
    if (loop_ == nullptr) {
        throw pipewireError("its loop cannot be made");
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) < 0) {
        pw_thread_loop_destroy(loop_);  // the context goes with it
        throw pipewireError("its loop cannot be started");
    }
    // The timed wait inside waitUntilReady releases this lock while waiting, so the loop thread
    // can deliver state changes.
    pw_thread_loop_lock(loop_);
    try {
        connect();
        waitUntilReady();
    } catch (...) {
        // Unlocked first: release() stops the loop thread, which may be waiting for this lock.
        pw_thread_loop_unlock(loop_);
        release();
        throw;
    }
    pw_thread_loop_unlock(loop_);
}

PipewireCamera::~PipewireCamera() {
    release();
}

// Reached from the destructor and from the constructor's failure path; loop_ set to null makes a
// second call do nothing. The thread is stopped before the stream and core go, so no callback runs
// during teardown.
void PipewireCamera::release() {
    if (loop_ == nullptr) {
        return;
    }
    pw_thread_loop_stop(loop_);
    disconnect();
    if (context_ != nullptr) {
        pw_context_destroy(context_);
    }
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
}

// The formats offered: one picture size, BGRx or I420.
const spa_pod* enumFormat(spa_pod_builder& builder, cv::Size size) {
    // The size is fixed at the frame size, and the rate is only stated.
    spa_rectangle frameSize{static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)};
    spa_fraction rate{kStatedRate, 1};
    // In an enum choice the first value is the default, so BGRx appears twice: as the default and
    // as one of two alternatives (count 3).
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,                  //
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),                  //
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),              //
        SPA_FORMAT_VIDEO_format,                                                 //
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,  //
                               SPA_VIDEO_FORMAT_I420),                           //
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&frameSize),                    //
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
}

// The node and the connection go; the hooks go with them.
void PipewireCamera::disconnect() {
    // The stream goes before the core it was made on. The hooks and format are reset so the next
    // connect starts clean; the format stays unknown until a reader chooses one.
    if (stream_ != nullptr) {
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    if (core_ != nullptr) {
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    listener_ = {};
    coreListener_ = {};
    format_ = SPA_VIDEO_FORMAT_UNKNOWN;
}

void PipewireCamera::connect() {
    // A failed connect reports errno. daemonEnded_ is cleared only once a core exists.
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
        throw pipewireError(std::string("no daemon can be reached (") + std::strerror(errno) +
                            "); is pipewire running?");
    }
    daemonEnded_ = false;
    coreEvents_.version = PW_VERSION_CORE_EVENTS;
    coreEvents_.error = onCoreError;
    pw_core_add_listener(core_, &coreListener_, &coreEvents_, this);
    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION,
        kNodeDescription, nullptr);
    stream_ = pw_stream_new(core_, kNodeName, properties);  // takes the properties
    if (stream_ == nullptr) {
        throw pipewireError("the camera node cannot be made");
    }
    events_.version = PW_VERSION_STREAM_EVENTS;
    events_.state_changed = onStateChanged;
    events_.param_changed = onParamChanged;
    pw_stream_add_listener(stream_, &listener_, &events_, this);

    // The format pod is built in this stack buffer and used by pw_stream_connect before the
    // function returns.
    unsigned char scratch[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(scratch, sizeof scratch);
    const spa_pod* formats[] = {enumFormat(builder, size_)};
    // DRIVER lets take() start each graph cycle as a frame arrives. MAP_BUFFERS maps buffer memory
    // so fill() can write through data.data.
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
    if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, formats, 1) < 0) {
        throw pipewireError("the camera node cannot be published");
    }
}

// Until the daemon has taken the node (it is then paused, waiting for a reader).
void PipewireCamera::waitUntilReady() {
    timespec deadline{};
    // An absolute deadline kMostWaitSeconds from now, shared by every wait in the loop below.
    pw_thread_loop_get_time(loop_, &deadline, kMostWaitSeconds * SPA_NSEC_PER_SEC);
    for (;;) {
        const char* error = nullptr;
        const pw_stream_state state = pw_stream_get_state(stream_, &error);
        if (state == PW_STREAM_STATE_ERROR) {
            throw pipewireError(std::string("the camera node was refused: ") +
                                (error != nullptr ? error : "no reason given"));
        }
        // PAUSED or STREAMING both count as taken. This relies on the stream states being ordered.
        if (state >= PW_STREAM_STATE_PAUSED) {
            return;
        }
        // Woken by onStateChanged's signal. The state is read again after each wake, since any
        // change signals. A negative result means the deadline has passed.
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) < 0) {
            throw pipewireError("the daemon did not take the camera node");
        }
    }
}

void PipewireCamera::onStateChanged(void* self, pw_stream_state, pw_stream_state state,
                                    const char*) noexcept {
    auto& camera = *static_cast<PipewireCamera*>(self);
    // On entering streaming, the driving node starts one cycle at once rather than waiting for the
    // next take().
    if (state == PW_STREAM_STATE_STREAMING && pw_stream_is_driving(camera.stream_)) {
        pw_stream_trigger_process(camera.stream_);
    }
    // Wakes waitUntilReady on every state change.
    pw_thread_loop_signal(camera.loop_, false);
}

// An error on the connection itself: the daemon has gone.
void PipewireCamera::onCoreError(void* self, uint32_t id, int, int, const char*) noexcept {
    auto& camera = *static_cast<PipewireCamera*>(self);
    // Only errors on the core object itself mark the daemon as gone; errors about other objects
    // are ignored.
    if (id == PW_ID_CORE) {
        camera.daemonEnded_ = true;
        pw_thread_loop_signal(camera.loop_, false);
    }
}

// A reader has chosen a format: the buffers it needs are described.
void PipewireCamera::onParamChanged(void* self, uint32_t id, const spa_pod* param) noexcept {
    auto& camera = *static_cast<PipewireCamera*>(self);
    // A null param means the format was cleared; format_ is not changed then.
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    // Written on the loop thread; take() and fill() read it under the loop lock.
    camera.format_ = info.format;
    camera.offerBuffers(info.format);
}

// For example, at 640×480 in BGRx this asks for one block of 1228800 bytes with stride 2560, in
// memfd or plain memory.
void PipewireCamera::offerBuffers(spa_video_format format) {
    const BufferLayout layout = layoutOf(format, size_);
    unsigned char scratch[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(scratch, sizeof scratch);
    const spa_pod* buffers[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,  //
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(kBuffers, 2, 16),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),                             //
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int>(layout.bytes)),  //
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(layout.stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
    pw_stream_update_params(stream_, buffers, 1);
}

// Said once when the daemon ends: the run ends with it, or the node is published again, at
// most once a second, until a daemon takes it.
void PipewireCamera::reconnectOrEnd() {
    // The first take() after an outage either throws, ending the run through the loop, or writes
    // one note. Later calls only retry.
    if (!endSaid_) {
        if (whenEnded_ == WhenPipewireEnds::EndTheRun) {
            throw UserError("PipeWire: the daemon ended; the virtual camera is gone");
        }
        notes_ << "glintara: PipeWire: the daemon ended; the virtual camera is gone until it "
                  "returns"
               << std::endl;
        endSaid_ = true;
    }
    const auto now = std::chrono::steady_clock::now();
    // Retries at most once per kRetryEvery; calls in between drop the frame.
    if (now < nextLook_) {
        return;
    }
    nextLook_ = now + kRetryEvery;
    // Any half-made connection is dropped before trying again. A failed connect is torn down too,
    // leaving stream_ null so the next take() lands here.
    disconnect();
    try {
        connect();
    } catch (const std::runtime_error&) {
        disconnect();
    }
}

void PipewireCamera::take(const ShownFrame& frame) {
    // Held for the whole call, so loop-thread callbacks cannot change stream_ or format_ while a
    // frame is written.
    LoopLock lock(loop_);
    if (daemonEnded_ || stream_ == nullptr) {
        reconnectOrEnd();
        return;
    }
    const pw_stream_state state = pw_stream_get_state(stream_, nullptr);
    // Announces the return once per outage, when the new node has been taken.
    if (endSaid_ && state >= PW_STREAM_STATE_PAUSED) {
        notes_ << "glintara: PipeWire: the daemon is back, and the virtual camera with it"
               << std::endl;
        endSaid_ = false;
    }
    pw_buffer* buffer = nullptr;
    // No buffer is dequeued unless a reader is streaming, so the frame is dropped and take() never
    // waits.
    if (state == PW_STREAM_STATE_STREAMING) {
        buffer = pw_stream_dequeue_buffer(stream_);
    }
    if (buffer != nullptr) {
        fill(*buffer->buffer, frame.kaleidoscope);
        pw_stream_queue_buffer(stream_, buffer);
        // As driver, this starts a cycle so the queued frame goes out now, at the camera's pace.
        if (pw_stream_is_driving(stream_)) {
            pw_stream_trigger_process(stream_);
        }
    }
}

void PipewireCamera::fill(spa_buffer& buffer, const cv::Mat& picture) {
    // The whole frame goes in the first data plane.
    spa_data& data = buffer.datas[0];
    auto* bytes = static_cast<unsigned char*>(data.data);
    const BufferLayout layout = layoutOf(format_, size_);
    // An unmapped or undersized buffer is sent with a chunk size of 0 rather than written past.
    if (bytes == nullptr || data.maxsize < layout.bytes) {
        data.chunk->size = 0;
        return;
    }
    if (format_ == SPA_VIDEO_FORMAT_BGRx) {
        // The Mat wraps the buffer's bytes, so the conversion writes straight into them; the x
        // byte receives alpha.
        cv::Mat bgrxImage(size_, CV_8UC4, bytes);
        cv::cvtColor(picture, bgrxImage, cv::COLOR_BGR2BGRA);
    } else {
        Yuv420Planes planes = packedYuv420Planes(size_, bytes);
        bgrToYuv420(picture, planes.y, planes.cb, planes.cr);
    }
    data.chunk->offset = 0;
    data.chunk->size = static_cast<std::uint32_t>(layout.bytes);
    data.chunk->stride = layout.stride;
    // The header meta is set only if the buffers carry it. seq counts every frame filled, starting
    // at 0.
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->seq = sequence_;
    }
    ++sequence_;
}

}  // namespace

std::unique_ptr<FrameOutput> openPipewireCamera(cv::Size size, WhenPipewireEnds whenEnded,
                                                std::ostream& notes) {
    // Throws the constructor's runtime_error if no daemon takes the node in time.
    return std::make_unique<PipewireCamera>(size, whenEnded, notes);
}

}  // namespace glintara
