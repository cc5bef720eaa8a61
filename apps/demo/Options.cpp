/*
 * Parses the command line and prints its usage from one table of options. parseOptions looks up an
 * argument by name, takes the next argument where the entry asks for a value, and lets the entry's
 * read function check and store it. Usage and error texts are built from the same entries, so they
 * follow the table. Parsing stops at the first problem.
 */
#include "Options.h"

#include "CommandLine.h"

#include <iomanip>
#include <ostream>
#include <sstream>

namespace Demo {

namespace {

constexpr unsigned long MAX_FRAMES = 100000;

// What is wrong with a value, or nothing.
using Problem = std::string;

// One row of the table. An empty value marks a switch that takes no argument. read is a plain
// function pointer, so the lambdas given for it cannot capture anything; they reach the result
// through their options parameter.
struct KnownOption {
    std::string name;
    std::string value; // what the value stands for in the usage; empty for an option without one
    std::string help;  // what it does and allows, and its default
    // Reads the value into the options.
    Problem (*read)(const std::string& value, Options& options);

    std::string synopsis() const { return value.empty() ? name : name + " " + value; }
};

// A new option is one more entry here, and a field of Options.
const std::vector<KnownOption>& knownOptions()
{
    // The help texts quote the defaults from a fresh Options, so a changed default shows in the
    // usage by itself. The table is built on the first call and reused after that.
    const Options defaults;
    static const std::vector<KnownOption> known = {
        {"--out", "FOLDER", "the folder the frames go into, made when missing (" + defaults.outputFolder + ")",
         [](const std::string& value, Options& options) -> Problem {
             if (value.empty())
                 return "the folder name is empty";
             options.outputFolder = value;
             return {};
         }},
        {"--frames", "N",
         "how many frames of the orbit to render: 1 to " + std::to_string(MAX_FRAMES) + " (" +
             std::to_string(defaults.frames) + ")",
         [](const std::string& value, Options& options) -> Problem {
             unsigned long frames = 0;
             Problem problem = readWhole(value, 1, MAX_FRAMES, frames);
             // The field is set only for a good number, and MAX_FRAMES fits an int, so the cast
             // loses nothing.
             if (problem.empty())
                 options.frames = static_cast<int>(frames);
             return problem;
         }},
        {"--size", "WIDTHxHEIGHT",
         "the size of a frame in pixels, " + sizeLimits() + " (" + std::to_string(defaults.width) + "x" +
             std::to_string(defaults.height) + ")",
         [](const std::string& value, Options& options) -> Problem {
             return readSize(value, options.width, options.height);
         }},
        {"--renderer", "NAME", "what draws the frames: software (on the CPU) or gl (OpenGL, headless) (software)",
         [](const std::string& value, Options& options) -> Problem {
             if (value == "software")
                 options.renderer = Renderer::SOFTWARE;
             else if (value == "gl")
                 options.renderer = Renderer::GL;
             else
                 return "'" + value + "' is no render system: it must be software or gl";
             return {};
         }},
        {"--help", "", "prints this and exits",
         [](const std::string&, Options& options) -> Problem {
             // Parsing goes on after this, so a bad argument behind --help is still refused.
             options.help = true;
             return {};
         }},
    };
    return known;
}

std::string optionNames()
{
    const std::vector<KnownOption>& known = knownOptions();
    std::string names;
    // Commas go between the names and "and" before the last: "a, b and c".
    for (std::size_t i = 0; i < known.size(); ++i)
        names += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i].name;
    return names;
}

} // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const KnownOption* option = nullptr;
        // The whole argument must equal the name, so "--frames=5" is an unknown option.
        for (const KnownOption& candidate : knownOptions())
            if (argument == candidate.name)
                option = &candidate;
        if (!option) {
            parsed.error = "unknown option '" + argument + "'; the options are " + optionNames();
            return parsed;
        }
        std::string value;
        if (!option->value.empty()) {
            if (i + 1 == arguments.size()) {
                parsed.error = argument + " needs a value, " + option->value + ": " + option->help;
                return parsed;
            }
            // Stepping i past the value keeps it from being read as an option: "--out --help"
            // names a folder "--help".
            value = arguments[++i];
        }
        const Problem problem = option->read(value, parsed.options);
        if (!problem.empty()) {
            parsed.error = argument + ": ";
            parsed.error += problem;
            return parsed;
        }
    }
    return parsed;
}

void printUsage(std::ostream& out)
{
    out << "usage: tarn-demo";
    for (const KnownOption& option : knownOptions())
        out << " [" << option.synopsis() << ']';
    out << "\nrenders a camera orbit of the demo scene and writes its frames as PNG files\n";
    // setw holds for the next item alone, so just the synopsis is padded. The longest, "--size
    // WIDTHxHEIGHT", has 19 characters, which leaves a gap of three before the help.
    for (const KnownOption& option : knownOptions())
        out << "  " << std::left << std::setw(22) << option.synopsis() << option.help << '\n';
}

std::string frameFileName(int frame, int frameCount)
{
    std::ostringstream name;
    // A count of 96 has two digits, so frame 7 becomes "frame-07.png"; with 100 frames it is
    // "frame-007.png".
    name << "frame-" << std::setfill('0') << std::setw(static_cast<int>(std::to_string(frameCount).size())) << frame
         << ".png";
    return name.str();
}

} // namespace Demo
