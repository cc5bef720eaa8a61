// One full Root::renderOneFrame of the demo's scene, drawn by the software render system beside the
// recording one, which only keeps the draws.
#include "BenchSupport.h"

#include "DemoScene.h"

#include <Tarn/SoftwareRenderSystem.h>

#include <memory>

namespace TarnBench {
namespace {

using namespace Tarn;

constexpr int ORBIT = 240;

// The scene moves between frames as the demo moves it; only the frames are measured, once a whole orbit
// has been drawn (so that every storage the frames need has grown).
void renderOneFrame(benchmark::State& state, bool software)
{
    Root root(software ? std::make_unique<SoftwareRenderSystem>() : nullptr);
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

} // namespace

void registerFrame()
{
    pair(
        "Root::renderOneFrame/demo scene/software", [](benchmark::State& s) { renderOneFrame(s, true); },
        "Root::renderOneFrame/demo scene/recording", [](benchmark::State& s) { renderOneFrame(s, false); }, {});
}

} // namespace TarnBench
