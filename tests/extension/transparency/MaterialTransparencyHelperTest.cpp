// Manual alpha on a named material: the backup in the material manager, the added layer and blending, the
// exact restore, destruction, and copies of a helper sharing one backup.
#include "TransparencyTest.h"

#include <TarnExtension/MaterialTransparencyHelper.h>

#include <memory>
#include <new>
#include <regex>

namespace TarnTest {
namespace {

using namespace Tarn;

// Tests construct their helpers after SetUp, so a helper on Glass starts from the look kept in
// atConstruction, and a correct restore can be checked against that snapshot.
class ManualAlphaTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        // Technique 0: a pass of two units and a pass of one; technique 1: one plain pass.
        glass = makeMaterial("Glass", {2, 1}, ColourValue(0.2f, 0.4f, 0.6f, 1.0f));
        Pass* first = glass->getTechnique(0)->getPass(0);
        first->createTextureUnitState("a.png");
        // Alpha blending set explicitly on this unit gives a backup and a restore more to carry
        // over than a texture name.
        first->createTextureUnitState("b.png")->setAlphaOperation(LBX_MODULATE, LBS_TEXTURE, LBS_DIFFUSE);
        glass->getTechnique(0)->getPass(1)->createTextureUnitState("c.png");
        // Taken last, once the units are in place. A test that alters Glass before making its
        // helper has to take it again, or later comparisons run against the wrong look.
        atConstruction = snapshot(*glass);
    }

    // Looks the pass up on every call, because a restore can remove techniques and passes, and a
    // pointer kept across one could dangle.
    Pass* firstPass() const { return glass->getTechnique(0)->getPass(0); }

    static std::vector<String> backupNames()
    {
        // The number in a backup's name is the helper's address as a signed integer, hence the
        // optional minus. regex_match needs the whole name to fit, so a name that merely contains
        // this text is not counted.
        static const std::regex backupName("MaterialTransparencyHelper-?[0-9]+");
        std::vector<String> result;
        for (const String& name : names()) {
            if (std::regex_match(name, backupName))
                result.push_back(name);
        }
        return result;
    }

    // LBX_SOURCE1 takes the first argument alone, so the value has to sit in alphaArg1; the second
    // source and the factor have no effect on the result. Exact float comparison works because the
    // value is handed through without arithmetic.
    static void expectManualAlpha(float value, const TextureUnitState& unit)
    {
        const LayerBlendModeEx& alpha = unit.getAlphaBlendMode();
        EXPECT_EQ(LBX_SOURCE1, alpha.operation);
        EXPECT_EQ(LBS_MANUAL, alpha.source1);
        EXPECT_EQ(LBS_CURRENT, alpha.source2);
        EXPECT_EQ(value, alpha.alphaArg1);
        EXPECT_EQ(1.0f, alpha.alphaArg2);
        EXPECT_EQ(0.0f, alpha.factor);
    }

    // Everything of the material but the added layer and the first pass's blending looks as at construction.
    void expectOnlyTheLayerAndBlendingAdded(unsigned short layerIndex) const
    {
        const Pass* pass = firstPass();
        const Pass* before = atConstruction->getTechnique(0)->getPass(0);
        // Stops here if the count is wrong, since the loop below would index units that may not
        // exist. It leaves only this function, not the calling test. With layerIndex 2 the pass
        // must have 3 units: 0 and 1 are compared here, and unit 2 is left to expectManualAlpha.
        ASSERT_EQ(layerIndex + 1, pass->getNumTextureUnitStates());
        for (unsigned short u = 0; u < layerIndex; ++u)
            EXPECT_EQ(*before->getTextureUnitState(u), *pass->getTextureUnitState(u)) << "unit " << u;
        // These factors make the layer's alpha count: at 0.3 the picture is 0.3 of the pass plus
        // 0.7 of what lies behind it.
        EXPECT_EQ(SBF_SOURCE_ALPHA, pass->getSourceBlendFactor());
        EXPECT_EQ(SBF_ONE_MINUS_SOURCE_ALPHA, pass->getDestBlendFactor());
        // The first pass cannot be compared whole, as its layer and blending differ on purpose, so
        // single properties stand in for it; the other pass and technique are compared whole.
        EXPECT_EQ(before->getDiffuse(), pass->getDiffuse());
        EXPECT_EQ(before->getDepthWriteEnabled(), pass->getDepthWriteEnabled());
        EXPECT_EQ(*atConstruction->getTechnique(0)->getPass(1), *glass->getTechnique(0)->getPass(1));
        EXPECT_EQ(*atConstruction->getTechnique(1), *glass->getTechnique(1));
    }

    MaterialPtr glass;
    std::unique_ptr<Material> atConstruction;
};

TEST_F(ManualAlphaTest, NewInstanceRegistersABackupAndChangesNothing)
{
    const auto before = names();
    {
        MaterialTransparencyHelper helper("Glass");

        EXPECT_FALSE(helper.getManualAlphaEnabled());
        EXPECT_EQ(0.0f, helper.getManualAlphaValue());
        EXPECT_TRUE(glass->sameLookAs(*atConstruction));
        const auto added = TransparencyTest::added(before, names());
        ASSERT_EQ(1u, added.size());
        // Equality says two things at once: the one new name has the form of a backup, and no
        // other backup is registered.
        EXPECT_EQ(backupNames(), added);
        EXPECT_TRUE(materials().getByName(added[0])->sameLookAs(*glass));
    }
    EXPECT_EQ(before, names());
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));
}

TEST_F(ManualAlphaTest, InstancesOnOneMaterialKeepBackupsOfTheirOwn)
{
    // Held by pointer so that it can be destroyed while the second helper lives. Two live helpers
    // have different addresses, so their backup names cannot clash.
    auto first = std::make_unique<MaterialTransparencyHelper>("Glass");
    MaterialTransparencyHelper second("Glass");
    const auto both = backupNames();
    ASSERT_EQ(2u, both.size());
    EXPECT_NE(both[0], both[1]);

    first.reset();
    const auto left = backupNames();
    ASSERT_EQ(1u, left.size());
    EXPECT_NE(std::find(both.begin(), both.end(), left[0]), both.end());

    // The survivor still restores from its own backup.
    second.setManualAlphaEnabled(true);
    second.setManualAlphaEnabled(false);
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));
}

TEST_F(ManualAlphaTest, SwitchingOnAddsOneLayerAfterTheUnitsThePassHas)
{
    for (unsigned short units : {2, 0}) {
        SCOPED_TRACE(units);
        if (units == 0) {
            firstPass()->removeAllTextureUnitStates();
            // Both the removal and the new snapshot must come before the helper is made, so that
            // its backup has no units either. The first round's helper was destroyed while on and
            // so put the two units back before this removal.
            atConstruction = snapshot(*glass);
        }
        MaterialTransparencyHelper helper("Glass");

        helper.setManualAlphaEnabled(true);
        EXPECT_TRUE(helper.getManualAlphaEnabled());
        expectOnlyTheLayerAndBlendingAdded(units);
        const TextureUnitState& layer = *firstPass()->getTextureUnitState(units);
        expectManualAlpha(0.0f, layer);
        // Source 1 is the current colour, so the layer passes colour on unchanged and affects
        // alpha alone.
        const LayerBlendModeEx& colour = layer.getColourBlendMode();
        EXPECT_EQ(LBX_SOURCE1, colour.operation);
        EXPECT_EQ(LBS_CURRENT, colour.source1);
        EXPECT_EQ(LBS_CURRENT, colour.source2);
        EXPECT_EQ(ColourValue::White, colour.colourArg1);
        EXPECT_EQ(ColourValue::White, colour.colourArg2);
        EXPECT_EQ(0.0f, colour.factor);

        helper.setManualAlphaEnabled(true);
        EXPECT_EQ(units + 1, firstPass()->getNumTextureUnitStates()) << "switching on twice adds one layer";
    }
}

TEST_F(ManualAlphaTest, ValueSetWhileOffIsOnlyStoredUntilSwitchOn)
{
    MaterialTransparencyHelper helper("Glass");
    helper.setManualAlphaValue(0.3f);

    EXPECT_EQ(0.3f, helper.getManualAlphaValue());
    EXPECT_FALSE(helper.getManualAlphaEnabled());
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));

    helper.setManualAlphaEnabled(true);
    // Glass's first pass has units 0 and 1, so the added layer is unit 2.
    expectManualAlpha(0.3f, *firstPass()->getTextureUnitState(2));
}

TEST_F(ManualAlphaTest, ValueChangesWhileOnTouchOnlyTheAddedLayer)
{
    MaterialTransparencyHelper helper("Glass");
    helper.setManualAlphaEnabled(true);

    // 1.5 and -0.5 lie outside the usual 0 to 1 range and must reach the layer as they are. The
    // unit count is checked in each round, so a value change has to edit the layer in place, not
    // add another.
    for (float value : {0.7f, 1.5f, -0.5f}) {
        SCOPED_TRACE(value);
        helper.setManualAlphaValue(value);
        EXPECT_EQ(value, helper.getManualAlphaValue()) << "not clamped";
        expectOnlyTheLayerAndBlendingAdded(2);
        expectManualAlpha(value, *firstPass()->getTextureUnitState(2));
        EXPECT_EQ(ColourValue::White, firstPass()->getTextureUnitState(2)->getColourBlendMode().colourArg1);
    }
}

TEST_F(ManualAlphaTest, SwitchingOffRestoresTheMaterialExactlyUndoingOtherChangesToo)
{
    MaterialTransparencyHelper helper("Glass");
    helper.setManualAlphaEnabled(true);
    helper.setManualAlphaValue(0.4f);
    // Other code changes the shared material meanwhile.
    firstPass()->setDiffuse(ColourValue::Red);
    firstPass()->getTextureUnitState(0)->setTextureName("other.png");
    glass->getTechnique(0)->getPass(1)->removeAllTextureUnitStates();
    glass->getTechnique(1)->getPass(0)->setDepthWriteEnabled(false);
    glass->createTechnique()->createPass();

    // The restore copies the whole backup back instead of undoing the helper's own edits, so the
    // red diffuse, the renamed texture, the removed unit, the depth write and the third technique
    // all go.
    helper.setManualAlphaEnabled(false);

    EXPECT_FALSE(helper.getManualAlphaEnabled());
    EXPECT_EQ(0.4f, helper.getManualAlphaValue());
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));
    ASSERT_EQ(2, glass->getNumTechniques());
    EXPECT_EQ(2, firstPass()->getNumTextureUnitStates());
    EXPECT_EQ("a.png", firstPass()->getTextureUnitState(0)->getTextureName());
    EXPECT_EQ(SBF_ONE, firstPass()->getSourceBlendFactor());
    EXPECT_EQ(SBF_ZERO, firstPass()->getDestBlendFactor());
    // The look is copied into the existing object, not registered as a new one, so code that holds
    // a pointer to the material goes on seeing the right one.
    EXPECT_EQ(glass, materials().getByName("Glass")) << "the material keeps its identity";
    EXPECT_EQ("Glass", glass->getName());

    // Switched on again, the layer goes where it went the first time.
    helper.setManualAlphaEnabled(true);
    expectOnlyTheLayerAndBlendingAdded(2);
    expectManualAlpha(0.4f, *firstPass()->getTextureUnitState(2));
}

TEST_F(ManualAlphaTest, SwitchingOffWhileOffChangesNothing)
{
    MaterialTransparencyHelper helper("Glass");
    // Red serves as a marker: a restore would overwrite it with the diffuse colour from
    // construction.
    firstPass()->setDiffuse(ColourValue::Red);

    helper.setManualAlphaEnabled(false);

    EXPECT_EQ(ColourValue::Red, firstPass()->getDiffuse());
}

TEST_F(ManualAlphaTest, DestructionRestoresOnlyWhileOnAndAlwaysRemovesTheBackup)
{
    const auto before = names();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        {
            MaterialTransparencyHelper helper("Glass");
            helper.setManualAlphaEnabled(on);
            // Set after the helper took its backup, so the ambient colour tells whether the
            // destructor restored: the old colour comes back if it did, blue stays if it did not.
            firstPass()->setAmbient(ColourValue::Blue);
        }
        EXPECT_EQ(before, names());
        EXPECT_EQ(on ? atConstruction->getTechnique(0)->getPass(0)->getAmbient() : ColourValue::Blue,
                  firstPass()->getAmbient());
        EXPECT_EQ(2, firstPass()->getNumTextureUnitStates());
        // Ends each round with the first ambient colour, so that a following helper's backup
        // cannot hold blue, whatever the order of the rounds.
        firstPass()->setAmbient(atConstruction->getTechnique(0)->getPass(0)->getAmbient());
    }
}

TEST_F(ManualAlphaTest, UnknownMaterialIsReportedAndNothingIsRegistered)
{
    const auto before = names();
    try {
        MaterialTransparencyHelper helper("Nowhere");
        // Reached only if the constructor does not throw. FAIL returns from the test, so the check
        // on the names below is skipped in that case.
        FAIL() << "a helper was made for an unknown material";
    } catch (const Exception& e) {
        EXPECT_EQ(Exception::ERR_ITEM_NOT_FOUND, e.getNumber());
        EXPECT_NE(String::npos, e.getDescription().find("'Nowhere'")) << e.getDescription();
    }
    EXPECT_EQ(before, names());
}

TEST_F(ManualAlphaTest, MaterialWithoutAPassCannotSwitchOn)
{
    const MaterialPtr bare = makeMaterial("Bare", {});
    MaterialTransparencyHelper helper("Bare");

    EXPECT_THROW(helper.setManualAlphaEnabled(true), Exception);
    // The flag must not be set before the layer is in place: a helper that is on restores the
    // material when destroyed.
    EXPECT_FALSE(helper.getManualAlphaEnabled());
    EXPECT_EQ(0, bare->getNumTechniques());
}

TEST_F(ManualAlphaTest, CopiesShareTheBackupAndTheLayer)
{
    const auto before = names();
    auto helper = std::make_unique<MaterialTransparencyHelper>("Glass");
    helper->setManualAlphaEnabled(true);
    helper->setManualAlphaValue(0.6f);
    const auto withBackup = names();

    // The copy takes over the flag, the value and the layer's place, so it can drive unit 2
    // without switching on itself.
    auto copy = std::make_unique<MaterialTransparencyHelper>(*helper);
    EXPECT_EQ(withBackup, names()) << "a copy makes no backup of its own";
    EXPECT_TRUE(copy->getManualAlphaEnabled());
    EXPECT_EQ(0.6f, copy->getManualAlphaValue());
    copy->setManualAlphaValue(0.2f);
    expectManualAlpha(0.2f, *firstPass()->getTextureUnitState(2));
    EXPECT_EQ(3, firstPass()->getNumTextureUnitStates());

    // Off through the copy restores the material for both; the first still reports on.
    copy->setManualAlphaEnabled(false);
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));
    EXPECT_TRUE(helper->getManualAlphaEnabled());

    // Its layer index now names a unit the pass no longer has: the value is only stored.
    helper->setManualAlphaValue(0.9f);
    EXPECT_EQ(0.9f, helper->getManualAlphaValue());
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));

    copy.reset();
    EXPECT_EQ(before, names()) << "the destroyed copy removes the shared backup";
    // This helper still counts as on, yet the backup it would restore from went with the copy.
    // Switching off must cope with that and leave the material alone, as must the destructor that
    // follows.
    helper->setManualAlphaEnabled(false);
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));
    helper.reset();
    EXPECT_EQ(before, names());
}

TEST_F(ManualAlphaTest, StaleCopyNeverReachesPastTheRestoredMaterial)
{
    const MaterialPtr bare = makeMaterial("Bare", {});
    MaterialTransparencyHelper helper("Bare");
    // The pass is added after the helper took its backup, so the backup has no technique and
    // restoring it removes this one.
    bare->createTechnique()->createPass();
    helper.setManualAlphaEnabled(true);
    ASSERT_EQ(1, bare->getTechnique(0)->getPass(0)->getNumTextureUnitStates());

    MaterialTransparencyHelper copy(helper);
    copy.setManualAlphaEnabled(false);
    ASSERT_EQ(0, bare->getNumTechniques());

    // The helper is still on and remembers layer 0, but the technique that held it is gone.
    // Setting a value has to check for the technique and the pass, not just the unit's index.
    helper.setManualAlphaValue(0.5f);
    EXPECT_EQ(0.5f, helper.getManualAlphaValue());
    EXPECT_EQ(0, bare->getNumTechniques());
}

TEST_F(ManualAlphaTest, AssignmentLetsGoOfTheTargetsOwnBackup)
{
    const MaterialPtr frost = makeMaterial("Frost");
    const auto frostLook = snapshot(*frost);
    MaterialTransparencyHelper onGlass("Glass");
    // Read while only one helper exists, so entry 0 is surely Glass's. With two backups the order
    // depends on their addresses.
    const auto glassBackup = backupNames();
    onGlass.setManualAlphaEnabled(true);
    MaterialTransparencyHelper onFrost("Frost");
    onFrost.setManualAlphaValue(0.25f);
    onFrost.setManualAlphaEnabled(true);
    const auto bothBackups = backupNames();

    // The target was on and the last user of its backup, so it must restore Glass and remove that
    // backup before it takes over Frost's.
    onGlass = onFrost;

    EXPECT_TRUE(glass->sameLookAs(*atConstruction)) << "the material left behind is restored";
    const auto left = backupNames();
    ASSERT_EQ(1u, left.size());
    EXPECT_NE(glassBackup[0], left[0]);
    EXPECT_TRUE(onGlass.getManualAlphaEnabled());
    EXPECT_EQ(0.25f, onGlass.getManualAlphaValue());

    // Now both drive Frost; sharers assigning to each other change nothing.
    onGlass.setManualAlphaValue(0.75f);
    expectManualAlpha(0.75f, *frost->getTechnique(0)->getPass(0)->getTextureUnitState(0));
    onFrost = onGlass;
    auto& self = onGlass;
    // Self-assignment must not release the backup that the helper goes on using.
    onGlass = self;
    EXPECT_EQ(left, backupNames());
    onGlass.setManualAlphaEnabled(false);
    EXPECT_TRUE(frost->sameLookAs(*frostLook));
}

TEST_F(ManualAlphaTest, StaleCopyLeavesTheBackupOfANewInstanceAtTheSameAddress)
{
    // Building two helpers in turn in one piece of storage gives them the same address, and so the
    // same backup name. The buffer needs the class's alignment, and each helper's destructor has
    // to be called by hand.
    alignas(MaterialTransparencyHelper) unsigned char storage[sizeof(MaterialTransparencyHelper)];
    auto* first = new (storage) MaterialTransparencyHelper("Glass");
    const auto firstBackup = backupNames();
    auto copy = std::make_unique<MaterialTransparencyHelper>(*first);
    first->~MaterialTransparencyHelper();
    ASSERT_TRUE(backupNames().empty());

    auto* second = new (storage) MaterialTransparencyHelper("Glass");
    ASSERT_EQ(firstBackup, backupNames()) << "the same address gives the same backup name";
    // The copy remembers a name that now belongs to the second helper's backup. Removing by name
    // alone would take that one away, so the copy has to tell the two backups apart.
    copy.reset();
    EXPECT_EQ(firstBackup, backupNames()) << "the stale copy removed another instance's backup";

    // A round trip shows that the surviving backup is still usable, not merely registered.
    second->setManualAlphaEnabled(true);
    second->setManualAlphaEnabled(false);
    EXPECT_TRUE(glass->sameLookAs(*atConstruction));
    second->~MaterialTransparencyHelper();
    EXPECT_TRUE(backupNames().empty());
}

} // namespace
} // namespace TarnTest
