// tarn-demo's command line: what it accepts, what it refuses and says about it, and the frames' names.
#include "Options.h"
#include "CommandLine.h"
#include "SizeCases.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Demo::Options;
using Demo::parseOptions;

namespace {

// Feeds parseOptions, printUsage, frameFileName and prepareFolder with tables of inputs and
// compares what comes back. A parse gives an options value and an error text, and an empty error
// means the line was accepted. Accepted lines are held against default options changed by with,
// through sameOptions, while refused lines are checked by fragments that their message must
// contain. The folder test works on disk, in a scratch folder that its fixture makes beforehand
// and deletes afterwards. A field missing from sameOptions would go unnoticed in the table of
// accepted lines, so a new option has to be added to that comparison.
bool sameOptions(const Options& a, const Options& b)
{
    return a.outputFolder == b.outputFolder && a.frames == b.frames && a.width == b.width && a.height == b.height &&
           a.renderer == b.renderer && a.help == b.help;
}

// Starts from default options and lets change set only the fields a case is about, so each case
// also proves that the other fields kept their defaults. The parameter is a plain function
// pointer, so the lambdas passed in cannot capture anything.
Options with(void (*change)(Options&))
{
    Options options;
    change(options);
    return options;
}

} // namespace

TEST(DemoOptions, AcceptedCommandLines)
{
    // An option that takes a value takes the next argument whatever it looks like, so "--out
    // --frames" gives a folder called "--frames". When an option is repeated the last value holds:
    // frames 5 and then 9 leave 9.
    const struct {
        std::vector<std::string> arguments;
        Options expected;
    } cases[] = {
        {{}, Options()},
        {{"--out", "shots"}, with([](Options& o) { o.outputFolder = "shots"; })},
        {{"--out", "--frames"}, with([](Options& o) { o.outputFolder = "--frames"; })},
        {{"--frames", "1"}, with([](Options& o) { o.frames = 1; })},
        {{"--frames", "100000"}, with([](Options& o) { o.frames = 100000; })},
        {{"--frames", "007"}, with([](Options& o) { o.frames = 7; })},
        {{"--size", "16x8192"}, with([](Options& o) {
             // Both limits in one size, and the next case has them swapped, so a parser that mixed
             // up width and height would fail.
             o.width = 16;
             o.height = 8192;
         })},
        {{"--size", "8192x16"}, with([](Options& o) {
             o.width = 8192;
             o.height = 16;
         })},
        {{"--frames", "5", "--frames", "9"}, with([](Options& o) { o.frames = 9; })},
        {{"--help"}, with([](Options& o) { o.help = true; })},
        {{"--renderer", "gl"}, with([](Options& o) { o.renderer = Demo::Renderer::GL; })},
        {{"--renderer", "gl", "--renderer", "software"},
         with([](Options& o) { o.renderer = Demo::Renderer::SOFTWARE; })},
        {{"--size", "320x200", "--out", "a b", "--frames", "12"}, with([](Options& o) {
             o.width = 320;
             o.height = 200;
             o.outputFolder = "a b";
             o.frames = 12;
         })},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += " " + a;
        // Shown only with a failure; sameOptions gives a bare true or false, so this is what tells
        // which case broke.
        SCOPED_TRACE("tarn-demo" + line);
        const Demo::ParsedOptions parsed = parseOptions(c.arguments);
        EXPECT_EQ(parsed.error, "");
        EXPECT_TRUE(sameOptions(parsed.options, c.expected));
    }
}

// Each refusal names the option, the text it refused and what would be allowed.
TEST(DemoOptions, RefusedCommandLinesSayWhatIsWrongAndWhatIsAllowed)
{
    const struct {
        std::vector<std::string> arguments;
        // Each piece must occur somewhere in the message, in no set order. A size is split at its
        // first x, so "640x480x2" complains about '480x2' and "x480" about an empty width. The
        // width 4294967936 is 2^32 + 640: cut to 32 bits it would become an acceptable 640, so the
        // range has to be checked before any narrowing.
        std::vector<std::string> pieces;
    } cases[] = {
        {{"--fast"}, {"unknown option '--fast'", "--out, --frames, --size, --renderer and --help"}},
        {{"-h"}, {"unknown option '-h'"}},
        {{"--frames"}, {"--frames needs a value", "1 to 100000"}},
        {{"--out"}, {"--out needs a value", "FOLDER"}},
        {{"--size"}, {"--size needs a value", "16 to 8192"}},
        {{"--renderer"}, {"--renderer needs a value", "software", "gl"}},
        {{"--renderer", "GL"}, {"--renderer", "'GL' is no render system", "software or gl"}},
        {{"--out", ""}, {"--out", "empty"}},
        {{"--frames", "0"}, {"--frames", "'0'", "from 1 to 100000"}},
        {{"--frames", "100001"}, {"'100001'", "from 1 to 100000"}},
        {{"--frames", "-3"}, {"'-3'", "whole number from 1 to 100000"}},
        {{"--frames", "+3"}, {"'+3'", "whole number"}},
        {{"--frames", "12x"}, {"'12x'", "whole number"}},
        {{"--frames", " 12"}, {"' 12'", "whole number"}},
        {{"--frames", "1.5"}, {"'1.5'", "whole number"}},
        {{"--frames", "99999999999999999999999"}, {"too large", "1 to 100000"}},
        {{"--size", "640"}, {"--size", "'640'", "WIDTHxHEIGHT"}},
        {{"--size", "15x100"}, {"'15x100'", "'15'", "from 16 to 8192"}},
        {{"--size", "100x8193"}, {"'8193'", "from 16 to 8192"}},
        {{"--size", "640x480x2"}, {"'480x2'", "whole number"}},
        {{"--size", "x480"}, {"''", "whole number"}},
        {{"--size", "640X480"}, {"WIDTHxHEIGHT"}},
        {{"--size", "4294967936x480"}, {"from 16 to 8192"}},
        {{"--frames", "5", "--bogus"}, {"'--bogus'"}},
    };
    for (const auto& c : cases) {
        std::string line;
        // Quotes keep an empty argument or a leading blank, as in ' 12', visible in the trace.
        for (const std::string& a : c.arguments)
            line += " '" + a + "'";
        SCOPED_TRACE("tarn-demo" + line);
        const std::string error = parseOptions(c.arguments).error;
        // An accepted line ends the whole test here, so the cases after it are not run.
        ASSERT_NE(error, "");
        for (const std::string& piece : c.pieces)
            EXPECT_NE(error.find(piece), std::string::npos) << "\"" << error << "\" lacks \"" << piece << "\"";
    }
}

TEST(DemoOptions, SizesWithinTheLimitsAreTakenAndEverythingElseIsRefused)
{
    for (const SizeCases::Accepted& c : SizeCases::accepted) {
        SCOPED_TRACE(c.text);
        const Demo::ParsedOptions parsed = parseOptions({"--size", c.text});
        EXPECT_EQ(parsed.error, "");
        // Numbers are compared, not text: "0640x0480" must give 640 and 480, where an octal
        // reading of 0640 would give 416.
        EXPECT_EQ(parsed.options.width, c.width);
        EXPECT_EQ(parsed.options.height, c.height);
    }
    for (const SizeCases::Refused& c : SizeCases::refused) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const std::string error = parseOptions({"--size", c.text}).error;
        // The message must carry the option, the whole value and the part at fault: for "15x100"
        // that is "--size: ", "'15x100'" and the text about '15'.
        for (const std::string& piece :
             {std::string("--size: "), "'" + std::string(c.text) + "'", std::string(c.problem)})
            EXPECT_NE(error.find(piece), std::string::npos) << "\"" << error << "\" lacks \"" << piece << "\"";
    }
}

TEST(DemoOptions, UsageListsEveryOptionWithItsLimitsAndDefault)
{
    std::ostringstream usage;
    Demo::printUsage(usage);
    const std::string text = usage.str();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the usage line.
    EXPECT_EQ(text.rfind(
                  "usage: tarn-demo [--out FOLDER] [--frames N] [--size WIDTHxHEIGHT] [--renderer NAME] [--help]\n", 0),
              0u)
        << text;
    for (const char* piece : {"(tarn-demo-frames)", "1 to 100000 (96)", "16 to 8192 (640x480)",
                              "gl (OpenGL, headless) (software)", "--help"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in\n" << text;
}

// However many frames a run has, their names sort in the order of the frames.
TEST(DemoOptions, FrameNamesSortInFrameOrder)
{
    EXPECT_EQ(Demo::frameFileName(0, 1), "frame-0.png");
    EXPECT_EQ(Demo::frameFileName(7, 36), "frame-07.png");
    // The padding follows the digits of the count, not of the last index: 100 frames end at 99 and
    // still get three digits.
    EXPECT_EQ(Demo::frameFileName(99, 100), "frame-099.png");
    // Most of these counts lie around powers of ten, where the number of digits changes. Without
    // padding, "frame-10.png" would sort before "frame-9.png".
    for (int count : {1, 9, 10, 11, 99, 100, 101, 1000, 12345}) {
        SCOPED_TRACE(count);
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(count));
        for (int frame = 0; frame < count; ++frame)
            names.push_back(Demo::frameFileName(frame, count));
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        // is_sorted accepts equal neighbours, so repeated names need their own check; in a sorted
        // list they stand side by side.
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    }
}

namespace {

class FrameFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/tarn-demo-frames-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        scratch = name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test body starts.
        std::ofstream(scratch / "file") << "not a folder";
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    std::filesystem::path scratch;
};

} // namespace

// What --out names is made when missing; what stands in its way is told in plain words, naming it.
TEST_F(FrameFolder, AMissingFolderIsMadeAndWhatStandsInTheWayIsNamed)
{
    // Covers a folder that already exists, two missing levels made in one call, a plain file in
    // the folder's place, and a plain file as its parent. The last message ends in the system's
    // own wording for that error.
    const struct {
        std::filesystem::path folder;
        std::string message; // empty: the folder is there to be written into
    } cases[] = {
        {scratch, ""},
        {scratch / "a" / "b", ""},
        {scratch / "file", "the frame folder '" + (scratch / "file").string() + "' is not a folder"},
        {scratch / "file" / "below",
         "cannot make the frame folder '" + (scratch / "file" / "below").string() + "': Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(Demo::prepareFolder(c.folder.string(), "frame folder"), c.message);
        // A refused path must not have become a folder either. For the path below a file,
        // is_directory answers false instead of throwing, since the standard library counts that
        // as not found.
        EXPECT_EQ(std::filesystem::is_directory(c.folder), c.message.empty());
    }
}
