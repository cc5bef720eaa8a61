// Pictures of the transparency helpers: an entity faded on its own copy of a shared material, and manual
// alpha switched on and off on a named material.
#include "PictureFixture.h"

#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/MaterialTransparencyHelper.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

class TransparencyPictureTest : public PictureFixture {
protected:
    // Where the centre of an entity's node is seen.
    std::array<int, 4> centreOf(const Entity* entity) const
    {
        const auto [x, y] = project(entity->getParentSceneNode()->_getDerivedPosition());
        return pixel(static_cast<int>(x), static_cast<int>(y));
    }

    static ColourValue mix(const ColourValue& front, const ColourValue& back, float frontShare)
    {
        return front * frontShare + back * (1 - frontShare);
    }
};

const ColourValue ORANGE(1, 0.5f, 0.2f);
const ColourValue BLUE(0.1f, 0.3f, 0.9f);

} // namespace

// A faded entity's pixels are its colour mixed with what lies behind by its alpha; its twin, which shows
// the same material, keeps its colour; ending the instance brings the colour back.
TEST_P(TransparencyPictureTest, FadedEntityMixesWithTheBackgroundByItsAlpha)
{
    makeColourMaterial("Solid", ORANGE);
    makeSquareMesh("square", 30, "Solid");
    Entity* fader = addEntity("fader", "square", Vector3(-50, 0, 0));
    Entity* twin = addEntity("twin", "square", Vector3(50, 0, 0));
    auto fade = std::make_unique<EntityMaterialInstance>(fader);

    for (float transparency : {0.0f, 0.25f, 0.6f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "transparency " << transparency);
        fade->setTransparency(transparency);
        renderFrame();
        EXPECT_TRUE(near(centreOf(fader), bytesOf(mix(ORANGE, BACKGROUND, 1 - transparency))));
        EXPECT_TRUE(near(centreOf(twin), bytesOf(ORANGE)));
        if (transparency == 0.6f) {
            EXPECT_TRUE(matchesGolden("faded_entity"));
        }
    }
    fade.reset();
    renderFrame();
    EXPECT_TRUE(near(centreOf(fader), bytesOf(ORANGE)));
}

// A faded entity in front of another shows the one behind through it.
TEST_P(TransparencyPictureTest, FadedEntityShowsWhatIsBehindIt)
{
    makeColourMaterial("Solid", ORANGE);
    makeColourMaterial("Back", BLUE);
    makeSquareMesh("front", 30, "Solid");
    makeSquareMesh("back", 60, "Back");
    Entity* front = addEntity("front", "front", Vector3(0, 0, 40));
    addEntity("back", "back", Vector3(0, 0, -40));
    EntityMaterialInstance fade(front);
    fade.setTransparency(0.3f);
    renderFrame();
    EXPECT_TRUE(near(centreOf(front), bytesOf(mix(ORANGE, BLUE, 0.7f))));
}

// Manual alpha changes the named material itself, so every entity that shows it changes: alpha 0 makes
// the pass vanish, a value between mixes it in, switching off restores the look it had.
TEST_P(TransparencyPictureTest, ManualAlphaMakesAPassVanishAndTheRestoreBringsItBack)
{
    const ColourValue glassColour(0.2f, 0.9f, 0.4f);
    makeColourMaterial("Glass", glassColour);
    makeColourMaterial("Back", BLUE);
    makeSquareMesh("pane", 25, "Glass");
    makeSquareMesh("back", 200, "Back");
    Entity* left = addEntity("left", "pane", Vector3(-45, 0, 20));
    Entity* right = addEntity("right", "pane", Vector3(45, 0, 20));
    addEntity("back", "back", Vector3(0, 0, -40));
    MaterialTransparencyHelper glass("Glass");

    renderFrame();
    const std::vector<unsigned char> before = target->getColourBuffer();
    EXPECT_TRUE(near(centreOf(left), bytesOf(glassColour)));

    glass.setManualAlphaEnabled(true);
    renderFrame();
    for (const Entity* pane : {left, right})
        EXPECT_TRUE(near(centreOf(pane), bytesOf(BLUE)));

    glass.setManualAlphaValue(0.5f);
    renderFrame();
    for (const Entity* pane : {left, right})
        EXPECT_TRUE(near(centreOf(pane), bytesOf(mix(glassColour, BLUE, 0.5f))));
    EXPECT_TRUE(matchesGolden("manual_alpha"));

    glass.setManualAlphaEnabled(false);
    renderFrame();
    EXPECT_EQ(target->getColourBuffer(), before);
}

// A faded box writes no depth, so only culling keeps its far faces from showing over its near ones: nearly
// opaque, it looks like the opaque box and not like its own inside.
TEST_P(TransparencyPictureTest, NearlyOpaqueFadedBoxLooksLikeTheOpaqueOne)
{
    makeColourMaterial("Lit", ORANGE, true);
    makeBoxMesh("box", Vector3(35, 35, 35), "Lit");
    Entity* box = addEntity("box", "box", Vector3::ZERO, Quaternion(Radian(0.7f), Vector3(1, 1, 0).normalisedCopy()));
    renderFrame();
    const std::vector<unsigned char> opaque = target->getColourBuffer();
    const auto background = bytesOf(BACKGROUND);
    std::size_t boxPixels = 0;
    for (std::size_t i = 0; i < opaque.size(); i += 4)
        boxPixels += !near({opaque[i], opaque[i + 1], opaque[i + 2], opaque[i + 3]}, background, 0);
    ASSERT_GT(boxPixels, std::size_t(WIDTH * HEIGHT / 10)) << "the box should fill a good part of the picture";

    EntityMaterialInstance fade(box);
    const float transparency = 0.03f;
    fade.setTransparency(transparency);
    renderFrame();
    const std::vector<unsigned char>& faded = target->getColourBuffer();
    ASSERT_EQ(faded.size(), opaque.size());
    // Each pixel lets through 3 % of the background, give or take the rounding of the bytes.
    const int allowed = static_cast<int>(std::ceil(transparency * 255)) + 1;
    int largest = 0;
    for (std::size_t i = 0; i < opaque.size(); ++i)
        largest = std::max(largest, std::abs(int(faded[i]) - int(opaque[i])));
    EXPECT_LE(largest, allowed);
}

TARN_PICTURE_TEST_SUITE(TransparencyPictureTest);
