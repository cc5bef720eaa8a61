// The private copy material: its name, its colours for each blend type, what it keeps, how copies of an
// instance share it. Seen through SubEntityMaterialInstance, the concrete instance an application uses.
#include "TransparencyTest.h"

#include <ExpectTarnException.h>

#include <TarnExtension/SubEntityMaterialInstance.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

namespace TarnTest {
namespace {

using namespace Tarn;

const ColourValue crateDiffuse(0.8f, 0.6f, 0.4f, 1.0f);
const ColourValue crateAmbient(0.2f, 0.3f, 0.5f, 1.0f);

// Gives each test a "Crate" material of three passes in known colours and a sub-entity that shows
// it. The tests build their instances on sub, and crate holds a handle to the original, so it
// stays alive even when a test removes it from the material manager.
class MaterialCopyTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        // Made before the entity, whose sub-entity refers to the material by name.
        crate = makeCrateMaterial(crateDiffuse);
        sub = makeEntity("crate", 1, {"Crate"})->getSubEntity(0);
    }

    // Two techniques, of two passes and of one, every pass with these colours.
    MaterialPtr makeCrateMaterial(const ColourValue& diffuse)
    {
        // The list gives the passes of each technique, so {2, 1} makes three passes in all;
        // CopyColourTest relies on that number.
        MaterialPtr material = makeMaterial("Crate", {2, 1}, diffuse);
        for (Pass* pass : passes(*material))
            pass->setAmbient(crateAmbient);
        return material;
    }

    // Predicts a name that a copy may get: the prefix followed by one random number with six
    // digits of precision. Each call draws from the engine's generator and so moves it on. A test
    // that predicts names must seed the generator again before the instance draws, and this
    // formatting must stay the same as the instance's own.
    static String candidate(const String& prefix)
    {
        return prefix + StringConverter::toString(Math::UnitRandom(), 6, 0, ' ', std::ios::fmtflags());
    }

    // The sub-entity renders this material, which the material manager lists under the name it shows.
    static void expectShowsListed(const SubEntity* s, const MaterialPtr& material)
    {
        // A failed ASSERT leaves this helper but not the test that called it. It is here to guard
        // the dereference on the next line.
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getName(), s->getMaterialName());
        EXPECT_EQ(material, s->getMaterial());
        // The lookup by name is what tells a listed material from one that merely survives through
        // a handle. After a removal the name may be free or belong to another material, and then
        // this comparison fails although the two above may hold.
        EXPECT_EQ(material, materials().getByName(s->getMaterialName()));
    }

    MaterialPtr crate;
    SubEntity* sub = nullptr;
};

TEST_F(MaterialCopyTest, NewInstanceIsOpaqueWithoutCopy)
{
    // Comparing the listed names before and after shows that construction alone registers nothing.
    const auto before = names();
    SubEntityMaterialInstance instance(sub);

    EXPECT_EQ(0.0f, instance.getTransparency());
    EXPECT_EQ(SBT_TRANSPARENT_ALPHA, instance.getSceneBlending());
    EXPECT_FALSE(instance.getCopyMaterial());
    EXPECT_EQ(before, names());
    EXPECT_EQ("Crate", sub->getMaterialName());
}

TEST_F(MaterialCopyTest, CopyIsRegisteredUnderOriginalNameAndANumber)
{
    const auto before = names();
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);

    const MaterialPtr copy = instance.getCopyMaterial();
    ASSERT_TRUE(copy);
    EXPECT_NE(crate, copy);
    // The qualification is needed: the new variable is already in scope in its own initialiser and
    // hides the function of the same name.
    const auto added = TransparencyTest::added(before, names());
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ(copy->getName(), added[0]);
    EXPECT_EQ(copy, materials().getByName(added[0]));

    const String name = copy->getName();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the name begins with "Crate".
    ASSERT_EQ(0u, name.rfind("Crate", 0)) << name;
    std::size_t used = 0;
    // stod reports in used how many characters it read. For "Crate0.25" the rest is "0.25", used
    // is 4 and 9 - 5 is 4, so nothing follows the number. A suffix after the digits would make the
    // two differ.
    const double number = std::stod(name.substr(5), &used);
    EXPECT_EQ(name.size() - 5, used) << name;
    EXPECT_GE(number, 0.0);
    EXPECT_LE(number, 1.0);
}

TEST_F(MaterialCopyTest, InstancesOfOneOriginalGetCopiesOfTheirOwn)
{
    SubEntity* other = makeEntity("otherCrate", 1, {"Crate"})->getSubEntity(0);
    SubEntityMaterialInstance first(sub);
    SubEntityMaterialInstance second(other);
    // Original and transparency are the same for both instances, so a copy looked up by either of
    // these would be shared and fail the checks below.
    first.setTransparency(0.5f);
    second.setTransparency(0.5f);

    ASSERT_TRUE(first.getCopyMaterial());
    ASSERT_TRUE(second.getCopyMaterial());
    EXPECT_NE(first.getCopyMaterial(), second.getCopyMaterial());
    EXPECT_NE(first.getCopyMaterial()->getName(), second.getCopyMaterial()->getName());
    EXPECT_TRUE(materials().resourceExists(first.getCopyMaterial()->getName()));
    EXPECT_TRUE(materials().resourceExists(second.getCopyMaterial()->getName()));
}

TEST_F(MaterialCopyTest, TakenCandidateNameIsSkipped)
{
    // Replays the generator: the same seed yields the same two candidates for the test and then
    // for the instance. The first is occupied by another material, so the instance has to draw
    // once more and end up with the second.
    Math::SeedRandom(99);
    const String first = candidate("Crate");
    const String second = candidate("Crate");
    ASSERT_NE(first, second);
    const MaterialPtr squatter = materials().create(first);
    const auto squatterLook = snapshot(*squatter);

    // Nothing between this seed and the creation of the copy may draw a random number, or the
    // predicted names no longer line up.
    Math::SeedRandom(99);
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);

    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_EQ(second, instance.getCopyMaterial()->getName());
    EXPECT_EQ(squatter, materials().getByName(first));
    // The material that held the name must be neither replaced nor recoloured by the attempt.
    EXPECT_TRUE(squatter->sameLookAs(*squatterLook));
}

// One row of the colour table. requested goes to setTransparency and stored is what
// getTransparency must then return, which differs for requests above 1. The last two colours are
// expected in every pass of the copy, given originalDiffuse in every pass of the original.
struct ColourCase {
    const char* name;
    SceneBlendType blend;
    float requested;
    float stored;
    ColourValue originalDiffuse;
    ColourValue diffuse;
    ColourValue ambient;
};

// Test listings show the case by name, the same in every build.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyColourTest : public MaterialCopyTest, public ::testing::WithParamInterface<ColourCase> {};

// Blend type 2 darkens the colour and blacks out the ambient; every other type lowers the alpha.
const ColourCase colourCases[] = {
    {"AlphaQuarter", SBT_TRANSPARENT_ALPHA, 0.25f, 0.25f, crateDiffuse, {0.8f, 0.6f, 0.4f, 0.75f}, crateAmbient},
    {"AddQuarter", SBT_ADD, 0.25f, 0.25f, crateDiffuse, {0.6f, 0.45f, 0.3f, 1.0f}, ColourValue::Black},
    {"AlphaAboveOne", SBT_TRANSPARENT_ALPHA, 1.5f, 1.0f, crateDiffuse, {0.8f, 0.6f, 0.4f, 0.0f}, crateAmbient},
    {"AddAboveOne", SBT_ADD, 1.5f, 1.0f, crateDiffuse, {0.0f, 0.0f, 0.0f, 1.0f}, ColourValue::Black},
    {"AlphaOfHalfAlpha",
     SBT_TRANSPARENT_ALPHA,
     0.5f,
     0.5f,
     {0.8f, 0.6f, 0.4f, 0.5f},
     {0.8f, 0.6f, 0.4f, 0.25f},
     crateAmbient},
    {"AddKeepsAlpha", SBT_ADD, 0.5f, 0.5f, {0.8f, 0.6f, 0.4f, 0.5f}, {0.4f, 0.3f, 0.2f, 0.5f}, ColourValue::Black},
    {"ColourBlendLowersAlpha",
     SBT_TRANSPARENT_COLOUR,
     0.5f,
     0.5f,
     crateDiffuse,
     {0.8f, 0.6f, 0.4f, 0.5f},
     crateAmbient},
    {"ModulateLowersAlpha", SBT_MODULATE, 0.5f, 0.5f, crateDiffuse, {0.8f, 0.6f, 0.4f, 0.5f}, crateAmbient},
};

// With transparency t, SBT_ADD scales red, green and blue by 1 - t and keeps the alpha: for 0.25,
// (0.8, 0.6, 0.4) becomes (0.6, 0.45, 0.3). The other types scale the alpha instead, so an
// original alpha of 0.5 faded by 0.5 gives 0.25, not 0.5. A request of 1.5 is stored as 1 and
// gives a factor of 0, never a negative colour.
TEST_P(CopyColourTest, EveryPassOfTheCopyIsColouredFromTheOriginal)
{
    const ColourCase& c = GetParam();
    for (Pass* pass : passes(*crate))
        pass->setDiffuse(c.originalDiffuse);
    // Taken after the diffuse colours are set, so that the last check detects changes made by the
    // instance and not by the test.
    const auto originalLook = snapshot(*crate);

    SubEntityMaterialInstance instance(sub);
    // The type is stored before any copy exists; the copy that setTransparency makes must pick it
    // up.
    instance.setSceneBlending(c.blend);
    instance.setTransparency(c.requested);

    EXPECT_FLOAT_EQ(c.stored, instance.getTransparency());
    ASSERT_TRUE(instance.getCopyMaterial());
    const auto copyPasses = passes(*instance.getCopyMaterial());
    // Checked first because the loop below would pass without testing anything if the list were
    // empty.
    ASSERT_EQ(3u, copyPasses.size());
    for (const Pass* pass : copyPasses) {
        expectColour(c.diffuse, pass->getDiffuse(), "diffuse");
        expectColour(c.ambient, pass->getAmbient(), "ambient");
    }
    EXPECT_TRUE(crate->sameLookAs(*originalLook));
}

// The generator turns the case name into part of the test name, so names in the table must be
// unique and free of spaces and punctuation, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(BlendTypes, CopyColourTest, ::testing::ValuesIn(colourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

// The passes get different colours here, because with equal ones a copy coloured entirely from the
// first pass would go unnoticed.
TEST_F(MaterialCopyTest, EachCopyPassFollowsThePassAtTheSamePlaceInTheOriginal)
{
    const auto originalPasses = passes(*crate);
    for (std::size_t k = 0; k < originalPasses.size(); ++k) {
        const float f = static_cast<float>(k);
        // For k = 0, 1, 2 the alphas are 0.4, 0.6 and 0.8, so at transparency 0.5 the copy must
        // have 0.2, 0.3 and 0.4 in that order.
        originalPasses[k]->setDiffuse(ColourValue(0.1f + 0.1f * f, 0.5f, 0.9f - 0.1f * f, 0.4f + 0.2f * f));
        originalPasses[k]->setAmbient(ColourValue(0.1f * f, 0.2f * f, 0.3f * f, 1.0f));
    }

    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);

    const auto copyPasses = passes(*instance.getCopyMaterial());
    ASSERT_EQ(originalPasses.size(), copyPasses.size());
    for (std::size_t k = 0; k < copyPasses.size(); ++k) {
        SCOPED_TRACE(k);
        const ColourValue& d = originalPasses[k]->getDiffuse();
        expectColour(ColourValue(d.r, d.g, d.b, 0.5f * d.a), copyPasses[k]->getDiffuse(), "diffuse");
        expectColour(originalPasses[k]->getAmbient(), copyPasses[k]->getAmbient(), "ambient");
    }
}

TEST_F(MaterialCopyTest, TransparencyNotAboveZeroIsStoredAsZeroAndKeepsTheCopy)
{
    // NaN compares false with everything, so it is not above zero either and must end up as 0
    // instead of reaching the colours.
    const float values[] = {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        SCOPED_TRACE(value);
        const auto before = names();
        // An instance that was never faded has no copy, and such a value must not create one.
        SubEntityMaterialInstance fresh(sub);
        fresh.setTransparency(value);
        EXPECT_EQ(0.0f, fresh.getTransparency());
        EXPECT_FALSE(fresh.getCopyMaterial());
        EXPECT_EQ(before, names());

        SubEntityMaterialInstance faded(sub);
        faded.setTransparency(0.4f);
        const MaterialPtr copy = faded.getCopyMaterial();
        // The existing copy is kept and stays registered. It is not recoloured either: its alpha
        // remains 1 - 0.4 = 0.6 from the earlier fade.
        faded.setTransparency(value);
        EXPECT_EQ(0.0f, faded.getTransparency());
        EXPECT_EQ(copy, faded.getCopyMaterial());
        EXPECT_EQ(copy, materials().getByName(copy->getName()));
        for (const Pass* pass : passes(*copy))
            EXPECT_FLOAT_EQ(0.6f, pass->getDiffuse().a);
    }
}

TEST_F(MaterialCopyTest, RepeatedCallsWorkFromTheOriginalColours)
{
    SubEntityMaterialInstance instance(sub);
    // Pairs of transparency and expected alpha. If a call started from the copy's current colours,
    // the second step would give 0.75 * 0.5 = 0.375 instead of 0.5, and going back to 0.25 could
    // not restore 0.75.
    const float steps[][2] = {{0.25f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.9f, 0.1f}};
    for (const auto& step : steps) {
        instance.setTransparency(step[0]);
        for (const Pass* pass : passes(*instance.getCopyMaterial()))
            EXPECT_NEAR(step[1], pass->getDiffuse().a, 1e-6f) << "after " << step[0];
    }

    // The original is shared: a change there shows in the copy at the next call.
    crate->setDiffuse(ColourValue(0.8f, 0.6f, 0.4f, 0.5f));
    // The original's alpha is now 0.5, so half of it, 0.25, is expected. Original colours
    // remembered from an earlier call would give 0.5.
    instance.setTransparency(0.5f);
    for (const Pass* pass : passes(*instance.getCopyMaterial()))
        EXPECT_NEAR(0.25f, pass->getDiffuse().a, 1e-6f);
}

// The source and destination factors that each pass of a copy must have for a blend type.
struct BlendFactors {
    SceneBlendType type;
    SceneBlendFactor source;
    SceneBlendFactor dest;
};

const BlendFactors blendFactors[] = {
    {SBT_TRANSPARENT_ALPHA, SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA},
    {SBT_ADD, SBF_ONE, SBF_ONE},
    {SBT_MODULATE, SBF_DEST_COLOUR, SBF_ZERO},
};

TEST_F(MaterialCopyTest, NewCopyWritesNoDepthAndBlendsByTheStoredType)
{
    // The specular colour and the texture are set before any copy is made, since they must arrive
    // in the copy by cloning and not by a later update.
    Pass* first = crate->getTechnique(0)->getPass(0);
    first->setSpecular(ColourValue(0.1f, 0.2f, 0.3f, 1.0f));
    first->createTextureUnitState("crate.png");

    // A new instance for each type, so that the factors come from the making of the copy and not
    // from changing an existing one.
    for (const BlendFactors& blend : blendFactors) {
        SCOPED_TRACE(blend.type);
        SubEntityMaterialInstance instance(sub);
        instance.setSceneBlending(blend.type);
        EXPECT_EQ(blend.type, instance.getSceneBlending());
        instance.setTransparency(0.3f);

        const MaterialPtr copy = instance.getCopyMaterial();
        for (const Pass* pass : passes(*copy)) {
            EXPECT_FALSE(pass->getDepthWriteEnabled());
            EXPECT_EQ(blend.source, pass->getSourceBlendFactor());
            EXPECT_EQ(blend.dest, pass->getDestBlendFactor());
        }
        // Nothing else of the original's look is lost.
        const Pass* copied = copy->getTechnique(0)->getPass(0);
        EXPECT_EQ(first->getSpecular(), copied->getSpecular());
        ASSERT_EQ(1, copied->getNumTextureUnitStates());
        EXPECT_EQ("crate.png", copied->getTextureUnitState(0)->getTextureName());

        // The original must remain an opaque material that writes depth, because other
        // sub-entities may show it.
        for (const Pass* pass : passes(*crate)) {
            EXPECT_TRUE(pass->getDepthWriteEnabled());
            EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
            EXPECT_EQ(SBF_ZERO, pass->getDestBlendFactor());
        }
    }
}

// Changing the type takes effect in two steps: the blend factors of the existing copy change at
// once, the colours with the next setTransparency.
TEST_F(MaterialCopyTest, SceneBlendingOfAnExistingCopyChangesNoColoursUntilTheNextTransparency)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.25f);
    const auto originalLook = snapshot(*crate);

    instance.setSceneBlending(SBT_ADD);

    EXPECT_EQ(SBT_ADD, instance.getSceneBlending());
    for (const Pass* pass : passes(*instance.getCopyMaterial())) {
        EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
        EXPECT_EQ(SBF_ONE, pass->getDestBlendFactor());
        expectColour({0.8f, 0.6f, 0.4f, 0.75f}, pass->getDiffuse(), "diffuse before recolouring");
        expectColour(crateAmbient, pass->getAmbient(), "ambient before recolouring");
    }

    // The value is the same as before, yet the call has to recolour. Returning early on an
    // unchanged transparency would leave the lowered alpha of 0.75 and the old ambient under
    // additive blending.
    instance.setTransparency(0.25f);
    for (const Pass* pass : passes(*instance.getCopyMaterial())) {
        expectColour({0.6f, 0.45f, 0.3f, 1.0f}, pass->getDiffuse(), "diffuse after recolouring");
        expectColour(ColourValue::Black, pass->getAmbient(), "ambient after recolouring");
    }
    EXPECT_TRUE(crate->sameLookAs(*originalLook));
}

TEST_F(MaterialCopyTest, GetCopyMaterialHandsOutANewReference)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    const MaterialPtr copy = instance.getCopyMaterial();
    // The count includes the local handle and the instance's own. Only the difference made by the
    // second call matters, so the test does not depend on how many holders there are.
    const long count = copy.use_count();

    const MaterialPtr again = instance.getCopyMaterial();
    EXPECT_EQ(copy, again);
    EXPECT_EQ(count + 1, copy.use_count());
}

TEST_F(MaterialCopyTest, CopyConstructionSharesBothMaterials)
{
    SubEntityMaterialInstance instance(sub);
    instance.setSceneBlending(SBT_ADD);
    instance.setTransparency(0.5f);
    const MaterialPtr copy = instance.getCopyMaterial();
    // Both counts are taken before the twin exists. It must add exactly one handle to the original
    // and one to the copy, and register no material of its own.
    const long originalCount = crate.use_count();
    const long copyCount = copy.use_count();
    const auto before = names();

    SubEntityMaterialInstance twin(instance);

    EXPECT_EQ(originalCount + 1, crate.use_count());
    EXPECT_EQ(copyCount + 1, copy.use_count());
    EXPECT_EQ(copy, twin.getCopyMaterial());
    EXPECT_EQ(0.5f, twin.getTransparency());
    EXPECT_EQ(SBT_ADD, twin.getSceneBlending());
    EXPECT_TRUE(twin.getEnabled());
    EXPECT_EQ(before, names());

    // Both control the same sub-entity and the same copy.
    twin.setTransparency(0.8f);
    // At 0.8 the additive factor is 0.2, which turns (0.8, 0.6, 0.4) into (0.16, 0.12, 0.08). It
    // is read through the handle taken from the first instance.
    expectColour({0.16f, 0.12f, 0.08f, 1.0f}, copy->getTechnique(0)->getPass(0)->getDiffuse(), "shared copy");
    // Disabling the twin brings back the original on the sub-entity, although the first instance
    // was not disabled.
    twin.setEnabled(false);
    EXPECT_EQ("Crate", sub->getMaterialName());
}

TEST_F(MaterialCopyTest, AssignmentLetsGoOfTheTargetsOwnCopy)
{
    makeMaterial("Barrel");
    SubEntity* barrel = makeEntity("barrel", 1, {"Barrel"})->getSubEntity(0);
    SubEntityMaterialInstance source(sub);
    source.setTransparency(0.5f);
    // Disabled so that the copied flag is visible: the target starts out enabled and must be
    // disabled after the assignment.
    source.setEnabled(false);
    SubEntityMaterialInstance target(barrel);
    target.setTransparency(0.3f);
    const MaterialPtr sourceCopy = source.getCopyMaterial();
    const long sourceCount = sourceCopy.use_count();
    // A weak handle, so that the test itself does not keep the target's copy alive. It expires
    // once the last real handle is gone.
    const std::weak_ptr<Material> targetCopy = target.getCopyMaterial();
    const String targetCopyName = target.getCopyMaterial()->getName();

    // The target has to give up its old state before taking the source's: its copy leaves the
    // material manager and the barrel shows its original again. Otherwise the barrel would go on
    // naming a material that is no longer listed.
    target = source;

    EXPECT_EQ(sourceCopy, target.getCopyMaterial());
    EXPECT_EQ(sourceCount + 1, sourceCopy.use_count());
    EXPECT_EQ(0.5f, target.getTransparency());
    EXPECT_FALSE(target.getEnabled());
    EXPECT_FALSE(materials().resourceExists(targetCopyName));
    EXPECT_TRUE(targetCopy.expired()) << "nothing may keep the released copy alive";
    EXPECT_EQ("Barrel", barrel->getMaterialName());

    // The target now drives the source's sub-entity.
    target.setEnabled(true);
    EXPECT_EQ(sourceCopy->getName(), sub->getMaterialName());
}

// Both sides already hold the same copy. Releasing the target's copy first, as in an ordinary
// assignment, would take the shared one out of the material manager while it is still in use, so
// neither assignment may change the names, the count or what is shown.
TEST_F(MaterialCopyTest, AssignmentBetweenSharersKeepsTheCopy)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    SubEntityMaterialInstance twin(instance);
    const MaterialPtr copy = instance.getCopyMaterial();
    const long count = copy.use_count();
    const auto before = names();

    twin = instance;
    auto& self = instance;
    instance = self;

    EXPECT_EQ(count, copy.use_count());
    EXPECT_EQ(copy, instance.getCopyMaterial());
    EXPECT_EQ(copy, twin.getCopyMaterial());
    EXPECT_EQ(before, names());
    EXPECT_EQ(copy->getName(), sub->getMaterialName());
}

TEST_F(MaterialCopyTest, SharedCopyIsRemovedByTheFirstSharerAndSurvivesTheSecondsClear)
{
    const auto before = names();
    // The seed is used again further down to make another instance draw this same name.
    Math::SeedRandom(5);
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    const MaterialPtr copy = instance.getCopyMaterial();
    const String copyName = copy->getName();

    {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): its destructor is the point
        SubEntityMaterialInstance twin(instance);
    }
    // The twin's destructor unlists the copy even though another instance still holds it. The
    // material itself lives on through the remaining handles.
    EXPECT_FALSE(materials().resourceExists(copyName));
    EXPECT_EQ(copy, instance.getCopyMaterial());

    // The freed name is drawn again for another sub-entity's copy.
    SubEntity* other = makeEntity("otherCrate", 1, {"Crate"})->getSubEntity(0);
    Math::SeedRandom(5);
    SubEntityMaterialInstance newcomer(other);
    newcomer.setTransparency(0.5f);
    // Confirms the situation the test needs: the name now belongs to a different material.
    ASSERT_EQ(copyName, newcomer.getCopyMaterial()->getName());

    // The second sharer clears its handle: a new material name starts it over, opaque.
    instance.setTransparency(0.0f);
    // Clearing has to check that the material listed under the name is the instance's own copy.
    // Removing by name alone would delete the newcomer's.
    instance.setMaterialName("Crate");
    EXPECT_FALSE(instance.getCopyMaterial());
    EXPECT_EQ(newcomer.getCopyMaterial(), materials().getByName(copyName)) << "another instance's copy was removed";
    EXPECT_EQ(TransparencyTest::added(before, names()), std::vector<String>{copyName});
}

TEST_F(MaterialCopyTest, ClearedCopyIsReplacedUnderAFreshlyDrawnName)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    const std::weak_ptr<Material> old = instance.getCopyMaterial();
    const String oldName = instance.getCopyMaterial()->getName();

    // The name is the original's own, but the call still discards the copy. As the stored
    // transparency is 0.5, a new copy is made and shown at once.
    instance.setMaterialName("Crate");

    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_NE(oldName, instance.getCopyMaterial()->getName());
    EXPECT_FALSE(materials().resourceExists(oldName));
    // The handles taken above were temporaries, so the old copy must be gone unless the instance
    // still holds it.
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(instance.getCopyMaterial()->getName(), sub->getMaterialName());
}

// A copy shared by copies of one instance leaves the material manager with the first of them to go; the
// name may then be drawn again for another instance's copy. The survivor must never show either.
TEST_F(MaterialCopyTest, SurvivorOfARemovedSharedCopyShowsAFreshCopyOfItsOwn)
{
    struct Case {
        const char* what;
        bool nameDrawnAgain; // another instance's copy has the lost copy's name
        bool byEnabling;     // the copy is shown by setEnabled(true), else by setTransparency(0.5)
        float alpha;         // of every pass of the copy shown
    };
    // The fading cases set 0.5 and expect an alpha of 0.5. Enabling leaves the stored 0.25 in
    // place, so the fresh copy must have 0.75.
    const Case cases[] = {
        {"fading, name free", false, false, 0.5f},
        {"fading, name taken", true, false, 0.5f},
        {"enabling, name free", false, true, 0.75f},
        {"enabling, name taken", true, true, 0.75f},
    };
    SubEntity* other = makeEntity("otherCrate", 1, {"Crate"})->getSubEntity(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = names();
        {
            Math::SeedRandom(5);
            SubEntityMaterialInstance instance(sub);
            instance.setTransparency(0.25f);
            const String lostName = instance.getCopyMaterial()->getName();
            {
                // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): its destructor is the point
                SubEntityMaterialInstance twin(instance);
            }
            ASSERT_FALSE(materials().resourceExists(lostName));
            // The twin's destructor also put the original back on the sub-entity, so the survivor
            // has to show a copy again and not just recolour one.
            ASSERT_EQ("Crate", sub->getMaterialName());

            // Declared outside the condition so that its copy lives until the checks at the end of
            // the block.
            SubEntityMaterialInstance newcomer(other);
            if (c.nameDrawnAgain) {
                Math::SeedRandom(5);
                newcomer.setTransparency(0.5f);
                ASSERT_EQ(lostName, newcomer.getCopyMaterial()->getName());
            }

            // Both calls can bring the copy back on screen, so both have to notice that it is no
            // longer listed. The instance was never disabled, so setEnabled(true) must do this
            // work even when the flag does not change.
            if (c.byEnabling)
                instance.setEnabled(true);
            else
                instance.setTransparency(0.5f);

            const MaterialPtr copy = instance.getCopyMaterial();
            expectShowsListed(sub, copy);
            EXPECT_NE(lostName, copy->getName());
            EXPECT_EQ(0u, copy->getName().rfind("Crate", 0)) << copy->getName();
            for (const Pass* pass : passes(*copy)) {
                EXPECT_FALSE(pass->getDepthWriteEnabled());
                EXPECT_EQ(SBF_SOURCE_ALPHA, pass->getSourceBlendFactor());
                EXPECT_NEAR(c.alpha, pass->getDiffuse().a, 1e-6f);
            }
            if (c.nameDrawnAgain) {
                // The newcomer rightly owns the name now; its copy must be neither removed,
                // recoloured nor taken over by the survivor.
                expectShowsListed(other, newcomer.getCopyMaterial());
                EXPECT_EQ(lostName, newcomer.getCopyMaterial()->getName());
                for (const Pass* pass : passes(*newcomer.getCopyMaterial()))
                    EXPECT_NEAR(0.5f, pass->getDiffuse().a, 1e-6f) << "the newcomer's copy keeps its colours";
            }
        }
        EXPECT_EQ(before, names()) << "the fresh copy leaves with its instance";
        EXPECT_EQ("Crate", sub->getMaterialName());
    }
}

// Whatever was done to the sub-entity or to the material manager behind the instance's back, the
// sub-entity ends up showing what the material manager lists under the name the instance gives it.
TEST_F(MaterialCopyTest, ShowingAgainFollowsWhatChangedBehindTheInstance)
{
    makeMaterial("Glass");
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    const MaterialPtr copy = instance.getCopyMaterial();

    sub->setMaterialName("Glass");
    // The instance already has a copy, but changing the transparency must also set the material on
    // the sub-entity again, as it was replaced from outside.
    instance.setTransparency(0.25f);
    expectShowsListed(sub, copy);
    sub->setMaterialName("Glass");
    instance.setTransparency(0.0f);
    expectShowsListed(sub, crate);

    // The original leaves the material manager and another material takes its name.
    materials().remove("Crate");
    // The instance and the fixture still hold the old original. The sub-entity must get the
    // material now listed as "Crate", not the one remembered from construction.
    const MaterialPtr successor = makeMaterial("Crate");
    instance.setTransparency(0.0f);
    expectShowsListed(sub, successor);
}

// Two instances of their own on one sub-entity: the target's copy, which the sub-entity may show, leaves
// the material manager with the assignment.
TEST_F(MaterialCopyTest, AssignmentOnTheSameSubEntityShowsWhatTheSourceAsks)
{
    struct Case {
        const char* what;
        float transparency;
        bool enabled;
        bool showsCopy; // the source's copy, else the original
    };
    const Case cases[] = {
        {"faded source", 0.3f, true, true},
        {"opaque source with a copy", 0.0f, true, false},
        {"disabled faded source", 0.3f, false, false},
    };
    const auto before = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SubEntityMaterialInstance source(sub);
            source.setTransparency(0.3f);
            // The first call made a copy. With 0 here the source keeps it but shows the original,
            // which gives the opaque case with a copy.
            source.setTransparency(c.transparency);
            source.setEnabled(c.enabled);
            SubEntityMaterialInstance target(sub);
            target.setTransparency(0.6f);
            const String removed = target.getCopyMaterial()->getName();
            // The target acted last, so the sub-entity shows the very copy that the assignment is
            // about to remove.
            ASSERT_EQ(removed, sub->getMaterialName());

            target = source;

            EXPECT_FALSE(materials().resourceExists(removed));
            expectShowsListed(sub, c.showsCopy ? source.getCopyMaterial() : crate);
            // Source and target now share one copy. Its removal when both are destroyed must leave
            // the names as they were, with the original shown.
            EXPECT_EQ(source.getCopyMaterial(), target.getCopyMaterial());
        }
        EXPECT_EQ(before, names());
        EXPECT_EQ("Crate", sub->getMaterialName());
    }
}

TEST_F(MaterialCopyTest, RejectedBlendTypeChangesNothing)
{
    // Within the enumeration's range, but no blend type the engine knows.
    const auto unknown = static_cast<SceneBlendType>(7);
    // Without a copy the type is merely stored, with one it is also applied to the passes. Both
    // paths must reject the value before anything is changed.
    for (const bool withCopy : {false, true}) {
        SCOPED_TRACE(withCopy ? "with a copy" : "without a copy");
        SubEntityMaterialInstance instance(sub);
        instance.setSceneBlending(SBT_ADD);
        if (withCopy)
            instance.setTransparency(0.25f);
        const auto before = names();
        // Null when there is no copy; it is dereferenced below under the same condition.
        const std::unique_ptr<Material> look = withCopy ? snapshot(*instance.getCopyMaterial()) : nullptr;

        EXPECT_TRUE(
            throwsTarn([&] { instance.setSceneBlending(unknown); }, Exception::ERR_INVALIDPARAMS, {"blend type 7"}));

        EXPECT_EQ(SBT_ADD, instance.getSceneBlending());
        EXPECT_EQ(before, names());
        if (withCopy) {
            EXPECT_TRUE(instance.getCopyMaterial()->sameLookAs(*look));
        }
        // The type kept is the one the next fade uses.
        instance.setTransparency(0.5f);
        ASSERT_TRUE(instance.getCopyMaterial());
        for (const Pass* pass : passes(*instance.getCopyMaterial())) {
            EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
            EXPECT_EQ(SBF_ONE, pass->getDestBlendFactor());
            // Darkening by half with the alpha left at 1 shows that SBT_ADD was still the stored
            // type.
            expectColour({0.4f, 0.3f, 0.2f, 1.0f}, pass->getDiffuse(), "darkened");
        }
        expectShowsListed(sub, instance.getCopyMaterial());
    }
}

// A subclass that fades "Steel", whatever its sub-entity shows.
class SteelInstance : public SubEntityMaterialInstance {
public:
    using SubEntityMaterialInstance::SubEntityMaterialInstance;

protected:
    // Ignores the sub-entity's material, so the tests can tell whether this override or the base
    // class chose the original.
    void initOriginalMaterial() override { originalMaterial = MaterialManager::getSingleton().getByName("Steel"); }
};

TEST_F(MaterialCopyTest, NewMaterialNameAsksTheSubclassForTheOriginal)
{
    const MaterialPtr steel = makeMaterial("Steel");
    SteelInstance instance(sub);
    instance.setTransparency(0.5f);
    // In C++ a virtual call made during base class construction does not reach the override of a
    // subclass. The first original is therefore "Crate".
    EXPECT_EQ(0u, instance.getCopyMaterial()->getName().rfind("Crate", 0)) << "construction looks up its own";

    instance.setMaterialName("Crate");

    expectShowsListed(sub, instance.getCopyMaterial());
    // Once the object is complete the override decides: "Crate" was asked for, but the copy is one
    // of "Steel", and at transparency 0 "Steel" itself is shown.
    EXPECT_EQ(0u, instance.getCopyMaterial()->getName().rfind("Steel", 0)) << instance.getCopyMaterial()->getName();
    instance.setTransparency(0.0f);
    expectShowsListed(sub, steel);
}

// A subclass may store a blend type in the protected member without the check of setSceneBlending.
class UncheckedBlendInstance : public SubEntityMaterialInstance {
public:
    using SubEntityMaterialInstance::SubEntityMaterialInstance;
    // Lets an invalid type reach the making of a copy, which setSceneBlending would otherwise
    // prevent.
    void storeBlending(SceneBlendType type) { sceneBlending = type; }
};

TEST_F(MaterialCopyTest, CopyWhoseSetUpFailsLeavesNoTrace)
{
    const auto before = names();
    UncheckedBlendInstance instance(sub);
    instance.storeBlending(static_cast<SceneBlendType>(7));

    // The error arises while a copy is being prepared. It must not stay listed or be held by the
    // instance, and the sub-entity must not have been switched to it.
    EXPECT_TRUE(throwsTarn([&] { instance.setTransparency(0.5f); }, Exception::ERR_INVALIDPARAMS, {"blend type 7"}));
    EXPECT_FALSE(instance.getCopyMaterial());
    EXPECT_EQ(before, names());
    EXPECT_EQ("Crate", sub->getMaterialName());

    instance.storeBlending(SBT_TRANSPARENT_ALPHA);
    instance.setTransparency(0.5f);
    ASSERT_TRUE(instance.getCopyMaterial());
    // One new name, the copy from this successful call; a leftover from the failed one would make
    // two.
    EXPECT_EQ(1u, TransparencyTest::added(before, names()).size());
    expectShowsListed(sub, instance.getCopyMaterial());
}

TEST_F(MaterialCopyTest, WithoutAnyOriginalValuesAreOnlyStored)
{
    // Removed too, so that neither this material nor the unknown name set next can provide an
    // original.
    materials().remove("BaseWhite");
    sub->setMaterialName("Missing");
    const auto before = names();

    {
        SubEntityMaterialInstance instance(sub);
        instance.setSceneBlending(SBT_ADD);
        instance.setTransparency(0.5f);
        EXPECT_EQ(0.5f, instance.getTransparency());
        EXPECT_FALSE(instance.getCopyMaterial());
        // Switching off and on must leave the sub-entity's name alone, since there is neither a
        // copy nor an original to show.
        instance.setEnabled(false);
        instance.setEnabled(true);
        EXPECT_EQ("Missing", sub->getMaterialName());

        instance.setMaterialName("AlsoMissing");
        EXPECT_FALSE(instance.getCopyMaterial());
        EXPECT_EQ("AlsoMissing", sub->getMaterialName());
        EXPECT_EQ(before, names());
    }
    // The destructor has no original to put back, so the name last set stays.
    EXPECT_EQ("AlsoMissing", sub->getMaterialName());

    // A known material brings the stored transparency to life.
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    // The stored 0.5 is applied without another setTransparency: the new name supplies an
    // original, and a copy of it is made and shown at once.
    instance.setMaterialName("Crate");
    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_EQ(instance.getCopyMaterial()->getName(), sub->getMaterialName());
}

TEST_F(MaterialCopyTest, NullSubEntityIsRejected)
{
    try {
        SubEntityMaterialInstance instance(nullptr);
        // Reached only when the constructor did not throw. FAIL records the failure and returns
        // from the test, so the handler below does not see it.
        FAIL() << "a null sub-entity was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(Exception::ERR_INVALIDPARAMS, e.getNumber());
        // The message must say which argument was wrong, not just carry the error code.
        EXPECT_NE(String::npos, e.getDescription().find("sub-entity"));
    }
}

} // namespace
} // namespace TarnTest
