// One scene with every helper at work, as an application would show them together.
#include "AllocationCounter.h"
#include "PictureFixture.h"

#include <TarnExtension/Compass.h>
#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Line3D.h>
#include <TarnExtension/MaterialTransparencyHelper.h>
#include <TarnExtension/ScreenCoordObject.h>

#include <cmath>

using namespace Tarn;
using namespace TarnTest;

namespace {

class EveryHelperTest : public PictureFixture {
protected:
    // SetUp and TearDown mirror each other: whatever is built here is taken down there, before the
    // base class lets go of the engine.
    void SetUp() override
    {
        PictureFixture::SetUp();
        // A skip or a fatal failure only returns from the base SetUp, so it has to be checked
        // again here. Without this, the lines below would use a scene that was never built.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeColourMaterial("Crate", ColourValue(0.9f, 0.55f, 0.2f), true);
        makeColourMaterial("Glass", ColourValue(0.3f, 0.6f, 1.0f), true);
        makeColourMaterial("Pin", ColourValue(1, 0.3f, 0.6f));
        makeBoxMesh("crate", Vector3(25, 25, 25), "Crate");
        makeBoxMesh("glass", Vector3(20, 40, 5), "Glass");
        makeBoxMesh("floor", Vector3(150, 2, 100), "BaseWhite");
        makeBoxMesh("pin", Vector3(2, 2, 2), "Pin");
        addEntity("floor", "floor", Vector3(0, -40, 0));
        Entity* fader = addEntity("fader", "crate", Vector3(-60, -12, 10), Quaternion(Radian(0.5f), Vector3::UNIT_Y));
        // The twin shares the crate mesh, and so its material, with the fader. A fade that reached
        // beyond its one entity would change the twin in the golden picture too.
        addEntity("twin", "crate", Vector3(-10, -12, -40), Quaternion(Radian(-0.3f), Vector3::UNIT_Y));
        addEntity("pane", "glass", Vector3(50, 0, 20), Quaternion(Radian(0.4f), Vector3::UNIT_Y));
        fade = std::make_unique<EntityMaterialInstance>(fader);
        fade->setTransparency(0.5f);
        // This helper is given a material's name where the fade above is given an entity, so the
        // scene holds both ways of making something transparent.
        glass = std::make_unique<MaterialTransparencyHelper>("Glass");
        glass->setManualAlphaValue(0.4f);
        glass->setManualAlphaEnabled(true);

        line = std::make_unique<Line3D>();
        for (int i = 0; i < 6; ++i)
            line->addPoint(linePoint(i, 0));
        line->drawLines();
        scene->getRootSceneNode()->createChildSceneNode("lineNode")->attachObject(line.get());

        MeshPtr pinMesh = MeshManager::getSingleton().getByName("pin");
        pinned = std::make_unique<ScreenCoordObject>("pinned", pinMesh, scene);
        pinned->create();
        // The fixture takes over the pin's node and deletes it in TearDown. The root node gets
        // only a plain pointer to it.
        pinNode.reset(pinned->getParentSceneNode());
        scene->getRootSceneNode()->addChild(pinNode.get());
        pinned->setScreenPosition(20, 100);
        pinned->setScreenDepth(60);

        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setObjectScale(0.24f);
        compass.create("compass");
        compass.setScreenPosition(135, 25);
        compass.setScreenDepth(1000);

        camera->setPosition(40, 80, 260);
        camera->lookAt(Vector3(0, -10, 0));
    }

    void TearDown() override
    {
        // Nothing was built where SetUp stopped short of a Root.
        if (root)
            compass.destory();
        // The order matters: the pinned object goes before the node it hangs on, and all the
        // helpers go before the base TearDown resets the root they were built under.
        pinned.reset();
        pinNode.reset();
        line.reset();
        glass.reset();
        fade.reset();
        PictureFixture::TearDown();
    }

    static Vector3 linePoint(int i, float phase)
    {
        // The points are 40 apart in x, from -100 to 100, and y swings between 15 and 45. With
        // phase 0, point 0 is (-100, 30, 60) and point 1 is about (-60, 44.5, 60). Another phase
        // moves the points only up or down.
        return Vector3(-100 + 40.0f * i, 30 + 15 * std::sin(i * 1.3f + phase), 60);
    }

    std::unique_ptr<EntityMaterialInstance> fade;
    std::unique_ptr<MaterialTransparencyHelper> glass;
    std::unique_ptr<Line3D> line;
    std::unique_ptr<SceneNode> pinNode;
    std::unique_ptr<ScreenCoordObject> pinned;
    Compass compass;
};

} // namespace

TEST_P(EveryHelperTest, Picture)
{
    renderFrame();
    EXPECT_TRUE(matchesGolden("every_helper"));
}

// Once the scene stands, a frame allocates nothing: not the traversal, not the helpers' per-frame work,
// not the rasteriser, also while the line moves, the camera drifts and everything but the pane is being
// ghosted.
TEST_P(EveryHelperTest, SteadyFramesAllocateNothing)
{
    EntityFader ghosting;
    // The pane is the one entity passed as an exception. The fade has to outlast the measured
    // frames, which isFading confirms at the end.
    ghosting.ghost(scene, {scene->getEntity("pane")}, 0.7f, 1000);
    root->addFrameListener(&ghosting);
    renderFrame(); // the ghosts' copies are made here
    renderFrame();
    // The points live on the stack and are reused, so the test's own work adds nothing to the
    // count.
    Vector3 points[6];
    const std::size_t before = allocationCount();
    for (int frame = 1; frame <= 3; ++frame) {
        for (int i = 0; i < 6; ++i)
            points[i] = linePoint(i, frame * 0.2f);
        line->updateLine(points);
        // The camera's x goes 41, 42, 43 and the line's phase 0.2, 0.4, 0.6, so no measured frame
        // repeats the one before it.
        camera->setPosition(40 + frame, 80, 260);
        renderFrame();
    }
    EXPECT_EQ(allocationCount(), before);
    EXPECT_TRUE(ghosting.isFading());
    // The fader is a local, so it must leave the root's listeners before it is destroyed. The
    // checks above are EXPECTs, which let the test reach this line even when they fail.
    root->removeFrameListener(&ghosting);
}

TARN_PICTURE_TEST_SUITE(EveryHelperTest);
