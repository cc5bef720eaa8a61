/*
 * Turns the command line into options or a single error text, and prints the usage. Reading goes
 * left to right over the defaults and ends at the first error or at a help request, so what
 * follows either is not looked at. Checks of a size's form and of the folder are left to the Demo
 * helpers, whose messages are passed on.
 */
#include "Options.h"

#include "Controller.h"

#include <CommandLine.h>

#include <ostream>

namespace Viewer {

ParsedOptions parseOptions(int argc, const char* const* argv)
{
    ParsedOptions parsed;
    Options& options = parsed.options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "--shots" || arg == "--size";
        // Checked before argv[++i] is read: with --shots as the last argument, i + 1 equals argc
        // and argv[argc] is a null pointer, from which no std::string may be built.
        if (takesValue && i + 1 >= argc) {
            parsed.error = "option " + arg + " needs a value";
            return parsed;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return parsed;
        } else if (arg == "--shots") {
            // The next argument is taken as it stands, so "--shots --help" names a folder "--help"
            // and prints no help.
            options.shotFolder = argv[++i];
            if (options.shotFolder.empty()) {
                parsed.error = "option --shots needs a folder name";
                return parsed;
            }
        } else if (arg == "--size") {
            const std::string problem = Demo::readSize(argv[++i], options.width, options.height);
            if (!problem.empty()) {
                parsed.error = "option --size: " + problem;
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
    return Demo::prepareFolder(folder, "shot folder");
}

void printUsage(std::ostream& out)
{
    // Freshly made options supply the default size in the text, so it follows the initialisers in
    // Options.
    const Options defaults;
    out << "usage: tarn-viewer [--shots FOLDER] [--size WIDTHxHEIGHT] [--help]\n"
           "  shows the demo scene in a window of WIDTHxHEIGHT pixels, "
        << Demo::sizeLimits() << " (" << defaults.width << 'x' << defaults.height
        << ");\n"
           "  P writes the frame as the next shot-NNNN.png that FOLDER does not hold, never over another file;\n"
           "  FOLDER is made when missing (the current folder)\n"
        << Controller::keyHelp() << Controller::windowKeyHelp();
}

} // namespace Viewer
