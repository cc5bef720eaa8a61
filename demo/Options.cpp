/*
 * Turns the command line into Options, prints the usage and names the frame files. One table,
 * knownOptions, drives it all: parseOptions finds an argument's entry there and calls its reader,
 * while the usage and the error messages take their texts from the same entries. Readers return a
 * text saying what is wrong, empty on success, and parseOptions stops at the first one that is not
 * empty.
 */
#include "Options.h"

#include <charconv>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <system_error>

namespace Demo {

namespace {

// These limits appear both in the checks and in the help texts. They also keep the readers' casts
// from unsigned long to int and unsigned int from losing anything.
constexpr unsigned long MAX_FRAMES = 100000;
constexpr unsigned long MIN_SIDE = 16;
constexpr unsigned long MAX_SIDE = 8192;

// What is wrong with a value, or nothing.
using Problem = std::string;

// A whole number from min to max written as decimal digits alone: no sign, no blanks, nothing after.
Problem readWhole(const std::string& text, unsigned long min, unsigned long max, unsigned long& out)
{
    const std::string allowed = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    unsigned long value = 0;
    const char* last = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign, nor a minus for an unsigned type, so
    // those inputs fail without a check of their own.
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Tested first because value is left at 0 on overflow, and the range check would then blame
    // the wrong thing.
    if (error == std::errc::result_out_of_range)
        return "'" + text + "' is too large: it must be " + allowed;
    // An empty text fails with an error, while "12px" reads 12 but stops before the end.
    if (error != std::errc() || end != last)
        return "'" + text + "' is not " + allowed;
    if (value < min || value > max)
        return "'" + text + "' is out of range: it must be " + allowed;
    // Written only on success, so a caller's variable keeps its old value after a problem.
    out = value;
    return {};
}

// One row of the option table. An empty value also tells parseOptions not to consume the next
// argument. The reader is a plain function pointer, so the lambdas in the table cannot capture
// anything.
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
    // The help texts quote most defaults from this object and so follow the fields of Options; the
    // default renderer is spelled out in its text.
    const Options defaults;
    // Built on the first call and shared by later ones, so the pointer parseOptions keeps to an
    // entry stays valid.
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
             if (problem.empty())
                 options.frames = static_cast<int>(frames);
             return problem;
         }},
        {"--size", "WIDTHxHEIGHT",
         "the size of a frame in pixels, each side " + std::to_string(MIN_SIDE) + " to " + std::to_string(MAX_SIDE) +
             " (" + std::to_string(defaults.width) + "x" + std::to_string(defaults.height) + ")",
         [](const std::string& value, Options& options) -> Problem {
             // Splits at the first x: "640x480x2" leaves "480x2" as the height, which readWhole
             // refuses.
             const std::size_t x = value.find('x');
             if (x == std::string::npos)
                 return "'" + value + "' is not WIDTHxHEIGHT, such as 640x480";
             unsigned long width = 0;
             unsigned long height = 0;
             Problem problem = readWhole(value.substr(0, x), MIN_SIDE, MAX_SIDE, width);
             // The height is read only if the width was good, so the message names the first bad
             // side.
             if (problem.empty())
                 problem = readWhole(value.substr(x + 1), MIN_SIDE, MAX_SIDE, height);
             if (!problem.empty())
                 return "in '" + value + "', " + problem;
             // Both sides are stored together once both are valid; a bad height does not leave a
             // new width behind.
             options.width = static_cast<unsigned int>(width);
             options.height = static_cast<unsigned int>(height);
             return {};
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
             // Only sets a flag. Parsing goes on, so a wrong argument after this one still gives
             // an error.
             options.help = true;
             return {};
         }},
    };
    return known;
}

// Joins the names for a sentence: "--out, --frames, --size, --renderer and --help".
std::string optionNames()
{
    const std::vector<KnownOption>& known = knownOptions();
    std::string names;
    for (std::size_t i = 0; i < known.size(); ++i)
        names += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i].name;
    return names;
}

} // namespace

// Reads the arguments from left to right and returns at the first error, with the options read
// before it already set. A repeated option overwrites the earlier one: "--frames 10 --frames 20"
// leaves 20.
ParsedOptions parseOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const KnownOption* option = nullptr;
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
            // Advancing i here keeps the loop from reading the value as an option. The next
            // argument is taken whatever it looks like, even one starting with dashes.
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
    // The column of 22 fits the longest synopsis, "--size WIDTHxHEIGHT" with 19 characters. A
    // longer one would need a wider column to stay apart from its help.
    for (const KnownOption& option : knownOptions())
        out << "  " << std::left << std::setw(22) << option.synopsis() << option.help << '\n';
}

// Pads the number to as many digits as frameCount has: frame 7 of 120 becomes "frame-007.png".
// Names of one run are then equally long and sort in frame order, as long as frame does not exceed
// frameCount.
std::string frameFileName(int frame, int frameCount)
{
    std::ostringstream name;
    name << "frame-" << std::setfill('0') << std::setw(static_cast<int>(std::to_string(frameCount).size())) << frame
         << ".png";
    return name.str();
}

} // namespace Demo
