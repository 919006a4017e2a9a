// make bench, the OSC part: how soon a control sent over OSC is in the picture, and what a
// thousand messages a second do to the frame rate and the memory. The live loop runs with a
// still picture for a camera at 30 frames a second and no window; messages go over loopback
// through liblo, as a player's surface sends them.
#include <lo/lo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/inputs/osc_input.hpp"
#include "app/loop/application.hpp"
#include "app/loop/no_screen.hpp"
#include "app/loop/preset_slots.hpp"
#include "bench/still_camera.hpp"

namespace {

using namespace glintara;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 9301;

std::size_t residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

// What the loop drew: when each frame was rendered, and the side of the square it sampled.
struct Drawn {
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, int>> frames;
};

}  // namespace

int main() {
    std::atomic<bool> stop = false;
    Drawn drawn;
    drawn.frames.reserve(100000);
    PresetSlots slots("", {});
    std::ostringstream notes;
    Platform platform{
        .openSource = [&] { return std::make_unique<StillCamera>(stop); },
        .openScreen = [] { return std::make_unique<NoScreen>(); },
        .openInputs =
            [&] {
                std::vector<std::unique_ptr<ControlInput>> inputs;
                inputs.push_back(openOscInput("127.0.0.1", kPort, slots, notes));
                return inputs;
            },
        .windows = false,
    };
    const RenderStep render = [&](ImageWorkspace& workspace, double angle) {
        renderFrame(workspace, angle);
        const std::lock_guard lock(drawn.mutex);
        drawn.frames.emplace_back(Clock::now(), workspace.squareCut.width);
    };
    std::ostringstream out, err;
    std::thread program([&] { runApplication(platform, out, err, render); });
    std::this_thread::sleep_for(1s);

    // Latency: zoom 2 and back, five times a second; each from its sending to the first frame
    // drawn with it.
    lo_address address = lo_address_new("127.0.0.1", std::to_string(kPort).c_str());
    std::vector<std::pair<Clock::time_point, bool>> sent;  // zoom 2 or back to 1
    for (int i = 0; i < 50; ++i) {
        const bool closer = i % 2 == 0;
        sent.emplace_back(Clock::now(), closer);
        lo_send(address, "/glintara/zoom", "f", closer ? 2.0f : 1.0f);
        std::this_thread::sleep_for(200ms);
    }
    std::vector<double> latencies;
    {
        const std::lock_guard lock(drawn.mutex);
        const auto [least, most] =
            std::minmax_element(drawn.frames.begin(), drawn.frames.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; });
        const int zoomed = least->second, whole = most->second;
        for (const auto& [at, closer] : sent) {
            const int side = closer ? zoomed : whole;
            const auto shown =
                std::find_if(drawn.frames.begin(), drawn.frames.end(),
                             [&](const auto& f) { return f.first > at && f.second == side; });
            if (shown != drawn.frames.end()) {
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(shown->first - at).count());
            }
        }
    }
    std::sort(latencies.begin(), latencies.end());

    // A flood: a thousand messages a second for five seconds, against five quiet seconds.
    const auto rate = [&](Clock::time_point from, Clock::time_point to) {
        const std::lock_guard lock(drawn.mutex);
        const auto count =
            std::count_if(drawn.frames.begin(), drawn.frames.end(),
                          [&](const auto& f) { return f.first >= from && f.first < to; });
        return static_cast<double>(count) / std::chrono::duration<double>(to - from).count();
    };
    const auto quietFrom = Clock::now();
    std::this_thread::sleep_for(5s);
    const auto floodFrom = Clock::now();
    const std::size_t kbBefore = residentKilobytes();
    for (int i = 0; i < 5000; ++i) {
        lo_send(address, "/glintara/center/norm", "ff", (i % 100) / 100.0f, 0.5f);
        std::this_thread::sleep_until(floodFrom + std::chrono::milliseconds(i));
    }
    const auto floodTo = Clock::now();
    const std::size_t kbAfter = residentKilobytes();
    lo_address_free(address);
    stop = true;
    program.join();

    std::printf("OSC over loopback, a 30 fps camera, no window:\n");
    if (latencies.size() < sent.size()) {
        std::printf("  %zu of %zu messages never reached a frame\n", sent.size() - latencies.size(),
                    sent.size());
    }
    if (!latencies.empty()) {
        std::printf(
            "  from a message to the first frame drawn with it: median %.1f ms, most %.1f ms"
            " (a frame is 33.3 ms)\n",
            latencies[latencies.size() / 2], latencies.back());
    }
    std::printf("  frames a second: %.1f quiet, %.1f under 1000 messages a second\n",
                rate(quietFrom, floodFrom), rate(floodFrom, floodTo));
    std::printf("  memory over the flood: %zu kB to %zu kB\n", kbBefore, kbAfter);
    return 0;
}
