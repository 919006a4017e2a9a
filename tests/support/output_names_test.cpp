// The names outputs write: the number field of a numbered name, and which two names meet at
// one file, through spellings, links (to files yet to be made too) and numbers.
#include "support/output_names.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/user_error.hpp"
#include "tests/helpers/pictures.hpp"

namespace glintara {
namespace {

using testing_support::ScratchFolder;

// path holds a printf-style field. seventh is the name expected for the number 7, and is unused
// when width is -1.
struct FieldCase {
    const char* name;
    const char* path;
    int width;  // -1: not a numbered name
    const char* seventh;
};

class NumberFields : public testing::TestWithParam<FieldCase> {};

// Presence of a field must agree with a width of 0 or more. The cases show that a % in the folder
// part is ignored, that a %0d counts as width 0, and that space padding, %s and two fields give no
// field.
TEST_P(NumberFields, OnlyTheFileNamesOwnFieldCounts) {
    const FieldCase c = GetParam();
    const std::optional<NumberField> field = numberFieldOf(c.path);
    ASSERT_EQ(field.has_value(), c.width >= 0);
    if (field) {
        EXPECT_EQ(field->width, c.width);
        EXPECT_EQ(numberedName(c.path, 7), c.seventh);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, NumberFields,
    testing::Values(
        FieldCase{"Plain", "s-%d.png", 0, "s-7.png"},
        FieldCase{"ZeroWidth", "s-%0d.png", 0, "s-7.png"},
        FieldCase{"Padded", "s-%04d.png", 4, "s-0007.png"},
        FieldCase{"PercentInAFolder", "100%/s-%04d.png", 4, "100%/s-0007.png"},
        FieldCase{"PercentOnlyInAFolder", "100%d/s.png", -1, ""},
        FieldCase{"TwoFields", "s-%d-%d.png", -1, ""},
        FieldCase{"SpacePadded", "s-%4d.png", -1, ""},
        FieldCase{"NotANumber", "s-%s.png", -1, ""}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });
// clang-format on

// Two names in a scratch folder, after a shell set-up there: a plain name, or a numbered one
// followed by "#" and the highest number it makes; a shared name, or "" for none.
struct MeetingCase {
    const char* name;
    const char* setup;
    const char* a;
    const char* b;
    const char* shared;
};

// Splits the written name at '#'. The part before it becomes a numbered name whose highest number
// is read by std::stoll from the part after; with no '#', the name is a single one. For example,
// "s-%d.png#8" becomes numbered(folder/"s-%d.png", 8).
NameSet nameSet(const std::string& written, const ScratchFolder& folder) {
    const std::size_t hash = written.find('#');
    if (hash == std::string::npos) {
        return NameSet::single(folder.path(written));
    }
    return NameSet::numbered(folder.path(written.substr(0, hash)),
                             std::stoll(written.substr(hash + 1)));
}

class NameMeetings : public testing::TestWithParam<MeetingCase> {};

// The names are only resolved, not written. For example, s-70.png does not meet s-%d.png up to 8.
// k-%d.png and k-%04d.png first share k-1111.png, so a run to 360 never meets but one to 99999
// does.
TEST_P(NameMeetings, AreFoundBeforeAnythingIsWritten) {
    const MeetingCase c = GetParam();
    ScratchFolder folder;
    const std::string setup = "cd '" + folder.root().string() + "' && " + c.setup;
    // The shell set-up runs inside the scratch folder; a nonzero exit stops the case before any
    // name is built.
    ASSERT_EQ(std::system(setup.c_str()), 0);
    const NameSet a = nameSet(c.a, folder);
    const NameSet b = nameSet(c.b, folder);
    // The expected shared name is compared exactly as listed. The other direction checks only
    // whether the names meet.
    EXPECT_EQ(a.sharedWith(b).value_or(""), c.shared);
    EXPECT_EQ(b.sharedWith(a).has_value(), std::string(c.shared) != "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, NameMeetings,
    testing::Values(
        MeetingCase{"AnotherSpelling", "mkdir d", "d/../x.png", "./x.png", "x.png"},
        MeetingCase{"LinkedFolder", "mkdir d && ln -s d e", "d/x.png", "e/x.png", "x.png"},
        MeetingCase{"HardLink", "touch x.png && ln x.png y.png", "x.png", "y.png", "x.png"},
        MeetingCase{"TwoFiles", "true", "x.png", "y.png", ""},
        MeetingCase{"LinkToAFileYetToBeMade", "ln -s k.png side.png", "side.png", "k.png", "k.png"},
        MeetingCase{"NumberedMakesTheInput", "true", "s-7.png", "s-%d.png#8", "s-7.png"},
        MeetingCase{"NumberedStopsBeforeIt", "true", "s-70.png", "s-%d.png#8", ""},
        MeetingCase{"PastTheLargestNumber", "true", "s-9999999999999999999.png", "s-%d.png#8", ""},
        MeetingCase{"NumberedPadsPastIt", "true", "s-7.png", "s-%02d.png#8", ""},
        MeetingCase{"NumberedLinkToTheInput", "mkdir out && ln -s ../in.png out/s-3.png",
                    "in.png", "out/s-%d.png#8", "in.png"},
        MeetingCase{"NumberedLinkPastTheEnd", "mkdir out && ln -s ../in.png out/s-9.png",
                    "in.png", "out/s-%d.png#8", ""},
        MeetingCase{"SameNamesOtherSpelling", "true", "k-%d.png#99", "k-%01d.png#99", "k-1.png"},
        MeetingCase{"PaddingMeetsInALongRun", "true", "k-%d.png#99999", "k-%04d.png#99999",
                    "k-1111.png"},
        MeetingCase{"PaddingNeverMeetsInAShortRun", "true", "k-%d.png#360", "k-%04d.png#360", ""},
        MeetingCase{"DigitsBeforeTheField", "true", "k-1%d.png#99", "k-%d.png#99", "k-11.png"},
        MeetingCase{"OtherExtension", "true", "k-%d.png#99", "k-%d.jpg#99", ""},
        MeetingCase{"OtherFolders", "mkdir a b", "a/k-%d.png#99", "b/k-%d.png#99", ""}),
    [](const testing::TestParamInfo<MeetingCase>& info) { return info.param.name; });
// clang-format on

TEST(NameSets, ANameThatCannotBeResolvedSaysWhatTheSystemSaid) {
    ScratchFolder folder;
    // a and b link to each other in a loop, so neither name below can be resolved.
    const std::string setup = "cd '" + folder.root().string() + "' && ln -s a b && ln -s b a";
    ASSERT_EQ(std::system(setup.c_str()), 0);
    for (const std::string name : {"a/x.png", "a/s-%d.png"}) {
        try {
            // The ternary picks the constructor that matches the name: numbered for "a/s-%d.png",
            // single for "a/x.png".
            numberFieldOf(name) ? NameSet::numbered(folder.path(name))
                                : NameSet::single(folder.path(name));
            ADD_FAILURE() << name << " was resolved";
        } catch (const UserError& error) {
            // The message must be the path as given, then the system's text for a link loop.
            EXPECT_EQ(std::string(error.what()),
                      folder.path(name) + ": Too many levels of symbolic links");
        }
    }
}

}  // namespace
}  // namespace glintara
