// The table of controls: values as people write them, as faders and hosts send them, and as
// every front door takes them.
#include "core/controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace glintara {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();  // refused

struct Written {
    const char* control;
    const char* text;
    double value;  // kNone: refused
};

void PrintTo(const Written& w, std::ostream* out) {
    *out << w.control << " '" << w.text << "'";
}

class WrittenValue : public testing::TestWithParam<Written> {};

TEST_P(WrittenValue, IsTakenInRangeOrRefused) {
    const Written& w = GetParam();
    const std::optional<double> read = readControlValue(*findControl(w.control), w.text);
    if (w.value == kNone) {
        EXPECT_FALSE(read) << *read;
    } else {
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, w.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WrittenValue,
    testing::Values(Written{"zoom", "2", 2}, Written{"zoom", "1.5", 1.5},
                    Written{"zoom", "9", kNone}, Written{"zoom", "0.99", kNone},
                    Written{"zoom", "nan", kNone}, Written{"zoom", "2e0", kNone},
                    Written{"angle", "-30", 330}, Written{"angle", "+725", 5},
                    Written{"angle", "-9223372036854775807", 353},
                    Written{"angle", "99999999999999999999", kNone}, Written{"angle", "1.5", kNone},
                    Written{"speed", "-359", -359}, Written{"speed", "360", kNone},
                    Written{"speed", "1.0", kNone}, Written{"turning", "off", 0},
                    Written{"turning", "true", 1}, Written{"turning", "yes", kNone},
                    Written{"center-x", "0.25", 0.25}, Written{"center-y", "1.01", kNone},
                    Written{"center-y", "", kNone}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

// A value from a host or a fader: taken at the range's nearest end, NaN as the default; and a
// fader's 0..1 spread over the range as frei0r always spread it.
struct Sent {
    const char* control;
    double value;
    bool normal;  // 0..1 of a fader, else the control's own value
    double taken;
};

void PrintTo(const Sent& s, std::ostream* out) {
    *out << s.control << (s.normal ? " normal " : " ") << s.value;
}

class SentValue : public testing::TestWithParam<Sent> {};

TEST_P(SentValue, IsTakenAtTheRangesEnd) {
    const Sent& s = GetParam();
    const Control& control = *findControl(s.control);
    Controls controls;
    setControl(controls, control, s.normal ? fromNormal(control, s.value) : s.value);
    EXPECT_DOUBLE_EQ(control.get(controls), s.taken);
    if (s.normal && !std::isnan(s.value) && s.value >= 0 && s.value <= 1 &&
        control.kind == ControlKind::Decimal) {
        EXPECT_NEAR(toNormal(control, control.get(controls)), s.value, 1e-12) << "no way back";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SentValue,
    testing::Values(Sent{"zoom", 20, false, 8}, Sent{"zoom", -1, false, 1},
                    Sent{"speed", -1000, false, -359}, Sent{"speed", 2.6, false, 3},
                    Sent{"center-y", std::nan(""), false, 0.5}, Sent{"turning", 0.7, false, 1},
                    Sent{"angle", 400, false, 359}, Sent{"angle", 0.5, true, 180},
                    Sent{"angle", 1.0 / 359, true, 1}, Sent{"angle", -0.3, true, 0},
                    Sent{"angle", std::nan(""), true, 0}, Sent{"zoom", 1.0 / 3, true, 2},
                    Sent{"zoom", 1, true, 8}, Sent{"zoom", 7, true, 8},
                    Sent{"center-x", 0.3, true, 0.3}, Sent{"center-x", std::nan(""), true, 0.5},
                    Sent{"speed", 0.5, true, 0}, Sent{"turning", 0.2, true, 0}),
    [](const auto& info) { return "Value" + std::to_string(info.index); });

// Each row's default is in its range and is what a Controls starts with, so that every front
// door left alone makes the bytes it always made.
TEST(ControlTable, DefaultsAreInRangeAndAreTheDefaultControls) {
    const Controls defaults;
    for (const Control& control : controlTable()) {
        EXPECT_EQ(withinRange(control, control.byDefault), control.byDefault) << control.name;
        EXPECT_EQ(control.get(defaults), control.byDefault) << control.name;
        EXPECT_EQ(findControl(control.name), &control);
        EXPECT_EQ(control.option, control.reaction ? "--react" : "--" + std::string(control.name));
    }
}

}  // namespace
}  // namespace glintara
