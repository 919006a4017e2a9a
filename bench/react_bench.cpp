// make bench, the music part: how soon a beat heard by the live program is in the picture.
// Inside scripts/private-session: a click track (ten clicks half a second apart) is played into
// a virtual sink of the private PipeWire, whose monitor the program listens to with
// --react beat:angle=30. The time from a click's first sample, as the sound server timed it,
// to the first frame shown stepped on, through the real windows; the camera is a still
// picture at 30 frames a second, held still between beats.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "app/inputs/sound_listener.hpp"
#include "app/loop/application.hpp"
#include "app/screen/highgui_screen.hpp"
#include "bench/still_camera.hpp"
#include "support/library_log.hpp"

extern char** environ;

namespace {

using namespace glintara;
using namespace std::chrono_literals;

constexpr int kClicks = 10;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs a program to its end; its status, or -1.
int run(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The real windows, noting when the kaleidoscope shown first differs from the one before.
class ChangeWatch final : public Screen {
  public:
    ChangeWatch(std::unique_ptr<Screen> screen, std::vector<double>& changes, std::mutex& mutex)
        : screen_(std::move(screen)), changes_(changes), mutex_(mutex) {}
    void show(const std::string& window, const cv::Mat& image) override {
        screen_->show(window, image);
        if (window != kKaleidoscopeWindow) {
            return;
        }
        if (!last_.empty() && cv::norm(image, last_, cv::NORM_INF) > 0.0) {
            const std::lock_guard lock(mutex_);
            changes_.push_back(wallSeconds());
        }
        image.copyTo(last_);
    }
    int waitKey(int delayMs) override { return screen_->waitKey(delayMs); }
    int waitKey(int delayMs, const std::function<bool()>& enough) override {
        return screen_->waitKey(delayMs, enough);
    }
    bool windowClosed() override { return screen_->windowClosed(); }

  private:
    std::unique_ptr<Screen> screen_;
    std::vector<double>& changes_;
    std::mutex& mutex_;
    cv::Mat last_;
};

}  // namespace

int main() {
    silenceLibraryLog();
    if (std::getenv("DISPLAY") == nullptr || std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        std::printf("the live program's beats: skipped (run inside scripts/private-session)\n");
        return 0;
    }
    const std::filesystem::path clicks =
        std::filesystem::temp_directory_path() /
        ("glintara-react-bench-" + std::to_string(getpid()) + ".wav");
    std::ostringstream track;
    track << "aevalsrc=exprs=if(gte(t\\,1)*lt(mod(t-1\\,0.5)\\,0.005)\\,0.8*sin(2*PI*2000*t)\\,0)"
          << ":s=48000:d=" << 1.0 + 0.5 * kClicks;
    if (run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", track.str(), "-c:a", "pcm_s16le",
             clicks.string()}) != 0 ||
        run({"pw-cli", "create-node", "adapter",
             "{ factory.name=support.null-audio-sink node.name=glintara-clicks "
             "media.class=Audio/Sink object.linger=true audio.position=[FL FR] }"}) != 0) {
        std::printf("the live program's beats: failed (no click track or virtual sink)\n");
        return 0;
    }
    std::this_thread::sleep_for(1s);

    std::mutex mutex;
    std::vector<double> beats, changes;
    std::atomic<bool> stop = false;
    Controls start;
    start.speed = 0;
    start.reactions.beat[0] = 30;
    const Platform platform{
        .openSource = [&] { return std::make_unique<StillCamera>(stop); },
        .openScreen =
            [&] { return std::make_unique<ChangeWatch>(openHighguiScreen(640), changes, mutex); },
        .openListener =
            [&] {
                return openSoundListener("glintara-clicks.monitor", [&](double heardAt) {
                    const std::lock_guard lock(mutex);
                    beats.push_back(heardAt);
                });
            },
        .start = start,
    };
    std::ostringstream out, err;
    std::thread program([&] { runApplication(platform, out, err, renderFrame); });
    std::this_thread::sleep_for(2s);
    run({"pw-play", "--target", "glintara-clicks", clicks.string()});
    std::this_thread::sleep_for(500ms);
    stop = true;
    program.join();
    std::filesystem::remove(clicks);

    std::vector<double> latencies;
    for (const double beat : beats) {
        const auto shown = std::upper_bound(changes.begin(), changes.end(), beat);
        if (shown != changes.end()) {
            latencies.push_back(*shown - beat);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        std::printf("the live program's beats: no beat was heard %s\n", err.str().c_str());
        return 0;
    }
    std::printf(
        "live, --react beat:angle=30, %zu of %d clicks heard: a beat in the picture after median "
        "%.1f ms, at most %.1f ms (%.1f frames at 30 a second)\n",
        beats.size(), kClicks, 1000 * latencies[latencies.size() / 2], 1000 * latencies.back(),
        latencies.back() * 30.0);
    return 0;
}
