// The private copy material: its name, its colours for each blend type, what it keeps, how copies of an
// instance share it. Seen through SubEntityMaterialInstance, the concrete instance an application uses.
#include "TransparencyTest.h"

#include <TarnExtension/SubEntityMaterialInstance.h>

#include <cmath>
#include <limits>
#include <memory>

namespace TarnTest {
namespace {

using namespace Tarn;

// The colour channels all differ, so a swapped or mixed-up channel shows in a comparison.
const ColourValue crateDiffuse(0.8f, 0.6f, 0.4f, 1.0f);
const ColourValue crateAmbient(0.2f, 0.3f, 0.5f, 1.0f);

// Starts each test with one sub-entity showing "Crate", a material of three passes over two
// techniques, so that code touching only the first pass or technique is caught.
class MaterialCopyTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        // The base goes first because makeEntity needs a scene to put the entity in.
        TransparencyTest::SetUp();
        crate = makeCrateMaterial(crateDiffuse);
        sub = makeEntity("crate", 1, {"Crate"})->getSubEntity(0);
    }

    // Two techniques, of two passes and of one, every pass with these colours.
    MaterialPtr makeCrateMaterial(const ColourValue& diffuse)
    {
        MaterialPtr material = makeMaterial("Crate", {2, 1}, diffuse);
        for (Pass* pass : passes(*material))
            pass->setAmbient(crateAmbient);
        return material;
    }

    // Uses up one random number and spells it with precision 6 behind the prefix. After the same
    // seed, successive calls foretell the names that copies will try, as long as nothing else
    // draws in between.
    static String candidate(const String& prefix)
    {
        return prefix + StringConverter::toString(Math::UnitRandom(), 6, 0, ' ', std::ios::fmtflags());
    }

    MaterialPtr crate;
    SubEntity* sub = nullptr;
};

TEST_F(MaterialCopyTest, NewInstanceIsOpaqueWithoutCopy)
{
    // Construction alone must register nothing: the set of material names is compared before and
    // after.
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
    // The qualification is needed because the local variable being declared already hides the
    // inherited function of the same name.
    const auto added = TransparencyTest::added(before, names());
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ(copy->getName(), added[0]);
    EXPECT_EQ(copy, materials().getByName(added[0]));

    const String name = copy->getName();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(0u, name.rfind("Crate", 0)) << name;
    std::size_t used = 0;
    // "Crate" has 5 characters, and the rest must be a number to its last character: for
    // "Crate0.25", stod reads "0.25" and sets used to 4, which equals 9 - 5.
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
    first.setTransparency(0.5f);
    second.setTransparency(0.5f);

    ASSERT_TRUE(first.getCopyMaterial());
    ASSERT_TRUE(second.getCopyMaterial());
    EXPECT_NE(first.getCopyMaterial(), second.getCopyMaterial());
    // Different pointers are not enough: the manager finds materials by name, so the names must
    // differ too.
    EXPECT_NE(first.getCopyMaterial()->getName(), second.getCopyMaterial()->getName());
    EXPECT_TRUE(materials().resourceExists(first.getCopyMaterial()->getName()));
    EXPECT_TRUE(materials().resourceExists(second.getCopyMaterial()->getName()));
}

TEST_F(MaterialCopyTest, TakenCandidateNameIsSkipped)
{
    // Foretells the first two names drawn after seed 99, occupies the first, then seeds again so
    // that the instance meets the same sequence and has to move on to the second.
    Math::SeedRandom(99);
    const String first = candidate("Crate");
    const String second = candidate("Crate");
    // Two equal draws would leave no free second name to expect.
    ASSERT_NE(first, second);
    const MaterialPtr squatter = materials().create(first);
    const auto squatterLook = snapshot(*squatter);

    Math::SeedRandom(99);
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);

    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_EQ(second, instance.getCopyMaterial()->getName());
    EXPECT_EQ(squatter, materials().getByName(first));
    // The material already holding the name must be neither replaced nor altered.
    EXPECT_TRUE(squatter->sameLookAs(*squatterLook));
}

// One row of inputs and expected results. The transparency requested is stored clamped to at most
// 1, and the last two colours are what the copy must show. For AddQuarter the factor is 1 - 0.25 =
// 0.75, so red goes from 0.8 to 0.6 while alpha stays 1; for AlphaOfHalfAlpha only alpha changes,
// 0.5 * (1 - 0.5) = 0.25.
struct ColourCase {
    const char* name;
    SceneBlendType blend;
    float requested;
    float stored;
    ColourValue originalDiffuse;
    ColourValue diffuse;
    ColourValue ambient;
};

// Joins the fixture with the parameter, so each row runs with its own fresh crate and sub.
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

TEST_P(CopyColourTest, EveryPassOfTheCopyIsColouredFromTheOriginal)
{
    const ColourCase& c = GetParam();
    for (Pass* pass : passes(*crate))
        pass->setDiffuse(c.originalDiffuse);
    // Taken after the diffuse is replaced, so the last check sees only what the instance does to
    // the original.
    const auto originalLook = snapshot(*crate);

    SubEntityMaterialInstance instance(sub);
    // The blend type goes in before the transparency, because the colours are worked out by
    // setTransparency from the type stored at that moment.
    instance.setSceneBlending(c.blend);
    instance.setTransparency(c.requested);

    EXPECT_FLOAT_EQ(c.stored, instance.getTransparency());
    ASSERT_TRUE(instance.getCopyMaterial());
    const auto copyPasses = passes(*instance.getCopyMaterial());
    // Two passes in the first technique and one in the second.
    ASSERT_EQ(3u, copyPasses.size());
    for (const Pass* pass : copyPasses) {
        expectColour(c.diffuse, pass->getDiffuse(), "diffuse");
        expectColour(c.ambient, pass->getAmbient(), "ambient");
    }
    EXPECT_TRUE(crate->sameLookAs(*originalLook));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(BlendTypes, CopyColourTest, ::testing::ValuesIn(colourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST_F(MaterialCopyTest, EachCopyPassFollowsThePassAtTheSamePlaceInTheOriginal)
{
    const auto originalPasses = passes(*crate);
    // Each pass gets colours of its own, so a copy that took them all from one pass, or in another
    // order, would fail. Pass 2 gets diffuse (0.3, 0.5, 0.7, 0.8), and its copy must show alpha
    // 0.5 * 0.8 = 0.4.
    for (std::size_t k = 0; k < originalPasses.size(); ++k) {
        const float f = static_cast<float>(k);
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
    // NaN belongs here because every ordered comparison with it is false: it is not above zero,
    // yet a test for "zero or less" would let it through.
    const float values[] = {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        SCOPED_TRACE(value);
        const auto before = names();
        // With no copy yet, such a value must not cause one to be made.
        SubEntityMaterialInstance fresh(sub);
        fresh.setTransparency(value);
        EXPECT_EQ(0.0f, fresh.getTransparency());
        EXPECT_FALSE(fresh.getCopyMaterial());
        EXPECT_EQ(before, names());

        // With a copy in place, the value is stored as 0 but the copy stays registered and is not
        // recoloured: its alpha remains 1 - 0.4 = 0.6.
        SubEntityMaterialInstance faded(sub);
        faded.setTransparency(0.4f);
        const MaterialPtr copy = faded.getCopyMaterial();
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
    // Pairs of transparency and expected alpha. Each alpha is 1 minus the transparency because the
    // original's alpha is 1; working from the copy's last colour instead would give 0.75 * 0.5 =
    // 0.375 at the second step.
    const float steps[][2] = {{0.25f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.9f, 0.1f}};
    for (const auto& step : steps) {
        instance.setTransparency(step[0]);
        for (const Pass* pass : passes(*instance.getCopyMaterial()))
            EXPECT_NEAR(step[1], pass->getDiffuse().a, 1e-6f) << "after " << step[0];
    }

    // The original is shared: a change there shows in the copy at the next call.
    crate->setDiffuse(ColourValue(0.8f, 0.6f, 0.4f, 0.5f));
    // The original's alpha is now 0.5, so the copy's becomes 0.5 * 0.5 = 0.25.
    instance.setTransparency(0.5f);
    for (const Pass* pass : passes(*instance.getCopyMaterial()))
        EXPECT_NEAR(0.25f, pass->getDiffuse().a, 1e-6f);
}

// The pair of factors that a copy's passes must carry for a blend type.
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
    // The original gets a specular colour and a texture first, so that there is something to lose
    // in copying.
    Pass* first = crate->getTechnique(0)->getPass(0);
    first->setSpecular(ColourValue(0.1f, 0.2f, 0.3f, 1.0f));
    first->createTextureUnitState("crate.png");

    for (const BlendFactors& blend : blendFactors) {
        SCOPED_TRACE(blend.type);
        // A new instance for each type, so that the type is stored before a copy exists and is
        // applied as the copy is made.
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

        // The original must still write depth and replace what is behind it, which is what the
        // factors one and zero mean.
        for (const Pass* pass : passes(*crate)) {
            EXPECT_TRUE(pass->getDepthWriteEnabled());
            EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
            EXPECT_EQ(SBF_ZERO, pass->getDestBlendFactor());
        }
    }
}

TEST_F(MaterialCopyTest, SceneBlendingOfAnExistingCopyChangesNoColoursUntilTheNextTransparency)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.25f);
    const auto originalLook = snapshot(*crate);

    // With a copy in place the blend factors change at once, but the colours wait for the next
    // setTransparency, even one with an unchanged value.
    instance.setSceneBlending(SBT_ADD);

    EXPECT_EQ(SBT_ADD, instance.getSceneBlending());
    for (const Pass* pass : passes(*instance.getCopyMaterial())) {
        EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
        EXPECT_EQ(SBF_ONE, pass->getDestBlendFactor());
        // Still the alpha result of the first call: 1 - 0.25 = 0.75, with the colour untouched.
        expectColour({0.8f, 0.6f, 0.4f, 0.75f}, pass->getDiffuse(), "diffuse before recolouring");
        expectColour(crateAmbient, pass->getAmbient(), "ambient before recolouring");
    }

    instance.setTransparency(0.25f);
    for (const Pass* pass : passes(*instance.getCopyMaterial())) {
        // Worked out afresh from the original: the colour is scaled by 0.75 and alpha is back at
        // 1, with nothing left of the earlier 0.75.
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
    // The count already includes the local handle, so the second call must add exactly one more.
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
    // The counts are taken just before the twin is made; one more on each material shows that it
    // holds both itself and duplicates neither.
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
    // No new name means that sharing registered no further material.
    EXPECT_EQ(before, names());

    // Both control the same sub-entity and the same copy.
    twin.setTransparency(0.8f);
    // Set through the twin and seen on the material the first instance holds: 1 - 0.8 = 0.2, so
    // red is 0.8 * 0.2 = 0.16.
    expectColour({0.16f, 0.12f, 0.08f, 1.0f}, copy->getTechnique(0)->getPass(0)->getDiffuse(), "shared copy");
    twin.setEnabled(false);
    EXPECT_EQ("Crate", sub->getMaterialName());
}

TEST_F(MaterialCopyTest, AssignmentLetsGoOfTheTargetsOwnCopy)
{
    makeMaterial("Barrel");
    SubEntity* barrel = makeEntity("barrel", 1, {"Barrel"})->getSubEntity(0);
    SubEntityMaterialInstance source(sub);
    source.setTransparency(0.5f);
    // Disabled, so that the target's state after the assignment can only have come from the
    // source.
    source.setEnabled(false);
    SubEntityMaterialInstance target(barrel);
    target.setTransparency(0.3f);
    const MaterialPtr sourceCopy = source.getCopyMaterial();
    const long sourceCount = sourceCopy.use_count();
    // Held weakly, because a MaterialPtr here would itself keep the copy alive and the expiry
    // check below could not pass.
    const std::weak_ptr<Material> targetCopy = target.getCopyMaterial();
    const String targetCopyName = target.getCopyMaterial()->getName();

    target = source;

    EXPECT_EQ(sourceCopy, target.getCopyMaterial());
    EXPECT_EQ(sourceCount + 1, sourceCopy.use_count());
    EXPECT_EQ(0.5f, target.getTransparency());
    EXPECT_FALSE(target.getEnabled());
    EXPECT_FALSE(materials().resourceExists(targetCopyName));
    EXPECT_TRUE(targetCopy.expired()) << "nothing may keep the released copy alive";
    // Letting go of its own copy also gives the target's former sub-entity its original material
    // back.
    EXPECT_EQ("Barrel", barrel->getMaterialName());

    // The target now drives the source's sub-entity.
    target.setEnabled(true);
    // Enabling the target puts the shared copy on the crate's sub-entity, not on the barrel's.
    EXPECT_EQ(sourceCopy->getName(), sub->getMaterialName());
}

TEST_F(MaterialCopyTest, AssignmentBetweenSharersKeepsTheCopy)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    SubEntityMaterialInstance twin(instance);
    const MaterialPtr copy = instance.getCopyMaterial();
    const long count = copy.use_count();
    const auto before = names();

    // Both sides already hold the same copy. An assignment that released its own side without
    // noticing this would take the shared material out of the manager.
    twin = instance;
    auto& self = instance;
    // Self-assignment must leave the handle, the registration and the displayed material as they
    // were.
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
    // The seed fixes the name the copy gets, so that the same name can be drawn again further
    // down.
    Math::SeedRandom(5);
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    const MaterialPtr copy = instance.getCopyMaterial();
    const String copyName = copy->getName();

    {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): its destructor is the point
        SubEntityMaterialInstance twin(instance);
    }
    // The twin's destructor takes the shared copy out of the manager, while the first instance's
    // handle keeps the material itself alive.
    EXPECT_FALSE(materials().resourceExists(copyName));
    EXPECT_EQ(copy, instance.getCopyMaterial());

    // The freed name is drawn again for another sub-entity's copy.
    SubEntity* other = makeEntity("otherCrate", 1, {"Crate"})->getSubEntity(0);
    // Seeded only after the entity is made, so that the newcomer's name is the first number drawn.
    Math::SeedRandom(5);
    SubEntityMaterialInstance newcomer(other);
    newcomer.setTransparency(0.5f);
    // The rest depends on the newcomer's copy having the very name the first instance's copy had;
    // without that clash it would prove nothing.
    ASSERT_EQ(copyName, newcomer.getCopyMaterial()->getName());

    // The second sharer clears its handle: a new material name starts it over, opaque.
    instance.setTransparency(0.0f);
    // The transparency is 0 by now, so the old copy is dropped and no new one made. Dropping it
    // must not remove whatever now bears its name, since that is the newcomer's material.
    instance.setMaterialName("Crate");
    EXPECT_FALSE(instance.getCopyMaterial());
    EXPECT_EQ(newcomer.getCopyMaterial(), materials().getByName(copyName)) << "another instance's copy was removed";
    EXPECT_EQ(TransparencyTest::added(before, names()), std::vector<String>{copyName});
}

TEST_F(MaterialCopyTest, ClearedCopyIsReplacedUnderAFreshlyDrawnName)
{
    SubEntityMaterialInstance instance(sub);
    instance.setTransparency(0.5f);
    // A weak pointer again, so that the test does not prolong the old copy's life.
    const std::weak_ptr<Material> old = instance.getCopyMaterial();
    const String oldName = instance.getCopyMaterial()->getName();

    // Even the same name starts the copy over. The stored transparency of 0.5 is kept, so a
    // replacement is made within this call and shown on the sub-entity.
    instance.setMaterialName("Crate");

    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_NE(oldName, instance.getCopyMaterial()->getName());
    EXPECT_FALSE(materials().resourceExists(oldName));
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(instance.getCopyMaterial()->getName(), sub->getMaterialName());
}

TEST_F(MaterialCopyTest, CopyWhoseSetUpFailsLeavesNoTrace)
{
    const auto before = names();
    SubEntityMaterialInstance instance(sub);
    // Within the enumeration's range, but no blend type the engine knows.
    instance.setSceneBlending(static_cast<SceneBlendType>(7));

    try {
        // Without a copy the odd type was merely stored; it is first applied here, while the copy
        // is being set up, and that is where the exception comes from.
        instance.setTransparency(0.5f);
        // FAIL returns from the test, so the checks below run only after the exception was caught.
        FAIL() << "an unknown blend type was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(Exception::ERR_INVALIDPARAMS, e.getNumber());
    }
    // The half-made copy must be neither held nor registered, and the sub-entity must still show
    // the original.
    EXPECT_FALSE(instance.getCopyMaterial());
    EXPECT_EQ(before, names());
    EXPECT_EQ("Crate", sub->getMaterialName());

    // The failure leaves the instance usable: a valid type and a second call produce exactly one
    // new material.
    instance.setSceneBlending(SBT_TRANSPARENT_ALPHA);
    instance.setTransparency(0.5f);
    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_EQ(1u, TransparencyTest::added(before, names()).size());
    EXPECT_EQ(instance.getCopyMaterial()->getName(), sub->getMaterialName());
}

TEST_F(MaterialCopyTest, WithoutAnyOriginalValuesAreOnlyStored)
{
    // Removed as well, so that it cannot serve as a fallback original for the unknown name.
    materials().remove("BaseWhite");
    sub->setMaterialName("Missing");
    const auto before = names();

    {
        SubEntityMaterialInstance instance(sub);
        instance.setSceneBlending(SBT_ADD);
        instance.setTransparency(0.5f);
        EXPECT_EQ(0.5f, instance.getTransparency());
        EXPECT_FALSE(instance.getCopyMaterial());
        // Switching off and on has no copy to show and must leave the sub-entity's name alone.
        instance.setEnabled(false);
        instance.setEnabled(true);
        EXPECT_EQ("Missing", sub->getMaterialName());

        // Another unknown name is passed on to the sub-entity, still without a copy.
        instance.setMaterialName("AlsoMissing");
        EXPECT_FALSE(instance.getCopyMaterial());
        EXPECT_EQ("AlsoMissing", sub->getMaterialName());
        EXPECT_EQ(before, names());
    }
    // The destructor, too, must not put back "Missing", the name the sub-entity had when the
    // instance was made.
    EXPECT_EQ("AlsoMissing", sub->getMaterialName());

    // A known material brings the stored transparency to life.
    SubEntityMaterialInstance instance(sub);
    // Only stored for now, as the sub-entity's material is still unknown; naming "Crate" gives the
    // instance an original, and the copy is made in that call.
    instance.setTransparency(0.5f);
    instance.setMaterialName("Crate");
    ASSERT_TRUE(instance.getCopyMaterial());
    EXPECT_EQ(instance.getCopyMaterial()->getName(), sub->getMaterialName());
}

TEST_F(MaterialCopyTest, NullSubEntityIsRejected)
{
    try {
        // The constructor itself must throw, so the next line is reached only if null was
        // accepted.
        SubEntityMaterialInstance instance(nullptr);
        FAIL() << "a null sub-entity was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(Exception::ERR_INVALIDPARAMS, e.getNumber());
        // The message has to say which argument was wrong, beyond the error number.
        EXPECT_NE(String::npos, e.getDescription().find("sub-entity"));
    }
}

} // namespace
} // namespace TarnTest
