/*
 * Turns the command line into options, checks the folder for shots and prints the usage text.
 * Failures come back as text rather than exceptions of its own: parseOptions fills parsed.error
 * and stops at the first bad argument, while prepareShotFolder returns the message, or an empty
 * string when the folder is usable. Parsing does not touch the file system.
 */
#include "Options.h"

#include "Controller.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace Viewer {

namespace {

bool parseSize(const std::string& text, unsigned int& width, unsigned int& height)
{
    unsigned int w = 0, h = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "800x600" converts two items and passes, "800x600p"
    // converts three and "800" only one, so both fail. The outputs are written only after the
    // range check, so a bad size leaves the caller's values alone.
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &rest) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace

ParsedOptions parseOptions(int argc, const char* const* argv)
{
    ParsedOptions parsed;
    Options& options = parsed.options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "--shots" || arg == "--size";
        // Checked before the branches below, which read argv[++i] without a test of their own.
        if (takesValue && i + 1 >= argc) {
            parsed.error = "option " + arg + " needs a value";
            return parsed;
        }
        // Help ends parsing at once, so arguments after it are not checked, but a bad one before
        // it is still reported.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return parsed;
        } else if (arg == "--shots") {
            options.shotFolder = argv[++i];
            if (options.shotFolder.empty()) {
                parsed.error = "option --shots needs a folder name";
                return parsed;
            }
        } else if (arg == "--size") {
            const std::string value = argv[++i];
            if (!parseSize(value, options.width, options.height)) {
                parsed.error = "option --size wants WIDTHxHEIGHT, 64 to 8192 pixels each, not '" + value + "'";
                return parsed;
            }
        } else {
            parsed.error = "unknown option '" + arg + "'";
            return parsed;
        }
    }
    return parsed;
}

std::string prepareShotFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // A folder that already exists is no error here, and missing parents are made too.
    fs::create_directories(folder, error);
    if (error)
        return "cannot make the shot folder '" + folder + "': " + error.message();
    if (!fs::is_directory(folder, error))
        return "the shot folder '" + folder + "' is not a folder";
    // Creating a file in a folder takes search permission as well as write permission, hence both
    // flags.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the shot folder '" + folder + "': " + std::generic_category().message(errno);
    return {};
}

void printUsage(std::ostream& out)
{
    out << "usage: tarn-viewer [--shots FOLDER] [--size WIDTHxHEIGHT] [--help]\n"
           "  shows the demo scene in a window of WIDTHxHEIGHT (800x600); P writes the frame as a PNG file\n"
           "  into FOLDER (the current folder)\n"
        << Controller::keyHelp() << Controller::windowKeyHelp();
}

} // namespace Viewer
