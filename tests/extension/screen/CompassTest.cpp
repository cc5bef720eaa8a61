/*
 * Checks a Compass from building to teardown by looking at what it leaves in the engine: scene
 * nodes, entities, billboard sets, materials, meshes and overlays. Each test starts with a fresh
 * CountingCompass that has the fixture's scene manager and camera but has built nothing. The usual
 * path is to set a pixel and a depth, call create or createbyMesh, run frames through the root or
 * call frameStarted directly, then read the node's position and orientation in the camera's frame.
 * Later tests cover who owns the built objects: failed builds, copies, assignment, and the camera,
 * scene manager or engine going away first. A compass can be built once, so tests that need a
 * second build make another compass.
 */
#include <TarnExtension/Compass.h>

#include "MeshReading.h"

#include <ExpectNear.h>
#include <ExpectTarnException.h>
#include <SceneFixture.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::RecordingRenderSystem;

namespace {

// Counts the engine's frame calls, as a host's subclass would see them.
class CountingCompass : public Compass {
public:
    // Counts before forwarding and hands back the base's answer, so the compass behaves under test
    // as it would without the counter.
    bool frameStarted(const FrameEvent& event) override
    {
        ++started;
        return Compass::frameStarted(event);
    }
    bool frameEnded(const FrameEvent& event) override
    {
        ++ended;
        return Compass::frameEnded(event);
    }
    // Both tallies are copied along with the compass. Tests that copy or assign a CountingCompass
    // do so while the tallies are still 0, so that later counts show which object really heard the
    // frames.
    int started = 0;
    int ended = 0;
};

// Arrow entities carry the compass name in front and letters carry it behind: for "north" that
// gives "northxcompassNameAxis" and "XCompassSignnorth".
const char* const arrowSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
const char* const labelPrefixes[] = {"XCompassSign", "YCompassSign", "ZCompassSign"};

class CompassTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the scene and camera handed to the compass come from
        // it. The material is made before any build, as the arrows are expected to resolve it by
        // name.
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
        compass = std::make_unique<CountingCompass>();
        compass->setSceneManager(scene);
        compass->setCamera(camera);
    }

    void TearDown() override
    {
        // The compass ends while the scene and engine still stand, so its destructor can take down
        // what it built. The tests on outliving the engine or scene manager reverse this order on
        // purpose.
        compass.reset();
        SceneFixture::TearDown();
    }

    // Looks up "mOverLay" followed by the name, so "north" finds "mOverLaynorth". The tests read a
    // null result as no such overlay.
    static Overlay* overlay(const String& name) { return OverlayManager::getSingleton().getByName("mOverLay" + name); }

    // A tetrahedron's description, normals left for the compass to work out.
    static SuperMesh tetrahedron()
    {
        SuperMesh mesh;
        mesh.setMaterialName("Examples/Compass");
        mesh.addVertex(Vector3(0, 0, 0));
        mesh.addVertex(Vector3(100, 0, 0), ColourValue::Red);
        mesh.addVertex(Vector3(0, 100, 0), ColourValue::Green);
        mesh.addVertex(Vector3(0, 0, 100), ColourValue::Blue);
        // The corners of each face run counter-clockwise seen from outside. For (0, 2, 1) the
        // cross product of the edges points along -z, away from the fourth corner, so worked-out
        // normals face outwards.
        mesh.addTriangle(0, 2, 1);
        mesh.addTriangle(0, 1, 3);
        mesh.addTriangle(0, 3, 2);
        mesh.addTriangle(1, 2, 3);
        return mesh;
    }

    // The compass node's place in the camera's frame for a pixel and a depth, from the field of view.
    Vector3 expectedPlace(int x, int y, float depth) const
    {
        // At a given depth the view is 2 * t * depth high, and that times the aspect ratio wide.
        // With a field of view of 90 degrees, aspect 2 and depth 10, t is 1 and the top-right
        // corner lies at (20, 10, -10).
        const double t = std::tan(camera->getFOVy().valueRadians() / 2);
        const double fx = double(x) / viewport->getActualWidth();
        const double fy = double(y) / viewport->getActualHeight();
        // Pixels count down from the top while the camera's y points up, hence 0.5 - fy. The
        // camera looks along -z, so the depth is negated.
        return Vector3(static_cast<float>((fx - 0.5) * camera->getAspectRatio() * 2 * t * depth),
                       static_cast<float>((0.5 - fy) * 2 * t * depth), -depth);
    }

    SceneNode* node(const String& name = "north") const { return scene->getSceneNode(name); }

    // Held by pointer so that a test can end the compass midway with reset() and look at what
    // remains.
    std::unique_ptr<CountingCompass> compass;
};

TEST_F(CompassTest, CreateNamesEverythingAfterTheTrimmedName)
{
    compass->create(" \tnorth \r\n");
    ASSERT_TRUE(scene->hasSceneNode("north"));
    // The node hangs under no parent. It reaches the screen through the overlay's list of 3D
    // nodes, checked below.
    EXPECT_EQ(node()->getParentSceneNode(), nullptr);
    for (const char* suffix : arrowSuffixes) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(scene->hasEntity(String("north") + suffix));
        const MeshPtr& mesh = scene->getEntity(String("north") + suffix)->getMesh();
        // The mesh is looked up by whatever name it bears, so the test fixes that the arrow's mesh
        // is registered without fixing what it is called.
        EXPECT_EQ(MeshManager::getSingleton().getByName(mesh->getName()), mesh);
    }
    for (const char* prefix : labelPrefixes) {
        SCOPED_TRACE(prefix);
        EXPECT_TRUE(scene->hasBillboardSet(prefix + String("north")));
        EXPECT_TRUE(MaterialManager::getSingleton().resourceExists(prefix + String("north") + "Material"));
    }
    ASSERT_NE(overlay("north"), nullptr);
    EXPECT_TRUE(overlay("north")->isVisible());
    EXPECT_EQ(overlay("north")->get3DNodes(), std::vector<SceneNode*>{node()});

    // Nothing may be left under the padded name. Nor does create make an entity or mesh under the
    // bare name, which is what createbyMesh does.
    EXPECT_FALSE(scene->hasSceneNode(" \tnorth \r\n"));
    EXPECT_EQ(overlay(" \tnorth \r\n"), nullptr);
    EXPECT_FALSE(scene->hasEntity("north"));
    EXPECT_FALSE(MeshManager::getSingleton().resourceExists("north"));
}

TEST_F(CompassTest, CreateByMeshKeepsTheNameAsGiven)
{
    // The same padding that create trims away. Here node, entity, mesh and overlay all have to
    // keep it.
    const String padded = " \tnorth \r\n";
    SuperMesh description = tetrahedron();
    compass->createbyMesh(padded, description);

    ASSERT_TRUE(scene->hasSceneNode(padded));
    ASSERT_TRUE(scene->hasEntity(padded));
    const MeshPtr mesh = MeshManager::getSingleton().getByName(padded);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(scene->getEntity(padded)->getMesh(), mesh);
    ASSERT_EQ(mesh->getNumSubMeshes(), 1);
    // Four triangles of three corners each give 12 indices.
    EXPECT_EQ(mesh->getSubMesh(0)->indexData->indexCount, 12u);
    ASSERT_EQ(node(padded)->numAttachedObjects(), 1);
    EXPECT_EQ(node(padded)->getAttachedObject(0), scene->getEntity(padded));
    ASSERT_NE(overlay(padded), nullptr);
    EXPECT_TRUE(overlay(padded)->isVisible());
    EXPECT_EQ(overlay(padded)->get3DNodes(), std::vector<SceneNode*>{node(padded)});

    // The description's box and normals were worked out before writing.
    EXPECT_EQ(description.getBox(), AxisAlignedBox(Vector3::ZERO, Vector3(100, 100, 100)));
    EXPECT_EQ(mesh->getBounds(), description.getBox());
    // The vertices were added without normals, so a unit length here shows that createbyMesh
    // filled them in on the caller's own description, not on a private copy.
    EXPECT_NEAR(description.getVertices()[1].normal.length(), 1, 1e-6f);

    EXPECT_FALSE(scene->hasSceneNode("north"));
    EXPECT_EQ(overlay("north"), nullptr);
    // Arrows and letters belong to create alone, so they are looked for under both the trimmed and
    // the padded name.
    for (const char* suffix : arrowSuffixes) {
        EXPECT_FALSE(scene->hasEntity(String("north") + suffix));
        EXPECT_FALSE(scene->hasEntity(padded + suffix));
    }
    for (const char* prefix : labelPrefixes) {
        EXPECT_FALSE(scene->hasBillboardSet(prefix + padded));
        EXPECT_FALSE(scene->hasBillboardSet(prefix + String("north")));
    }
}

TEST_F(CompassTest, AttachesTheArrowsThenTheLetters)
{
    compass->create("north");
    const struct {
        String name;
        const char* type;
    } expected[] = {{"northxcompassNameAxis", "Entity"},   {"northycompassNameAxis", "Entity"},
                    {"northzcompassNameAxis", "Entity"},   {"XCompassSignnorth", "BillboardSet"},
                    {"YCompassSignnorth", "BillboardSet"}, {"ZCompassSignnorth", "BillboardSet"}};
    // Asserted before the loop, which indexes the attached objects by position and needs all six
    // to be there.
    ASSERT_EQ(node()->numAttachedObjects(), 6);
    for (unsigned short i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].name);
        const MovableObject* object = node()->getAttachedObject(i);
        EXPECT_EQ(object->getName(), expected[i].name);
        EXPECT_EQ(object->getMovableType(), expected[i].type);
        EXPECT_TRUE(object->getVisible());
    }
    for (const char* suffix : arrowSuffixes) {
        const Entity& arrow = *scene->getEntity(String("north") + suffix);
        // A single sub-entity per arrow means that shaft and head share one material.
        ASSERT_EQ(arrow.getNumSubEntities(), 1u);
        EXPECT_EQ(arrow.getSubEntity(0)->getMaterialName(), "Examples/Compass");
        EXPECT_TRUE(arrow.getSubEntity(0)->getMaterial());
    }
}

TEST_F(CompassTest, LettersStandOutAlongTheirAxes)
{
    const struct {
        const char* label;
        char letter;
        ColourValue colour;
        Vector3 position, minimum, maximum;
    } letters[] = {
        {"XCompassSignnorth", 'X', ColourValue::Red, {800, 0, 0}, {790, -10, -10}, {810, 10, 10}},
        {"YCompassSignnorth", 'Y', ColourValue::Green, {0, 800, 0}, {-10, 790, -10}, {10, 810, 10}},
        {"ZCompassSignnorth", 'Z', ColourValue::Blue, {0, 0, 850}, {-10, -10, 840}, {10, 10, 860}},
    };
    compass->create("north");
    for (const auto& l : letters) {
        SCOPED_TRACE(l.label);
        BillboardSet& label = *scene->getBillboardSet(l.label);
        ASSERT_EQ(label.getNumBillboards(), 1u);
        const Billboard& billboard = *label.getBillboard(0);
        EXPECT_EQ(billboard.position, l.position);
        EXPECT_EQ(billboard.colour, l.colour);
        // The font texture is a grid of 16 columns and 8 rows indexed by character code. 'X' is
        // 88, so column 8 and row 5, which gives texture coordinates 0.5 and 0.625.
        const int column = l.letter % 16, row = l.letter / 16;
        EXPECT_FLOAT_EQ(billboard.texcoords[0], column / 16.0f);
        EXPECT_FLOAT_EQ(billboard.texcoords[1], row / 8.0f);
        EXPECT_FALSE(label.getAutoextend());
        EXPECT_EQ(label.getBoundingBox(), AxisAlignedBox(l.minimum, l.maximum));
        EXPECT_EQ(label.getBoundingRadius(), 2000.0f);

        const MaterialPtr material = MaterialManager::getSingleton().getByName(String(l.label) + "Material");
        ASSERT_TRUE(material);
        EXPECT_EQ(label.getMaterial(), material);
        const Pass& pass = *material->getTechnique(0)->getPass(0);
        // With a depth test that passes regardless, a letter shows even where something nearer has
        // already been drawn.
        EXPECT_EQ(pass.getDepthFunction(), CMPF_ALWAYS_PASS);
        EXPECT_EQ(pass.getTextureUnitState(0)->getTextureName(), "TarnTextFont");
    }
}

TEST_F(CompassTest, ReusesTheOverlayWhenItExists)
{
    // Both ways of building have to treat an overlay that already exists alike. Each pass uses its
    // own compass and its own name, so the first leaves nothing in the way of the second.
    for (bool fromMesh : {false, true}) {
        SCOPED_TRACE(fromMesh ? "createbyMesh" : "create");
        CountingCompass built;
        built.setSceneManager(scene);
        built.setCamera(camera);
        const String name = fromMesh ? "meshy" : "plain";
        Overlay* existing = OverlayManager::getSingleton().create("mOverLay" + name);
        // The overlay starts with a node of its own and hidden. The build then has to append its
        // node behind that one and show the overlay, not replace the list.
        existing->add3D(scene->getRootSceneNode());
        ASSERT_FALSE(existing->isVisible());

        SuperMesh description = tetrahedron();
        fromMesh ? built.createbyMesh(name, description) : built.create(name);
        EXPECT_EQ(overlay(name), existing);
        EXPECT_TRUE(existing->isVisible());
        EXPECT_EQ(existing->get3DNodes(), (std::vector<SceneNode*>{scene->getRootSceneNode(), node(name)}));
    }
}

TEST_F(CompassTest, TakesTheScaleWhenBuilding)
{
    compass->create("north");
    EXPECT_EQ(node()->getScale(), Vector3(0.25f, 0.25f, 0.25f));
    // The scale is read once, during the build. A later setObjectScale leaves the standing node at
    // the default of 0.25.
    compass->setObjectScale(2);
    EXPECT_EQ(node()->getScale(), Vector3(0.25f, 0.25f, 0.25f));

    CountingCompass larger;
    larger.setSceneManager(scene);
    larger.setCamera(camera);
    larger.setObjectScale(0.5f);
    SuperMesh description = tetrahedron();
    larger.createbyMesh("south", description);
    EXPECT_EQ(node("south")->getScale(), Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(CompassTest, StaysOnItsPixelAtItsDepth)
{
    const struct {
        int x, y;
        float depth;
    } cases[] = {{0, 0, 1500}, {400, 300, 10}, {800, 600, 200}, {100, 500, 900}, {-100, 700, 50}, {799, 1, 0.5f}};
    compass->create("north");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y << " depth " << c.depth);
        compass->setScreenPosition(c.x, c.y);
        compass->setScreenDepth(c.depth);
        EXPECT_TRUE(compass->frameStarted(FrameEvent()));
        const Vector3 placed = node()->getPosition();
        // The tolerance grows with the depth because the position does: 0.015 at a depth of 1500,
        // 0.000005 at 0.5.
        expectNear(placed, expectedPlace(c.x, c.y, c.depth), 1e-5f * c.depth);

        // Drawn in the camera's frame, the node shows on the pixel.
        const Vector3 world = camera->getDerivedOrientation() * placed + camera->getDerivedPosition();
        const Matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
        const Real in[4] = {world.x, world.y, world.z, 1};
        Real clip[4];
        viewProjection.transform4(in, clip);
        // Dividing by w gives -1 to 1 across the view, which maps to the 800 by 600 pixels: 0
        // becomes 400 across, and a y of 1 becomes 0, the top row.
        EXPECT_NEAR((clip[0] / clip[3] + 1) * 400, c.x, 0.01f);
        EXPECT_NEAR((1 - clip[1] / clip[3]) * 300, c.y, 0.01f);
    }
    // The centre exactly, whatever the depth.
    compass->setScreenPosition(400, 300);
    compass->setScreenDepth(123);
    compass->frameStarted(FrameEvent());
    // Exact equality is fair here: the centre's offset from the middle is 0, and multiplying it by
    // field of view, aspect and depth leaves it 0.
    EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -123));
}

TEST_F(CompassTest, ReadsFieldOfViewAndAspectEachFrame)
{
    compass->setScreenPosition(800, 0); // relative (1, 1)
    compass->setScreenDepth(10);
    compass->create("north");
    // The camera changes after the last setter and after the build, so the new values can reach
    // the node only through frameStarted. tan(45 degrees) is 1, giving x = 0.5 * 2 * 2 * 10 = 20
    // and y = 0.5 * 2 * 10 = 10.
    camera->setFOVy(Radian::fromDegrees(90));
    camera->setAspectRatio(2);
    compass->frameStarted(FrameEvent());
    expectNear(node()->getPosition(), Vector3(20, 10, -10), 1e-5f);
}

TEST_F(CompassTest, ReadsTheViewportOnlyWhenPixelsOrDepthAreSet)
{
    compass->create("north");
    compass->setScreenPosition(400, 300);
    compass->setScreenDepth(100);
    compass->frameStarted(FrameEvent());
    EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -100));

    // Pixel (400, 300) was the centre of the 800 by 600 view. A frame alone keeps that relative
    // place after the resize; the pixels are converted again only when a setter runs.
    target->resize(400, 300);
    compass->frameStarted(FrameEvent());
    EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -100));

    compass->setScreenDepth(100); // pixel (400, 300) is now the bottom-right corner
    compass->frameStarted(FrameEvent());
    // expectedPlace reads the viewport as it is now, so it gives the corner of the smaller view:
    // right of the centre and below it.
    expectNear(node()->getPosition(), expectedPlace(400, 300, 100), 1e-4f);
    EXPECT_GT(node()->getPosition().x, 0);
    EXPECT_LT(node()->getPosition().y, 0);
}

TEST_F(CompassTest, WithoutCameraOrViewportThePixelsWait)
{
    // With no camera there is no viewport to divide the pixels by. The setters keep the raw
    // numbers, and a frame leaves the node as the application placed it.
    compass->setCamera(nullptr);
    compass->setScreenPosition(800, 0);
    compass->setScreenDepth(100);
    compass->create("north");
    node()->setPosition(1, 2, 3);
    EXPECT_TRUE(compass->frameStarted(FrameEvent()));
    EXPECT_EQ(node()->getPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(node()->getOrientation(), Quaternion::IDENTITY);

    // A camera without a viewport: still the relative place of pixel (0, 0).
    compass->setCamera(scene->createCamera("unplaced"));
    compass->setScreenDepth(100);
    compass->frameStarted(FrameEvent());
    // The helper reads the fixture's camera, not the unplaced one, so this check relies on both
    // having the same field of view and aspect ratio.
    expectNear(node()->getPosition(), expectedPlace(0, 0, 100), 1e-4f);

    compass->setCamera(camera);
    // Setting a camera does not convert the waiting pixels by itself. The node stays at the place
    // of (0, 0) until the next setter, and only then moves to (800, 0), the pixel given at the
    // start.
    compass->frameStarted(FrameEvent());
    expectNear(node()->getPosition(), expectedPlace(0, 0, 100), 1e-4f);
    compass->setScreenDepth(100);
    compass->frameStarted(FrameEvent());
    expectNear(node()->getPosition(), expectedPlace(800, 0, 100), 1e-4f);
}

TEST_F(CompassTest, TurnsAgainstTheCamera)
{
    compass->create("north");
    compass->frameStarted(FrameEvent());
    EXPECT_TRUE(node()->getOrientation().equals(Quaternion::IDENTITY, 1e-6f));

    // The node gets the inverse of the camera's orientation, so a quarter turn one way shows as a
    // quarter turn the other way. That keeps the arrows along the world's axes however the camera
    // looks.
    camera->setOrientation(Quaternion(Radian::fromDegrees(90), Vector3::UNIT_Y));
    compass->frameStarted(FrameEvent());
    EXPECT_TRUE(node()->getOrientation().equals(Quaternion(Radian::fromDegrees(-90), Vector3::UNIT_Y), 1e-5f));
    // The world's x axis, seen from the turned camera, points along the camera's +z.
    expectNear(node()->getOrientation() * Vector3::UNIT_X, Vector3::UNIT_Z, 1e-5f);

    // Under a turned node, the camera's derived orientation is undone.
    SceneNode* rig = scene->getRootSceneNode()->createChildSceneNode("rig");
    // The axis is brought to unit length first, as a rotation needs. The camera keeps its own
    // orientation as well, so the node must undo both turns together.
    rig->setOrientation(Quaternion(Radian(0.8f), Vector3(1, 1, 0).normalisedCopy()));
    rig->attachObject(camera);
    compass->frameStarted(FrameEvent());
    EXPECT_TRUE((camera->getDerivedOrientation() * node()->getOrientation()).equals(Quaternion::IDENTITY, 1e-5f));
    rig->detachObject(camera);
}

// A camera destroyed under a built compass counts as none: the frames leave the node where the last one
// placed it, until another camera is set.
TEST_F(CompassTest, ACameraDestroyedCountsAsNone)
{
    compass->setScreenPosition(100, 100);
    compass->setScreenDepth(100);
    compass->create("north");
    // A turned camera and an off-centre pixel give the node a place and orientation that a reset
    // to defaults could not be mistaken for.
    camera->setOrientation(Quaternion(Radian::fromDegrees(30), Vector3::UNIT_Y));
    root->renderOneFrame();
    const Vector3 placed = node()->getPosition();
    const Quaternion turned = node()->getOrientation();
    ASSERT_EQ(compass->getCamera(), camera);

    scene->destroyCamera("eye");
    EXPECT_EQ(compass->getCamera(), nullptr);
    root->renderOneFrame();
    // The compass goes on hearing frames after the camera has gone; it just has nothing to follow.
    EXPECT_EQ(compass->started, 2);
    compass->setScreenPosition(700, 500);
    EXPECT_TRUE(compass->frameStarted(FrameEvent()));
    EXPECT_EQ(node()->getPosition(), placed);
    EXPECT_EQ(node()->getOrientation(), turned);
    // A copy made after the camera's end must not bring back the old pointer either.
    EXPECT_EQ(Compass(*compass).getCamera(), nullptr);

    Camera* other = scene->createCamera("other");
    // The new camera needs the viewport before setScreenPosition is called, because that call
    // converts the pixels. The depth of 100 set at the start still holds, hence z = -100.
    viewport->setCamera(other);
    compass->setCamera(other);
    compass->setScreenPosition(400, 300);
    root->renderOneFrame();
    EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -100));
    EXPECT_TRUE(node()->getOrientation().equals(Quaternion::IDENTITY, 1e-6f));
}

TEST_F(CompassTest, TwoDModeShowsAndHidesTheOverlay)
{
    compass->set2DMode(true); // nothing built: nothing to show, nothing made
    compass->set2DMode(false);
    EXPECT_EQ(overlay("north"), nullptr);

    compass->create("north");
    compass->setScreenPosition(100, 100);
    root->renderOneFrame();
    const Vector3 placed = node()->getPosition();
    compass->set2DMode(false);
    EXPECT_FALSE(overlay("north")->isVisible());
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 2); // hidden, it still follows the frames
    compass->set2DMode(true);
    EXPECT_TRUE(overlay("north")->isVisible());
    // Hiding and showing touches the overlay's visibility and not the node's place.
    EXPECT_EQ(node()->getPosition(), placed);

    compass->destory();
    // After destory the mode switch must not bring the overlay back or make a new one.
    compass->set2DMode(true);
    compass->set2DMode(false);
    EXPECT_EQ(overlay("north"), nullptr);
}

TEST_F(CompassTest, HearsFramesOnlyFromBuildingToDestory)
{
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 0);
    compass->create("north");
    for (int i = 0; i < 3; ++i)
        root->renderOneFrame();
    EXPECT_EQ(compass->started, 3);
    EXPECT_EQ(compass->ended, 3);
    compass->destory();
    root->renderOneFrame();
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 3);
    EXPECT_EQ(compass->ended, 3);
    // Called by hand, both frame methods still answer true, so a compass that was torn down does
    // not stop rendering.
    EXPECT_TRUE(compass->frameEnded(FrameEvent()));
    EXPECT_TRUE(compass->frameStarted(FrameEvent())); // torn down: touches nothing
}

TEST_F(CompassTest, DestoryTakesDownTheNodeArrowsAndOverlayButNotTheLetters)
{
    compass->create("north");
    // The mesh's name is read now because the entity that leads to it is gone after destory.
    const String arrowMesh = scene->getEntity("northxcompassNameAxis")->getMesh()->getName();
    compass->destory();
    EXPECT_FALSE(scene->hasSceneNode("north"));
    for (const char* suffix : arrowSuffixes)
        EXPECT_FALSE(scene->hasEntity(String("north") + suffix));
    EXPECT_FALSE(MeshManager::getSingleton().resourceExists(arrowMesh));
    EXPECT_EQ(overlay("north"), nullptr);
    for (const char* prefix : labelPrefixes) {
        EXPECT_TRUE(scene->hasBillboardSet(prefix + String("north")));
        // The letters and their materials survive, but detached, since the node that carried them
        // is gone.
        EXPECT_EQ(scene->getBillboardSet(prefix + String("north"))->getParentSceneNode(), nullptr);
        EXPECT_TRUE(MaterialManager::getSingleton().resourceExists(prefix + String("north") + "Material"));
    }

    // The destructor runs no second teardown: what now bears the names stays.
    scene->createSceneNode("north");
    OverlayManager::getSingleton().create("mOverLaynorth");
    compass.reset();
    EXPECT_TRUE(scene->hasSceneNode("north"));
    EXPECT_NE(overlay("north"), nullptr);
}

TEST_F(CompassTest, ListsTheEntitiesItBuiltWhileTheyStand)
{
    SuperMesh description = tetrahedron();
    const struct {
        const char* way;
        std::function<void(Compass&)> build;
        std::vector<String> entities;
    } cases[] = {
        {"create",
         [](Compass& c) { c.create("north"); },
         {"northxcompassNameAxis", "northycompassNameAxis", "northzcompassNameAxis"}},
        {"createbyMesh", [&](Compass& c) { c.createbyMesh("north", description); }, {"north"}},
    };
    for (const auto& way : cases) {
        SCOPED_TRACE(way.way);
        // Entities are compared by name so that the lists of the two ways can be written down
        // before anything is built.
        const auto names = [](const std::vector<Entity*>& entities) {
            std::vector<String> result;
            result.reserve(entities.size());
            for (const Entity* entity : entities)
                result.push_back(entity->getName());
            return result;
        };
        Compass built;
        built.setSceneManager(scene);
        built.setCamera(camera);
        EXPECT_TRUE(built.getEntities().empty());
        way.build(built);
        EXPECT_EQ(names(built.getEntities()), way.entities);
        for (Entity* entity : built.getEntities())
            EXPECT_EQ(entity, scene->getEntity(entity->getName()));
        const Compass copy(built);
        EXPECT_EQ(copy.getEntities(), built.getEntities());
        built.destory();
        EXPECT_TRUE(built.getEntities().empty());
        // The copy was made while the entities stood, yet its list empties with the builder's, so
        // it does not hand out pointers to destroyed entities.
        EXPECT_TRUE(copy.getEntities().empty());
        // createbyMesh leaves its entity and mesh standing after destory, so they are removed
        // here. After create there is no entity called "north", hence the check.
        if (scene->hasEntity("north"))
            scene->destroyEntity("north");
        MeshManager::getSingleton().remove("north");
    }
}

TEST_F(CompassTest, DestoryAfterCreateByMeshLeavesTheEntityAndMesh)
{
    SuperMesh description = tetrahedron();
    compass->createbyMesh("north", description);
    compass->destory();
    EXPECT_FALSE(scene->hasSceneNode("north"));
    EXPECT_EQ(overlay("north"), nullptr);
    // Unlike create's arrows, the entity and mesh made from a description stay after teardown; the
    // entity is only detached from the node.
    EXPECT_TRUE(scene->hasEntity("north"));
    EXPECT_EQ(scene->getEntity("north")->getParentSceneNode(), nullptr);
    EXPECT_TRUE(MeshManager::getSingleton().resourceExists("north"));
}

TEST_F(CompassTest, DestructorTakesDownABuiltCompass)
{
    compass->create("north");
    // Ending a built compass does the work of destory, including giving up its place as a frame
    // listener. The frame below would otherwise call a dead object.
    compass.reset();
    EXPECT_FALSE(scene->hasSceneNode("north"));
    EXPECT_FALSE(scene->hasEntity("northxcompassNameAxis"));
    EXPECT_EQ(overlay("north"), nullptr);
    root->renderOneFrame(); // no listener left behind
}

TEST_F(CompassTest, DestructorLeavesAloneWhatItDidNotBuild)
{
    // Never built, but the names are taken by the application's own objects.
    scene->createSceneNode("north");
    OverlayManager::getSingleton().create("mOverLaynorth");
    {
        Compass unbuilt;
        unbuilt.setSceneManager(scene);
    }
    {
        Compass named;
        named.setSceneManager(scene);
        // The build stops at its first clash, so this compass made nothing, and its destructor
        // must leave the application's node and overlay alone.
        EXPECT_THROW(named.create("north"), Exception); // the node name is taken
    }
    EXPECT_TRUE(scene->hasSceneNode("north"));
    EXPECT_NE(overlay("north"), nullptr);
}

TEST_F(CompassTest, AFailedBuildLeavesWhatItMadeAndListensToNothing)
{
    makeMesh("occupied", 1);
    // Taking the y arrow's name makes the build fail halfway: the node and the x arrow exist by
    // then, the letters and the overlay do not.
    scene->createEntity("northycompassNameAxis", "occupied");
    EXPECT_THROW(compass->create("north"), Exception);
    EXPECT_TRUE(scene->hasSceneNode("north"));
    EXPECT_TRUE(scene->hasEntity("northxcompassNameAxis"));
    EXPECT_FALSE(scene->hasBillboardSet("XCompassSignnorth"));
    EXPECT_EQ(overlay("north"), nullptr);
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 0);
    try {
        // A failed attempt uses up the compass's one build. The second call is refused for its
        // state, not because of the names already taken.
        compass->create("north");
        FAIL() << "built twice";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), Exception::ERR_INVALID_STATE);
    }
    compass.reset();
    EXPECT_TRUE(scene->hasSceneNode("north"));

    CountingCompass meshy;
    meshy.setSceneManager(scene);
    meshy.setCamera(camera);
    SuperMesh description = tetrahedron();
    EXPECT_THROW(meshy.createbyMesh("occupied", description), Exception); // the mesh name is taken
    // The node is made before the mesh, so it is there although the mesh name was refused.
    EXPECT_TRUE(scene->hasSceneNode("occupied"));
    root->renderOneFrame();
    EXPECT_EQ(meshy.started, 0);
}

TEST_F(CompassTest, RefusesToBuildWithoutSceneManagerOrTwice)
{
    Compass loose;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            SuperMesh description = tetrahedron();
            // The first pass tries create, the second createbyMesh; both are refused with the same
            // error number.
            attempt == 0 ? loose.create("loose") : loose.createbyMesh("loose", description);
            FAIL() << "built without a scene manager";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getNumber(), Exception::ERR_INVALID_STATE);
        }
    }
    EXPECT_THROW(loose.destory(), Exception);

    compass->create("north");
    EXPECT_THROW(compass->create("south"), Exception);
    EXPECT_FALSE(scene->hasSceneNode("south"));
    compass->destory();
    SuperMesh description = tetrahedron();
    // The teardown does not make the compass buildable again.
    EXPECT_THROW(compass->createbyMesh("south", description), Exception);
    EXPECT_FALSE(scene->hasSceneNode("south"));
}

TEST_F(CompassTest, CopiesShareTheNodeButOnlyTheBuilderTakesItDown)
{
    compass->create("north");
    {
        CountingCompass copy(*compass);
        root->renderOneFrame();
        EXPECT_EQ(compass->started, 1);
        // The copy was made before any frame, so its tally began at 0 and stayed there: copying
        // does not register the copy with the root.
        EXPECT_EQ(copy.started, 0); // not a frame listener

        // Its own placement moves the shared node.
        copy.setScreenPosition(400, 300);
        copy.setScreenDepth(50);
        copy.frameStarted(FrameEvent());
        EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -50));
    }
    // The copy has ended by now. Its destructor must leave the shared objects standing, as it did
    // not build them.
    EXPECT_TRUE(scene->hasSceneNode("north"));
    EXPECT_NE(overlay("north"), nullptr);
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 2);

    // An explicit destory on a copy takes it all down; the builder then touches nothing.
    {
        Compass copy(*compass);
        copy.destory();
    }
    EXPECT_FALSE(scene->hasSceneNode("north"));
    EXPECT_EQ(overlay("north"), nullptr);
    root->renderOneFrame();
    EXPECT_TRUE(compass->frameStarted(FrameEvent()));
    // The builder's objects were taken down through the copy. A new node under the same name shows
    // that the builder's destructor does not try again.
    scene->createSceneNode("north");
    compass.reset();
    EXPECT_TRUE(scene->hasSceneNode("north"));
}

TEST_F(CompassTest, AssignmentTakesDownWhatTheTargetBuilt)
{
    compass->create("north");
    CountingCompass other;
    other.setSceneManager(scene);
    other.setCamera(camera);
    other.setScreenPosition(400, 300);
    other.setScreenDepth(30);
    other.create("south");

    *compass = other;
    EXPECT_FALSE(scene->hasSceneNode("north"));
    EXPECT_FALSE(scene->hasEntity("northxcompassNameAxis"));
    EXPECT_EQ(overlay("north"), nullptr);
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 0);
    EXPECT_EQ(other.started, 1);
    EXPECT_EQ(node("south")->getPosition(), Vector3(0, 0, -30));

    // The target is now a mere copy, so its end leaves "south" to the compass that built it.
    compass.reset();
    EXPECT_TRUE(scene->hasSceneNode("south"));
    EXPECT_NE(overlay("south"), nullptr);
}

TEST_F(CompassTest, AssigningACopyBackKeepsTheBuilding)
{
    compass->create("north");
    CountingCompass copy(*compass);
    copy.setScreenPosition(400, 300);
    copy.setScreenDepth(40);

    *compass = copy; // the same engine objects: nothing to take down
    ASSERT_TRUE(scene->hasSceneNode("north"));
    EXPECT_TRUE(scene->hasEntity("northxcompassNameAxis"));
    ASSERT_NE(overlay("north"), nullptr);
    root->renderOneFrame();
    // Still registered as a listener after the assignment, the builder moves the node with the
    // depth of 40 it took from the copy.
    EXPECT_EQ(compass->started, 1);
    EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -40));

    // It is still the builder: its end takes the compass down, the copy's does not.
    compass.reset();
    EXPECT_FALSE(scene->hasSceneNode("north"));
    EXPECT_EQ(overlay("north"), nullptr);
}

TEST_F(CompassTest, IsDrawnOverTheSceneInTheCamerasFrame)
{
    // The camera is moved off the origin and turned, so that mixing up the camera's frame and the
    // world's would show in the drawn positions.
    camera->setPosition(30, 40, 50);
    camera->lookAt(Vector3(0, 0, -100));
    compass->setScreenPosition(100, 500);
    compass->setScreenDepth(500);
    compass->create("north");
    root->renderOneFrame();

    const Vector3 expected = camera->getDerivedOrientation() * node()->getPosition() + camera->getDerivedPosition();
    std::vector<String> drawn;
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws()) {
        EXPECT_TRUE(draw.overlay);
        // Arrows reach the render system as sub-entities and letters as billboard sets, so the two
        // kinds are told apart by type. The world position is compared for the arrows only.
        if (const auto* sub = dynamic_cast<const SubEntity*>(draw.renderable)) {
            drawn.push_back(sub->getParent()->getName());
            expectNear(draw.world.getTrans(), expected, 1e-2f);
        } else if (const auto* label = dynamic_cast<const BillboardSet*>(draw.renderable)) {
            drawn.push_back(label->getName());
        }
    }
    // The order of drawing is not under test. Sorted, capitals come before small letters, which
    // puts the billboard sets first.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<String>{"XCompassSignnorth", "YCompassSignnorth", "ZCompassSignnorth",
                                          "northxcompassNameAxis", "northycompassNameAxis", "northzcompassNameAxis"}));
}

TEST_F(CompassTest, OutlivingTheEngineIsHarmless)
{
    compass->create("north");
    // The engine goes before the compass, the reverse of the fixture's order. The compass's
    // destructor must then find nothing left to call.
    root.reset();
    compass.reset();
}

// The scene manager goes first, taking the nodes and everything on them: the builders, a copy and an
// unbuilt compass of that scene manager touch none of it, assigning over a builder and the builders' ends
// tear nothing down and throw nothing, and building or destory is refused.
TEST_F(CompassTest, OutlivingItsSceneManagerIsHarmless)
{
    // A second scene manager can be destroyed while the fixture's own scene stays usable. The
    // camera belongs to the fixture's scene, so it outlives this one.
    SceneManager* elsewhere = root->createSceneManager("elsewhere");
    const auto build = [&](const String& name) {
        auto built = std::make_unique<CountingCompass>();
        built->setSceneManager(elsewhere);
        built->setCamera(camera);
        built->setScreenPosition(400, 300);
        built->create(name);
        return built;
    };
    compass = build("north");
    auto assigned = build("east");
    // Copied before the first frame, while the building still stands.
    auto copy = std::make_unique<CountingCompass>(*compass);
    CountingCompass unbuilt;
    unbuilt.setSceneManager(elsewhere);
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 1);

    root->destroySceneManager(elsewhere);
    root->renderOneFrame(); // still listening, touching nothing
    EXPECT_EQ(compass->started, 2);
    EXPECT_EQ(assigned->started, 2);
    EXPECT_TRUE(copy->frameStarted(FrameEvent()));
    EXPECT_TRUE(TarnTest::throwsTarn([&] { copy->destory(); }, Exception::ERR_INVALID_STATE, {"'north'"}));
    EXPECT_TRUE(TarnTest::throwsTarn([&] { unbuilt.create("late"); }, Exception::ERR_INVALID_STATE));

    CountingCompass fresh;
    fresh.setSceneManager(scene);
    // Assigning would normally take down "east" first. Its scene manager is gone, so that step has
    // to be passed over without an error.
    EXPECT_NO_THROW(*assigned = fresh);
    copy.reset();
    EXPECT_NO_THROW(compass.reset());
    // The overlays are the overlay manager's, and let go of the nodes when the nodes went.
    for (const char* name : {"north", "east"}) {
        // The overlays still exist, which shows that neither the assignment nor the destructor ran
        // a teardown.
        ASSERT_NE(overlay(name), nullptr) << name;
        EXPECT_TRUE(overlay(name)->get3DNodes().empty()) << name;
    }
    root->renderOneFrame();
}

TEST_F(CompassTest, StandsFifteenHundredUnitsOutUntilToldOtherwise)
{
    compass->setScreenPosition(400, 300);
    compass->create("north");
    root->renderOneFrame();
    // No depth was set, so z shows the default of 1500 units, and the centre pixel keeps x and y
    // at 0.
    EXPECT_EQ(node()->getPosition(), Vector3(0, 0, -1500));
}

// What the compass asks of the text library and the axis builder, read off what they made: letters of
// scale 2 times size 20 (which the text library draws two ems of scale * size wide and high); arrows 500
// long along their axes, shafts of radius 25, heads of radius 75 and length 200, in the axis colour, of the
// least detail (eight sides).
TEST_F(CompassTest, AsksForLettersOfScaleTwoAndSizeTwentyAndArrowsOfTheGivenSizes)
{
    compass->create("north");
    for (const char* prefix : labelPrefixes) {
        SCOPED_TRACE(prefix);
        const BillboardSet& label = *scene->getBillboardSet(prefix + String("north"));
        // Two ems of scale 2 times size 20 come to 80 units each way.
        EXPECT_EQ(label.getDefaultWidth(), 2 * 2.0f * 20.0f);
        EXPECT_EQ(label.getDefaultHeight(), 2 * 2.0f * 20.0f);
    }

    const struct {
        const char* suffix;
        Vector3 direction;
        ColourValue colour;
    } arrows[] = {{"xcompassNameAxis", Vector3::UNIT_X, ColourValue::Red},
                  {"ycompassNameAxis", Vector3::UNIT_Y, ColourValue::Green},
                  {"zcompassNameAxis", Vector3::UNIT_Z, ColourValue::Blue}};
    // (distance along the axis, distance from it) of every ring and centre: the start disc, the shaft's
    // end, the head's base, the tip.
    const std::set<std::pair<int, int>> rings = {{0, 0}, {0, 25}, {300, 25}, {300, 0}, {300, 75}, {500, 0}};
    for (const auto& arrow : arrows) {
        SCOPED_TRACE(arrow.suffix);
        const SubMesh& sub = *scene->getEntity(String("north") + arrow.suffix)->getMesh()->getSubMesh(0);
        const VertexData& vertices = *sub.vertexData;
        // With eight sides this comes to 32 + 16 + 2 = 50 vertices. More sides would raise the
        // count, so it pins the level of detail.
        EXPECT_EQ(vertices.vertexCount, 4 * 8 + 2 * 8 + 2u);
        std::set<std::pair<int, int>> seen;
        for (std::size_t v = 0; v < vertices.vertexCount; ++v) {
            const Vector3 p = TarnTest::readVector(vertices, VES_POSITION, v);
            // Splits the vertex into its part along the axis and the rest. On the x arrow, (300,
            // 0, 75) gives 300 along and 75 away. Rounding to whole units lets the vertices of one
            // ring fall together as a single pair in the set.
            const Real along = p.dotProduct(arrow.direction);
            seen.emplace(static_cast<int>(std::lround(along)),
                         static_cast<int>(std::lround((p - arrow.direction * along).length())));
            EXPECT_EQ(TarnTest::readColour(vertices, v), arrow.colour) << "vertex " << v;
        }
        EXPECT_EQ(seen, rings);
    }
}

} // namespace
