// tarn-demo: renders a short camera orbit of one scene that shows every helper of the library at work,
// and writes the frames as PNG files.
#include "DemoScene.h"

#include <Tarn/SoftwareRenderSystem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// The defaults are repeated as text in usage, so change both together.
struct Options {
    std::string outputFolder = "tarn-demo-frames";
    int frames = 36;
    unsigned int width = 640;
    unsigned int height = 480;
};

void usage(std::ostream& out)
{
    out << "usage: tarn-demo [--out FOLDER] [--frames N] [--size WIDTHxHEIGHT]\n"
           "  renders N frames (36) of WIDTHxHEIGHT (640x480) pixels as PNG files into FOLDER\n"
           "  (tarn-demo-frames)\n";
}

// Returns false for an unknown option, a missing value or a value out of range; options may then
// be partly filled in. A repeated option overwrites the earlier one.
bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Without a following argument a known option falls through to the final else and is
        // rejected.
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) {
            options.outputFolder = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            // atoi gives 0 for text that is no number, which the check below turns away.
            options.frames = std::atoi(argv[++i]);
            if (options.frames < 1)
                return false;
        } else if (arg == "--size" && hasValue) {
            unsigned int w = 0, h = 0;
            // Both numbers must be read: "800x600" yields 2, while "800" yields 1 and is refused.
            if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
                return false;
            options.width = w;
            options.height = h;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        usage(std::cerr);
        return 2;
    }
    try {
        std::filesystem::create_directories(options.outputFolder);
        std::cout << "tarn-demo: " << options.frames << " frames of " << options.width << 'x' << options.height
                  << " into " << std::filesystem::absolute(options.outputFolder).string() << '\n';

        // Declared before the scene, which holds on to it, so that the scene is destroyed first.
        Tarn::Root root(std::make_unique<Tarn::SoftwareRenderSystem>());
        Demo::DemoScene scene(root, options.width, options.height);

        using Clock = std::chrono::steady_clock;
        Clock::duration rendering{};
        for (int frame = 0; frame < options.frames; ++frame) {
            // The position runs from 0 to just below 1: of 36 frames, frame 9 gives 0.25 and the
            // last 35/36. The cast prevents an integer division, which would always give 0.
            scene.update(static_cast<float>(frame) / options.frames);
            // Only the rendering is timed; updating the scene and writing the PNG stay outside.
            const auto start = Clock::now();
            root.renderOneFrame();
            rendering += Clock::now() - start;

            char name[32];
            // Zero padding keeps names in frame order when sorted, up to frame 999.
            std::snprintf(name, sizeof name, "frame-%03d.png", frame);
            const std::string path = (std::filesystem::path(options.outputFolder) / name).string();
            scene.getTarget().writeContentsToFile(path);
            std::cout << "frame " << frame + 1 << '/' << options.frames << ": " << path << '\n';
            scene.describe(std::cout);
        }
        // parse refuses fewer than one frame, so the divisor is not zero.
        const double ms = std::chrono::duration<double, std::milli>(rendering).count() / options.frames;
        std::cout << "tarn-demo: " << options.frames << " frames rendered, " << ms << " ms per frame\n";
    } catch (const std::exception& e) {
        std::cerr << "tarn-demo: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
