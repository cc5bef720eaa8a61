/*
 * Checks which arrow of a compass a screen point hits, and when a point hits none. The fixture
 * sets up a compass without creating it, so each test chooses when it starts to stand, through
 * build or with a mesh of its own. A picker made early sees later changes of the compass, which
 * lets one picker be asked again after each change of state.
 */
#include <TarnExtension/CompassPicker.h>

#include <SceneFixture.h>

#include <memory>

using namespace Tarn;

namespace {

// A compass in the middle of the screen, facing an unturned camera: X runs right, Y up, Z toward the eye.
class CompassPickerTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since it makes the scene and camera handed to the compass
        // below.
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
        camera->setFarClipDistance(5000);
        compass = std::make_unique<Compass>();
        compass->setSceneManager(scene);
        compass->setCamera(camera);
        compass->setScreenPosition(400, 300);
        compass->setScreenDepth(1500);
    }

    void TearDown() override
    {
        // The compass goes before the scene and camera it was given are torn down.
        compass.reset();
        SceneFixture::TearDown();
    }

    void build()
    {
        compass->create("north");
        root->renderOneFrame();
    }

    std::unique_ptr<Compass> compass;
};

// An arrow is 125 long at a depth of 1500: 60 pixels of the 600-pixel-high viewport.
const struct {
    // Pixels count downward from the top, so (400, 270) lies on the upward Y arrow, 30 of its 60
    // pixels from the centre. (370, 300) and (400, 330) lie as far on the opposite sides, where no
    // arrow runs.
    int x, y;
    CompassAxis axis;
} probes[] = {{430, 300, CompassAxis::X},    {445, 300, CompassAxis::X},    {400, 270, CompassAxis::Y},
              {400, 255, CompassAxis::Y},    {370, 300, CompassAxis::None}, {400, 330, CompassAxis::None},
              {430, 330, CompassAxis::None}, {0, 0, CompassAxis::None}};

TEST_F(CompassPickerTest, PicksTheArrowsWhereTheyStand)
{
    build();
    const CompassPicker picker(*compass);
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
        EXPECT_EQ(picker.pick(probe.x, probe.y), probe.axis);
    }
}

TEST_F(CompassPickerTest, PicksNothingOfAHiddenCompass)
{
    build();
    const CompassPicker picker(*compass);
    compass->set2DMode(false);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::None);
    compass->set2DMode(true);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::X);
    // The compass is back in 2D mode here, so the miss comes from the viewport's overlays alone.
    viewport->setOverlaysEnabled(false);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::None);
}

TEST_F(CompassPickerTest, PicksNothingOfACompassThatIsNotStanding)
{
    const CompassPicker picker(*compass);
    EXPECT_EQ(compass->getSceneNode(), nullptr);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::None);
    build();
    ASSERT_EQ(compass->getSceneNode(), scene->getSceneNode("north"));
    // A copy shares the scene node instead of making its own, so destroying the original below
    // leaves both without one.
    const Compass copy(*compass);
    EXPECT_EQ(copy.getSceneNode(), compass->getSceneNode());
    EXPECT_EQ(CompassPicker(copy).pick(430, 300), CompassAxis::X);

    compass->setCamera(nullptr);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::None);
    // The camera is restored so that the last misses are due to the destroyed node.
    compass->setCamera(camera);
    compass->destory();
    EXPECT_EQ(compass->getSceneNode(), nullptr);
    EXPECT_EQ(copy.getSceneNode(), nullptr);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::None);
    EXPECT_EQ(CompassPicker(copy).pick(430, 300), CompassAxis::None);
}

TEST_F(CompassPickerTest, PicksNothingOfACompassOfTheCallersMesh)
{
    SuperMesh mesh;
    mesh.setMaterialName("Examples/Compass");
    mesh.addVertex(Vector3(-400, -400, 0));
    mesh.addVertex(Vector3(400, -400, 0));
    // The triangle encloses its origin, so the pick at the compass's centre falls on it and still
    // names no axis.
    mesh.addVertex(Vector3(0, 400, 0));
    mesh.addTriangle(0, 1, 2);
    compass->createbyMesh("north", mesh);
    root->renderOneFrame();
    EXPECT_EQ(CompassPicker(*compass).pick(400, 300), CompassAxis::None);
}

} // namespace
