// Starts of tarn-viewer that cannot work: each ends with a message saying why and a non-zero exit status,
// never with a crash.
#include "WindowHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

namespace {

using namespace ViewerTest;

// In arguments, this stands for a regular file made for the test: no folder can be made below it.
constexpr const char* FILE_IN_THE_WAY = "@file@";

// One row of the test table. The label in "what" also becomes the test's name, so two labels must
// differ in more than spaces and punctuation.
struct BadStart {
    const char* what;
    std::vector<std::string> arguments;
    // All but NoDisplay start a virtual display; DisplayWithoutGl starts it without GLX, and OldGl
    // keeps GLX but lowers the version reported.
    enum { NoDisplay, DisplayWithoutGl, Display, OldGl } display;
    int status;
    std::vector<std::string> message; // pieces the message shows
};

// GoogleTest finds this by its name and prints a parameter with it, instead of dumping the
// struct's bytes.
void PrintTo(const BadStart& start, std::ostream* out)
{
    *out << start.what;
}

class BadStartTest : public ::testing::TestWithParam<BadStart> {};

TEST_P(BadStartTest, EndsWithAMessageAndANonZeroStatus)
{
    const BadStart& start = GetParam();
    // Both are removed so that the viewer cannot open a window on the desktop of whoever runs the
    // tests. DISPLAY comes back only with a virtual display.
    std::map<std::string, std::optional<std::string>> environment = {{"DISPLAY", std::nullopt},
                                                                     {"WAYLAND_DISPLAY", std::nullopt}};
    // Declared before the viewer's process and so destroyed after it: the server outlives its
    // client.
    std::unique_ptr<VirtualDisplay> display;
    if (start.display != BadStart::NoDisplay) {
        std::string missing;
        // On CI a missing tool fails the test, so that the coverage is not lost unnoticed;
        // elsewhere the test is skipped.
        if (!haveVirtualDisplayTools(missing)) {
            if (std::getenv("CI"))
                FAIL() << "this start needs " << missing << " (Debian: xvfb xdotool)";
            GTEST_SKIP() << "no " << missing << " here (Debian: xvfb xdotool)";
        }
        display = std::make_unique<VirtualDisplay>(start.display != BadStart::DisplayWithoutGl);
        environment["DISPLAY"] = display->getName();
    }
    // Mesa reports this version as its own, one step below the 3.3 that the viewer asks for.
    if (start.display == BadStart::OldGl)
        environment["MESA_GL_VERSION_OVERRIDE"] = "3.2";

    char scratch[] = "/tmp/tarn-viewer-bad-start-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::filesystem::path file = std::filesystem::path(scratch) / "not-a-folder";
    std::ofstream(file) << "a file";
    std::vector<std::string> argv = {viewerPath()};
    for (std::string argument : start.arguments) {
        // "@file@/shots" becomes ".../not-a-folder/shots", which cannot be made because its parent
        // is a regular file.
        if (const std::size_t at = argument.find(FILE_IN_THE_WAY); at != std::string::npos)
            argument.replace(at, std::string(FILE_IN_THE_WAY).size(), file.string());
        argv.push_back(argument);
    }
    Process viewer(argv, environment);
    // The wait also drains the pipes, so the message is complete when it is searched. A crash
    // gives 128 or more and so matches no expected status.
    const std::optional<int> status = viewer.waitForExit(30);
    // Removed before the assertion, which leaves the test when it fails.
    std::filesystem::remove_all(scratch);
    ASSERT_TRUE(status) << start.what << ": still running";
    EXPECT_EQ(*status, start.status) << start.what << ":\n" << viewer.getErrors();
    for (const std::string& piece : start.message)
        EXPECT_NE(viewer.getErrors().find(piece), std::string::npos)
            << start.what << ": the message lacks \"" << piece << "\":\n"
            << viewer.getErrors();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, BadStartTest,
    ::testing::Values(
        BadStart{"no display", {}, BadStart::NoDisplay, 1, {"tarn-viewer: cannot open a window", "DISPLAY"}},
        BadStart{
            "a display without OpenGL", {}, BadStart::DisplayWithoutGl, 1, {"tarn-viewer: no OpenGL 3.3 core context"}},
        BadStart{"OpenGL older than 3.3", {}, BadStart::OldGl, 1, {"tarn-viewer: no OpenGL 3.3 core context"}},
        BadStart{"an unknown option",
                 {"--bogus"},
                 BadStart::Display,
                 2,
                 {"tarn-viewer: unknown option '--bogus'", "usage: tarn-viewer"}},
        BadStart{"a shot folder below a file",
                 {"--shots", std::string(FILE_IN_THE_WAY) + "/shots"},
                 BadStart::Display,
                 1,
                 {"tarn-viewer: cannot make the shot folder", "not-a-folder/shots'"}}),
    [](const ::testing::TestParamInfo<BadStart>& info) {
        // Test names may hold only letters, digits and underscores: "OpenGL older than 3.3"
        // becomes "OpenGL_older_than_3_3". The cast is needed because isalnum is undefined for
        // negative values.
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(GoodStart, HelpPrintsTheOptionsAndTheKeysAndOpensNoWindow)
{
    // Receives standard output followed by standard error, so a piece is found in either.
    std::string output;
    const std::optional<int> status = runToEnd({viewerPath(), "--help"}, {{"DISPLAY", std::nullopt}}, 30, &output);
    EXPECT_EQ(status, 0);
    for (const char* piece : {"usage: tarn-viewer", "--shots", "Esc"})
        EXPECT_NE(output.find(piece), std::string::npos) << piece << ":\n" << output;
}

} // namespace
