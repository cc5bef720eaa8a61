// One full Root::renderOneFrame of the demo's scene, drawn by the software render system beside the
// recording one, which only keeps the draws.
#include "BenchSupport.h"

#include "DemoScene.h"

#include <Tarn/SoftwareRenderSystem.h>

#include <memory>

namespace TarnBench {

using namespace Tarn;

void renderDemoFrames(benchmark::State& state, std::unique_ptr<RenderSystem> system)
{
    constexpr int ORBIT = 240;
    Root root(std::move(system));
    Demo::DemoScene demo(root, 800, 600);
    int frame = 0;
    const auto next = [&] { demo.update(static_cast<float>(frame++ % ORBIT) / ORBIT); };
    for (int i = 0; i < ORBIT; ++i) {
        next();
        root.renderOneFrame();
    }
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        meter.pause();
        next();
        meter.resume();
        root.renderOneFrame();
    }
}

void registerFrame()
{
    pair(
        "Root::renderOneFrame/demo scene/software",
        [](benchmark::State& s) { renderDemoFrames(s, std::make_unique<SoftwareRenderSystem>()); },
        "Root::renderOneFrame/demo scene/recording", [](benchmark::State& s) { renderDemoFrames(s, nullptr); }, {});
}

} // namespace TarnBench
