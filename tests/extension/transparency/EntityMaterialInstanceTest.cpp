// Fading whole entities: what every sub-entity shows after each call, restoring on destruction, the
// "BaseWhite" fallback, the iterator over the sub-entity instances, and what the next frame draws.
#include "TransparencyTest.h"

#include <ExpectTarnException.h>

#include <TarnExtension/EntityMaterialInstance.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

namespace TarnTest {
namespace {

using namespace Tarn;

// Both entities use the shared material "Crate". A fade of the first entity that altered more than
// its own sub-entities would therefore show on the second.
class EntityFadeTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        // The original alpha is 1, so the alpha of a faded copy is simply one minus the
        // transparency. The numbers in the state table rely on this.
        crate = makeMaterial("Crate", {1, 2}, ColourValue(0.8f, 0.6f, 0.4f, 1.0f));
        entity = makeEntity("crate", 3, {"Crate"});
        bystander = makeEntity("bystander", 2, {"Crate"});
    }

    // The result is in index order, which lets tests pair each sub-entity with the fade's instance
    // at the same position.
    std::vector<SubEntity*> subEntities(const Entity* e) const
    {
        std::vector<SubEntity*> result;
        for (unsigned int i = 0; i < e->getNumSubEntities(); ++i)
            result.push_back(e->getSubEntity(i));
        return result;
    }

    // Stepping uses an iterator up, so each call asks the fade for a fresh one. The pointers keep
    // the iterator's order, which is what makes pairing by index with subEntities() possible.
    static std::vector<SubEntityMaterialInstance*> instances(EntityMaterialInstance& fade)
    {
        std::vector<SubEntityMaterialInstance*> result;
        auto it = fade.getSubEntityMaterialInstancesIterator();
        while (it.hasMoreElements())
            result.push_back(it.getNext());
        return result;
    }

    void expectBystanderUntouched() const
    {
        for (const SubEntity* s : subEntities(bystander))
            EXPECT_EQ("Crate", s->getMaterialName());
    }

    MaterialPtr crate;
    Entity* entity = nullptr;
    Entity* bystander = nullptr;
};

// ---- the state table, one call sequence at a time ----

enum class Call { Transparency, Enabled, OtherCode };
// Copy means the sub-entity's own copy, checked by name against the instance at the same index, so
// showing another sub-entity's copy fails the test.
enum class Shows { Original, Copy, Elsewhere };

// The value is ignored for Call::OtherCode, so those rows just carry 0.
struct Step {
    Call call;
    float value;     // transparency, or 1/0 for enabled
    Shows shows;     // what every sub-entity shows afterwards
    float copyAlpha; // alpha of every copy pass afterwards; NaN: no copy exists
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// NaN equals nothing, itself included, so this marker has to be tested with std::isnan. The last
// row of the table also passes it as a transparency, where it is simply a NaN input that must end
// up as 0.
const float noCopy = std::numeric_limits<float>::quiet_NaN();

// Every sequence starts from a new, enabled fade with no copies, and each row depends on the rows
// before it. With an original alpha of 1, transparency 0.2 gives a copy alpha of 1 - 0.2 = 0.8. A
// following 0.0 switches back to the original but leaves the copy's passes alone, so the expected
// copy alpha stays 0.8 until the next non-zero value.
const Sequence sequences[] = {
    {"FadeInAndOut",
     {{Call::Transparency, 0.5f, Shows::Copy, 0.5f},
      {Call::Transparency, 0.2f, Shows::Copy, 0.8f},
      {Call::Transparency, 0.0f, Shows::Original, 0.8f},
      {Call::Transparency, 1.0f, Shows::Copy, 0.0f}}},
    {"ReenablingShowsTheKeptCopyWhateverTheTransparency",
     {{Call::Transparency, 0.5f, Shows::Copy, 0.5f},
      {Call::Transparency, 0.0f, Shows::Original, 0.5f},
      {Call::Enabled, 0, Shows::Original, 0.5f},
      {Call::Enabled, 1, Shows::Copy, 0.5f}}},
    {"DisabledFadeMakesTheCopyButShowsTheOriginal",
     {{Call::Enabled, 0, Shows::Original, noCopy},
      {Call::Transparency, 0.5f, Shows::Original, 0.5f},
      {Call::Transparency, 0.7f, Shows::Original, 0.3f},
      {Call::Enabled, 1, Shows::Copy, 0.3f},
      {Call::Enabled, 0, Shows::Original, 0.3f}}},
    {"EnablingWithoutACopyChangesNothing",
     {{Call::OtherCode, 0, Shows::Elsewhere, noCopy},
      {Call::Enabled, 1, Shows::Elsewhere, noCopy},
      {Call::Enabled, 0, Shows::Original, noCopy},
      {Call::OtherCode, 0, Shows::Elsewhere, noCopy},
      {Call::Enabled, 1, Shows::Elsewhere, noCopy},
      {Call::Transparency, 0.0f, Shows::Original, noCopy}}},
    {"OutOfRangeValuesAreClamped",
     {{Call::Transparency, 2.0f, Shows::Copy, 0.0f},
      {Call::Transparency, -1.0f, Shows::Original, 0.0f},
      {Call::Transparency, 0.25f, Shows::Copy, 0.75f},
      {Call::Transparency, noCopy, Shows::Original, 0.75f}}},
};

// Test listings show the sequence by name, the same in every build.
void PrintTo(const Sequence& sequence, std::ostream* os)
{
    *os << sequence.name;
}

// WithParamInterface adds the parameter to a fixture that already has its own base class, so
// SetUp() and the helpers are shared with the plain tests below.
class StateTableTest : public EntityFadeTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(StateTableTest, EverySubEntityShowsWhatTheLastCallAsks)
{
    makeMaterial("Elsewhere");
    EntityMaterialInstance fade(entity);
    for (const SubEntity* s : subEntities(entity))
        EXPECT_EQ("Crate", s->getMaterialName()) << "after construction";

    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.call) {
        case Call::Transparency:
            fade.setTransparency(step.value);
            break;
        case Call::Enabled:
            // The table stores the flag as a float, so any non-zero value counts as enabled.
            fade.setEnabled(step.value != 0);
            break;
        case Call::OtherCode:
            // This sets the material on the entity directly, bypassing the fade, which is how the
            // table checks when the fade leaves a foreign material in place and when it overwrites
            // it.
            entity->setMaterialName("Elsewhere");
            break;
        }

        const auto subs = subEntities(entity);
        const auto subInstances = instances(fade);
        // The loop below indexes both lists with the same i, so a difference in length has to end
        // the test here.
        ASSERT_EQ(subs.size(), subInstances.size());
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const MaterialPtr copy = subInstances[i]->getCopyMaterial();
            // This checks both directions: a row marked noCopy must have no copy, and a row with a
            // number must have one.
            EXPECT_EQ(std::isnan(step.copyAlpha), !copy) << "sub-entity " << i;
            if (copy) {
                // The tolerance is needed because one minus a float is rounded: 1 - 0.7f is not
                // exactly 0.3f.
                for (const Pass* pass : passes(*copy))
                    EXPECT_NEAR(step.copyAlpha, pass->getDiffuse().a, 1e-6f) << "sub-entity " << i;
            }
            // If a copy is expected but missing, the placeholder text is compared instead. That
            // gives a readable failure rather than a call through a null pointer.
            const String expected = step.shows == Shows::Original    ? "Crate"
                                    : step.shows == Shows::Elsewhere ? "Elsewhere"
                                                                     : (copy ? copy->getName() : "a copy");
            EXPECT_EQ(expected, subs[i]->getMaterialName()) << "sub-entity " << i;
        }
        expectBystanderUntouched();
    }
}

// The sequence name becomes part of the test name, so GoogleTest needs it to be unique within the
// table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(CallSequences, StateTableTest, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// ---- the entity instance itself ----

TEST_F(EntityFadeTest, NewInstanceIsEnabledOpaqueAndChangesNothing)
{
    const auto before = names();
    EntityMaterialInstance fade(entity);

    EXPECT_TRUE(fade.getEnabled());
    EXPECT_EQ(0.0f, fade.getTransparency());
    const auto subInstances = instances(fade);
    ASSERT_EQ(3u, subInstances.size());
    for (SubEntityMaterialInstance* instance : subInstances) {
        EXPECT_TRUE(instance->getEnabled());
        EXPECT_EQ(0.0f, instance->getTransparency());
        // Copies are made on demand: construction alone makes none, and the first non-zero
        // transparency does.
        EXPECT_FALSE(instance->getCopyMaterial());
    }
    for (const SubEntity* s : subEntities(entity))
        EXPECT_EQ("Crate", s->getMaterialName());
    EXPECT_EQ(before, names());
}

TEST_F(EntityFadeTest, IteratorVisitsTheSubEntityInstancesInSubEntityOrder)
{
    EntityMaterialInstance fade(entity);
    const auto subInstances = instances(fade);
    const auto subs = subEntities(entity);
    ASSERT_EQ(subs.size(), subInstances.size());

    // Instances are faded one by one and stay faded, so after step k exactly the sub-entities 0 to
    // k differ from "Crate". For k = 1 that is 0 and 1, while 2 is still unchanged. An instance
    // tied to the wrong sub-entity breaks this at once.
    for (std::size_t k = 0; k < subInstances.size(); ++k) {
        subInstances[k]->setTransparency(0.5f);
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const bool faded = i <= k;
            EXPECT_EQ(faded, subs[i]->getMaterialName() != "Crate") << "instance " << k << ", sub-entity " << i;
        }
    }
}

TEST_F(EntityFadeTest, ChangesThroughTheIteratorLeaveTheEntityLevelValues)
{
    EntityMaterialInstance fade(entity);
    fade.setTransparency(0.3f);
    // The iterator is a temporary that is gone after this statement. The pointer is used further
    // on, so it has to refer to an instance held by the fade, not to something inside the
    // iterator.
    SubEntityMaterialInstance* first = fade.getSubEntityMaterialInstancesIterator().getNext();

    first->setTransparency(0.9f);
    first->setEnabled(false);

    EXPECT_FLOAT_EQ(0.3f, fade.getTransparency());
    EXPECT_TRUE(fade.getEnabled());
    // The neighbouring instance is checked too, since a change to the first one must spread
    // neither up to the entity nor sideways.
    const auto subInstances = instances(fade);
    EXPECT_FLOAT_EQ(0.3f, subInstances[1]->getTransparency());
    EXPECT_TRUE(subInstances[1]->getEnabled());
}

TEST_F(EntityFadeTest, TransparencyIsClampedBeforeItIsPassedOn)
{
    // Each pair is the value given and the value stored. NaN ends as 0, and the 1.0 after it shows
    // that a bad input does not stick.
    const float cases[][2] = {
        {0.3f, 0.3f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.0f, 1.0f}};
    EntityMaterialInstance fade(entity);
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        fade.setTransparency(c[0]);
        EXPECT_EQ(c[1], fade.getTransparency());
        for (SubEntityMaterialInstance* instance : instances(fade))
            EXPECT_EQ(c[1], instance->getTransparency());
    }
}

TEST_F(EntityFadeTest, EnabledAndSceneBlendingReachEverySubEntityInstance)
{
    EntityMaterialInstance fade(entity);
    // Both setters are called while no copy exists, so the values have to be stored by the
    // instances and applied later, when setTransparency() makes the copies.
    fade.setEnabled(false);
    fade.setSceneBlending(SBT_ADD);
    EXPECT_FALSE(fade.getEnabled());
    for (SubEntityMaterialInstance* instance : instances(fade)) {
        EXPECT_FALSE(instance->getEnabled());
        EXPECT_EQ(SBT_ADD, instance->getSceneBlending());
    }

    fade.setEnabled(true);
    fade.setTransparency(0.5f);
    for (SubEntityMaterialInstance* instance : instances(fade)) {
        for (const Pass* pass : passes(*instance->getCopyMaterial())) {
            EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
            // Additive blending fades by darkening the colour, not by lowering alpha. At
            // transparency 0.5 the original (0.8, 0.6, 0.4) is halved to (0.4, 0.3, 0.2) and alpha
            // stays 1.
            expectColour({0.4f, 0.3f, 0.2f, 1.0f}, pass->getDiffuse(), "darkened");
        }
    }
}

// The type must be checked before it is handed to any instance. Passing it on one by one would let
// the first two, which have no copy, store it before the last one fails.
TEST_F(EntityFadeTest, RejectedBlendTypeReachesNoSubEntityInstance)
{
    const auto unknown = static_cast<SceneBlendType>(7);
    EntityMaterialInstance fade(entity);
    fade.setSceneBlending(SBT_ADD);
    // Only the last sub-entity has a copy, the one that the engine would reject the type for.
    const auto subInstances = instances(fade);
    subInstances.back()->setTransparency(0.5f);
    // The look is recorded before the rejected call, so a copy changed halfway would show as a
    // difference afterwards.
    const auto look = snapshot(*subInstances.back()->getCopyMaterial());

    EXPECT_TRUE(throwsTarn([&] { fade.setSceneBlending(unknown); }, Exception::ERR_INVALIDPARAMS, {"blend type 7"}));

    for (SubEntityMaterialInstance* instance : subInstances)
        EXPECT_EQ(SBT_ADD, instance->getSceneBlending());
    EXPECT_TRUE(subInstances.back()->getCopyMaterial()->sameLookAs(*look));
    // This makes the copies still missing for the first two sub-entities. Their blend factor shows
    // that the earlier SBT_ADD is what the instances really kept.
    fade.setTransparency(0.5f);
    for (SubEntityMaterialInstance* instance : subInstances) {
        for (const Pass* pass : passes(*instance->getCopyMaterial()))
            EXPECT_EQ(SBF_ONE, pass->getSourceBlendFactor());
    }

    // Rejected alike where there is no sub-entity to take it.
    EntityMaterialInstance empty(makeEntity("empty", 0));
    EXPECT_TRUE(throwsTarn([&] { empty.setSceneBlending(unknown); }, Exception::ERR_INVALIDPARAMS));
}

TEST_F(EntityFadeTest, EntityWithoutSubEntitiesOnlyStoresValues)
{
    Entity* empty = makeEntity("empty", 0);
    const auto before = names();
    EntityMaterialInstance fade(empty);

    EXPECT_FALSE(fade.getSubEntityMaterialInstancesIterator().hasMoreElements());
    fade.setTransparency(0.5f);
    fade.setEnabled(false);
    fade.setSceneBlending(SBT_ADD);
    // The stored transparency is 0.5 here, which would normally lead to a copy, but without
    // sub-entities no material may be registered.
    fade.setMaterialName("Crate");
    EXPECT_EQ(0.5f, fade.getTransparency());
    EXPECT_FALSE(fade.getEnabled());
    EXPECT_EQ(before, names());
}

TEST_F(EntityFadeTest, NewMaterialNameStartsOverWithTheStoredTransparency)
{
    // The original alpha of 0.8 shows that the fade multiplies the alpha instead of replacing it:
    // at transparency 0.3 the copy must have 0.8 * (1 - 0.3) = 0.56.
    makeMaterial("Steel", {1}, ColourValue(0.5f, 0.5f, 0.5f, 0.8f));
    // Taken after "Steel" is registered, so that only copies count as added later on.
    const auto before = names();
    EntityMaterialInstance fade(entity);
    fade.setTransparency(0.3f);
    const auto oldCopies = TransparencyTest::added(before, names());
    ASSERT_EQ(3u, oldCopies.size());

    fade.setMaterialName("Steel");

    for (const String& name : oldCopies)
        EXPECT_FALSE(materials().resourceExists(name)) << name;
    // The comparison uses the same baseline as for the old copies, so an old copy left behind
    // would raise the count above 3.
    const auto newCopies = TransparencyTest::added(before, names());
    EXPECT_EQ(3u, newCopies.size());
    const auto subInstances = instances(fade);
    const auto subs = subEntities(entity);
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const MaterialPtr copy = subInstances[i]->getCopyMaterial();
        ASSERT_TRUE(copy);
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // that the name begins with "Steel".
        EXPECT_EQ(0u, copy->getName().rfind("Steel", 0)) << copy->getName();
        EXPECT_EQ(copy->getName(), subs[i]->getMaterialName());
        expectColour({0.5f, 0.5f, 0.5f, 0.56f}, copy->getTechnique(0)->getPass(0)->getDiffuse(), "new copy");
    }
    expectBystanderUntouched();

    // Back to opaque, and then to a material with no copy: the original is shown, no copy is made.
    fade.setTransparency(0.0f);
    fade.setMaterialName("Crate");
    // The "Steel" copies survived the return to opaque. The change of material removes them, and
    // at transparency 0 nothing replaces them.
    EXPECT_EQ(before, names());
    for (const SubEntity* s : subEntities(entity))
        EXPECT_EQ("Crate", s->getMaterialName());
}

TEST_F(EntityFadeTest, NewMaterialNameWhileDisabledMakesCopiesButShowsTheOriginal)
{
    makeMaterial("Steel");
    EntityMaterialInstance fade(entity);
    fade.setTransparency(0.3f);
    fade.setEnabled(false);

    fade.setMaterialName("Steel");

    // The copies are made although they are not shown, so that enabling the fade later has
    // something to switch to.
    for (SubEntityMaterialInstance* instance : instances(fade))
        ASSERT_TRUE(instance->getCopyMaterial());
    for (const SubEntity* s : subEntities(entity))
        EXPECT_EQ("Steel", s->getMaterialName());
}

TEST_F(EntityFadeTest, DestructionRestoresEverySubEntityAndRemovesEveryCopy)
{
    const auto before = names();
    {
        EntityMaterialInstance fade(entity);
        fade.setTransparency(0.5f);
        ASSERT_EQ(3u, TransparencyTest::added(before, names()).size());
        // Without this check the test would also pass for a fade that never changed the
        // sub-entities.
        for (const SubEntity* s : subEntities(entity))
            ASSERT_NE("Crate", s->getMaterialName());
    }
    EXPECT_EQ(before, names());
    for (const SubEntity* s : subEntities(entity))
        EXPECT_EQ("Crate", s->getMaterialName());
    expectBystanderUntouched();
}

TEST_F(EntityFadeTest, UnknownMaterialFallsBackToBaseWhite)
{
    Entity* odd = makeEntity("odd", 2, {"Missing"});
    {
        EntityMaterialInstance fade(odd);
        EXPECT_EQ("Missing", odd->getSubEntity(0)->getMaterialName()) << "construction changes nothing";

        fade.setTransparency(0.5f);
        for (SubEntityMaterialInstance* instance : instances(fade)) {
            const MaterialPtr copy = instance->getCopyMaterial();
            ASSERT_TRUE(copy);
            EXPECT_EQ(0u, copy->getName().rfind("BaseWhite", 0)) << copy->getName();
        }
        for (const SubEntity* s : subEntities(odd))
            EXPECT_EQ(0u, s->getMaterialName().rfind("BaseWhite", 0));

        // The fallback has replaced the stored original by now, so going opaque shows "BaseWhite"
        // and not the unknown name the entity started with.
        fade.setTransparency(0.0f);
        for (const SubEntity* s : subEntities(odd))
            EXPECT_EQ("BaseWhite", s->getMaterialName());
        fade.setEnabled(false);
        // Enabling shows the kept copy again even at transparency 0. The sub-entities therefore
        // leave this scope showing copies, and it is the destructor that has to put "BaseWhite"
        // back.
        fade.setEnabled(true);
    }
    for (const SubEntity* s : subEntities(odd))
        EXPECT_EQ("BaseWhite", s->getMaterialName()) << "the original is given back";
}

TEST_F(EntityFadeTest, NullEntityIsRejected)
{
    try {
        EntityMaterialInstance fade(nullptr);
        // FAIL() returns from the test without throwing, so the handler below sees only what the
        // constructor throws.
        FAIL() << "a null entity was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(Exception::ERR_INVALIDPARAMS, e.getNumber());
        EXPECT_NE(String::npos, e.getDescription().find("entity"));
    }
}

TEST_F(EntityFadeTest, NextFrameDrawsTheCopiesForTheFadedEntityOnly)
{
    // Both entities have to be in view, because the counts at the end expect draws from each.
    camera->setPosition(0.5f, 0.5f, 10.0f);
    EntityMaterialInstance fade(entity);
    fade.setTransparency(0.4f);
    const auto subInstances = instances(fade);
    const auto subs = subEntities(entity);
    root->renderOneFrame();

    std::size_t fadedDraws = 0;
    std::size_t bystanderDraws = 0;
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws()) {
        const auto* drawn = dynamic_cast<const SubEntity*>(draw.renderable);
        ASSERT_NE(nullptr, drawn);
        if (drawn->getParent() == entity) {
            // A sub-entity that is not in the list yields subs.size(), which the next assertion
            // stops before it is used as an index.
            const auto i = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), drawn) - subs.begin());
            ASSERT_LT(i, subInstances.size());
            EXPECT_EQ(subInstances[i]->getCopyMaterial(), draw.material);
            EXPECT_TRUE(draw.material->getTechnique(0)->getPass(draw.passIndex)->isTransparent());
            ++fadedDraws;
        } else {
            // The bystander must be drawn with the very same material object, not merely one of
            // the same name.
            EXPECT_EQ(crate, draw.material);
            ++bystanderDraws;
        }
    }
    // The checks in the loop would pass on an empty list of draws. The counts, one draw per
    // sub-entity, rule that out.
    EXPECT_EQ(3u, fadedDraws);
    EXPECT_EQ(2u, bystanderDraws);
}

} // namespace
} // namespace TarnTest
