// Preset files: what a player writes by hand, what is refused with its line, and what the live
// program writes back.
#include "support/presets.hpp"

#include <gtest/gtest.h>

#include "support/user_error.hpp"

namespace glintara {
namespace {

// One preset text, read under the name "look.txt"; accepted texts are checked by the look laid
// over default Controls and the slot count, refused ones only by the start of the message.
struct PresetText {
    const char* name;
    const char* text;
    Controls look;        // the look over the defaults, when accepted
    int slots;            // how many slots
    const char* refusal;  // the start of the refusal, or nullptr
};

// Gives gtest the case name to print, instead of a dump of the struct's bytes.
void PrintTo(const PresetText& p, std::ostream* out) {
    *out << p.name;
}

class PresetFile : public testing::TestWithParam<PresetText> {};

// A refused case returns before the acceptance checks, so its look and slots are never compared.
TEST_P(PresetFile, IsReadOrRefusedNamingItsLine) {
    const PresetText& p = GetParam();
    if (p.refusal != nullptr) {
        try {
            parsePresets(p.text, "look.txt");
            // Reached only if parsePresets returned; ADD_FAILURE lets the test still end normally.
            ADD_FAILURE() << "accepted";
        } catch (const UsageMistake& mistake) {
            EXPECT_TRUE(std::string(mistake.what()).starts_with(p.refusal)) << mistake.what();
        }
        return;
    }
    const Presets presets = parsePresets(p.text, "look.txt");
    // Starts from default Controls, so a text naming nothing, as in Empty, must equal {}.
    Controls look;
    presets.look.applyTo(look);
    EXPECT_EQ(look, p.look);
    EXPECT_EQ(static_cast<int>(presets.slots.size()), p.slots);
}

// In LookAndSlots, zoom = 2 and center = 0.3,0.6 give the sample {0.3, 0.6, 2.0}; speed=-2 under
// [1] stays in that slot and leaves the look alone; sections [1] and [7] make the 2 slots, and a
// comment after a section header is allowed. LaterWins shows a repeated name keeping its last
// value and a "\r\n" ending being accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, PresetFile,
    testing::Values(
        PresetText{"Empty", "", {}, 0, nullptr},
        PresetText{"LookAndSlots",
                   "# a look\nzoom = 2\ncenter = 0.3,0.6\n\n[1]\nspeed=-2\n[7]  # seven\n"
                   "turning = off\n",
                   {.speed = 1, .sample = {0.3, 0.6, 2.0}},
                   2,
                   nullptr},
        PresetText{"LaterWins",
                   "angle = -30\nangle=10\nturning = false\r\n",
                   {.angle = 10, .turning = false, .sample = {}},
                   0,
                   nullptr},
        PresetText{
            "Reactions",
            "beat-angle = 30\nloudness-zoom = 3\n",
            {.sample = {}, .reactions = {.beat = {30, 0, 0, 0, 0}, .loudness = {0, 0, 0, 0, 3}}},
            0,
            nullptr},
        PresetText{"UnknownName", "zoom = 2\nzom = 3\n", {}, 0, "look.txt:2: no control"},
        PresetText{
            "OutOfRange", "\n\nzoom = 9\n", {}, 0, "look.txt:3: zoom takes a number from 1 to 8"},
        PresetText{"RefusedInASlot", "[2]\nspeed = 1.5\n", {}, 0, "look.txt:2: speed takes"},
        PresetText{"NoEquals", "zoom 2\n", {}, 0, "look.txt:1: a line is"},
        PresetText{"BadSection", "[0]\n", {}, 0, "look.txt:1: a section is"},
        PresetText{"OpenSection", "[3\n", {}, 0, "look.txt:1: a section is"},
        PresetText{"BadCentre", "center = 0.5\n", {}, 0, "look.txt:1: center takes"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the live program writes back is read again as the same looks.
TEST(PresetFile, WrittenIsReadBackTheSame) {
    Presets presets;
    presets.look = PresetValues::of(
        {.angle = 33, .speed = -4, .turning = false, .sample = {0.125, 0.75, 2.5}});
    // Slot 4 only, so the written text must keep the slot's number and not just its position.
    presets.slots[4] =
        PresetValues::of({.angle = 0, .speed = 7, .turning = true, .sample = {0.5, 0.5, 1.0}});
    // Writes the presets to text and parses it again, so the output must pass every parsing rule.
    const Presets read = parsePresets(writePresets(presets), "back.txt");
    Controls look, slot;
    read.look.applyTo(look);
    // at() throws if slot 4 was lost, which fails the test instead of reading nothing.
    read.slots.at(4).applyTo(slot);
    // Positional order here is angle, speed, turning, sample, the declaration order of Controls.
    EXPECT_EQ(look, (Controls{33, -4, false, {0.125, 0.75, 2.5}}));
    EXPECT_EQ(slot, (Controls{0, 7, true, {0.5, 0.5, 1.0}}));
}

}  // namespace
}  // namespace glintara
