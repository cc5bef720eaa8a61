// tarn-viewer's command line: what the window shows and where P writes its pictures.
#pragma once

#include <iosfwd>
#include <string>

namespace Viewer {

struct Options {
    std::string shotFolder = ".";
    unsigned int width = 800;
    unsigned int height = 600;
    bool help = false;
};

// The options of argv, or an error that names the offending argument; --help stops reading.
struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line is good
};
ParsedOptions parseOptions(int argc, const char* const* argv);

// An empty string when P can write pictures into the folder (made if missing), else why not, naming it.
std::string prepareShotFolder(const std::string& folder);

void printUsage(std::ostream& out);

} // namespace Viewer
