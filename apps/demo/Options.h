// tarn-demo's command line: what it may ask for, the parser that reads it, and the names of the frames.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace Demo {

enum class Renderer { SOFTWARE, GL };

struct Options {
    std::string outputFolder = "tarn-demo-frames";
    int frames = 96; // one orbit: DemoScene::orbitFrames
    unsigned int width = 640;
    unsigned int height = 480;
    Renderer renderer = Renderer::SOFTWARE;
    bool help = false;
};

// What a command line asks for: the options, or why it was refused when error is not empty.
struct ParsedOptions {
    Options options;
    std::string error;
};

// Reads the arguments after the program's name. An option with a value takes the next argument, whatever
// it is; a repeated option takes its last value. Numbers are decimal digits alone, within their limits.
ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// Every option with its value, what it allows and its default.
void printUsage(std::ostream& out);

// "frame-<frame>.png", the number zero-padded to as many digits as frameCount has, so that the names of
// a run sort in the order of its frames.
std::string frameFileName(int frame, int frameCount);

} // namespace Demo
