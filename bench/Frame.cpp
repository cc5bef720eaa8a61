// One full Root::renderOneFrame of the demo's scene, drawn by the software render system beside the
// recording one, which only keeps the draws; and the teardown of scenes whose nodes have many children.
#include "BenchSupport.h"

#include "DemoScene.h"

#include <Tarn/SoftwareRenderSystem.h>

#include <memory>
#include <string>
#include <vector>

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

namespace {

// Every iteration tears down the same number of nodes, in parents of `children` children each, so the
// times of two sizes compare as times per node.
constexpr std::size_t TORN_DOWN = 100000;

// Scene managers whose roots have that many children each, destroyed.
void destroyManagers(benchmark::State& state, std::size_t children)
{
    Root root;
    std::vector<std::unique_ptr<SceneManager>> managers(TORN_DOWN / children);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        meter.pause();
        for (auto& manager : managers) {
            manager = std::make_unique<SceneManager>("teardown");
            for (std::size_t i = 0; i < children; ++i)
                manager->getRootSceneNode()->createChildSceneNode();
        }
        meter.resume();
        for (auto& manager : managers)
            manager.reset();
    }
}

// Nodes with that many children each, destroyed through their manager, which orphans the children. Each
// iteration has a manager of its own: the last one goes, with its orphans, before the next is timed.
void destroyParents(benchmark::State& state, std::size_t children)
{
    const std::size_t parents = TORN_DOWN / children;
    std::unique_ptr<SceneManager> scene;
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        meter.pause();
        scene = std::make_unique<SceneManager>("teardown");
        for (std::size_t p = 0; p < parents; ++p) {
            SceneNode* parent = scene->createSceneNode("parent/" + std::to_string(p));
            for (std::size_t i = 0; i < children; ++i)
                parent->addChild(scene->createSceneNode());
        }
        meter.resume();
        for (std::size_t p = 0; p < parents; ++p)
            scene->destroySceneNode("parent/" + std::to_string(p));
    }
}

} // namespace

void registerFrame()
{
    for (const bool managers : {true, false}) {
        const auto destroy = managers ? destroyManagers : destroyParents;
        const std::string what = managers ? "SceneManager teardown/" : "SceneNode teardown/";
        pair(
            what + "1 x 100000 children", [=](benchmark::State& s) { destroy(s, TORN_DOWN); },
            what + "100 x 1000 children", [=](benchmark::State& s) { destroy(s, TORN_DOWN / 100); }, {2, false}, 20);
    }

    pair(
        "Root::renderOneFrame/demo scene/software",
        [](benchmark::State& s) { renderDemoFrames(s, std::make_unique<SoftwareRenderSystem>()); },
        "Root::renderOneFrame/demo scene/recording", [](benchmark::State& s) { renderDemoFrames(s, nullptr); }, {});
}

} // namespace TarnBench
