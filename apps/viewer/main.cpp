// tarn-viewer: the demo's scene in a window, drawn by the GL render system and driven by mouse and keys.
#include "Controller.h"
#include "Options.h"
#include "Shot.h"
#include "Window.h"

#include <Tarn/GLRenderSystem.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the frame just drawn into the target's colour buffer and writes it as the next free
// shot-NNNN.png of the folder.
Viewer::ShotResult saveShot(Tarn::GLRenderSystem& system, Tarn::RenderTarget& target, const std::string& folder)
{
    system.readBack(target);
    return Viewer::writeShot(folder, target.getWidth(), target.getHeight(), target.getColourBuffer().data());
}

int run(const Viewer::Options& options)
{
    Viewer::Window window(options.width, options.height);
    auto made = std::make_unique<Tarn::GLRenderSystem>(Tarn::GLRenderSystem::Output::DEFAULT_FRAMEBUFFER);
    Tarn::GLRenderSystem& system = *made;
    Tarn::Root root(std::move(made));
    Demo::DemoScene scene(root, window.getFramebufferWidth(), window.getFramebufferHeight());
    Viewer::Controller controller(scene);
    window.setController(&controller);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    std::cout << "tarn-viewer: window of " << options.width << 'x' << options.height << ", framebuffer "
              << window.getFramebufferWidth() << 'x' << window.getFramebufferHeight() << " of " << samples
              << " samples a pixel, " << reinterpret_cast<const char*>(glGetString(GL_RENDERER))
              << "; H prints the keys" << std::endl;

    // At most one frame in this time; a frame that took longer does not make the wave jump.
    constexpr double frameInterval = 1.0 / 60;
    constexpr double longestStep = 0.1;
    Clock::time_point last = Clock::now();
    Clock::duration drawing{};
    int framesDrawn = 0;
    // The first frame shows its time at once.
    Clock::time_point titleShown = last - std::chrono::seconds(1);
    for (;;) {
        const double sinceLast = std::chrono::duration<double>(Clock::now() - last).count();
        if (!window.handleEvents(std::max(0.0, frameInterval - sinceLast)))
            break;
        const Clock::time_point now = Clock::now();
        controller.advance(
            static_cast<float>(std::min(std::chrono::duration<double>(now - last).count(), longestStep)));
        last = now;

        root.renderOneFrame();
        // A shot that fails says why and the viewer goes on: the folder may come back, or another be given.
        if (window.takeShotRequest()) {
            const Viewer::ShotResult shot = saveShot(system, scene.getTarget(), options.shotFolder);
            if (shot.error.empty())
                std::cout << "tarn-viewer: wrote " << shot.path << std::endl;
            else
                std::cerr << "tarn-viewer: " << shot.error << std::endl;
        }
        window.swapBuffers();
        drawing += Clock::now() - now;
        ++framesDrawn;

        if (now - titleShown > std::chrono::milliseconds(250)) {
            char title[64];
            std::snprintf(title, sizeof title, "tarn-viewer - %.2f ms a frame",
                          std::chrono::duration<double, std::milli>(drawing).count() / framesDrawn);
            window.setTitle(title);
            titleShown = now;
            drawing = {};
            framesDrawn = 0;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Viewer::ParsedOptions parsed = Viewer::parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "tarn-viewer: " << parsed.error << '\n';
        Viewer::printUsage(std::cerr);
        return 2;
    }
    if (parsed.options.help) {
        Viewer::printUsage(std::cout);
        return 0;
    }
    const std::string folderError = Viewer::prepareShotFolder(parsed.options.shotFolder);
    if (!folderError.empty()) {
        std::cerr << "tarn-viewer: " << folderError << '\n';
        return 1;
    }
    try {
        return run(parsed.options);
    } catch (const std::exception& e) {
        std::cerr << "tarn-viewer: " << e.what() << '\n';
        return 1;
    }
}
