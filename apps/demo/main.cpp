// tarn-demo: renders a short camera orbit of one scene that shows every helper of the library at work,
// and writes the frames as PNG files.
#include "CommandLine.h"
#include "DemoScene.h"
#include "FrameWriter.h"
#include "Options.h"

#include <Tarn/Image.h>

#include <Tarn/SoftwareRenderSystem.h>
#ifdef TARN_DEMO_GL
#include <Tarn/GLRenderSystem.h>
#include <Tarn/HeadlessGLContext.h>
#endif

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Exits with 2 when the command line is refused, with 1 when the folder or the run fails, and with
// 0 after a full run or the help.
int main(int argc, char** argv)
{
    const Demo::ParsedOptions parsed = Demo::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // The error is looked at before help, since a refused line may have set help already.
    if (!parsed.error.empty()) {
        std::cerr << "tarn-demo: " << parsed.error << '\n';
        Demo::printUsage(std::cerr);
        return 2;
    }
    if (parsed.options.help) {
        Demo::printUsage(std::cout);
        return 0;
    }
    const Demo::Options& options = parsed.options;
    // The folder is checked before the scene is built, so an unusable one is reported before any
    // drawing time is spent.
    const std::string folderError = Demo::prepareFolder(options.outputFolder, "frame folder");
    if (!folderError.empty()) {
        std::cerr << "tarn-demo: " << folderError << '\n';
        return 1;
    }
    try {
        std::cout << "tarn-demo: " << options.frames << " frames of " << options.width << 'x' << options.height
                  << " into " << std::filesystem::absolute(options.outputFolder).string() << '\n';

        // The GL context is made before the Root and goes after it.
        std::unique_ptr<Tarn::RenderSystem> system;
#ifdef TARN_DEMO_GL
        // Locals go in reverse order: the writer, the scene, the root, then this context. The
        // system pointer above it is empty by then, having been moved into the root. The context
        // also has to exist before the GL render system is made.
        std::unique_ptr<Tarn::HeadlessGLContext> context;
        if (options.renderer == Demo::Renderer::GL) {
            context = std::make_unique<Tarn::HeadlessGLContext>();
            system = std::make_unique<Tarn::GLRenderSystem>();
            std::cout << "tarn-demo: drawing through OpenGL on " << context->getRenderer() << '\n';
        }
#else
        if (options.renderer == Demo::Renderer::GL)
            throw std::runtime_error("built without the OpenGL render system (TARN_BUILD_GL)");
#endif
        // Still null when software was chosen, which is also the default.
        if (!system)
            system = std::make_unique<Tarn::SoftwareRenderSystem>();
        Tarn::Root root(std::move(system));
        Demo::DemoScene scene(root, options.width, options.height);

        // zlib's fastest level: the default one took five times a frame's drawing at 1920 x 1080.
        Demo::FrameWriter writer([](const std::string& path, unsigned int width, unsigned int height,
                                    const unsigned char* rgba) { Tarn::writePng(path, width, height, rgba, 1); });
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        // Counts the time inside renderOneFrame alone; moving the scene and handing over the
        // picture stay out of it. The braces start it at zero.
        Clock::duration rendering{};
        for (int frame = 0; frame < options.frames; ++frame) {
            // The cast makes this a fraction; dividing two ints would give 0 for every frame. With
            // 96 frames, frame 48 is at 0.5 and the last at 95/96, so 1 is not reached.
            scene.update(static_cast<float>(frame) / options.frames);
            const auto start = Clock::now();
            root.renderOneFrame();
            rendering += Clock::now() - start;

            const std::string path =
                (std::filesystem::path(options.outputFolder) / Demo::frameFileName(frame, options.frames)).string();
            // The size is asked of the target, not taken from the options, because update resizes
            // it late in the orbit and write refuses a buffer that does not match its size.
            const Tarn::RenderTarget& target = scene.getTarget();
            // This waits while the writer is full, so a slow disk lengthens the total time but not
            // the rendering time.
            writer.write(path, target.getWidth(), target.getHeight(), target.getColourBuffer());
            std::cout << "frame " << frame + 1 << '/' << options.frames << ": " << path << '\n';
            scene.describe(std::cout);
        }
        // Failures of the last frames surface here; the writer's destructor would drop them.
        // Waiting here also brings their writing into the total below.
        writer.finish();
        const auto perFrame = [&](Clock::duration total) {
            // The parser accepts no count below 1, so this does not divide by zero.
            return std::chrono::duration<double, std::milli>(total).count() / options.frames;
        };
        std::cout << "tarn-demo: " << options.frames << " frames rendered, " << perFrame(rendering) << " ms per frame ("
                  << perFrame(Clock::now() - started) << " ms with writing the files)\n";
    } catch (const std::exception& e) {
        std::cerr << "tarn-demo: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
