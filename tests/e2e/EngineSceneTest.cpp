// Scenes of the engine alone: lit meshes, overlays in the camera's frame, text billboards.
#include "PictureFixture.h"

#include <textbillboard/CharacterSet.h>

using namespace Tarn;
using namespace TarnTest;

namespace {

class EngineSceneTest : public PictureFixture {
protected:
    void buildLitBoxes()
    {
        makeColourMaterial("Brick", ColourValue(0.9f, 0.3f, 0.2f), true);
        makeBoxMesh("cube", Vector3(40, 40, 40), "BaseWhite");
        makeBoxMesh("slab", Vector3(70, 10, 50), "Brick");
        addEntity("cube", "cube", Vector3(-45, 10, 0),
                  Quaternion(Radian(0.6f), Vector3(0.3f, 1, 0.2f).normalisedCopy()));
        addEntity("slab", "slab", Vector3(50, -30, -20), Quaternion(Radian(-0.4f), Vector3::UNIT_Y));
    }
};

} // namespace

TEST_P(EngineSceneTest, LitBoxes)
{
    buildLitBoxes();
    renderFrame();
    EXPECT_TRUE(matchesGolden("lit_boxes"));

    // The light comes from above: the slab's top is lit by it, its front only by the ambient light and
    // the slanting light, and the background shows where nothing is.
    const auto [topX, topY] = project(Vector3(50, -20, -20));
    const auto [frontX, frontY] = project(Vector3(50, -30, 30));
    const std::array<int, 4> top = pixel(int(topX), int(topY) + 1);
    const std::array<int, 4> front = pixel(int(frontX), int(frontY) + 1);
    EXPECT_GT(top[0], front[0]);
    EXPECT_GT(top[0], top[1]); // the brick's own colour
    EXPECT_TRUE(near(pixel(2, 2), bytesOf(BACKGROUND)));
}

// The same scene drawn by a fresh engine gives the same bytes.
TEST_P(EngineSceneTest, SameSceneGivesTheSameBytes)
{
    buildLitBoxes();
    renderFrame();
    const std::vector<unsigned char> first = target->getColourBuffer();
    TearDown();
    SetUp();
    buildLitBoxes();
    renderFrame();
    EXPECT_EQ(target->getColourBuffer(), first);
}

// An overlay's nodes are placed in the camera's frame and drawn over the scene: wherever the camera goes,
// the overlay's square stays on the same pixels, in front of a box that is nearer to the camera.
TEST_P(EngineSceneTest, OverlayNodesStayInTheCameraFrameOverTheScene)
{
    makeColourMaterial("Marker", ColourValue(1, 0.8f, 0));
    makeColourMaterial("Wall", ColourValue(0, 0.6f, 1));
    makeSquareMesh("marker", 10, "Marker");
    makeBoxMesh("wall", Vector3(400, 400, 5), "Wall");
    SceneNode* markerNode = scene->createSceneNode("markerNode");
    markerNode->attachObject(scene->createEntity("marker", "marker"));
    markerNode->setPosition(40, -20, -200); // in the camera's frame: right of and below the centre
    Overlay* overlay = OverlayManager::getSingleton().create("markers");
    overlay->add3D(markerNode);
    overlay->show();
    Entity* wall = addEntity("wall", "wall", Vector3::ZERO);

    // 200 in front of the camera, x 40, y -20: pixel (80 + 40 / (200 tan 22.5) * 60, ...)
    const float scale = 60 / (200 * std::tan(Math::PI / 8));
    const int x = int(80 + 40 * scale), y = int(60 + 20 * scale);
    const std::array<int, 4> marker = bytesOf(ColourValue(1, 0.8f, 0));
    for (const Vector3& eye : {Vector3(0, 0, 300), Vector3(120, 60, 150), Vector3(-80, 30, 100)}) {
        SCOPED_TRACE(testing::Message() << "camera at " << eye.x << ", " << eye.y << ", " << eye.z);
        camera->setPosition(eye);
        camera->lookAt(Vector3(0, 0, -50));
        wall->getParentSceneNode()->setPosition(eye + camera->getDirection() * 20);
        wall->getParentSceneNode()->setOrientation(camera->getOrientation());
        renderFrame();
        EXPECT_TRUE(near(pixel(x, y), marker));
        EXPECT_TRUE(near(pixel(x + int(12 * scale), y), bytesOf(ColourValue(0, 0.6f, 1))));
    }
    EXPECT_TRUE(matchesGolden("overlay_marker"));

    // Hidden, the overlay draws nothing.
    overlay->hide();
    renderFrame();
    EXPECT_TRUE(near(pixel(x, y), bytesOf(ColourValue(0, 0.6f, 1))));
}

// Text billboards show their letters from the font atlas, in their colour, facing the camera.
TEST_P(EngineSceneTest, TextBillboardsShowTheirLetters)
{
    CCharacterSet letters;
    letters.setCharacterFont(0.5f, 20, 0, 0, 0, "face");
    const char* words[] = {"XYZ", "0123456789", "ABCDEFGHI", "JKLMNOPQR", "STUVW?!+-"};
    const ColourValue colours[] = {ColourValue(1, 0.3f, 0.3f), ColourValue::White, ColourValue(0.4f, 1, 0.4f),
                                   ColourValue(0.5f, 0.7f, 1), ColourValue(1, 1, 0.3f)};
    for (int i = 0; i < 5; ++i) {
        const String name = "word" + std::to_string(i);
        letters.setCharacterColor(colours[i]);
        BillboardSet* set = letters.CreateCharacterBillboard(scene, name);
        letters.ShowWord(set, words[i]);
        letters.setPosition(set, Vector3(-90, 0, 0));
        scene->getRootSceneNode()
            ->createChildSceneNode(name + "Node", Vector3(0, 50 - 25.0f * i, 0))
            ->attachObject(set);
    }
    // Turned, the words still face the camera.
    camera->setPosition(40, 20, 280);
    camera->lookAt(Vector3(0, 0, 0));
    renderFrame();
    EXPECT_TRUE(matchesGolden("text_billboards"));
}

TARN_PICTURE_TEST_SUITE(EngineSceneTest);
