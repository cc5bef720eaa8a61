/*
 * Pins an object to a viewport pixel and checks where its node goes when a camera is notified. The
 * placement tests give a pin a pixel and a depth, attach it, call the notification and compare the
 * node's position with expectedPosition; two tests let a rendered frame do the notifying instead.
 * The others cover the type name, copying, assignment, attachment and the order of destruction.
 * Nodes made by create belong to the caller, so the fixture holds them in freeNodes until the
 * test's pins are gone.
 */
#include <TarnExtension/ScreenCoordObject.h>

#include <ExpectNear.h>
#include <SceneFixture.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::RecordingRenderSystem;

namespace {

// The depth counts eye-to-near-plane distances along the pixel's ray, starting from that plane: 0
// lies on it, 100 lies 101 such distances from the eye, and -1 would be the eye itself. The pixel
// may lie outside the viewport.
struct PixelCase {
    int x, y;
    float depth;
};

// The viewport pixel at which a world point shows, through the camera's view and projection.
struct Pixel {
    float x, y;
};

class ScreenCoordObjectTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("PinMaterial");
        // The camera stands off the origin and looks askew, so all three coordinates of a position
        // depend on the pixel and a mixed-up axis shows.
        camera->setPosition(10, 20, 30);
        camera->lookAt(Vector3(-40, 5, -200));
    }

    void TearDown() override
    {
        // The pins are locals of the test body and are already destroyed here, so no node is freed
        // while a pin still hangs on it.
        freeNodes.clear();
        SceneFixture::TearDown();
    }

    // create, keeping the node that it makes to be freed after the test (and after the pins).
    SceneNode* createNode(ScreenCoordObject& pin)
    {
        // If create throws, as it does for an attached pin, the next line is not reached, so a
        // node is never taken into freeNodes twice.
        pin.create();
        freeNodes.emplace_back(pin.getParentSceneNode());
        return pin.getParentSceneNode();
    }

    std::unique_ptr<ScreenCoordObject> makePin(const String& name = "pin")
    {
        // A mesh already made under this name is used again, so a test can make several pins of
        // one name or make the mesh itself beforehand.
        MeshPtr mesh = MeshManager::getSingleton().getByName(name + "Mesh");
        if (!mesh)
            mesh = makeMesh(name + "Mesh", 1, {"PinMaterial"});
        return std::make_unique<ScreenCoordObject>(name, mesh, scene);
    }

    // The notification is protected in ScreenCoordObject but public in MovableObject, as the engine calls it.
    static void notify(ScreenCoordObject& pin, Camera* cam)
    {
        static_cast<MovableObject&>(pin)._notifyCurrentCamera(cam);
    }

    // Passes on the reference itself, not a copy, so that tests can compare addresses as well as
    // text.
    static const String& typeOf(const ScreenCoordObject& pin)
    {
        return static_cast<const MovableObject&>(pin).getMovableType();
    }

    // Where the pin should land, worked out from the camera's near-plane corners as the notification
    // defines it: in floats, the fractions divided in double precision.
    static Vector3 expectedPosition(const Camera& cam, const PixelCase& c)
    {
        // Callers compare the result exactly, so the types and the order of operations matter
        // here: regrouping a sum can change the last bit and fail a test. Pixel (200, 300) of 800
        // x 600 gives fx = 0.25 and fy = 0.5, a quarter along the top edge and half the left edge
        // down. Two edges from the top left corner span the near plane, so the fourth corner is
        // not needed.
        const Viewport& vp = *cam.getViewport();
        const float fx = static_cast<float>(double(c.x) / double(vp.getActualWidth()));
        const float fy = static_cast<float>(double(c.y) / double(vp.getActualHeight()));
        const Vector3* corners = cam.getWorldSpaceCorners();
        const Vector3 topRight = corners[0], topLeft = corners[1], bottomLeft = corners[2];
        Vector3 onNear;
        for (int i = 0; i < 3; ++i)
            onNear[i] = ((topRight[i] - topLeft[i]) * fx + topLeft[i]) + (bottomLeft[i] - topLeft[i]) * fy;
        // This is the camera's own position, which differs from the derived one once the camera
        // hangs on a moved node.
        const Vector3 eye = cam.getPosition();
        Vector3 result;
        for (int i = 0; i < 3; ++i)
            result[i] = onNear[i] + (onNear[i] - eye[i]) * c.depth;
        return result;
    }

    // Goes the opposite way to expectedPosition, and through the matrices instead of the corners,
    // which makes it an independent check. The point must not lie level with the eye, where out[3]
    // is 0.
    static Pixel project(const Camera& cam, const Vector3& world)
    {
        const Matrix4 viewProjection = cam.getProjectionMatrix() * cam.getViewMatrix();
        const Real in[4] = {world.x, world.y, world.z, 1};
        Real out[4];
        viewProjection.transform4(in, out);
        const Viewport& vp = *cam.getViewport();
        // After the division, x and y run from -1 to 1 across the view. x = -1 gives pixel 0 and x
        // = 1 the full width; y grows upwards there but downwards in pixels, so y = 1 gives row 0.
        return {(out[0] / out[3] + 1) * 0.5f * vp.getActualWidth(),
                (1 - out[1] / out[3]) * 0.5f * vp.getActualHeight()};
    }

    // Owns the nodes made by create, which have no scene manager to destroy them.
    std::vector<std::unique_ptr<SceneNode>> freeNodes;
};

// Demands exact equality, one coordinate at a time, so a failure names the coordinate that
// differs.
void expectSame(const Vector3& actual, const Vector3& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

TEST_F(ScreenCoordObjectTest, PlacesTheNodeUnderThePixelAtTheDepth)
{
    // Corners, the centre and pixels outside the viewport, with depths on both sides of the near
    // plane. The depths stay above -1, where the node would reach the eye and could not be
    // projected.
    const PixelCase cases[] = {
        {0, 0, 100},     {800, 600, 100}, {400, 300, 0},   {123, 457, 1},   {800, 0, 0.25f},
        {0, 600, -0.5f}, {-400, 300, 3},  {1200, -50, 10}, {799, 599, 100}, {1, 1, -0.9f},
    };
    auto pin = makePin();
    createNode(*pin);
    const Vector3 eye = camera->getPosition();
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y << " depth " << c.depth);
        pin->setScreenPosition(c.x, c.y);
        pin->setScreenDepth(c.depth);
        notify(*pin, camera);
        const Vector3 placed = pin->getParentSceneNode()->getPosition();
        expectSame(placed, expectedPosition(*camera, c));

        // Seen through the camera, the node sits on the pixel, inside the viewport or not.
        const Pixel seen = project(*camera, placed);
        EXPECT_NEAR(seen.x, c.x, 0.02f);
        EXPECT_NEAR(seen.y, c.y, 0.02f);
        // Depth 0 is the near plane; each unit of depth adds the camera's distance to it along the ray.
        const Vector3 toNear = expectedPosition(*camera, {c.x, c.y, 0}) - eye;
        // The tolerance grows with the depth: at depth 100 the node is 101 near distances out and
        // may be off by 0.101 of one, at depth 0 by only 0.001.
        expectNear(placed - eye, toNear * (1 + c.depth), 1e-3f * (1 + std::fabs(c.depth)) * toNear.length());
    }
}

TEST_F(ScreenCoordObjectTest, ViewportCornersMapToTheNearPlaneCorners)
{
    // Pixel -> near-plane corner index of the camera's world-space corners.
    const struct {
        int x, y;
        int corner;
    } cases[] = {{0, 0, 1}, {800, 0, 0}, {0, 600, 2}, {800, 600, 3}};
    auto pin = makePin();
    createNode(*pin);
    pin->setScreenDepth(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y);
        pin->setScreenPosition(c.x, c.y);
        notify(*pin, camera);
        // Compares with the camera's corners directly, which also covers the bottom right one that
        // expectedPosition never reads.
        expectNear(pin->getParentSceneNode()->getPosition(), camera->getWorldSpaceCorners()[c.corner], 1e-4f);
    }
}

TEST_F(ScreenCoordObjectTest, StartsAtTheTopLeftPixelOneHundredNearDistancesOut)
{
    auto pin = makePin();
    createNode(*pin);
    // Neither setter has been called, so this shows the defaults, pixel (0, 0) and depth 100: one
    // step from the eye to the corner and 100 more make the 101 below.
    notify(*pin, camera);
    const Vector3 topLeft = camera->getWorldSpaceCorners()[1];
    expectNear(pin->getParentSceneNode()->getPosition(),
               camera->getPosition() + (topLeft - camera->getPosition()) * 101, 1e-2f);
}

TEST_F(ScreenCoordObjectTest, MovesOnlyThePositionOfTheNode)
{
    auto pin = makePin();
    SceneNode* node = createNode(*pin);
    // The turn and the unequal scale are far from the defaults, so a notification that reset
    // either would be noticed.
    const Quaternion turned(Radian(0.7f), Vector3(1, 2, 3).normalisedCopy());
    node->setOrientation(turned);
    node->setScale(2, 3, 4);
    pin->setScreenPosition(200, 100);
    notify(*pin, camera);
    EXPECT_EQ(node->getOrientation(), turned);
    EXPECT_EQ(node->getScale(), Vector3(2, 3, 4));
    EXPECT_NE(node->getPosition(), Vector3::ZERO);
}

TEST_F(ScreenCoordObjectTest, RayStartsAtTheCamerasOwnPositionUnderAMovedNode)
{
    SceneNode* rig = scene->getRootSceneNode()->createChildSceneNode("rig", Vector3(500, -70, 40));
    rig->attachObject(camera);
    // If the two positions were equal, the test could not tell which of them the ray starts from.
    ASSERT_NE(camera->getDerivedPosition(), camera->getPosition());

    auto pin = makePin();
    createNode(*pin);
    const PixelCase c{300, 200, 2};
    pin->setScreenPosition(c.x, c.y);
    pin->setScreenDepth(c.depth);
    notify(*pin, camera);
    const Vector3 placed = pin->getParentSceneNode()->getPosition();
    expectSame(placed, expectedPosition(*camera, c));

    // The corners are the moved camera's, the ray's origin the camera's own position.
    const Vector3 onNear = expectedPosition(*camera, {c.x, c.y, 0});
    // Where the pin would be if the ray started at the derived position. The gap to the real place
    // is the depth times the rig's offset: twice the length of (500, -70, 40), about 1013, well
    // above the 100 asked for.
    const Vector3 fromDerived = onNear + (onNear - camera->getDerivedPosition()) * c.depth;
    EXPECT_GT(placed.distance(fromDerived), 100.0f);
    rig->detachObject(camera);
}

TEST_F(ScreenCoordObjectTest, SettersMoveNothingBeforeTheNextNotification)
{
    auto pin = makePin();
    SceneNode* node = createNode(*pin);
    notify(*pin, camera);
    const Vector3 before = node->getPosition();

    // The node stays put through both setters, and the new pixel and depth take effect together at
    // the notification below.
    pin->setScreenPosition(640, 480);
    EXPECT_EQ(node->getPosition(), before);
    pin->setScreenDepth(5);
    EXPECT_EQ(node->getPosition(), before);

    notify(*pin, camera);
    expectSame(node->getPosition(), expectedPosition(*camera, {640, 480, 5}));
}

TEST_F(ScreenCoordObjectTest, EveryNotificationFollowsTheCameraNotifiedLast)
{
    RenderTarget* side = root->createRenderTarget("side", 320, 200);
    Camera* second = scene->createCamera("second");
    second->setNearClipDistance(2);
    second->setAspectRatio(1.6f);
    second->setPosition(-50, 0, 0);
    second->lookAt(Vector3(0, 0, -100));
    side->addViewport(second);

    auto pin = makePin();
    createNode(*pin);
    // This pixel is the centre of the 320 x 200 view, but a fifth across and a sixth down the 800
    // x 600 one, so each camera has to be measured by its own viewport.
    const PixelCase c{160, 100, 4};
    pin->setScreenPosition(c.x, c.y);
    pin->setScreenDepth(c.depth);
    SceneNode* node = pin->getParentSceneNode();

    notify(*pin, camera);
    expectSame(node->getPosition(), expectedPosition(*camera, c));
    notify(*pin, second);
    expectSame(node->getPosition(), expectedPosition(*second, c));
    // Going back to the first camera shows that nothing of the second is kept.
    notify(*pin, camera);
    expectSame(node->getPosition(), expectedPosition(*camera, c));
}

TEST_F(ScreenCoordObjectTest, WithoutNodeOrViewportNothingMoves)
{
    auto pin = makePin();
    notify(*pin, camera); // not attached: nothing to move, and no failure
    EXPECT_EQ(pin->getParentSceneNode(), nullptr);

    // This camera has no viewport, so there is no width or height to turn the pixel into a
    // fraction, and the node keeps the position set by hand.
    Camera* unplaced = scene->createCamera("unplaced");
    SceneNode* node = createNode(*pin);
    node->setPosition(7, 8, 9);
    notify(*pin, unplaced);
    EXPECT_EQ(node->getPosition(), Vector3(7, 8, 9));
}

TEST_F(ScreenCoordObjectTest, ReportsOneSharedTypeName)
{
    auto first = makePin("first");
    auto second = makePin("second");
    const String& type = typeOf(*first);
    EXPECT_EQ(type, "'ScreenCoordObject");
    EXPECT_EQ(type.size(), 18u);
    // A second call and a second object give the same address, so the name is one shared string
    // and not built per call or per object.
    EXPECT_EQ(&typeOf(*first), &type);
    EXPECT_EQ(&typeOf(*second), &type);
    EXPECT_NE(type, static_cast<MovableObject*>(scene->createEntity("plain", "firstMesh"))->getMovableType());
}

TEST_F(ScreenCoordObjectTest, CreateAttachesToAFreeNodeThatOutlivesTheEntity)
{
    auto pin = makePin();
    SceneNode* node = createNode(*pin);
    ASSERT_NE(node, nullptr);
    // With neither creator nor parent, the node belongs to no scene graph until the application
    // links it, and deleting it is left to the caller.
    EXPECT_EQ(node->getCreator(), nullptr);
    EXPECT_EQ(node->getParentSceneNode(), nullptr);
    EXPECT_TRUE(node->getName().empty());
    ASSERT_EQ(node->numAttachedObjects(), 1);
    EXPECT_EQ(node->getAttachedObject(0), pin.get());

    // Attaching twice is refused, and no second node is made (the leak checker watches).
    EXPECT_THROW(pin->create(), Exception);
    EXPECT_EQ(pin->getParentSceneNode(), node);

    // Wherever the application linked the node, it stays there, alive and empty.
    scene->getRootSceneNode()->addChild(node);
    pin.reset();
    EXPECT_EQ(node->numAttachedObjects(), 0);
    EXPECT_EQ(node->getParentSceneNode(), scene->getRootSceneNode());
}

TEST_F(ScreenCoordObjectTest, DestructionDetachesAndDestroysNothingElse)
{
    // An entity of the scene manager under the same name: the pin's destruction must leave it alone.
    makeMesh("pinMesh", 1, {"PinMaterial"});
    // The scene manager finds entities by name, so a pin that had itself destroyed by name would
    // take this one with it.
    Entity* namesake = scene->createEntity("pin", "pinMesh");
    SceneNode* own = scene->getRootSceneNode()->createChildSceneNode("own");

    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "never attached");
        auto pin = makePin();
        if (attached)
            own->attachObject(pin.get());
        pin.reset();
        EXPECT_EQ(own->numAttachedObjects(), 0);
        EXPECT_TRUE(own == scene->getSceneNode("own"));
        // The lookup on the next line needs the name to be there, so a missing entity ends the
        // test here.
        ASSERT_TRUE(scene->hasEntity("pin"));
        EXPECT_EQ(scene->getEntity("pin"), namesake);
    }
}

TEST_F(ScreenCoordObjectTest, CopiesKeepThePixelAndDepth)
{
    auto original = makePin();
    original->setScreenPosition(620, 45);
    original->setScreenDepth(3.5f);
    createNode(*original);

    ScreenCoordObject copy(*original);
    // The original is attached at this point, yet the copy is not: it takes over the name, mesh,
    // material, pixel and depth, but no node.
    EXPECT_EQ(copy.getParentSceneNode(), nullptr);
    EXPECT_EQ(copy.getName(), "pin");
    EXPECT_EQ(copy.getMesh(), original->getMesh());
    ASSERT_EQ(copy.getNumSubEntities(), 1u);
    EXPECT_EQ(copy.getSubEntity(0)->getMaterialName(), "PinMaterial");
    // The copy has a sub-entity of its own, so the two objects do not share one that either could
    // destroy.
    EXPECT_NE(copy.getSubEntity(0), original->getSubEntity(0));
    createNode(copy);

    auto assigned = makePin("other");
    *assigned = *original;
    createNode(*assigned);

    notify(*original, camera);
    notify(copy, camera);
    notify(*assigned, camera);
    const Vector3 expected = expectedPosition(*camera, {620, 45, 3.5f});
    for (ScreenCoordObject* pin : {original.get(), &copy, assigned.get()})
        expectSame(pin->getParentSceneNode()->getPosition(), expected);
}

TEST_F(ScreenCoordObjectTest, AssignedOntoAnAttachedObjectItStaysOnItsNode)
{
    makeMaterial("OriginalMaterial");
    auto original = makePin();
    // This differs from the mesh's own PinMaterial, so finding it on the assigned object shows
    // that the setting was carried over, not read afresh from the mesh.
    original->setMaterialName("OriginalMaterial");
    original->setScreenPosition(620, 45);
    original->setScreenDepth(3.5f);
    auto assigned = makePin("other");
    SceneNode* node = createNode(*assigned);
    // The frame rendered below reaches only nodes linked under the root.
    scene->getRootSceneNode()->addChild(node);

    *assigned = *original;
    EXPECT_EQ(assigned->getParentSceneNode(), node);
    ASSERT_EQ(node->numAttachedObjects(), 1);
    EXPECT_EQ(node->getAttachedObject(0), assigned.get());
    EXPECT_EQ(original->getParentSceneNode(), nullptr);
    EXPECT_EQ(assigned->getName(), "pin");
    EXPECT_EQ(assigned->getMesh(), original->getMesh());
    ASSERT_EQ(assigned->getNumSubEntities(), 1u);
    // The sub-entity has to point back at the object it now belongs to, since the object it was
    // copied from is on no node.
    EXPECT_EQ(assigned->getSubEntity(0)->getParent(), assigned.get());
    EXPECT_EQ(assigned->getSubEntity(0)->getMaterialName(), "OriginalMaterial");

    // The next frame places its own node at the pixel and depth it was given, and draws it there.
    root->renderOneFrame();
    const Vector3 expected = expectedPosition(*camera, {620, 45, 3.5f});
    expectSame(node->getPosition(), expected);
    // Counted instead of merely noted, so being drawn twice in the frame fails as well.
    int drawn = 0;
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws()) {
        if (draw.renderable == assigned->getSubEntity(0)) {
            ++drawn;
            EXPECT_EQ(draw.material->getName(), "OriginalMaterial");
            expectNear(draw.world.getTrans(), expected, 1e-3f);
        }
    }
    EXPECT_EQ(drawn, 1);
}

// The creator scene manager goes first, and then the whole engine: the ends of a pin on a free node, of
// one on a node of the scene manager and of an unattached one call neither, and the free node stays the
// application's, alive and empty.
TEST_F(ScreenCoordObjectTest, OutlivingItsSceneManagerOrTheRootIsHarmless)
{
    MeshPtr mesh = makeMesh("pinMesh", 1, {"PinMaterial"});
    std::vector<std::unique_ptr<ScreenCoordObject>> pins;
    // Adds the pins in the order free, managed, loose. The indices 0 and 1 rely on the list being
    // empty at the call, which is why it is cleared between the two rounds. The returned node is
    // owned by freeNodes.
    const auto makePins = [&](SceneManager* creator) {
        for (const char* name : {"free", "managed", "loose"})
            pins.push_back(std::make_unique<ScreenCoordObject>(name, mesh, creator));
        creator->getRootSceneNode()->createChildSceneNode("managedNode")->attachObject(pins[1].get());
        return createNode(*pins[0]);
    };

    SceneManager* creator = root->createSceneManager("creator");
    SceneNode* freeNode = makePins(creator);
    root->destroySceneManager(creator);
    EXPECT_EQ(pins[1]->getParentSceneNode(), nullptr); // its node went with the scene manager
    pins.clear();
    EXPECT_EQ(freeNode->numAttachedObjects(), 0);

    freeNode = makePins(scene);
    // The engine goes while the pins and both free nodes still exist; the nodes are freed later
    // still, in TearDown.
    root.reset();
    pins.clear();
    EXPECT_EQ(freeNode->numAttachedObjects(), 0);
}

TEST_F(ScreenCoordObjectTest, ARenderedFramePlacesTheNode)
{
    auto pin = makePin();
    pin->setScreenPosition(700, 500);
    pin->setScreenDepth(20);
    SceneNode* node = createNode(*pin);
    scene->getRootSceneNode()->addChild(node);

    // Nothing notifies the pin by hand: rendering does so, and before drawing, since the draw
    // recorded for this same frame must already carry the new position.
    root->renderOneFrame();
    const Vector3 expected = expectedPosition(*camera, {700, 500, 20});
    expectSame(node->getPosition(), expected);
    bool drawn = false;
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws()) {
        if (draw.renderable == pin->getSubEntity(0)) {
            drawn = true;
            expectNear(draw.world.getTrans(), expected, 1e-3f);
        }
    }
    EXPECT_TRUE(drawn);
}

} // namespace
