/*
 * Counts the allocations made by work that repeats each frame: placing compasses and pins,
 * advancing a camera snap and picking. Both tests build their objects, run one round of the calls,
 * read the allocation count, run 100 more rounds and expect the count unchanged. The checks after
 * that show that the objects were placed, so calls that did nothing could not pass.
 */
#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/AnchoredScreenCoordObject.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/CompassPicker.h>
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
    // One round runs before the count is read, so whatever is set up on first use stays out of the
    // measurement.
    compass.frameStarted(event);
    notified._notifyCurrentCamera(camera);
    const std::size_t before = TarnTest::allocationCount();
    for (int i = 0; i < 100; ++i) {
        // The camera moves each round, from x = 0 to 99, so the placing never repeats the same
        // input.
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

// The anchored objects, a snap in progress and picking on the compass, once a frame.
TEST_F(PerFrameTest, AnchoringNavigatingAndPickingAllocateNothing)
{
    makeMaterial("Examples/Compass");
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 80, 80});
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenDepth(500);
    compass.create("compass");
    const CompassPicker picker(compass);

    MeshPtr mesh = makeMesh("pin", 1);
    AnchoredScreenCoordObject pin("pin", mesh, scene, ScreenAnchor{ScreenCorner::TopRight, 20, 30});
    scene->getRootSceneNode()->createChildSceneNode("pinNode")->attachObject(&pin);
    MovableObject& notified = pin;

    camera->setPosition(0, 0, 300);
    CameraNavigator navigator(camera, Vector3::ZERO);
    // The loop and the round before it make 101 updates of 1 against a length of 1000, so the snap
    // is still under way at the end.
    navigator.snapTo(ViewAxis::PositiveX, 1000);

    const FrameEvent event;
    compass.frameStarted(event);
    notified._notifyCurrentCamera(camera);
    navigator.update(1);
    picker.pick(700, 520);
    int picked = 0;
    const std::size_t before = TarnTest::allocationCount();
    for (int i = 0; i < 100; ++i) {
        navigator.update(1);
        compass.frameStarted(event);
        notified._notifyCurrentCamera(camera);
        // The anchor puts the compass at (720, 520) in an 800 x 600 viewport; these 20 picks, from
        // x = 680 to 756, run along the row through its centre.
        for (int x = 680; x < 760; x += 4)
            picked += picker.pick(x, 520) != CompassAxis::None;
    }
    EXPECT_EQ(TarnTest::allocationCount() - before, 0u);
    // The calls did their work.
    EXPECT_TRUE(navigator.isSnapping());
    EXPECT_GT(camera->getPosition().x, 0);
    EXPECT_EQ(scene->getSceneNode("compass")->getPosition().z, -500.0f);
    EXPECT_NE(scene->getSceneNode("pinNode")->getPosition(), Vector3::ZERO);
    EXPECT_GT(picked, 0);
}

} // namespace
