// The programs installed into a prefix work from there, as the README's examples run them.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <regex>
#include <set>

#include "tests/helpers/install.hpp"
#include "tests/helpers/pictures.hpp"
#include "tests/helpers/subprocess.hpp"

namespace glintara {
namespace {

using namespace testing_support;

TEST(Install, PutsBothProgramsInTheBinFolderOfThePrefixAndTheyRunFromThere) {
    ScratchFolder prefix;
    const auto installed = installBuildInto(prefix.root());
    // ASSERT, not EXPECT: each later check uses files the install put in the prefix, so a failed
    // install stops here and shows its stderr.
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    const std::filesystem::path bin = prefix.root() / "bin";
    EXPECT_TRUE(std::filesystem::exists(bin / "glintara"));
    // Where FFmpeg and MLT search under a prefix (FREI0R_PATH elsewhere).
    EXPECT_TRUE(std::filesystem::exists(prefix.root() / "lib/frei0r-1/glintara.so"));
    // The path comes from the prefix's bin folder, so the help and render calls below run the
    // installed copy, not the build's.
    const std::string render = (bin / "glintara-render").string();

    const auto help = runProcess({render, "--help"}, std::chrono::seconds(30));
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    EXPECT_NE(help.out.find("glintara-render"), std::string::npos) << help.out;

    ScratchFolder work;
    const cv::Mat scene = syntheticScene();
    ASSERT_TRUE(cv::imwrite(work.path("photo.png"), scene));
    // --angle 10 with a .png output makes a still; NORM_INF of 0 against renderOf(scene, 10) means
    // no byte differs.
    const auto still =
        runProcess({render, "--angle", "10", work.path("photo.png"), work.path("star.png")},
                   std::chrono::seconds(60));
    ASSERT_EQ(still.exitStatus, 0) << still.err;
    EXPECT_EQ(cv::norm(cv::imread(work.path("star.png")), renderOf(scene, 10), cv::NORM_INF), 0.0);
}

// `make deb` as a user runs it, in a build of its own; its package read back with dpkg-deb.
TEST(Install, TheDebianPackageHoldsEveryPieceWhereDebianLooksAndNeedsOnlyRuntimeLibraries) {
    // The source folder is passed to sh as $0, so it needs no quoting inside the command; the
    // empty MAKEFLAGS and MAKELEVEL entries keep an outer make's settings away from this one,
    // whose output is checked below for "Entering directory".
    const auto made = runProcess({"/bin/sh", "-c", "cd \"$0\" && make deb", GLINTARA_SOURCE_DIR},
                                 std::chrono::minutes(30), {"MAKEFLAGS=", "MAKELEVEL="});
    ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
    // Stdout and stderr are searched together; any warning or directory line from the build fails
    // the test.
    for (const char* noise : {"warning:", "Entering directory"}) {
        EXPECT_EQ((made.out + made.err).find(noise), std::string::npos) << made.out << made.err;
    }
    const std::string package = std::string(GLINTARA_SOURCE_DIR) + "/build-deb/glintara_" +
                                GLINTARA_VERSION + "_" + GLINTARA_DEB_ARCHITECTURE + ".deb";
    ASSERT_TRUE(std::filesystem::exists(package)) << package;

    const auto contents = runProcess({"/usr/bin/dpkg-deb", "--contents", package});
    ASSERT_EQ(contents.exitStatus, 0) << contents.err;
    std::set<std::string> files;
    // Each listing line ends with the entry's path, so the text after its last space is kept, such
    // as "./usr/bin/glintara".
    for (const std::string& line : linesOf(contents.out)) {
        files.insert(line.substr(line.rfind(' ') + 1));
    }
    // The triplet fills the architecture-specific library folders in the expected paths.
    const std::string multiarch = GLINTARA_MULTIARCH;
    for (const std::string& expected : std::vector<std::string>{
             "./usr/bin/glintara", "./usr/bin/glintara-render",
             "./usr/lib/" + multiarch + "/gstreamer-1.0/libgstglintara.so",
             "./usr/lib/frei0r-1/glintara.so", "./usr/share/kdenlive/effects/frei0r_glintara.xml",
             "./usr/share/man/man1/glintara.1.gz", "./usr/share/man/man1/glintara-render.1.gz",
             "./usr/share/doc/glintara/copyright", "./usr/share/doc/glintara/changelog.gz",
             "./usr/share/applications/glintara.desktop",
             "./usr/share/metainfo/org.glintara.Glintara.metainfo.xml",
             "./usr/share/icons/hicolor/scalable/apps/glintara.svg",
             "./usr/share/icons/hicolor/48x48/apps/glintara.png",
             "./usr/share/icons/hicolor/256x256/apps/glintara.png",
             "./usr/lib/" + multiarch + "/obs-plugins/glintara.so",
             "./usr/share/obs/obs-plugins/glintara/locale/en-US.ini"}) {
        // On a set, count is 0 or 1; the whole listing is printed so a misplaced file can be
        // found.
        EXPECT_TRUE(files.count(expected)) << expected << " is not in the package:\n"
                                           << contents.out;
    }

    const auto depends = runProcess({"/usr/bin/dpkg-deb", "--field", package, "Depends"});
    ASSERT_EQ(depends.exitStatus, 0) << depends.err;
    for (const char* runtime : {"libavcodec", "libopencv-core", "libgstreamer1.0-0", "libc6"}) {
        EXPECT_NE(depends.out.find(runtime), std::string::npos) << depends.out;
    }
    // No development package may appear anywhere in the field, on top of each runtime name being
    // present above.
    EXPECT_EQ(depends.out.find("-dev"), std::string::npos) << depends.out;

    // Lintian, Debian's own check of a package, finds nothing wrong with it.
    const auto lintian = runProcess({"/usr/bin/lintian", package}, std::chrono::minutes(5));
    EXPECT_EQ(lintian.exitStatus, 0) << lintian.out << lintian.err;
    // Empty output rules out every printed tag, not just the ones that change the exit status.
    EXPECT_EQ(lintian.out, "") << lintian.out;

    // No maintainer scripts: a postrm would leave the package in state "rc" once removed.
    const auto control = runProcess({"/usr/bin/dpkg-deb", "--info", package});
    // dpkg-deb --info lists the control members by name, so none of these names may appear in its
    // output.
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "conffiles"}) {
        EXPECT_EQ(control.out.find(script), std::string::npos) << control.out;
    }
}

// The launcher and what software centres read are as the desktop's own tools want them.
TEST(Install, TheDesktopEntryAndTheMetainfoValidate) {
    // The sources under packaging/ are validated, not the copies inside the package.
    const std::string packaging = std::string(GLINTARA_SOURCE_DIR) + "/packaging/";
    const auto entry =
        runProcess({"/usr/bin/desktop-file-validate", packaging + "glintara.desktop"});
    EXPECT_EQ(entry.exitStatus, 0) << entry.out << entry.err;
    // Printed hints fail too, not only a nonzero exit.
    EXPECT_EQ(entry.out, "") << entry.out;
    // --no-net keeps validation offline; it gets one minute.
    const auto metainfo = runProcess({"/usr/bin/appstreamcli", "validate", "--no-net",
                                      packaging + "org.glintara.Glintara.metainfo.xml"},
                                     std::chrono::minutes(1));
    EXPECT_EQ(metainfo.exitStatus, 0) << metainfo.out << metainfo.err;
}

// The manual page tells of every option glintara-render's own help lists, and each exit status.
TEST(Install, TheRenderToolsManualPageCoversItsHelp) {
    // Help comes from the built binary and the manual from the build folder, decompressed by zcat.
    const auto help = runProcess({GLINTARA_RENDER_BINARY, "--help"});
    const auto manual = runProcess(
        {"/usr/bin/zcat", std::string(GLINTARA_BUILD_DIR) + "/man/glintara-render.1.gz"});
    ASSERT_EQ(manual.exitStatus, 0) << manual.err;
    // The first alternative captures long option names of two or more letters that start and end
    // with a letter, such as "--frames" giving "frames"; the second captures an exit status 0 to 9
    // or 100 to 199 followed by one of six words, such as "2 usage".
    const std::regex option(
        "--([a-z][a-z-]*[a-z])|\\b(1[0-9][0-9]|[0-9])\\b (done|failed|usage|hung|"
        "interrupted|terminated)");
    std::set<std::string> terms;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
        std::string name = (*it)[1].str();
        // The manual writes each hyphen as "\-": for "a-b" the dash at 1 becomes "a\-b", the dash
        // moves to 2, and the search resumes at 4.
        for (std::size_t dash = name.find('-'); dash != std::string::npos;
             dash = name.find('-', dash + 2)) {
            name.insert(dash, "\\");
        }
        // Options are looked for as "\-\-name"; statuses as ".B " and the number, so each status
        // must open a bold line, as in ".B 2".
        terms.insert((*it)[1].matched ? "\\-\\-" + name : ".B " + (*it)[2].str());
    }
    // The set drops repeats, so 23 counts distinct terms.
    EXPECT_EQ(terms.size(), 23u) << "17 options and 6 exit statuses in:\n" << help.out;
    for (const std::string& term : terms) {
        EXPECT_NE(manual.out.find(term), std::string::npos) << term << " is not in the manual";
    }
}

}  // namespace
}  // namespace glintara
