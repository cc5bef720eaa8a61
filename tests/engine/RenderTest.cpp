// The render traversal, the queue, viewports, render targets, the recording render system and the
// drawable range of a render operation.
#include "AllocationCounter.h"
#include "ExpectNear.h"
#include "RenderProbe.h"

#include <SceneFixture.h>

#include <algorithm>
#include <cmath>
using namespace Tarn;

namespace TarnTest {
namespace {

// Runs onStarted in frameStarted; the function is set up front, so calling it allocates nothing.
struct Recorder : FrameListener {
    // May be empty, in which case the listener does nothing.
    std::function<void()> onStarted;
    bool frameStarted(const FrameEvent&) override
    {
        if (onStarted)
            onStarted();
        return true;
    }
};

// Gives the probes and the render system one common log, so a test can compare the order of
// notifications with the order of draws. The probes are owned here, while the scene nodes are
// handed raw pointers to them.
class RenderTest : public SceneFixture {
protected:
    // Puts the logging system in place of the fixture's own; the unchecked cast in logger() relies
    // on this.
    std::unique_ptr<RenderSystem> makeRenderSystem() override { return std::make_unique<LoggingRenderSystem>(log); }

    void SetUp() override
    {
        SceneFixture::SetUp();
        solid = makeMaterial("solid");
        glass = makeMaterial("glass");
        // Alpha blending is what sends a glass renderable to the part of the queue that is drawn
        // after the solid ones and sorted by depth.
        glass->setSceneBlending(SBT_TRANSPARENT_ALPHA);
    }
    // The base is torn down first, while the probes are still alive, because scene nodes may still
    // hold pointers to them.
    void TearDown() override
    {
        SceneFixture::TearDown();
        probes.clear();
    }

    LoggingRenderSystem& logger() const { return static_cast<LoggingRenderSystem&>(*root->getRenderSystem()); }

    // A probe on a new node under parent (the root node by default).
    Probe* addProbe(const String& name, const Vector3& position, const MaterialPtr& material,
                    SceneNode* parent = nullptr)
    {
        // The position is relative to the parent. The node is named after the probe, so "a" hangs
        // on "aNode".
        SceneNode* node = (parent ? parent : scene->getRootSceneNode())->createChildSceneNode(name + "Node", position);
        // Each probe has its own heap allocation, so the pointer given to the node and to the
        // caller stays valid when the vector grows.
        probes.push_back(std::make_unique<Probe>(name, material, &log));
        node->attachObject(probes.back().get());
        return probes.back().get();
    }

    // The names of the renderables drawn in the last frame, in order.
    std::vector<String> drawn() const
    {
        std::vector<String> names;
        // The reference cast throws std::bad_cast for a renderable that is not a movable object,
        // so this suits scenes whose draws come from probes.
        for (const RecordingRenderSystem::Draw& draw : recorder().getDraws())
            names.push_back(dynamic_cast<const MovableObject&>(*draw.renderable).getName());
        return names;
    }
    bool wasDrawn(const String& name) const
    {
        // Kept in a local because begin and end must come from the same vector; two calls to
        // drawn() would give iterators into two different ones.
        const std::vector<String> names = drawn();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    Log log;
    MaterialPtr solid, glass;
    std::vector<std::unique_ptr<Probe>> probes;
};

// The camera stands at the origin looking down -z with a 45 degree vertical field of view, near 1, far 1000.
TEST_F(RenderTest, VisibleObjectsAreNotifiedThenCulledAgainstTheViewVolume)
{
    struct Case {
        const char* name;
        Vector3 position;
        Real scale;
        bool finiteBox;
        bool visible;
        bool drawn;
    };
    // A finite box behind the camera or past the far plane is culled, but a null box exempts its
    // object from the cull. The three "beside" cases share one position about 1.3 units outside
    // the side plane: radius 1 falls short, and radius 3 reaches in. Scale -3 must count as 3, or
    // the mirrored probe would be lost.
    const Case cases[] = {
        {"inView", {0, 0, -10}, 1, true, true, true},
        {"behind", {0, 0, 50}, 1, true, true, false},
        {"beyondFar", {0, 0, -2000}, 1, true, true, false},
        {"behindWithoutBox", {0, 0, 50}, 1, false, true, true},
        {"invisible", {0, 0, -10}, 1, true, false, false},
        // The side plane is about 1.3 units from the centre: only the scaled radius reaches into view.
        {"besideSmall", {7, 0, -10}, 1, true, true, false},
        {"besideScaled", {7, 0, -10}, 3, true, true, true},
        {"besideMirrored", {7, 0, -10}, -3, true, true, true},
    };
    // Probes are added in table order, so probes[i] belongs to cases[i] in the checks below.
    for (const Case& c : cases) {
        Probe* probe = addProbe(c.name, c.position, solid);
        probe->getParentSceneNode()->setScale(c.scale, c.scale, c.scale);
        if (!c.finiteBox)
            probe->box.setNull();
        probe->setVisible(c.visible);
    }

    ASSERT_TRUE(root->renderOneFrame());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Culled probes are notified too; only the invisible one is passed over, which leaves its
        // lastCamera null.
        EXPECT_EQ(probes[i]->notified, cases[i].visible ? 1 : 0);
        EXPECT_EQ(probes[i]->lastCamera, cases[i].visible ? camera : nullptr);
        EXPECT_EQ(wasDrawn(cases[i].name), cases[i].drawn);
    }
}

// Each frame culls against where the camera is then: for each place it is moved or turned to, a probe whose
// sphere just reaches over the right side plane is drawn, one just short of it is not, and the last frame's
// reaching probe, which the camera has left, is not either.
TEST_F(RenderTest, CullingFollowsTheCameraFromFrameToFrame)
{
    struct Place {
        const char* name;
        Vector3 position;
        Quaternion orientation;
    };
    const Place places[] = {
        {"start", {0, 0, 0}, Quaternion::IDENTITY},
        {"moved", {100, 0, 0}, Quaternion::IDENTITY},
        {"turned", {100, 0, 0}, Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Y)},
        {"moved and tilted", {0, 50, 30}, Quaternion(Radian(-0.3f), Vector3::UNIT_X)},
    };
    // At depth 10 the right side plane is tanX * 10 to the right; a probe's radius is 1, measured across
    // the plane, whose normal has length sx.
    const Real tanX = std::tan(camera->getFOVy().valueRadians() / 2) * camera->getAspectRatio();
    // A step d to the right changes the distance to the slanted plane by d / sx. A step of 0.98 *
    // sx therefore puts the centre 0.98 outside, within the radius of 1, and 1.02 * sx puts it
    // just out of reach.
    const Real sx = std::sqrt(1 + tanX * tanX);
    const String* reachedBefore = nullptr;
    std::vector<String> names;
    // Two names are added per place, and the references taken below, as well as reachedBefore,
    // point into this vector. Without the reservation a reallocation would leave them dangling.
    names.reserve(2 * std::size(places));
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        camera->setPosition(place.position);
        camera->setOrientation(place.orientation);
        // Takes a point 10 units in front of the camera and the given distance to its right, and
        // turns it into a world position for this place's camera.
        const auto at = [&](Real across) { return place.position + place.orientation * Vector3(across, 0, -10); };
        const String& reaching = names.emplace_back(String(place.name) + " reaching");
        const String& falling = names.emplace_back(String(place.name) + " short");
        addProbe(reaching, at(tanX * 10 + 0.98f * sx), solid);
        addProbe(falling, at(tanX * 10 + 1.02f * sx), solid);

        ASSERT_TRUE(root->renderOneFrame());

        EXPECT_TRUE(wasDrawn(reaching));
        EXPECT_FALSE(wasDrawn(falling));
        // The first place has no predecessor. After that, the earlier probe is still in the scene,
        // so a view volume kept from the previous frame would wrongly draw it.
        if (reachedBefore) {
            EXPECT_FALSE(wasDrawn(*reachedBefore));
        }
        reachedBefore = &reaching;
    }
}

// Three probes whose own position gives the wrong answer about visibility, so that a cull which
// ignores the box centre or the parent's transform draws the wrong set.
TEST_F(RenderTest, CullingUsesTheBoxCentreThroughTheFullTransform)
{
    // The node's origin is in view, but the box lies far to the left of it.
    Probe* offCentre = addProbe("offCentre", {0, 0, -10}, solid);
    // The centre is at x = -29.5, while the left side plane is between 5 and 6 units out at depth
    // 10, far more than the radius of 1 can bridge.
    offCentre->box.setExtents(Vector3(-30, -0.5f, -0.5f), Vector3(-29, 0.5f, 0.5f));
    // The child's own position is in view, but its parent puts it behind the camera.
    SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode("parent", Vector3(0, 0, 60));
    // In the world this lies at z = 60 - 10 = 50, behind the camera.
    addProbe("nested", {0, 0, -10}, solid, parent);
    // And the other way round: a parent that brings an out-of-view child into view.
    SceneNode* bringer = scene->getRootSceneNode()->createChildSceneNode("bringer", Vector3(0, 0, -60));
    // In the world this lies at z = -60 + 50 = -10, in front of the camera.
    addProbe("broughtIn", {0, 0, 50}, solid, bringer);

    root->renderOneFrame();

    EXPECT_EQ(drawn(), std::vector<String>{"broughtIn"});
    // The two culled probes are notified as well, since notification does not depend on the result
    // of the cull.
    for (const auto& probe : probes)
        EXPECT_EQ(probe->notified, 1) << probe->getName();
}

TEST_F(RenderTest, NotificationComesBeforeCulling)
{
    // Each probe moves its node in the notification: the cull must see where it is moved to.
    Probe* comesIn = addProbe("comesIn", {0, 0, 50}, solid);
    // The callback runs inside the traversal, so the cull has to work with a transform that is
    // brought up to date after the notification, not with one fetched before it.
    comesIn->onNotify = [comesIn](Camera*) { comesIn->getParentSceneNode()->setPosition(0, 0, -10); };
    Probe* goesOut = addProbe("goesOut", {0, 0, -10}, solid);
    goesOut->onNotify = [goesOut](Camera*) { goesOut->getParentSceneNode()->setPosition(0, 0, 50); };

    root->renderOneFrame();

    EXPECT_EQ(drawn(), std::vector<String>{"comesIn"});
    // Shows that the probe was reached and then culled, rather than skipped altogether.
    EXPECT_EQ(goesOut->notified, 1);
}

// A node's own objects come first, in the order they were attached, then its children in the order
// they were created. With equal solid materials, the queue keeps that order for drawing.
TEST_F(RenderTest, SceneIsWalkedDepthFirstInQueueOrder)
{
    Probe* a = addProbe("a", {0, 0, -10}, solid);
    addProbe("a1", {0, 0, 0}, solid, a->getParentSceneNode());
    addProbe("b", {0, 0, -20}, solid);
    // Made by hand because addProbe would put it on a node of its own.
    auto second = std::make_unique<Probe>("a2", solid, &log);
    a->getParentSceneNode()->attachObject(second.get()); // a second object on a's node

    root->renderOneFrame();

    EXPECT_EQ(drawn(), (std::vector<String>{"a", "a2", "a1", "b"}));
    // Every notification stands before the first draw: the traversal fills the queue completely,
    // and the queue is rendered afterwards.
    EXPECT_EQ(log, (Log{"frame", "viewport", "notify a", "notify a2", "notify a1", "notify b", "draw a", "draw a2",
                        "draw a1", "draw b", "end viewport", "end frame"}));
    // Destroyed while its node still exists, before TearDown takes the scene down.
    second.reset();
}

// All probes stand at the same place, so the order can come only from the material and from the
// depth each one answers. The two with depth 10 tie and keep the order in which they were queued.
TEST_F(RenderTest, TransparentRenderablesAreDrawnAfterSolidOnesBackToFront)
{
    const struct {
        const char* name;
        Real depth;
        bool transparent;
    } queued[] = {
        {"near", 5, true}, {"far", 20, true}, {"middle", 10, true}, {"middleToo", 10, true}, {"solid", 1, false}};
    for (const auto& q : queued)
        addProbe(q.name, {0, 0, -10}, q.transparent ? glass : solid)->depth = q.depth;

    root->renderOneFrame();
    EXPECT_EQ(drawn(), (std::vector<String>{"solid", "far", "middle", "middleToo", "near"}));

    // Depths are asked again every frame.
    probes[0]->depth = 100;
    // The first probe, "near", now answers 100 and moves from last to first among the transparent
    // ones; an order kept from the previous frame would fail here.
    root->renderOneFrame();
    EXPECT_EQ(drawn(), (std::vector<String>{"solid", "near", "far", "middle", "middleToo"}));
}

// The material has techniques of three and two passes. The first is chosen, so one probe gives
// three draws with pass indexes 0, 1 and 2.
TEST_F(RenderTest, EveryPassOfTheBestTechniqueIsDrawnWithTheWorldTransform)
{
    MaterialPtr layered = makeMaterial("layered", {3, 2});
    Probe* probe = addProbe("layered", {1, 2, -10}, layered);
    probe->getParentSceneNode()->setScale(2, 2, 2);
    MaterialPtr bare = MaterialManager::getSingleton().create("bare");
    // A material without techniques and a null material are both allowed on a renderable: they add
    // no draws and do not stop the frame.
    bare->removeAllTechniques();
    addProbe("noTechnique", {0, 0, -10}, bare);
    addProbe("noMaterial", {0, 0, -10}, nullptr);

    root->renderOneFrame();

    const std::vector<RecordingRenderSystem::Draw>& draws = recorder().getDraws();
    ASSERT_EQ(draws.size(), 3u);
    for (unsigned short p = 0; p < 3; ++p) {
        EXPECT_EQ(draws[p].renderable, probe);
        EXPECT_EQ(draws[p].material, layered);
        EXPECT_EQ(draws[p].techniqueIndex, 0);
        EXPECT_EQ(draws[p].passIndex, p);
        EXPECT_EQ(draws[p].viewport, viewport);
        EXPECT_FALSE(draws[p].overlay);
        // The node's scale of 2 is part of the expected matrix, so a transform built from the
        // position alone would not match.
        expectNear(draws[p].world, probe->getParentSceneNode()->_getFullTransform());
    }
    // Having nothing to draw with does not keep an object from being notified.
    EXPECT_EQ(probes[1]->notified, 1);
    EXPECT_EQ(probes[2]->notified, 1);
}

// The camera is moved and turned away from its starting pose first, so that matrices left at their
// defaults could not pass.
TEST_F(RenderTest, ViewportIsBegunWithTheCameraAndTheSceneLighting)
{
    camera->setPosition(3, 4, 5);
    camera->lookAt(Vector3(0, 0, -10));
    scene->setAmbientLight(ColourValue(0.25f, 0.5f, 0.75f));
    scene->setDirectionalLight(Vector3(0, -2, 0), ColourValue::Red);

    root->renderOneFrame();

    // The camera is asked again after the frame; the matrices handed to the render system must
    // equal its own.
    expectNear(logger().lastView, camera->getViewMatrix());
    expectNear(logger().lastProjection, camera->getProjectionMatrix());
    EXPECT_EQ(logger().lastLighting.ambient, ColourValue(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(logger().lastLighting.hasDirectionalLight);
    EXPECT_EQ(logger().lastLighting.lightColour, ColourValue::Red);
}

TEST_F(RenderTest, RecordingKeepsOnlyTheLastFrameInTheSameStorage)
{
    addProbe("a", {0, 0, -10}, solid);
    addProbe("b", {0, 0, -10}, solid);
    root->renderOneFrame();
    // The address of the first record. If it is unchanged after the second frame, the list was
    // emptied and refilled within its capacity; a count of 2 rather than 4 shows that it was
    // emptied.
    const RecordingRenderSystem::Draw* storage = recorder().getDraws().data();
    root->renderOneFrame();
    EXPECT_EQ(recorder().getDraws().size(), 2u);
    EXPECT_EQ(recorder().getDraws().data(), storage);
}

// Builds a scene that uses solid, transparent, culled, entity and overlay content, lets the
// storage grow, and then compares the allocation count before and after one frame.
TEST_F(RenderTest, SteadyFrameAllocatesNothing)
{
    addProbe("solid", {0, 0, -10}, solid);
    addProbe("glassA", {0, 0, -10}, glass)->depth = 1;
    addProbe("glassB", {0, 0, -10}, glass)->depth = 2;
    addProbe("culled", {0, 0, 50}, solid);
    // Has to exist before the entity is made, because the entity refers to the material by name.
    makeMaterial("white");
    makeEntity("crate", 2, {"white"})->getParentSceneNode()->setPosition(0, 0, -10);
    Overlay* hud = OverlayManager::getSingleton().create("hud");
    SceneNode* hudNode = scene->createSceneNode("hudNode");
    hud->add3D(hudNode);
    hud->show();
    // Has no log, so its notification writes nothing; its draw is still logged by the render
    // system.
    Probe onHud("onHud", glass);
    hudNode->attachObject(&onHud);
    FrameListener quiet;
    root->addFrameListener(&quiet);
    // Keeps the log itself from growing while allocations are counted; clear() leaves the capacity
    // in place. The probe names are short as well: "notify glassA" has 13 characters and fits the
    // in-place buffer of the common standard libraries, whereas a longer entry could allocate.
    log.reserve(64);

    // These frames allocate whatever is created or grown on first use, so that the measured frame
    // finds it ready.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        log.clear();
        root->renderOneFrame();
    }
    // One solid probe, two glass probes, two draws from the entity and one overlay probe make six;
    // the culled probe adds none. This confirms that the measured frame really does the work.
    ASSERT_EQ(recorder().getDraws().size(), 6u);
    log.clear();
    const std::size_t before = allocationCount();
    root->renderOneFrame();
    EXPECT_EQ(allocationCount() - before, 0u);

    // Removing a listener during a frame costs nothing either: the slot is nulled, then compacted.
    Recorder remover;
    root->addFrameListener(&remover);
    // Set before the count is taken, since storing the lambda may allocate. The listener removes
    // itself while the listeners are being called.
    remover.onStarted = [this, &remover] { root->removeFrameListener(&remover); };
    log.clear();
    const std::size_t beforeRemoval = allocationCount();
    root->renderOneFrame();
    EXPECT_EQ(allocationCount() - beforeRemoval, 0u);
    // The probe is a local and would die before the scene does, so it is taken off its node first.
    hudNode->detachObject(&onHud);
}

// --- overlays ---

class OverlayRenderTest : public RenderTest {
protected:
    // The base comes first because it creates the scene. The node is not placed under the root
    // node, so its content reaches the screen through the overlay and not through the scene
    // traversal.
    void SetUp() override
    {
        RenderTest::SetUp();
        hud = OverlayManager::getSingleton().create("hud");
        hudNode = scene->createSceneNode("hudNode");
        hudNode->setPosition(0, 0, -5);
        hud->add3D(hudNode);
        hud->show();
        hudProbe = std::make_unique<Probe>("hudProbe", solid, &log);
        hudNode->attachObject(hudProbe.get());
    }
    // Same order as in the base fixture: the probe outlives the scene whose node refers to it.
    void TearDown() override
    {
        RenderTest::TearDown();
        hudProbe.reset();
    }

    Overlay* hud = nullptr;
    SceneNode* hudNode = nullptr;
    std::unique_ptr<Probe> hudProbe;
};

// Overlay content is notified before the scene's first draw, but drawn after the scene's last one.
// The node's transform is taken relative to the camera, so the overlay moves and turns with it.
TEST_F(OverlayRenderTest, OverlayIsDrawnAfterTheSceneInTheCameraFrame)
{
    addProbe("world", {0, 0, -10}, solid);
    root->renderOneFrame();
    EXPECT_EQ(log, (Log{"frame", "viewport", "notify world", "notify hudProbe", "draw world", "overlays",
                        "draw hudProbe", "end viewport", "end frame"}));

    // Turned and moved, so that the overlay node's world place is far from its own position.
    camera->setPosition(10, 2, 0);
    // A quarter turn about the y axis takes the view direction from -z to -x.
    camera->setOrientation(Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Y));
    root->renderOneFrame();
    // Overlays are drawn last, so the last record is the overlay's.
    const RecordingRenderSystem::Draw& draw = recorder().getDraws().back();
    EXPECT_TRUE(draw.overlay);
    Matrix4 cameraWorld;
    cameraWorld.makeTransform(camera->getDerivedPosition(), Vector3::UNIT_SCALE, camera->getDerivedOrientation());
    // The node's transform is applied first and the camera's world transform after it; the other
    // order would give a different place for a turned camera.
    expectNear(draw.world, cameraWorld * hudNode->_getFullTransform());
    // Five units in front of the camera, which looks down world -x.
    const Vector3 at = draw.world.getTrans();
    // The camera is at x = 10 and the node 5 units ahead along -x, which gives x = 5. The height
    // of 2 is carried over from the camera.
    EXPECT_NEAR(at.x, 5, 1e-4f);
    EXPECT_NEAR(at.y, 2, 1e-4f);
    EXPECT_NEAR(at.z, 0, 1e-4f);
}

// A scene object at this place would be culled, yet both visible overlay probes are drawn. The
// child node comes along through its parent, though only the parent was added to the overlay.
TEST_F(OverlayRenderTest, OverlayContentIsNotCulledButHonoursVisibility)
{
    hudNode->setPosition(0, 0, 500); // behind the camera in its own frame
    addProbe("child", {0, 0, 0}, solid, hudNode);
    Probe* hidden = addProbe("hidden", {0, 0, 0}, solid, hudNode);
    hidden->setVisible(false);

    root->renderOneFrame();

    EXPECT_EQ(drawn(), (std::vector<String>{"hudProbe", "child"}));
    EXPECT_EQ(hidden->notified, 0);
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws())
        EXPECT_TRUE(draw.overlay);
}

// Either switch is enough to turn the overlay off, and then its content is not notified and the
// overlay phase is not begun.
TEST_F(OverlayRenderTest, HiddenOverlaysAndViewportsWithoutOverlaysDrawNoOverlay)
{
    const struct {
        const char* what;
        bool shown;
        bool enabled;
        bool drawn;
    } cases[] = {{"shown", true, true, true}, {"hidden", false, true, false}, {"disabled", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.shown ? hud->show() : hud->hide();
        viewport->setOverlaysEnabled(c.enabled);
        // The log and the notification count would otherwise carry over from one case to the next.
        log.clear();
        root->renderOneFrame();
        EXPECT_EQ(wasDrawn("hudProbe"), c.drawn);
        EXPECT_EQ(hudProbe->notified > 0, c.drawn);
        EXPECT_EQ(std::count(log.begin(), log.end(), "overlays"), c.drawn ? 1 : 0);
        hudProbe->notified = 0;
    }
}

// The overlays share one queue: the solid content of both comes first, by rising z-order, and then
// the transparent content from back to front. That is why hudProbe, with z-order 300, is drawn
// before the glass of the overlay with z-order 50. The scene's glass precedes it all in spite of
// its small depth, because the scene is finished before the overlays begin.
TEST_F(OverlayRenderTest, OverlaysGoByZOrderAndSortTheirTransparentContent)
{
    hud->setZOrder(300);
    // Created after hud but given a lower z-order, so creation order cannot explain the result.
    Overlay* early = OverlayManager::getSingleton().create("early");
    early->setZOrder(50);
    early->show();
    SceneNode* earlyNode = scene->createSceneNode("earlyNode");
    early->add3D(earlyNode);
    addProbe("earlySolid", {0, 0, -5}, solid, earlyNode);
    addProbe("glassNear", {0, 0, -5}, glass, earlyNode)->depth = 1;
    addProbe("glassFar", {0, 0, -5}, glass, earlyNode)->depth = 9;
    addProbe("sceneGlass", {0, 0, -10}, glass)->depth = 0.5f;

    root->renderOneFrame();

    EXPECT_EQ(drawn(), (std::vector<String>{"sceneGlass", "earlySolid", "hudProbe", "glassFar", "glassNear"}));
}

TEST_F(OverlayRenderTest, NodeDestroyedWhileInAnOverlayLeavesIt)
{
    Overlay* other = OverlayManager::getSingleton().create("other");
    // The same node is now in two overlays, and its destruction has to remove it from both.
    other->add3D(hudNode);
    other->show();
    hudProbe.reset(); // detaches itself from the node first
    scene->destroySceneNode("hudNode");

    EXPECT_TRUE(hud->get3DNodes().empty());
    EXPECT_TRUE(other->get3DNodes().empty());
    EXPECT_TRUE(root->renderOneFrame());
    // Both overlays are still shown, so the overlay phase is begun once even though there is
    // nothing left to draw in it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "overlays"), 1);
    EXPECT_TRUE(recorder().getDraws().empty());
}

// --- viewports and render targets ---

TEST_F(RenderTest, ViewportActualSizesFollowTheTarget)
{
    struct Case {
        Real left, top, width, height;
        unsigned int targetWidth, targetHeight;
        int actual[4];
    };
    // Sizes are fractions of the target, rounded to whole pixels: on 101 x 11, left is 25.25 and
    // becomes 25, width is 50.5 and becomes 51, and top is 5.5 and becomes 6. An empty target
    // gives an empty viewport.
    const Case cases[] = {
        {0, 0, 1, 1, 800, 600, {0, 0, 800, 600}},
        {0, 0, 1, 1, 1024, 768, {0, 0, 1024, 768}},
        {0.25f, 0.5f, 0.5f, 0.5f, 800, 600, {200, 300, 400, 300}},
        {0.25f, 0.5f, 0.5f, 0.5f, 101, 11, {25, 6, 51, 6}}, // halves round up
        {0.333f, 0, 0.333f, 1, 100, 10, {33, 0, 33, 10}},
        {0, 0, 1, 1, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RenderTarget* t = root->createRenderTarget("resized", 10, 10);
        Viewport* vp = t->addViewport(nullptr, 0, c.left, c.top, c.width, c.height);
        // The viewport was added while the target was still 10 x 10, so its pixel sizes must be
        // worked out again on resizing.
        t->resize(c.targetWidth, c.targetHeight);
        EXPECT_EQ(t->getWidth(), c.targetWidth);
        EXPECT_EQ(t->getHeight(), c.targetHeight);
        const int actual[4] = {vp->getActualLeft(), vp->getActualTop(), vp->getActualWidth(), vp->getActualHeight()};
        EXPECT_TRUE(std::equal(actual, actual + 4, c.actual))
            << c.left << ", " << c.top << ", " << c.width << ", " << c.height << " on " << c.targetWidth << " x "
            << c.targetHeight << " gives " << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3];
        // The next case creates a target of the same name.
        root->destroyRenderTarget("resized");
    }
}

// The new viewports are added with z-orders 5 and then -1, around the fixture's at 0, so the order
// of adding differs from the order expected.
TEST_F(RenderTest, ViewportsAreKeptAndRenderedInZOrder)
{
    addProbe("a", {0, 0, -10}, solid);
    Camera* second = scene->createCamera("second");
    Camera* third = scene->createCamera("third");
    second->setNearClipDistance(1);
    third->setNearClipDistance(1);
    Viewport* top = target->addViewport(second, 5);
    Viewport* bottom = target->addViewport(third, -1);

    ASSERT_EQ(target->getNumViewports(), 3);
    EXPECT_EQ(target->getViewport(0), bottom);
    EXPECT_EQ(target->getViewport(1), viewport);
    EXPECT_EQ(target->getViewport(2), top);

    root->renderOneFrame();
    std::vector<const Viewport*> order;
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws())
        order.push_back(draw.viewport);
    // The single probe is drawn once per viewport, so the viewports of the draws show the order of
    // rendering.
    EXPECT_EQ(order, (std::vector<const Viewport*>{bottom, viewport, top}));
    // The notification is made once for each camera that renders, not once per frame.
    EXPECT_EQ(probes[0]->notified, 3);
}

TEST_F(RenderTest, ViewportAndRenderTargetErrorsNameTheTarget)
{
    try {
        // The fixture's own viewport already holds z-order 0.
        target->addViewport(camera, 0);
        ADD_FAILURE() << "a taken z-order was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), Exception::ERR_DUPLICATE_ITEM);
        EXPECT_NE(e.getDescription().find("main"), String::npos) << e.getDescription();
    }
    // The rejected call must leave things as they were: no viewport added, and the camera still
    // tied to its old one.
    EXPECT_EQ(target->getNumViewports(), 1);
    EXPECT_EQ(camera->getViewport(), viewport);
    try {
        // With one viewport the valid index is 0, so 1 is the first index out of range.
        target->getViewport(1);
        ADD_FAILURE() << "viewport 1 of 1 was handed out";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), Exception::ERR_INVALIDPARAMS);
        EXPECT_NE(e.getDescription().find("main"), String::npos) << e.getDescription();
    }
}

// Walks the link through replacement, release and destruction from either side. After each step
// neither end may still point to something it has lost.
TEST_F(RenderTest, CamerasAndViewportsKeepTrackOfEachOther)
{
    EXPECT_EQ(camera->getViewport(), viewport);
    EXPECT_EQ(viewport->getCamera(), camera);
    EXPECT_EQ(viewport->getTarget(), target);

    Camera* other = scene->createCamera("other");
    viewport->setCamera(other);
    EXPECT_EQ(camera->getViewport(), nullptr);
    EXPECT_EQ(other->getViewport(), viewport);

    // A camera that has moved on to another viewport keeps it when the first one lets go.
    RenderTarget* second = root->createRenderTarget("second", 100, 100);
    // The camera is now shown in two viewports and names the one it was given to last.
    Viewport* secondViewport = second->addViewport(other);
    // The release may clear the camera's link only if that link still points to the viewport
    // letting go; here it points to the second one and must survive.
    viewport->setCamera(nullptr);
    EXPECT_EQ(other->getViewport(), secondViewport);

    // Either may die first.
    second->removeAllViewports();
    EXPECT_EQ(other->getViewport(), nullptr);
    viewport->setCamera(other);
    scene->destroyCamera("other");
    EXPECT_EQ(viewport->getCamera(), nullptr);
    root->destroyRenderTarget("second");
    viewport->setCamera(camera);
    // This destroys the fixture's viewport along with its target, so neither may be used after
    // this point; the frame below runs without any target.
    root->destroyRenderTarget("main");
    EXPECT_EQ(camera->getViewport(), nullptr);
    EXPECT_TRUE(root->renderOneFrame());
}

// A camera names a single viewport at a time, but several may refer to it. Its destruction has to
// reach all of them, not just the one it names.
TEST_F(RenderTest, CameraShownInSeveralViewportsLeavesEveryOneAsItDies)
{
    Camera* shared = scene->createCamera("shared");
    Viewport* first = target->addViewport(shared, 1);
    Viewport* second = root->createRenderTarget("second", 100, 100)->addViewport(shared);
    Viewport* third = target->addViewport(shared, 2);
    EXPECT_EQ(shared->getViewport(), third);

    // It renders into each in turn, and knows which one it is rendering into.
    std::vector<const Viewport*> seen;
    Probe* probe = addProbe("probe", {0, 0, -10}, solid);
    // Records the camera's viewport from within the traversal, where it must be the one being
    // rendered, not the one the camera was given to last.
    probe->onNotify = [&seen](Camera* c) { seen.push_back(c->getViewport()); };
    shared->setNearClipDistance(1);
    root->renderOneFrame();
    // The main target's viewports come first, with z-orders 0, 1 and 2, followed by the viewport
    // of the target created later.
    EXPECT_EQ(seen, (std::vector<const Viewport*>{viewport, first, third, second}));

    scene->destroyCamera("shared");
    EXPECT_EQ(first->getCamera(), nullptr);
    EXPECT_EQ(second->getCamera(), nullptr);
    EXPECT_EQ(third->getCamera(), nullptr);
    EXPECT_TRUE(root->renderOneFrame());
}

TEST_F(RenderTest, ViewportWithoutCameraDrawsNothing)
{
    addProbe("a", {0, 0, -10}, solid);
    viewport->setCamera(nullptr);
    EXPECT_TRUE(root->renderOneFrame());
    // A viewport without a camera is not even begun, so the log holds nothing but the frame
    // itself.
    EXPECT_EQ(log, (Log{"frame", "end frame"}));
    EXPECT_EQ(probes[0]->notified, 0);
}

// A camera can be put into a viewport without a scene manager; the error comes when a frame tries
// to render through it.
TEST_F(RenderTest, CameraOfNoSceneManagerIsAnErrorNamingIt)
{
    auto loose = std::make_unique<Camera>("loose", nullptr);
    viewport->setCamera(loose.get());
    try {
        root->renderOneFrame();
        ADD_FAILURE() << "a camera of no scene manager rendered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), Exception::ERR_INVALID_STATE);
        EXPECT_NE(e.getDescription().find("loose"), String::npos) << e.getDescription();
    }
    // The camera's destructor itself must clear the viewport's pointer, as there is no scene
    // manager here to do it.
    loose.reset();
    EXPECT_EQ(viewport->getCamera(), nullptr);
}

// --- the drawable range ---

class DrawableRangeTest : public SceneFixture {};

// A count is cut to what lies between its start and the end of the buffer, and the smallest result
// over the sources applies to the vertices. A start beyond the end gives 0 and must not wrap
// around in the unsigned subtraction.
TEST_F(DrawableRangeTest, CountsAreClampedToWhatTheBuffersHold)
{
    struct Element {
        unsigned short source;
        std::size_t offset;
        VertexElementType type;
    };
    struct Case {
        const char* what;
        std::vector<std::size_t> buffers; // vertices held by the buffer bound at each source, 20 bytes each
        std::vector<Element> elements;
        std::size_t vertexStart, vertexCount;
        bool useIndexes;
        std::size_t indexesHeld, indexStart, indexCount; // indexesHeld 0: no index buffer
        std::size_t expectedVertices, expectedIndexes;
    };
    const std::vector<Element> positionAndColour = {{0, 0, VET_FLOAT3}, {0, 12, VET_COLOUR}};
    // In "element past the vertex end", the element covers bytes 16 to 24 of a 20-byte vertex.
    // Four vertices are 80 bytes, and the fourth would read up to 60 + 24 = 84, so three remain;
    // with a single vertex none does. A source without a buffer allows no vertices, while a
    // declaration without elements sets no limit and leaves 7.
    const Case cases[] = {
        {"fits", {10}, positionAndColour, 0, 10, false, 0, 0, 0, 10, 0},
        {"short buffer", {4}, positionAndColour, 0, 10, false, 0, 0, 0, 4, 0},
        {"start inside", {4}, positionAndColour, 2, 10, false, 0, 0, 0, 2, 0},
        {"start past the end", {4}, positionAndColour, 5, 10, false, 0, 0, 0, 0, 0},
        {"element past the vertex end", {4}, {{0, 16, VET_FLOAT2}}, 0, 4, false, 0, 0, 0, 3, 0},
        {"element past the buffer", {1}, {{0, 16, VET_FLOAT2}}, 0, 4, false, 0, 0, 0, 0, 0},
        {"unbound source", {10}, {{0, 0, VET_FLOAT3}, {1, 0, VET_FLOAT3}}, 0, 10, false, 0, 0, 0, 0, 0},
        {"shortest source wins", {10, 3}, {{0, 0, VET_FLOAT3}, {1, 0, VET_FLOAT3}}, 0, 10, false, 0, 0, 0, 3, 0},
        {"no elements", {}, {}, 0, 7, false, 0, 0, 0, 7, 0},
        {"indexes fit", {10}, positionAndColour, 0, 10, true, 12, 0, 12, 10, 12},
        {"short index buffer", {10}, positionAndColour, 0, 10, true, 6, 0, 12, 10, 6},
        {"index start inside", {10}, positionAndColour, 0, 10, true, 6, 4, 12, 10, 2},
        {"index start past the end", {10}, positionAndColour, 0, 10, true, 6, 7, 12, 10, 0},
        {"indexes not used", {10}, positionAndColour, 0, 10, false, 6, 0, 6, 10, 0},
        {"no index buffer", {10}, positionAndColour, 0, 10, true, 0, 0, 6, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VertexData vd;
        // The position in the list is the source number, so an element naming source 1 in a case
        // with one buffer finds nothing bound.
        for (std::size_t s = 0; s < c.buffers.size(); ++s)
            vd.vertexBufferBinding->setBinding(
                static_cast<unsigned short>(s),
                HardwareBufferManager::getSingleton().createVertexBuffer(20, c.buffers[s], HardwareBuffer::HBU_STATIC));
        // The semantic is the same throughout, since the expected counts follow from source,
        // offset and type.
        for (const Element& e : c.elements)
            vd.vertexDeclaration->addElement(e.source, e.offset, e.type, VES_POSITION);
        vd.vertexStart = c.vertexStart;
        vd.vertexCount = c.vertexCount;
        IndexData id;
        // With 0 the buffer pointer stays unset, which is what the "no index buffer" case needs.
        if (c.indexesHeld)
            id.indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(
                HardwareIndexBuffer::IT_16BIT, c.indexesHeld, HardwareBuffer::HBU_STATIC);
        id.indexStart = c.indexStart;
        id.indexCount = c.indexCount;
        RenderOperation op;
        op.vertexData = &vd;
        op.useIndexes = c.useIndexes;
        // Set in the cases without indexes too, so that "indexes not used" shows the flag alone
        // bringing the index count to 0.
        op.indexData = &id;

        const DrawableRange range = getDrawableRange(op);
        // The starts are passed on unchanged, even when they lie past the end; only the counts are
        // clamped.
        EXPECT_EQ(range.vertexStart, c.vertexStart);
        EXPECT_EQ(range.vertexCount, c.expectedVertices);
        EXPECT_EQ(range.indexStart, c.indexStart);
        EXPECT_EQ(range.indexCount, c.expectedIndexes);
    }
}

// The vertex data pointer is left unset; the function must answer with zero counts instead of
// following it.
TEST_F(DrawableRangeTest, OperationWithoutVertexDataDrawsNothing)
{
    RenderOperation op;
    op.useIndexes = false;
    const DrawableRange range = getDrawableRange(op);
    EXPECT_EQ(range.vertexCount, 0u);
    EXPECT_EQ(range.indexCount, 0u);
}

// Takes the clamping through a whole frame: the record holds the reduced counts next to the
// operation's own pointers and type. The buffers hold 3 vertices and 6 indexes, against the 300
// and 600 claimed.
TEST_F(DrawableRangeTest, RecorderKeepsTheOperationWithClampedCounts)
{
    MaterialPtr white = makeMaterial("white");
    VertexData vd;
    vd.vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
    vd.vertexBufferBinding->setBinding(
        0, HardwareBufferManager::getSingleton().createVertexBuffer(12, 3, HardwareBuffer::HBU_STATIC));
    vd.vertexCount = 300; // claims far more than the buffer holds
    IndexData id;
    id.indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(HardwareIndexBuffer::IT_32BIT, 6,
                                                                             HardwareBuffer::HBU_STATIC);
    id.indexCount = 600;

    // Declared after the vertex and index data its operation points to, so it is destroyed before
    // them.
    Probe probe("short", white);
    probe.operation.vertexData = &vd;
    probe.operation.indexData = &id;
    probe.operation.operationType = RenderOperation::OT_LINE_STRIP;
    scene->getRootSceneNode()->createChildSceneNode("shortNode", Vector3(0, 0, -10))->attachObject(&probe);

    root->renderOneFrame();

    ASSERT_EQ(recorder().getDraws().size(), 1u);
    const RecordingRenderSystem::Draw& draw = recorder().getDraws()[0];
    EXPECT_EQ(draw.vertexCount, 3u);
    // The test leaves useIndexes at its default, and this count depends on that default being on.
    EXPECT_EQ(draw.indexCount, 6u);
    EXPECT_EQ(draw.operation.vertexData, &vd);
    EXPECT_EQ(draw.operation.indexData, &id);
    EXPECT_EQ(draw.operation.operationType, RenderOperation::OT_LINE_STRIP);
    EXPECT_EQ(vd.vertexCount, 300u); // the operation itself is left as it was
    // The probe is a local, so it must leave its node before it goes out of scope.
    probe.getParentSceneNode()->detachObject(&probe);
}

} // namespace
} // namespace TarnTest
