// What OSC messages ask of the controls, and how the changes reach a frame: in the order they
// came, the latest value of each control, however many came.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/loop/control_mailbox.hpp"
#include "app/loop/midi_map.hpp"
#include "app/loop/osc_address.hpp"
#include "support/user_error.hpp"

namespace glintara {
namespace {

// A quiet NaN. Every case that uses it expects interpretOsc to ignore the message, whether it is
// tagged 's' or 'f'.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One row of the table: an OSC address and its arguments, and either the controls those commands
// should give or the start of the reason for ignoring the message.
struct OscCase {
    const char* path;
    std::vector<OscArgument> arguments;
    Controls expected;    // the default controls after the commands
    const char* ignored;  // the reason's start, or nullptr
};

// gtest calls this to show a failing parameter. It prints the path, then each argument as its type
// tag followed by its number.
void PrintTo(const OscCase& c, std::ostream* out) {
    *out << c.path;
    for (const OscArgument& a : c.arguments) {
        *out << " " << a.type << a.number;
    }
}

class OscMessage : public testing::TestWithParam<OscCase> {};

// For each case, the commands are applied to default Controls and compared as a whole. Any control
// the message should not touch must therefore keep its default.
TEST_P(OscMessage, AsksForWhatItsAddressSays) {
    const OscCase& c = GetParam();
    const OscMeaning meaning = interpretOsc(c.path, c.arguments);
    if (c.ignored != nullptr) {
        EXPECT_EQ(meaning.count, 0);
        EXPECT_TRUE(meaning.ignoredBecause.starts_with(c.ignored)) << meaning.ignoredBecause;
        return;
    }
    // ASSERT stops the test here, so a message that was wrongly ignored prints its reason instead
    // of crashing on an empty command list.
    ASSERT_GT(meaning.count, 0) << meaning.ignoredBecause;
    Controls controls;
    // All commands are applied in order. This matters for /glintara/center, whose one message
    // yields two commands, one for each coordinate.
    for (int i = 0; i < meaning.count; ++i) {
        const ControlCommand& command = meaning.commands[static_cast<std::size_t>(i)];
        // Only Set is expected here, because these cases never address a preset slot. Recall and
        // Store are tested separately below.
        ASSERT_EQ(command.kind, ControlCommand::Kind::Set);
        setControl(controls, *command.control, command.value);
    }
    EXPECT_EQ(controls, c.expected);
}

// The expected values show the scaling. A /norm zoom of 1/3 gives 2, an integer zoom of 12 gives
// 8, a /norm speed of 1.0 gives 359, and an 'h' angle of 400 gives 359. A one-letter typo, a
// foreign prefix, a missing or extra argument and a slot of 1.5 or 0 are all refused.
INSTANTIATE_TEST_SUITE_P(
    Messages, OscMessage,
    testing::Values(
        OscCase{"/glintara/zoom", {{'f', 2.0}}, {.sample = {0.5, 0.5, 2.0}}, nullptr},
        OscCase{"/glintara/zoom/norm", {{'d', 1.0 / 3}}, {.sample = {0.5, 0.5, 2.0}}, nullptr},
        OscCase{"/glintara/zoom", {{'i', 12}}, {.sample = {0.5, 0.5, 8.0}}, nullptr},
        OscCase{
            "/glintara/center", {{'f', 0.25}, {'f', 0.75}}, {.sample = {0.25, 0.75, 1.0}}, nullptr},
        OscCase{"/glintara/speed", {{'i', -2}}, {.speed = -2, .sample = {}}, nullptr},
        OscCase{"/glintara/speed/norm", {{'f', 1.0}}, {.speed = 359, .sample = {}}, nullptr},
        OscCase{"/glintara/turning", {{'F', 0}}, {.turning = false, .sample = {}}, nullptr},
        OscCase{"/glintara/turning", {{'i', 0}}, {.turning = false, .sample = {}}, nullptr},
        OscCase{"/glintara/angle", {{'h', 400}}, {.angle = 359, .sample = {}}, nullptr},
        OscCase{"/glintara/beat-zoom",
                {{'f', 2.0}},
                {.sample = {}, .reactions = {.beat = {0, 0, 0, 0, 2.0}}},
                nullptr},
        OscCase{"/glintara/zom", {{'f', 2.0}}, {}, "no control"},
        OscCase{"/other/zoom", {{'f', 2.0}}, {}, "not a /glintara/"},
        OscCase{"/glintara/zoom", {{'s', kNan}}, {}, "its values are not numbers"},
        OscCase{"/glintara/zoom", {{'f', kNan}}, {}, "its values are not numbers"},
        OscCase{"/glintara/zoom", {}, {}, "a control takes one number"},
        OscCase{"/glintara/zoom", {{'f', 2}, {'f', 3}}, {}, "a control takes one number"},
        OscCase{"/glintara/center", {{'f', 0.5}}, {}, "center takes two"},
        OscCase{"/glintara/preset/recall", {{'f', 1.5}}, {}, "a preset slot"},
        OscCase{"/glintara/preset/store", {{'i', 0}}, {}, "a preset slot"}),
    [](const auto& info) { return "Message" + std::to_string(info.index); });

// For both addresses the slot number travels in the command's value, so slot 2 arrives as value 2.
TEST(OscMessage, RecallsAndStoresSlots) {
    const OscArgument two[] = {{'i', 2}};
    const OscMeaning recall = interpretOsc("/glintara/preset/recall", two);
    const OscMeaning store = interpretOsc("/glintara/preset/store", two);
    ASSERT_EQ(recall.count, 1);
    ASSERT_EQ(store.count, 1);
    EXPECT_EQ(recall.commands[0].kind, ControlCommand::Kind::Recall);
    EXPECT_EQ(store.commands[0].kind, ControlCommand::Kind::Store);
    EXPECT_EQ(store.commands[0].value, 2);
}

// Builds a Set command for a named control, with the control looked up by findControl.
ControlCommand setTo(const char* name, double value) {
    return {ControlCommand::Kind::Set, findControl(name), value};
}

// A frame takes the latest value of each control, and the slot calls, in the order they came;
// a flood from another thread holds no more than that.
TEST(ControlMailbox, GivesTheLatestValuesAndTheSlotCallsInOrder) {
    // The flood thread is joined before the other posts, so every one of its 100000 zoom values is
    // older than the zoom of 2.5 posted later.
    ControlMailbox mailbox;
    std::thread flood([&] {
        for (int i = 0; i < 100000; ++i) {
            mailbox.post(setTo("zoom", 1 + (i % 7)));
        }
    });
    flood.join();
    // Speed is posted first, as 5, and later overwritten by -5. Zoom 2.5 is posted between the
    // two.
    mailbox.post(setTo("speed", 5));
    mailbox.post({ControlCommand::Kind::Recall, nullptr, 3});
    mailbox.post(setTo("zoom", 2.5));
    mailbox.post(setTo("speed", -5));
    for (int i = 0; i < 20; ++i) {
        mailbox.post({ControlCommand::Kind::Store, nullptr, 4});
    }
    // This text is counted with the slot calls that were dropped: 5 dropped calls plus this one
    // make the ignored count of 6 checked below.
    mailbox.ignore("/glintara/x: no control has that name");

    std::vector<ControlCommand> commands;
    // The vector is reserved to mostCommands before take. The data pointer must not move, so take
    // fills room that is already allocated.
    commands.reserve(ControlMailbox::mostCommands());
    const auto* room = commands.data();
    Ignored ignored;
    mailbox.take(commands, ignored);
    EXPECT_EQ(commands.data(), room) << "taking allocated";
    // The recall, then zoom 2.5 and speed -5 in the order their latest values came, then the
    // stores, sixteen slot calls in all a frame: the other five are ignored.
    ASSERT_EQ(commands.size(), 2u + ControlMailbox::kMostCalls);
    EXPECT_EQ(commands[0].kind, ControlCommand::Kind::Recall);
    EXPECT_EQ(commands[1].control->name, "zoom");
    EXPECT_EQ(commands[1].value, 2.5);
    EXPECT_EQ(commands[2].control->name, "speed");
    EXPECT_EQ(commands[2].value, -5);
    EXPECT_EQ(commands.back().kind, ControlCommand::Kind::Store);
    EXPECT_EQ(ignored.count, 6);
    EXPECT_EQ(ignored.lastText(), "/glintara/x: no control has that name");

    // A second take with nothing posted in between gives no commands and a count of 0. Each take
    // empties the mailbox and resets the Ignored it is given.
    mailbox.take(commands, ignored);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(ignored.count, 0);
}

}  // namespace
}  // namespace glintara

namespace glintara {
namespace {

// MIDI bytes through a map: which control moves, and to what.
struct MidiCase {
    // Used both as the printed name and as the test-name suffix.
    const char* name;
    const char* map;  // nullptr: the default map
    std::vector<std::vector<unsigned char>> messages;
    Controls expected;  // the default controls after the messages
};

void PrintTo(const MidiCase& c, std::ostream* out) {
    *out << c.name;
}

class MidiMessages : public testing::TestWithParam<MidiCase> {};

TEST_P(MidiMessages, MoveTheControlsTheMapSays) {
    const MidiCase& c = GetParam();
    // The file name passed to parseMidiMap becomes the prefix of its error messages, as in
    // "map.txt:1:".
    MidiReader reader(c.map == nullptr ? MidiMap::defaults() : parseMidiMap(c.map, "map.txt"));
    Controls controls;
    for (const std::vector<unsigned char>& message : c.messages) {
        if (const std::optional<ControlCommand> command = reader.read(message)) {
            ASSERT_NE(command->control, nullptr);
            // A Toggle mirrors the current value within the control's range as least + most -
            // current. With least 0 and most 1, a current 1 becomes 0 and a current 0 becomes 1.
            const double value = command->kind == ControlCommand::Kind::Toggle
                                     ? command->control->least + command->control->most -
                                           command->control->get(controls)
                                     : command->value;
            setControl(controls, *command->control, value);
        }
    }
    EXPECT_EQ(controls, c.expected);
}

// In FourteenBitPair, controller 3 gives the high seven bits and controller 35 (3 + 32) the low
// seven bits, so 64 and 0 give 64 × 128 = 8192 out of 16383. In the file map, "channel 2" matches
// status 0xB1, which shows that file channels count from 1.
INSTANTIATE_TEST_SUITE_P(
    Bytes, MidiMessages,
    testing::Values(
        MidiCase{"FirstKnobIsZoom", nullptr, {{0xB0, 1, 127}}, {.sample = {0.5, 0.5, 8.0}}},
        MidiCase{"ThirdAndFourthSteer",
                 nullptr,
                 {{0xB3, 3, 0}, {0xB0, 4, 127}},
                 {.sample = {0.0, 1.0, 1.0}}},
        MidiCase{"SecondIsSpeed", nullptr, {{0xB0, 2, 0}}, {.speed = -359, .sample = {}}},
        MidiCase{"AnyNoteTurnsTurningOver",
                 nullptr,
                 {{0x90, 60, 100}},
                 {.turning = false, .sample = {}}},
        MidiCase{
            "TwoNotesTurnItBack", nullptr, {{0x90, 60, 100}, {0x80, 60, 0}, {0x99, 36, 1}}, {}},
        MidiCase{"NoteOnAtNoVelocityIsARelease", nullptr, {{0x90, 60, 0}}, {}},
        MidiCase{"FourteenBitPair",
                 nullptr,
                 {{0xB0, 3, 64}, {0xB0, 35, 0}},
                 {.sample = {8192.0 / 16383, 0.5, 1.0}}},
        MidiCase{"UnmappedAndShortAreNothing", nullptr, {{0xB0, 7, 127}, {0xC0, 1}, {0xF8}}, {}},
        MidiCase{"AFileMapsChannelsAndNotes",
                 "# a drum pad and two knobs\ncc 21 zoom channel 2\ncc 22 center-x\n"
                 "note 36 turning\n",
                 {{0xB0, 21, 127}, {0xB1, 21, 0}, {0xB5, 22, 127}, {0x90, 37, 90}, {0x90, 36, 90}},
                 {.turning = false, .sample = {1.0, 0.5, 1.0}}},
        MidiCase{"AMappedControllerAboveThirtyOneIsItsOwn",
                 "cc 40 zoom\n",
                 {{0xB0, 40, 127}},
                 {.sample = {0.5, 0.5, 8.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadMap {
    const char* text;
    const char* refusal;
};

class MidiMapFile : public testing::TestWithParam<BadMap> {};

TEST_P(MidiMapFile, RefusesALineNamingIt) {
    try {
        parseMidiMap(GetParam().text, "map.txt");
        ADD_FAILURE() << "accepted";
    } catch (const UsageMistake& mistake) {
        EXPECT_TRUE(std::string(mistake.what()).starts_with(GetParam().refusal)) << mistake.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MidiMapFile,
    testing::Values(BadMap{"cc 21 zom\n", "map.txt:1: no control"},
                    BadMap{"\ncc 128 zoom\n", "map.txt:2: a number is"},
                    BadMap{"note 36 zoom\n", "map.txt:1: a note turns a switch over"},
                    BadMap{"cc 21 zoom channel 17\n", "map.txt:1: a channel is"},
                    BadMap{"knob 1 zoom\n", "map.txt:1: a line is"},
                    BadMap{"note 40 recall\n", "map.txt:1: recall takes a slot"}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

}  // namespace
}  // namespace glintara
