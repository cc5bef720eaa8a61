// tarn-viewer's command line: what it takes, and the messages for what it does not.
#include <Options.h>
#include <SizeCases.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using Viewer::parseOptions;

// Drives the viewer's parseOptions through an argument array like the one main receives, then
// checks its usage text and prepareShotFolder. The parse helper adds the program name, so the
// tables list only what a user would type. An empty error text stands for success, both from the
// parser and from the folder call; failures are matched by a fragment of the message, which leaves
// the rest of the wording free. The folder tests each get their own scratch folder from the
// ShotFolder fixture.
Viewer::ParsedOptions parse(std::vector<const char*> args)
{
    // args is a copy, so the insertion leaves the caller's table as it was.
    args.insert(args.begin(), "tarn-viewer");
    // No null pointer follows the last argument, unlike in main's argv, so the count alone marks
    // the end.
    return parseOptions(static_cast<int>(args.size()), args.data());
}

TEST(ViewerOptions, GoodCommandLinesGiveTheirValues)
{
    const struct {
        // Help ends the reading: "-h" followed by an unknown option gives no error. The lines
        // without a size expect the default of 800x600, those without --shots the folder ".".
        std::vector<const char*> args;
        std::string folder;
        unsigned int width, height;
        bool help;
    } cases[] = {
        {{}, ".", 800, 600, false},
        {{"--shots", "pictures"}, "pictures", 800, 600, false},
        {{"--size", "320x240", "--shots", "/tmp/x"}, "/tmp/x", 320, 240, false},
        {{"--help"}, ".", 800, 600, true},
        {{"-h", "--no-such-option"}, ".", 800, 600, true},
    };
    for (const auto& c : cases) {
        const Viewer::ParsedOptions parsed = parse(c.args);
        EXPECT_EQ(parsed.error, "") << c.args.size();
        EXPECT_EQ(parsed.options.shotFolder, c.folder);
        EXPECT_EQ(parsed.options.width, c.width);
        EXPECT_EQ(parsed.options.height, c.height);
        EXPECT_EQ(parsed.options.help, c.help);
    }
}

TEST(ViewerOptions, BadCommandLinesNameWhatIsWrong)
{
    const struct {
        std::vector<const char*> args;
        std::string message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"shots"}, "unknown option 'shots'"},
        {{"--shots"}, "option --shots needs a value"},
        {{"--shots", ""}, "option --shots needs a folder name"},
        {{"--size"}, "option --size needs a value"},
        {{"--size", "big"}, "option --size: 'big' is not WIDTHxHEIGHT"},
        {{"--size", "640x"}, "in '640x'"},
        {{"--size", "640x480x3"}, "in '640x480x3'"},
        {{"--size", "10x480"}, "16 to 8192"},
        {{"--size", "640x9000"}, "16 to 8192"},
    };
    for (const auto& c : cases) {
        const std::string error = parse(c.args).error;
        // No separate check for an empty error is needed, because none of the fragments is empty
        // and so none can be found in one.
        EXPECT_NE(error.find(c.message), std::string::npos) << "'" << error << "' lacks '" << c.message << "'";
    }
}

// The demo's reader: the same sizes, the same limits.
TEST(ViewerOptions, SizesWithinTheLimitsAreTakenAndEverythingElseIsRefused)
{
    for (const SizeCases::Accepted& c : SizeCases::accepted) {
        SCOPED_TRACE(c.text);
        const Viewer::ParsedOptions parsed = parse({"--size", c.text});
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.width, c.width);
        EXPECT_EQ(parsed.options.height, c.height);
    }
    for (const SizeCases::Refused& c : SizeCases::refused) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const std::string error = parse({"--size", c.text}).error;
        // Only the prefix is the viewer's own, with the word "option" in front; the quoted value
        // and the problem come from the shared table.
        for (const std::string& piece :
             {std::string("option --size: "), "'" + std::string(c.text) + "'", std::string(c.problem)})
            EXPECT_NE(error.find(piece), std::string::npos) << "\"" << error << "\" lacks \"" << piece << "\"";
    }
}

TEST(ViewerOptions, TheUsageNamesTheOptionsTheSizeLimitsAndTheKeys)
{
    std::ostringstream out;
    Viewer::printUsage(out);
    // The blank in "P " keeps a word that merely begins with P from passing as the key.
    for (const char* piece : {"--shots", "--size", "--help", "Esc", "P ", "each side 16 to 8192 (800x600)"})
        EXPECT_NE(out.str().find(piece), std::string::npos) << piece;
}

class ShotFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/tarn-viewer-options-XXXXXX";
        // A failure here makes GoogleTest skip the test body, so no test runs with an unset
        // scratch path; TearDown is still called.
        ASSERT_NE(::mkdtemp(name), nullptr);
        scratch = name;
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    std::filesystem::path scratch;
};

TEST_F(ShotFolder, AMissingFolderIsMade)
{
    // Neither level exists in the fresh scratch folder, so the call has to make a and then b.
    const std::filesystem::path folder = scratch / "a" / "b";
    EXPECT_EQ(Viewer::prepareShotFolder(folder.string()), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ShotFolder, AFolderThatCannotBeWrittenIsNamed)
{
    const std::filesystem::path file = scratch / "file";
    std::ofstream(file) << "not a folder";
    // The first path is itself a plain file, the second would need that file as its parent.
    for (const std::filesystem::path& folder : {file, file / "below"}) {
        const std::string error = Viewer::prepareShotFolder(folder.string());
        // The closing quote makes the match exact: for file / "below", a message naming only the
        // parent file would not do.
        EXPECT_NE(error.find("'" + folder.string() + "'"), std::string::npos) << error;
    }
}

} // namespace
