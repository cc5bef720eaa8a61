// Compass::frameStarted and ScreenCoordObject::_notifyCurrentCamera beside a bare SceneNode::setPosition;
// their anchored kinds beside them, and the sized anchored compass beside the unsized one; a frame of a camera snap
// beside setting a camera's place by hand.
#include "BenchSupport.h"

#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/AnchoredScreenCoordObject.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/ScreenCoordObject.h>

#include <Tarn/Tarn.h>

#include <memory>
#include <string>
#include <vector>

namespace TarnBench {
namespace {

using namespace Tarn;

constexpr std::size_t OBJECTS = 10000;

// A turned camera rendering into an 800 x 600 viewport.
struct ScreenScene {
    ScreenScene()
    {
        RenderTarget* target = root.createRenderTarget("main", 800, 600);
        scene = root.createSceneManager("scene");
        camera = scene->createCamera("eye");
        camera->setPosition(10, 20, 30);
        camera->lookAt(Vector3::ZERO);
        camera->setNearClipDistance(1);
        target->addViewport(camera);
    }

    Root root;
    SceneManager* scene = nullptr;
    Camera* camera = nullptr;
};

template <class CompassKind>
void compassFrameStarted(benchmark::State& state, CompassKind& compass)
{
    ScreenScene s;
    MaterialManager::getSingleton().create("Examples/Compass");
    compass.setSceneManager(s.scene);
    compass.setCamera(s.camera);
    compass.setScreenPosition(700, 500);
    compass.create("compass");
    const FrameEvent event;
    // Left out: a sized compass's first frame reads what it holds, once.
    compass.frameStarted(event);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        compass.frameStarted(event);
}

void frameStarted(benchmark::State& state)
{
    Compass compass;
    compassFrameStarted(state, compass);
}

// The same frame, the pixel read from a corner anchor first.
void anchoredFrameStarted(benchmark::State& state)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 100, 100});
    compassFrameStarted(state, compass);
}

// The same frame sized: placed inside the viewport, scaled to its pixel size and turned head-on.
void sizedAnchoredFrameStarted(benchmark::State& state)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 100, 100});
    compass.setPixelSize(40);
    compassFrameStarted(state, compass);
}

void setPositionOnce(benchmark::State& state)
{
    ScreenScene s;
    SceneNode* node = s.scene->getRootSceneNode()->createChildSceneNode("node");
    Vector3 position(1, 2, 3);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        node->setPosition(position);
        benchmark::ClobberMemory();
        position.x += 1;
    }
}

// The camera notification is protected in ScreenCoordObject and public in MovableObject.
void notify(MovableObject& object, Camera* camera)
{
    object._notifyCurrentCamera(camera);
}

// OBJECTS objects, each on a node of its own, spread over the screen.
template <class Object>
void notifyObjects(benchmark::State& state)
{
    ScreenScene s;
    MeshPtr mesh =
        MeshManager::getSingleton().createManual("marker", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    mesh->createSubMesh();
    std::vector<std::unique_ptr<Object>> objects;
    for (std::size_t i = 0; i < OBJECTS; ++i) {
        objects.push_back(std::make_unique<Object>("marker" + std::to_string(i), mesh, s.scene));
        s.scene->getRootSceneNode()->createChildSceneNode()->attachObject(objects.back().get());
        objects.back()->setScreenPosition(static_cast<int>(i % 800), static_cast<int>(i / 800 % 600));
    }
    state.counters["calls_per_second"] = benchmark::Counter(OBJECTS, benchmark::Counter::kIsIterationInvariantRate);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        for (const auto& object : objects)
            notify(*object, s.camera);
    }
}

void notifyCurrentCamera(benchmark::State& state)
{
    notifyObjects<ScreenCoordObject>(state);
}

// Anchored at the top-left corner, at their pixels.
void notifyAnchored(benchmark::State& state)
{
    notifyObjects<AnchoredScreenCoordObject>(state);
}

// One frame of a snap in progress: a snap is started anew, unmeasured, whenever one ends.
void navigatorUpdate(benchmark::State& state)
{
    ScreenScene s;
    CameraNavigator navigator(s.camera, Vector3::ZERO);
    ViewAxis views[] = {ViewAxis::PositiveX, ViewAxis::NegativeY, ViewAxis::PositiveZ};
    std::size_t next = 0;
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        if (!navigator.isSnapping()) {
            meter.pause();
            navigator.snapTo(views[next++ % 3], 1000);
            meter.resume();
        }
        navigator.update(1);
    }
}

// The least a frame of a snap does: a new orientation and position for the camera.
void placeCamera(benchmark::State& state)
{
    ScreenScene s;
    Quaternion orientation(Radian(0.1f), Vector3::UNIT_Y);
    Vector3 position(1, 2, 3);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        s.camera->setOrientation(orientation);
        s.camera->setPosition(position);
        benchmark::ClobberMemory();
        orientation.w += 1e-7f;
        position.x += 1;
    }
}

void setPositionOnNodes(benchmark::State& state)
{
    ScreenScene s;
    std::vector<SceneNode*> nodes;
    for (std::size_t i = 0; i < OBJECTS; ++i)
        nodes.push_back(s.scene->getRootSceneNode()->createChildSceneNode());
    Vector3 position(1, 2, 3);
    state.counters["calls_per_second"] = benchmark::Counter(OBJECTS, benchmark::Counter::kIsIterationInvariantRate);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        for (SceneNode* node : nodes)
            node->setPosition(position);
        benchmark::ClobberMemory();
        position.x += 1;
    }
}

} // namespace

void registerScreen()
{
    pair("Compass::frameStarted", frameStarted, "SceneNode::setPosition", setPositionOnce, {0, true});
    pair("ScreenCoordObject::_notifyCurrentCamera/" + std::to_string(OBJECTS) + " objects", notifyCurrentCamera,
         "SceneNode::setPosition/" + std::to_string(OBJECTS) + " nodes", setPositionOnNodes, {0, true});
    pair("AnchoredCompass::frameStarted", anchoredFrameStarted, "Compass::frameStarted", frameStarted, {0, true});
    pair("AnchoredCompass::frameStarted, sized", sizedAnchoredFrameStarted, "AnchoredCompass::frameStarted",
         anchoredFrameStarted, {0, true});
    pair("AnchoredScreenCoordObject::_notifyCurrentCamera/" + std::to_string(OBJECTS) + " objects", notifyAnchored,
         "ScreenCoordObject::_notifyCurrentCamera/" + std::to_string(OBJECTS) + " objects", notifyCurrentCamera,
         {0, true});
    pair("CameraNavigator::update, a frame of a snap", navigatorUpdate, "Camera::setOrientation and setPosition",
         placeCamera, {0, true});
}

} // namespace TarnBench
