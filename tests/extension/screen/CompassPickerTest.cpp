#include <TarnExtension/CompassPicker.h>

#include <SceneFixture.h>

#include <Tarn/Texture.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using namespace Tarn;

namespace {

// A compass in the middle of the screen, facing an unturned camera: X runs right, Y up, Z toward the eye.
class CompassPickerTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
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
        compass.reset();
        SceneFixture::TearDown();
    }

    void build()
    {
        compass->create("north");
        root->renderOneFrame();
    }

    // Looking along world (-1, 1, 0), with the compass placed so that the X letter stands straight ahead
    // and the Y letter right behind it; the arrows hidden.
    void buildWithLettersInLine()
    {
        camera->setDirection(Vector3(-1, 1, 0));
        // The X letter's place from the node, in the camera's frame: the node is turned against the camera
        // and scaled by a quarter.
        const Vector3 toX = camera->getOrientation().Inverse() * Vector3(800, 0, 0) * 0.25f;
        const Real depth = 1500, t = std::tan(camera->getFOVy().valueRadians() / 2);
        const Real x = (-toX.x / (camera->getAspectRatio() * t * 2 * depth) + 0.5f) * 800;
        const Real y = (0.5f + toX.y / (t * 2 * depth)) * 600;
        compass->setScreenPosition(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        build();
        for (const char* hidden : {"northxcompassNameAxis", "northycompassNameAxis", "northzcompassNameAxis"})
            scene->getEntity(hidden)->setVisible(false);
    }

    std::unique_ptr<Compass> compass;
};

// An arrow is 125 long at a depth of 1500: 60 pixels of the 600-pixel-high viewport.
const struct {
    int x, y;
    CompassAxis axis;
} probes[] = {{430, 300, CompassAxis::X},    {445, 300, CompassAxis::X},    {400, 270, CompassAxis::Y},
              {400, 255, CompassAxis::Y},    {370, 300, CompassAxis::None}, {400, 330, CompassAxis::None},
              {430, 330, CompassAxis::None}, {0, 0, CompassAxis::None}};

TEST_F(CompassPickerTest, PicksTheArrowsWhereTheyStand)
{
    build();
    // The Z letter, facing the camera at the centre, reaches over the probes near it.
    scene->getBillboardSet("ZCompassSignnorth")->setVisible(false);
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
    const Compass copy(*compass);
    EXPECT_EQ(copy.getSceneNode(), compass->getSceneNode());
    EXPECT_EQ(CompassPicker(copy).pick(430, 300), CompassAxis::X);

    compass->setCamera(nullptr);
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::None);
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
    mesh.addVertex(Vector3(0, 400, 0));
    mesh.addTriangle(0, 1, 2);
    compass->createbyMesh("north", mesh);
    root->renderOneFrame();
    EXPECT_EQ(CompassPicker(*compass).pick(400, 300), CompassAxis::None);
}

// Built but not yet placed, the node stands at the camera with the arrows all round it: nothing is drawn
// there, and nothing is picked until a frame places it. A copy made meanwhile sees the placing, and a
// rebuilt compass waits for its own first frame again.
TEST_F(CompassPickerTest, PicksNothingBeforeAFramePlacesTheCompass)
{
    const auto picked = [](const CompassPicker& picker) {
        int count = 0;
        for (int y = 0; y < 600; y += 10)
            for (int x = 0; x < 800; x += 10)
                count += picker.pick(x, y) != CompassAxis::None;
        return count;
    };
    compass->create("north");
    const Compass copy(*compass);
    const CompassPicker picker(*compass);
    EXPECT_FALSE(compass->isPlaced());
    EXPECT_EQ(picked(picker), 0);
    root->renderOneFrame();
    EXPECT_TRUE(compass->isPlaced());
    EXPECT_TRUE(copy.isPlaced());
    EXPECT_GT(picked(picker), 0);
    EXPECT_EQ(CompassPicker(copy).pick(430, 300), CompassAxis::X);

    compass->destory();
    EXPECT_FALSE(compass->isPlaced());
    *compass = Compass();
    compass->setSceneManager(scene);
    compass->setCamera(camera);
    compass->setScreenPosition(400, 300);
    compass->create("south"); // the letters of "north" stay with the scene manager
    EXPECT_EQ(picked(picker), 0);
    root->renderOneFrame();
    EXPECT_EQ(picker.pick(430, 300), CompassAxis::X);
}

TEST_F(CompassPickerTest, PicksNothingOnceTheCameraIsDestroyed)
{
    build();
    const CompassPicker picker(*compass);
    ASSERT_EQ(picker.pick(430, 300), CompassAxis::X);
    scene->destroyCamera("eye");
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
        EXPECT_EQ(picker.pick(probe.x, probe.y), CompassAxis::None);
    }
}

// A hidden arrow is not drawn, so it is not picked; the other arrow still is. The letters, which reach
// over some probes, are hidden too.
TEST_F(CompassPickerTest, PicksNoHiddenArrow)
{
    build();
    for (const char* letter : {"XCompassSignnorth", "YCompassSignnorth", "ZCompassSignnorth"})
        scene->getBillboardSet(letter)->setVisible(false);
    const CompassPicker picker(*compass);
    const struct {
        const char* entity;
        CompassAxis axis;
    } arrows[] = {{"northxcompassNameAxis", CompassAxis::X}, {"northycompassNameAxis", CompassAxis::Y}};
    for (const auto& arrow : arrows) {
        SCOPED_TRACE(arrow.entity);
        scene->getEntity(arrow.entity)->setVisible(false);
        for (const auto& probe : probes) {
            SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
            EXPECT_EQ(picker.pick(probe.x, probe.y), probe.axis == arrow.axis ? CompassAxis::None : probe.axis);
        }
        scene->getEntity(arrow.entity)->setVisible(true);
    }
}

// Looking along world (-1, 1, 0), with the compass placed so that the X letter stands straight ahead, the
// Y letter stands right behind it: where the strokes of both are drawn, the Y letter, drawn after the X
// letter and over it, is the one seen, though the X letter is the nearer.
TEST_F(CompassPickerTest, WhereOneLetterCoversAnotherPicksTheOneDrawnLast)
{
    buildWithLettersInLine();
    BillboardSet& xLetter = *scene->getBillboardSet("XCompassSignnorth");
    BillboardSet& yLetter = *scene->getBillboardSet("YCompassSignnorth");
    const CompassPicker picker(*compass);

    int covered = 0;
    for (int py = 270; py < 330; ++py)
        for (int px = 370; px < 430; ++px) {
            yLetter.setVisible(false);
            const bool xDrawn = picker.pick(px, py) == CompassAxis::X;
            yLetter.setVisible(true);
            xLetter.setVisible(false);
            const bool yDrawn = picker.pick(px, py) == CompassAxis::Y;
            xLetter.setVisible(true);
            if (xDrawn && yDrawn) {
                ++covered;
                EXPECT_EQ(picker.pick(px, py), CompassAxis::Y) << px << ", " << py;
            }
        }
    EXPECT_GT(covered, 10);
}

// Off the strokes, where a stroke of each letter is drawn one pixel away, the two are equally near: the Y
// letter, drawn over the X letter, wins there too.
TEST_F(CompassPickerTest, WithinTheToleranceLettersEquallyNearGoToTheOneDrawnLast)
{
    buildWithLettersInLine();
    BillboardSet& xLetter = *scene->getBillboardSet("XCompassSignnorth");
    BillboardSet& yLetter = *scene->getBillboardSet("YCompassSignnorth");
    const CompassPicker picker(*compass);
    // Drawn next to the pixel, the nearest any other pixel can be.
    const auto besideAlone = [&](BillboardSet& other, int px, int py) {
        other.setVisible(false);
        const bool beside = picker.pickView(px, py, 1).has_value();
        other.setVisible(true);
        return beside;
    };
    int between = 0;
    for (int py = 270; py < 330; ++py)
        for (int px = 370; px < 430; ++px)
            if (!picker.pickView(px, py) && besideAlone(yLetter, px, py) && besideAlone(xLetter, px, py)) {
                ++between;
                EXPECT_EQ(picker.pickView(px, py, 1), ViewAxis::PositiveY) << px << ", " << py;
            }
    EXPECT_GT(between, 3);
}

// The letters are the glyphs of the font the root's registry holds when the pick is made, as the render
// systems draw them: a clear atlas shows no letter, an opaque one (or none, which samples opaque white) the
// whole quad, and the built-in one its strokes, fewer pixels than the quad.
TEST_F(CompassPickerTest, LettersShowTheFontOfTheRootsRegistry)
{
    camera->setDirection(Vector3(-1, 1, 0));
    build();
    for (const char* hidden : {"northxcompassNameAxis", "northycompassNameAxis", "northzcompassNameAxis"})
        scene->getEntity(hidden)->setVisible(false);
    const CompassPicker picker(*compass);
    const auto lettersPicked = [&] {
        int picked = 0;
        for (int py = 0; py < 600; py += 2)
            for (int px = 0; px < 800; px += 2)
                picked += picker.pick(px, py) != CompassAxis::None;
        return picked;
    };
    TextureRegistry& textures = root->getTextures();
    const Image builtIn = *textures.find(TextureRegistry::TEXT_FONT);
    const int strokes = lettersPicked();
    ASSERT_GT(strokes, 0);

    textures.add(TextureRegistry::TEXT_FONT, Image(builtIn.width, builtIn.height, 0x00FFFFFFu));
    EXPECT_EQ(lettersPicked(), 0) << "a clear font";
    textures.add(TextureRegistry::TEXT_FONT, Image(builtIn.width, builtIn.height, 0xFFFFFFFFu));
    const int quads = lettersPicked();
    EXPECT_GT(quads, strokes) << "an opaque font";
    textures.remove(TextureRegistry::TEXT_FONT);
    EXPECT_EQ(lettersPicked(), quads) << "no font";
    textures.add(TextureRegistry::TEXT_FONT, builtIn, TextureRegistry::FONT_CELL_SIZE);
    EXPECT_EQ(lettersPicked(), strokes) << "the built-in font again";
}

// Down a column across the top bar of the Z letter, which faces the camera at the centre: where the font,
// read bilinearly between its texel rows, is at least half opaque the letter is drawn and picked; a pixel
// just off the stroke, in the stroke's soft edge, lets through what the letter stands over (the Y arrow at
// the centre column, nothing to its left). A few depths move the pixels across the edge.
TEST_F(CompassPickerTest, PicksALetterWhereItsStrokeIsAtLeastHalfOpaque)
{
    constexpr unsigned int cell = TextureRegistry::FONT_CELL_SIZE;
    const Image& font = *root->getTextures().find(TextureRegistry::TEXT_FONT);
    constexpr unsigned int cellLeft = 'Z' % 16 * cell, cellTop = 'Z' / 16 * cell;
    const auto alpha = [&](unsigned int x, unsigned int y) {
        return static_cast<Real>(font.pixel(cellLeft + x, cellTop + y)[3]) / 255;
    };
    build();
    BillboardSet& z = *scene->getBillboardSet("ZCompassSignnorth");
    const CompassPicker picker(*compass);
    int onStroke = 0;
    std::set<CompassAxis> throughSoftEdge;
    for (const Real depth : {1500.0f, 1510.0f, 1525.0f, 1540.0f}) {
        compass->setScreenDepth(depth);
        root->renderOneFrame();
        // The quad's rows on screen, from its centre in the camera's frame and its size there.
        const Vector3 centre =
            compass->getSceneNode()->_getFullTransform().transformAffine(z.getBillboard(0)->position);
        const Real focal = 300 * camera->getProjectionMatrix()[1][1];
        const Real top = 300 - (centre.y + z.getDefaultHeight() / 2) * focal / -centre.z;
        const Real texelsPerPixel = cell / (z.getDefaultHeight() * focal / -centre.z);
        for (const unsigned int column : {cell / 2, cell / 2 - 5}) {
            const int x = static_cast<int>(std::floor(400 + (Real(column) + 0.5f - cell / 2.0f) / texelsPerPixel));
            for (int y = static_cast<int>(std::ceil(top)); (Real(y) + 0.5f - top) * texelsPerPixel < cell / 4.0f; ++y) {
                const Real t = (Real(y) + 0.5f - top) * texelsPerPixel - 0.5f;
                const auto row = static_cast<unsigned int>(std::max<Real>(t, 0));
                const Real w = std::clamp<Real>(t - Real(row), 0, 1);
                const Real a = alpha(column, row) * (1 - w) + alpha(column, row + 1) * w;
                SCOPED_TRACE(testing::Message()
                             << "depth " << depth << ", pixel " << x << ", " << y << ", alpha " << a);
                z.setVisible(false);
                const CompassAxis behind = picker.pick(x, y);
                z.setVisible(true);
                EXPECT_EQ(picker.pick(x, y), a >= 0.5f ? CompassAxis::Z : behind);
                EXPECT_NE(behind, CompassAxis::Z);
                onStroke += a >= 0.5f && a < 1;
                if (a > 0 && a < 0.5f)
                    throughSoftEdge.insert(behind);
            }
        }
    }
    // Both sides of the soft edge were met, with the arrow and with nothing behind.
    EXPECT_GT(onStroke, 0);
    EXPECT_EQ(throughSoftEdge, (std::set<CompassAxis>{CompassAxis::None, CompassAxis::Y}));
}

} // namespace
