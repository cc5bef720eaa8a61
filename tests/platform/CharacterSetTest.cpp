/*
 * Checks how CCharacterSet turns text into billboards. The font settings give the character size,
 * CreateCharacterBillboard makes a named set with a material, ShowWord fills the set with one
 * billboard per byte, and setPosition moves the word. The tests follow that order of calls, then
 * read the result back from the set, the material manager or the recorded draws. The switch for
 * making materials lies outside the CCharacterSet object, so the test that turns it off turns it
 * on again.
 */
#include <textbillboard/CharacterSet.h>

#include <CharacterSetMaterials.h>
#include <SceneFixture.h>

using namespace Tarn;
using TarnTest::RecordingRenderSystem;

namespace {

using CharacterSetTest = TarnTest::SceneFixture;

TEST_F(CharacterSetTest, KeepsTheFaceNameBytesAndTheSize)
{
    CCharacterSet letters;
    EXPECT_EQ(letters.getCharacterSize(), 20.0f);
    // The four bytes lie outside ASCII, so a conversion between encodings on the way in would
    // change them.
    letters.setCharacterFont(2.0f, 20.0f, 0, 0, 0, "\xCB\xCE\xCC\xE5");
    const String& face = letters.getFaceName();
    ASSERT_EQ(face.size(), 4u);
    // Compared as unsigned char because plain char may be signed: 0xCB would then read as -53, not
    // 203.
    const unsigned char expected[] = {0xCB, 0xCE, 0xCC, 0xE5};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<unsigned char>(face[i]), expected[i]) << "byte " << i;
    // A character is 2 ems of scale * size.
    EXPECT_EQ(letters.getCharacterSize(), 80.0f);

    // A null face name is accepted and clears the earlier one. The size is 2 * 0.5 * 12 = 12.
    letters.setCharacterFont(0.5f, 12.0f, 700, 1, 1, nullptr);
    EXPECT_TRUE(letters.getFaceName().empty());
    EXPECT_EQ(letters.getCharacterSize(), 12.0f);
}

TEST_F(CharacterSetTest, MakesAFreeBillboardSetWithAFontMaterial)
{
    CCharacterSet letters;
    BillboardSet* set = letters.CreateCharacterBillboard(scene, "label");
    ASSERT_TRUE(scene->hasBillboardSet("label"));
    EXPECT_EQ(scene->getBillboardSet("label"), set);
    // The set comes back unattached and empty; hanging it on a node is left to the caller.
    EXPECT_EQ(set->getParentSceneNode(), nullptr);
    EXPECT_EQ(set->getNumBillboards(), 0u);
    // The material's name is the set's name with "Material" added, which is how an application can
    // supply its own.
    EXPECT_EQ(set->getMaterialName(), "labelMaterial");

    const MaterialPtr material = MaterialManager::getSingleton().getByName("labelMaterial");
    ASSERT_TRUE(material);
    EXPECT_EQ(set->getMaterial(), material);
    ASSERT_EQ(material->getNumTechniques(), 1);
    ASSERT_EQ(material->getTechnique(0)->getNumPasses(), 1);
    const Pass& pass = *material->getTechnique(0)->getPass(0);
    EXPECT_FALSE(pass.getLightingEnabled());
    EXPECT_EQ(pass.getSourceBlendFactor(), SBF_SOURCE_ALPHA);
    EXPECT_EQ(pass.getDestBlendFactor(), SBF_ONE_MINUS_SOURCE_ALPHA);
    ASSERT_EQ(pass.getNumTextureUnitStates(), 1);
    EXPECT_EQ(pass.getTextureUnitState(0)->getTextureName(), "TarnTextFont");
}

TEST_F(CharacterSetTest, CanBeToldToLeaveTheMaterialToTheApplication)
{
    CCharacterSet letters;
    setCharacterSetsMakeMaterials(false);
    BillboardSet* bare = letters.CreateCharacterBillboard(scene, "bare");
    // Turned back on before the checks, since the setting would otherwise carry over to later
    // tests.
    setCharacterSetsMakeMaterials(true);
    // The set still carries the name of the material it would have had, but there is nothing
    // behind it.
    EXPECT_EQ(bare->getMaterialName(), "bareMaterial");
    EXPECT_FALSE(MaterialManager::getSingleton().resourceExists("bareMaterial"));
    EXPECT_FALSE(bare->getMaterial());

    // The same object makes a material again, so the switch is read at each creation, not when the
    // object is built.
    letters.CreateCharacterBillboard(scene, "dressed");
    EXPECT_TRUE(MaterialManager::getSingleton().resourceExists("dressedMaterial"));
}

TEST_F(CharacterSetTest, UsesAMaterialThatExistsAsItIs)
{
    // Two lit passes without textures differ from the font material in each point checked below,
    // so a rewrite of the existing material would show.
    const MaterialPtr own = makeMaterial("signMaterial", {2}, ColourValue::Red);
    CCharacterSet letters;
    BillboardSet* set = letters.CreateCharacterBillboard(scene, "sign");
    EXPECT_EQ(set->getMaterial(), own);
    EXPECT_EQ(own->getTechnique(0)->getNumPasses(), 2);
    EXPECT_TRUE(own->getTechnique(0)->getPass(0)->getLightingEnabled());
    EXPECT_EQ(own->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), 0);
}

TEST_F(CharacterSetTest, RefusesWhatItCannotMake)
{
    CCharacterSet letters;
    letters.CreateCharacterBillboard(scene, "taken");
    EXPECT_THROW(letters.CreateCharacterBillboard(scene, "taken"), Exception);

    EXPECT_THROW(letters.CreateCharacterBillboard(nullptr, "nowhere"), Exception);
    // The call with no scene must fail before it leaves a material behind.
    EXPECT_FALSE(MaterialManager::getSingleton().resourceExists("nowhereMaterial"));
    EXPECT_THROW(letters.ShowWord(nullptr, "X"), Exception);
    EXPECT_THROW(letters.setPosition(nullptr, Vector3::ZERO), Exception);
}

TEST_F(CharacterSetTest, ShowsOneGlyphPerCharacterSideBySide)
{
    // Character -> atlas cell (column, row); bytes beyond ASCII show '?'.
    const struct {
        // The cell is the byte's value split by 16: 'A' is 65, so column 65 % 16 = 1 and row 65 /
        // 16 = 4. '\xE9' takes the cell of '?', 63, which is (15, 3), while '\x01' is within ASCII
        // and keeps its own cell.
        char character;
        int column, row;
    } glyphs[] = {{'A', 1, 4}, {'z', 10, 7}, {' ', 0, 2}, {'~', 14, 7}, {'0', 0, 3}, {'\xE9', 15, 3}, {'\x01', 1, 0}};
    String word;
    for (const auto& glyph : glyphs)
        word += glyph.character;

    CCharacterSet letters;
    // Gives a character size of 2 * 1.5 * 5 = 15, which is both the billboard size and the step
    // between characters.
    letters.setCharacterFont(1.5f, 5.0f, 0, 0, 0, "face");
    letters.setCharacterColor(ColourValue(0.2f, 0.4f, 0.6f, 0.8f));
    BillboardSet* set = letters.CreateCharacterBillboard(scene, "word");
    letters.ShowWord(set, word);

    ASSERT_EQ(set->getNumBillboards(), word.size());
    EXPECT_EQ(set->getDefaultWidth(), 15.0f);
    EXPECT_EQ(set->getDefaultHeight(), 15.0f);
    for (std::size_t i = 0; i < word.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "character " << i);
        const Billboard& billboard = *set->getBillboard(static_cast<unsigned int>(i));
        EXPECT_EQ(billboard.position, Vector3(15.0f * static_cast<float>(i), 0, 0));
        EXPECT_EQ(billboard.colour, ColourValue(0.2f, 0.4f, 0.6f, 0.8f));
        EXPECT_EQ(billboard.width, 0.0f); // the set's default size
        // The order is left, top, right, bottom, as fractions of 16 columns and 8 rows. 'A' gives
        // 1/16, 4/8, 2/16 and 5/8.
        EXPECT_FLOAT_EQ(billboard.texcoords[0], glyphs[i].column / 16.0f);
        EXPECT_FLOAT_EQ(billboard.texcoords[1], glyphs[i].row / 8.0f);
        EXPECT_FLOAT_EQ(billboard.texcoords[2], (glyphs[i].column + 1) / 16.0f);
        EXPECT_FLOAT_EQ(billboard.texcoords[3], (glyphs[i].row + 1) / 8.0f);
    }
}

TEST_F(CharacterSetTest, PlacesTheWordFromItsFirstCharacter)
{
    CCharacterSet letters;
    // The character size is 10, so the three characters stand at x = 800, 810 and 820.
    letters.setCharacterFont(1, 5.0f, 0, 0, 0, "");
    BillboardSet* set = letters.CreateCharacterBillboard(scene, "word");
    letters.setPosition(set, Vector3(1, 2, 3)); // no word yet: nothing to move
    EXPECT_EQ(set->getNumBillboards(), 0u);

    letters.ShowWord(set, "abc");
    letters.setPosition(set, Vector3(800, -5, 2));
    ASSERT_EQ(set->getNumBillboards(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(set->getBillboard(i)->position, Vector3(800 + 10.0f * static_cast<float>(i), -5, 2));
    // Moving the word must leave its glyphs alone: 'c' is 99, column 3, so its left edge stays
    // 3/16.
    EXPECT_FLOAT_EQ(set->getBillboard(2)->texcoords[0], ('c' % 16) / 16.0f);

    // A growing set's bounds follow the word.
    const AxisAlignedBox& bounds = set->getBoundingBox();
    for (unsigned int i = 0; i < 3; ++i) {
        const Vector3& p = set->getBillboard(i)->position;
        EXPECT_TRUE(p.x >= bounds.getMinimum().x && p.x <= bounds.getMaximum().x) << i;
    }
    // The radius is measured from the set's origin, not from the word, so it has to reach the last
    // character's position.
    EXPECT_GE(set->getBoundingRadius(), Vector3(820, -5, 2).length());

    // A new word starts where the last one did, in the colour set meanwhile.
    letters.setCharacterColor(ColourValue::Green);
    letters.ShowWord(set, "Hi");
    ASSERT_EQ(set->getNumBillboards(), 2u);
    EXPECT_EQ(set->getBillboard(0)->position, Vector3(800, -5, 2));
    EXPECT_EQ(set->getBillboard(1)->position, Vector3(810, -5, 2));
    EXPECT_EQ(set->getBillboard(1)->colour, ColourValue::Green);

    // An empty word is valid and clears the set.
    letters.ShowWord(set, "");
    EXPECT_EQ(set->getNumBillboards(), 0u);
}

TEST_F(CharacterSetTest, AWordHungInTheSceneIsDrawn)
{
    CCharacterSet letters;
    BillboardSet* set = letters.CreateCharacterBillboard(scene, "sign");
    letters.ShowWord(set, "OK");
    camera->setPosition(0, 0, 100);
    scene->getRootSceneNode()->createChildSceneNode("signNode")->attachObject(set);
    root->renderOneFrame();
    std::size_t draws = 0;
    // The frame may hold other draws, so those of this set are picked out; the whole word must go
    // in one draw, with one vertex per character.
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws()) {
        if (draw.renderable == set) {
            ++draws;
            EXPECT_EQ(draw.vertexCount, 2u);
            EXPECT_EQ(draw.material->getName(), "signMaterial");
        }
    }
    EXPECT_EQ(draws, 1u);
}

} // namespace
