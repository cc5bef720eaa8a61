/*
 * Shows that placing a compass and a screen object for a frame makes no heap allocation. The
 * per-frame calls are made directly rather than by rendering, which keeps the renderer's own
 * allocations out of the count.
 */
#include <TarnExtension/Compass.h>
#include <TarnExtension/ScreenCoordObject.h>

#include "AllocationCounter.h"

#include <SceneFixture.h>

using namespace Tarn;

namespace {

using PerFrameTest = TarnTest::SceneFixture;

TEST_F(PerFrameTest, PlacingAllocatesNothing)
{
    makeMaterial("Examples/Compass");
    Compass compass;
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenPosition(700, 500);
    compass.setScreenDepth(500);
    compass.create("compass");

    MeshPtr mesh = makeMesh("pin", 1);
    ScreenCoordObject pin("pin", mesh, scene);
    scene->getRootSceneNode()->createChildSceneNode("pinNode")->attachObject(&pin);
    pin.setScreenPosition(20, 30);
    MovableObject& notified = pin;

    const FrameEvent event;
    // One uncounted round first, so that anything allocated on first use falls before the count is
    // taken.
    compass.frameStarted(event);
    notified._notifyCurrentCamera(camera);
    const std::size_t before = TarnTest::allocationCount();
    for (int i = 0; i < 100; ++i) {
        // Moves the camera each time, so that every round has a new place to work out.
        camera->setPosition(static_cast<float>(i), 0, 0);
        compass.frameStarted(event);
        compass.frameEnded(event);
        notified._notifyCurrentCamera(camera);
    }
    EXPECT_EQ(TarnTest::allocationCount() - before, 0u);
    // The calls did their work.
    EXPECT_EQ(scene->getSceneNode("compass")->getPosition().z, -500.0f);
    EXPECT_NE(scene->getSceneNode("pinNode")->getPosition(), Vector3::ZERO);
}

} // namespace
