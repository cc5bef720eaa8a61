// Timed fades: the value shown at each step under every easing, fades taken over mid-way, completions,
// ghosting a scene manager and restoring it until the material manager lists no copy, entities destroyed
// while the fader holds them (touching them shows under AddressSanitizer), errors, and frames.
// That the steps allocate nothing is shown with the failing allocator (AllocationFailureTest).
#include "ExpectTarnException.h"
#include "TransparencyTest.h"

#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace TarnTest {
namespace {

using namespace Tarn;

// Sets up three entities for the fades. The crate and the twin share one opaque material, so a
// fade that changed the material instead of a copy would show on the other. The pillar's glass has
// alpha 0.5, which shows whether a fade scales the original alpha or overwrites it.
class EntityFaderTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        makeMaterial("Crate", {1, 2}, ColourValue(0.8f, 0.6f, 0.4f, 1.0f));
        makeMaterial("Glass", {1}, ColourValue(0.3f, 0.6f, 1.0f, 0.5f));
        crate = makeEntity("crate", 2, {"Crate"});
        twin = makeEntity("twin", 1, {"Crate"});
        pillar = makeEntity("pillar", 1, {"Glass"});
        // Taken after the materials are made and before any fade, so a name beyond these is a
        // copy.
        original = names();
    }

    // The material names the entity's sub-entities show, in order.
    static std::vector<String> shown(const Entity* entity)
    {
        std::vector<String> result;
        for (unsigned int i = 0; i < entity->getNumSubEntities(); ++i)
            result.push_back(entity->getSubEntity(i)->getMaterialName());
        return result;
    }

    // Every pass of what every sub-entity draws has alpha (1 - transparency) x the original's alpha.
    static void expectDrawnAt(const Entity* entity, float transparency, float originalAlpha)
    {
        for (unsigned int i = 0; i < entity->getNumSubEntities(); ++i) {
            const MaterialPtr& material = entity->getSubEntity(i)->getMaterial();
            // A fatal failure leaves this helper but not the test that called it. It keeps the
            // loop below from dereferencing an empty handle.
            ASSERT_TRUE(material) << entity->getName() << " sub-entity " << i;
            // For the pillar at transparency 0.6 this expects (1 - 0.6) x 0.5 = 0.2 in each pass.
            for (const Pass* pass : passes(*material))
                EXPECT_NEAR((1 - transparency) * originalAlpha, pass->getDiffuse().a, 1e-5f)
                    << entity->getName() << " sub-entity " << i << " shows " << material->getName();
        }
    }

    // Every sub-entity shows its own material and the manager lists exactly the materials of SetUp.
    void expectAllRestored() const
    {
        EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(crate));
        EXPECT_EQ(std::vector<String>({"Crate"}), shown(twin));
        EXPECT_EQ(std::vector<String>({"Glass"}), shown(pillar));
        // Compares the whole list, so a copy that no sub-entity shows any more but that is still
        // registered fails here.
        EXPECT_EQ(original, names());
    }

    Entity* crate = nullptr;
    Entity* twin = nullptr;
    Entity* pillar = nullptr;
    std::vector<String> original;
};

// What completions were called with, in order.
struct Calls {
    // The completions handed out point back to this object, so it must stay where it is for as
    // long as the fader may still call one. The id tells requests apart, and the order of the
    // entries is the order of the calls.
    std::vector<std::pair<int, bool>> made;
    EntityFader::Completion operator()(int id)
    {
        return [this, id](bool arrived) { made.emplace_back(id, arrived); };
    }
};

// ---- the value at each step ----

struct EasingCase {
    FadeEasing easing;
    const char* name;
    // The three values follow from t = 0.25, 0.5 and 0.75. Ease in is t x t, ease out 1 - (1 - t)
    // x (1 - t), and ease in and out 3t² - 2t³: at a quarter that gives 0.0625, 0.4375 and 0.1875
    // - 0.03125 = 0.15625.
    float quarter; // shown after a quarter of the duration, fading 0 to 1
    float half;
    float threeQuarters;
};

TEST_F(EntityFaderTest, EachEasingShowsItsCurveAndArrivesExactly)
{
    const EasingCase cases[] = {
        {FadeEasing::Linear, "linear", 0.25f, 0.5f, 0.75f},
        {FadeEasing::EaseIn, "ease in", 0.0625f, 0.25f, 0.5625f},
        {FadeEasing::EaseOut, "ease out", 0.4375f, 0.75f, 0.9375f},
        {FadeEasing::EaseInOut, "ease in and out", 0.15625f, 0.5f, 0.84375f},
    };
    for (const EasingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fader per case: the previous one restored the crate when it was destroyed, so each
        // curve starts from 0 again.
        EntityFader fader;
        // With a duration of 4, each step of 1 is a quarter of the way.
        fader.fadeTo(crate, 1, 4, c.easing);
        for (float expected : {c.quarter, c.half, c.threeQuarters}) {
            fader.update(1);
            EXPECT_NEAR(expected, fader.getTransparency(crate), 1e-5f);
            expectDrawnAt(crate, expected, 1.0f);
            EXPECT_TRUE(fader.isFading(crate));
        }
        fader.update(1);
        // Compared exactly, unlike the steps before: on arrival the target itself must be shown,
        // not a sum of rounded steps.
        EXPECT_EQ(1.0f, fader.getTransparency(crate));
        EXPECT_FALSE(fader.isFading(crate));
        fader.update(1); // an arrived fade stays where it is
        EXPECT_EQ(1.0f, fader.getTransparency(crate));
    }
    // No restore was asked for. The destructor of the last fader has put the materials back.
    expectAllRestored();
}

TEST_F(EntityFaderTest, NothingChangesUntilTheNextUpdate)
{
    EntityFader fader;
    fader.fadeTo(crate, 0.5f, 0);
    // Even a fade of no duration is pending until a step is made: the request is recorded, but no
    // copy exists and the value is still 0.
    EXPECT_TRUE(fader.isFading(crate));
    EXPECT_TRUE(fader.isFading());
    EXPECT_EQ(0.0f, fader.getTransparency(crate));
    expectAllRestored();

    fader.update(0); // a fade of no duration arrives at the first update, whatever its time
    EXPECT_EQ(0.5f, fader.getTransparency(crate));
    expectDrawnAt(crate, 0.5f, 1.0f);
    EXPECT_FALSE(fader.isFading());
    EXPECT_EQ(std::vector<String>({"Crate"}), shown(twin)); // the twin shares the material, not the fade
}

TEST_F(EntityFaderTest, FadeAskedForWhileOneRunsStartsFromTheValueShown)
{
    EntityFader fader;
    fader.fadeTo(crate, 1, 2, FadeEasing::Linear);
    fader.update(1);
    ASSERT_NEAR(0.5f, fader.getTransparency(crate), 1e-6f);

    fader.fadeTo(crate, 0, 2, FadeEasing::Linear);
    // The new fade takes the value shown as its start and counts its own time from 0. After 1 of
    // its 2 seconds it is at 0.5 + (0 - 0.5) x 0.5 = 0.25.
    EXPECT_NEAR(0.5f, fader.getTransparency(crate), 1e-6f); // no jump
    fader.update(1);
    EXPECT_NEAR(0.25f, fader.getTransparency(crate), 1e-6f);
    expectDrawnAt(crate, 0.25f, 1.0f);
    fader.update(1);
    EXPECT_EQ(0.0f, fader.getTransparency(crate));
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(crate)); // at 0 the original shows
}

TEST_F(EntityFaderTest, TargetsAreClampedAndBadTimesCountAsNone)
{
    EntityFader fader;
    // Clamped when asked for, not on arrival: half-way to 1 is 0.5, while half-way to 2 would
    // already show 1.
    fader.fadeTo(crate, 2, 1, FadeEasing::Linear);
    // A target that is not a number counts as 0, so the twin stays as it is.
    fader.fadeTo(twin, std::numeric_limits<float>::quiet_NaN(), 1, FadeEasing::Linear);
    fader.fadeTo(pillar, 1, std::numeric_limits<float>::quiet_NaN(), FadeEasing::Linear); // at once
    fader.update(0.5f);
    // Neither a negative step nor one that is not a number may move the time. Had the -10 counted,
    // the crate would have fallen back to 0 and the last half second would not have been enough to
    // arrive.
    fader.update(-10);
    fader.update(std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(0.5f, fader.getTransparency(crate), 1e-6f);
    EXPECT_EQ(0.0f, fader.getTransparency(twin));
    EXPECT_EQ(1.0f, fader.getTransparency(pillar));
    fader.update(0.5f);
    EXPECT_EQ(1.0f, fader.getTransparency(crate));
}

// ---- completions ----

TEST_F(EntityFaderTest, CompletionComesOnceWhenEveryEntityOfTheRequestHasArrived)
{
    EntityFader fader;
    Calls calls;
    // Two requests with different durations: the first ends at 1, the second at 2, so their calls
    // must come at different steps.
    fader.fadeTo({crate, twin}, 0.6f, 1, FadeEasing::Linear, calls(1));
    fader.fadeTo(pillar, 0.3f, 2, FadeEasing::Linear, calls(2));
    fader.update(0.5f);
    EXPECT_TRUE(calls.made.empty());
    fader.update(0.5f);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}}), calls.made);
    // At the time of the call every fade of the request had arrived.
    EXPECT_FALSE(fader.isFading(crate));
    // The second request arrives in this step. The next one has nothing left to do and must not
    // call either completion again.
    fader.update(1);
    fader.update(1);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}, {2, true}}), calls.made);
}

TEST_F(EntityFaderTest, RequestTakenOverOnOneEntityCompletesWithTheOthersAsNotArrived)
{
    EntityFader fader;
    Calls calls;
    fader.fadeTo({crate, twin}, 1, 2, FadeEasing::Linear, calls(1));
    fader.update(1);
    // Takes the crate away from request 1 half-way. That request can no longer arrive as a whole,
    // but it still waits for the twin, which needs one more second.
    fader.fadeTo(crate, 0, 4, FadeEasing::Linear, calls(2));
    fader.update(0.5f);
    EXPECT_TRUE(calls.made.empty()); // the twin is still on its way
    fader.update(0.5f);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}}), calls.made);
    // Request 2 was asked for at second 1 with a duration of 4, and 0.5 + 0.5 + 3 completes it.
    // The failed request before it has no effect on its result.
    fader.update(3);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}, {2, true}}), calls.made);
}

TEST_F(EntityFaderTest, RequestTakenOverEverywhereCompletesAtTheNextUpdate)
{
    EntityFader fader;
    Calls calls;
    fader.fadeTo({crate, twin}, 1, 2, FadeEasing::Linear, calls(1));
    // Names the same entities in the other order, so the takeover must go by entity and not by
    // position in the list.
    fader.fadeTo({twin, crate}, 0.5f, 2, FadeEasing::Linear, calls(2));
    // The first request is lost at once, yet its completion waits for an update: fadeTo itself
    // does not call back into the caller.
    EXPECT_TRUE(calls.made.empty());
    fader.update(0.1f);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}}), calls.made);
}

TEST_F(EntityFaderTest, EntityNamedTwiceInOneRequestIsOneFade)
{
    EntityFader fader;
    Calls calls;
    // If the second mention counted as a new fade taking over the first, the request would end as
    // not arrived.
    fader.fadeTo({crate, crate}, 1, 1, FadeEasing::Linear, calls(1));
    fader.update(1);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}}), calls.made);
}

TEST_F(EntityFaderTest, CompletionMayAskForTheNextFade)
{
    EntityFader fader;
    std::vector<float> seen;
    // The inner request is made while update() is still calling completions, so the fader has to
    // cope with a new request arriving in the middle of that.
    fader.fadeTo(crate, 1, 1, FadeEasing::Linear, [&](bool) {
        seen.push_back(fader.getTransparency(crate));
        fader.fadeTo(crate, 0.5f, 0, FadeEasing::Linear, [&](bool) { seen.push_back(fader.getTransparency(crate)); });
    });
    fader.update(1);
    EXPECT_EQ(std::vector<float>({1.0f}), seen);
    // The new fade has no duration but did not arrive within the step that called the completion.
    // It waits for the next one, so a completion that keeps asking for fades cannot hold update()
    // in a loop.
    EXPECT_TRUE(fader.isFading(crate));
    fader.update(0);
    EXPECT_EQ(std::vector<float>({1.0f, 0.5f}), seen);
}

TEST_F(EntityFaderTest, RequestOfNoEntitiesCompletesAtTheNextUpdate)
{
    EntityFader fader;
    Calls calls;
    // The vector is spelled out because an empty pair of braces would also convert to a null
    // pointer and choose the overload for a single entity.
    fader.fadeTo(std::vector<Entity*>(), 1, 1, FadeEasing::Linear, calls(1));
    // With nothing to wait for, a request counts as arrived, and the two calls come in the order
    // of the requests.
    fader.restore(1, FadeEasing::Linear, calls(2)); // holds nothing yet
    fader.update(0);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}, {2, true}}), calls.made);
}

// ---- ghosting and restoring ----

TEST_F(EntityFaderTest, GhostFadesEveryEntityOfTheSceneManagerButThoseKept)
{
    SceneManager* other = root->createSceneManager("other");
    // Uses the mesh of the crate, so it differs from the crate only in the scene manager it
    // belongs to.
    Entity* elsewhere = other->createEntity("elsewhere", "crate");
    EntityFader fader;
    fader.ghost(scene, {pillar}, 0.8f, 1, FadeEasing::Linear);
    fader.update(1);
    expectDrawnAt(crate, 0.8f, 1.0f);
    expectDrawnAt(twin, 0.8f, 1.0f);
    EXPECT_EQ(std::vector<String>({"Glass"}), shown(pillar));
    EXPECT_EQ(nullptr, fader.getInstance(pillar));
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(elsewhere));
    EXPECT_EQ(nullptr, fader.getInstance(elsewhere));
    // Two for the crate and one for the twin. Neither the kept pillar nor the entity of the other
    // scene manager has any.
    EXPECT_EQ(3u, added(original, names()).size()); // one copy per faded sub-entity
}

TEST_F(EntityFaderTest, GhostSparesWhatHangsOutsideTheScenesGraphAsAnOverlaysNodeDoes)
{
    // Two levels deep on each side, so that only the top of the chain tells them apart.
    SceneNode* inScene = scene->getRootSceneNode()->createChildSceneNode("in scene")->createChildSceneNode("deeper");
    // Made by the scene manager but never attached below its root node, so following the parents
    // from here does not end at the root.
    SceneNode* outside = scene->createSceneNode("outside");
    outside->addChild(scene->createSceneNode("below outside"));
    twin->getParentSceneNode()->detachObject(twin);
    inScene->attachObject(twin);
    // The pillar is not in the keep list. Its place below the outside node alone must spare it.
    pillar->getParentSceneNode()->detachObject(pillar);
    outside->getChild(0)->attachObject(pillar);
    // An entity on no node has no chain to follow and is still ghosted, so having no parent must
    // not be taken for hanging outside the graph.
    crate->getParentSceneNode()->detachObject(crate);
    EntityFader fader;
    fader.ghost(scene, {}, 0.8f, 1, FadeEasing::Linear);
    fader.update(1);
    expectDrawnAt(twin, 0.8f, 1.0f);
    expectDrawnAt(crate, 0.8f, 1.0f); // attached to no node
    EXPECT_EQ(nullptr, fader.getInstance(pillar));
    EXPECT_EQ(std::vector<String>({"Glass"}), shown(pillar));
}

TEST_F(EntityFaderTest, RestoreFadesBackThenLeavesNoCopyInTheMaterialManager)
{
    EntityFader fader;
    Calls calls;
    fader.ghost(scene, {pillar}, 0.8f, 1, FadeEasing::Linear);
    fader.update(1);
    // From 0.8 to 0 in 2 seconds, which gives 0.4 after the first.
    fader.restore(2, FadeEasing::Linear, calls(1));
    fader.update(1);
    EXPECT_NEAR(0.4f, fader.getTransparency(twin), 1e-6f);
    expectDrawnAt(twin, 0.4f, 1.0f);
    // Half-way the copies are still in use. They may go only when the fade has arrived.
    EXPECT_FALSE(added(original, names()).empty());
    EXPECT_TRUE(calls.made.empty());

    fader.update(1);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}}), calls.made);
    // Showing 0 would already bring the originals back to the sub-entities. That the list of names
    // is the old one again shows that the instances were ended too, as the null results below
    // confirm.
    expectAllRestored();
    for (const Entity* e : {crate, twin, pillar})
        EXPECT_EQ(nullptr, fader.getInstance(e)) << e->getName();
    EXPECT_FALSE(fader.isFading());
}

TEST_F(EntityFaderTest, GhostAgainRestoresWhatIsNowKept)
{
    EntityFader fader;
    fader.ghost(scene, {pillar}, 0.8f, 0);
    fader.update(0);
    // Swaps the roles: the crate, held at 0.8, is now kept and fades back, the twin goes on from
    // 0.8 to 0.6, and the pillar is taken on from 0.
    fader.ghost(scene, {crate}, 0.6f, 1, FadeEasing::Linear);
    fader.update(1);
    EXPECT_EQ(nullptr, fader.getInstance(crate));
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(crate));
    expectDrawnAt(twin, 0.6f, 1.0f);
    expectDrawnAt(pillar, 0.6f, 0.5f);
    // One for the twin and one for the pillar. The two of the crate left when its restore arrived.
    EXPECT_EQ(2u, added(original, names()).size());
}

TEST_F(EntityFaderTest, RestoreOfSomeLeavesTheOthersGhosted)
{
    EntityFader fader;
    fader.ghost(scene, {}, 0.5f, 0);
    fader.update(0);
    // A restore ignores a null entry, where fadeTo rejects the whole request.
    fader.restore({twin, nullptr}, 0); // one the fader does not hold is passed over
    fader.update(0);
    EXPECT_EQ(nullptr, fader.getInstance(twin));
    EXPECT_EQ(std::vector<String>({"Crate"}), shown(twin));
    expectDrawnAt(crate, 0.5f, 1.0f);
    expectDrawnAt(pillar, 0.5f, 0.5f);
}

TEST_F(EntityFaderTest, FadeAskedForDuringARestoreKeepsTheInstance)
{
    EntityFader fader;
    fader.fadeTo(crate, 1, 0);
    fader.update(0);
    fader.restore(2, FadeEasing::Linear);
    fader.update(1);
    // Starts from 0.5, half-way through the restore, and replaces it along with its plan to end
    // the instance.
    fader.fadeTo(crate, 0.9f, 1, FadeEasing::Linear);
    // The restore would have arrived in this very step and dropped the instance. A leftover mark
    // from it would show here as a null instance.
    fader.update(1);
    ASSERT_NE(nullptr, fader.getInstance(crate));
    EXPECT_NEAR(0.9f, fader.getTransparency(crate), 1e-6f);
    expectDrawnAt(crate, 0.9f, 1.0f);
}

TEST_F(EntityFaderTest, DestroyingTheFaderMidFadeRestoresAtOnceWithoutCompletions)
{
    // Outlives the fader, so that a call made by the destructor would be recorded and seen.
    Calls calls;
    {
        EntityFader fader;
        // Destroyed after 1 of 2 seconds, with the request still open: the materials return
        // without further steps and the completion is dropped.
        fader.ghost(scene, {}, 0.7f, 2, FadeEasing::Linear, calls(1));
        fader.update(1);
        ASSERT_FALSE(added(original, names()).empty());
    }
    EXPECT_TRUE(calls.made.empty());
    expectAllRestored();
}

// The kept entities are looked up whatever order the keep list has, on a fresh fader and on one that holds
// them all.
TEST_F(EntityFaderTest, GhostSparesTheKeptInEitherOrderOfTheKeepList)
{
    Entity* lamp = makeEntity("lamp", 1, {"Crate"});
    Entity* post = makeEntity("post", 1, {"Crate"});
    std::vector<Entity*> keep = {crate, pillar, post};
    // Sorted by address and later reversed, so the list is tried in both orders whatever addresses
    // the entities happened to get. The unchanged copy below serves the checks.
    std::sort(keep.begin(), keep.end());
    const std::vector<Entity*> kept = keep;
    for (const bool ascending : {true, false}) {
        if (!ascending)
            std::reverse(keep.begin(), keep.end());
        for (const bool heldBefore : {false, true}) {
            SCOPED_TRACE(std::string(ascending ? "ascending" : "descending") +
                         (heldBefore ? ", all ghosted before" : ", on a fresh fader"));
            EntityFader fader;
            // On this branch the kept entities are already held at 0.5, so sparing them means
            // restoring them and letting them go, not just passing them over.
            if (heldBefore) {
                fader.ghost(scene, {}, 0.5f, 0);
                fader.update(0);
            }
            fader.ghost(scene, keep, 0.8f, 1, FadeEasing::Linear);
            fader.update(1);
            for (Entity* e : kept) {
                EXPECT_EQ(nullptr, fader.getInstance(e)) << e->getName();
                // As many names as the entity has sub-entities: two for the crate, one for the
                // others.
                EXPECT_EQ(std::vector<String>(e->getNumSubEntities(), e == pillar ? "Glass" : "Crate"), shown(e))
                    << e->getName();
            }
            for (Entity* e : {twin, lamp}) {
                EXPECT_NE(nullptr, fader.getInstance(e)) << e->getName();
                expectDrawnAt(e, 0.8f, 1.0f);
            }
        }
    }
}

// Entities taken on one call at a time, some restored or destroyed between the calls: every entity the
// fader still holds keeps its own fade and its own instance, and the ones taken on later find theirs.
TEST_F(EntityFaderTest, EntitiesTakenOnOneByOneKeepTheirOwnFadesAsOthersLeave)
{
    EntityFader fader;
    std::vector<Entity*> row;
    row.reserve(12);
    for (int i = 0; i < 12; ++i)
        row.push_back(makeEntity("row/" + std::to_string(i), 1, {"Crate"}));
    // Values 1/32 apart are exact in a float and differ for each entity, so a mix-up shows. They
    // run from 0.25 to 0.5 + 11/32 = 0.84375 and are never clamped.
    const auto target = [](int i, float offset) { return offset + static_cast<float>(i) / 32; };
    const auto expectOwnFade = [&](int i, float transparency) {
        SCOPED_TRACE(row[i]->getName());
        EXPECT_NEAR(transparency, fader.getTransparency(row[i]), 1e-6f);
        expectDrawnAt(row[i], transparency, 1.0f);
        EntityMaterialInstance* instance = fader.getInstance(row[i]);
        ASSERT_NE(nullptr, instance);
        // The copy held by the instance found for this entity must be the very material the entity
        // shows. Equal transparency alone would not notice two instances that changed places.
        EXPECT_EQ(row[i]->getSubEntity(0)->getMaterial().get(),
                  instance->getSubEntityMaterialInstancesIterator().getNext()->getCopyMaterial().get());
    };
    // One request per entity, so the fader's holdings grow step by step instead of at once.
    for (int i = 0; i < 12; ++i)
        fader.fadeTo(row[i], target(i, 0.25f), 0);
    fader.update(0);

    // Leaves gaps at the start and in the middle of what is held. The destruction of the tenth
    // entity below makes another, this time without a request.
    fader.restore({row[0], row[3], row[6]}, 0);
    fader.update(0);
    scene->destroyEntity("row/9");
    fader.update(0);
    // From here on the lists leave out index 9, whose pointer in the row is dead.
    for (int i : {0, 3, 6}) {
        EXPECT_EQ(nullptr, fader.getInstance(row[i])) << i;
        EXPECT_EQ(std::vector<String>({"Crate"}), shown(row[i])) << i;
    }
    for (int i : {1, 2, 4, 5, 7, 8, 10, 11})
        expectOwnFade(i, target(i, 0.25f));

    // Taken on again after the others moved up, and every fade stepped where it belongs.
    for (int i : {6, 0, 11, 1, 3})
        fader.fadeTo(row[i], target(i, 0.5f), 2, FadeEasing::Linear);
    // Half of the 2 seconds. Entity 6 was released and starts from 0, so it shows 0.6875 / 2 =
    // 0.34375. Entity 1 is still held and goes from 0.28125 to 0.53125, so it shows 0.40625. Those
    // not named keep their first value.
    fader.update(1);
    for (int i : {0, 3, 6})
        expectOwnFade(i, target(i, 0.5f) / 2);
    for (int i : {1, 11})
        expectOwnFade(i, (target(i, 0.25f) + target(i, 0.5f)) / 2);
    for (int i : {2, 4, 5, 7, 8, 10})
        expectOwnFade(i, target(i, 0.25f));

    fader.restore(0);
    fader.update(0);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11})
        EXPECT_EQ(std::vector<String>({"Crate"}), shown(row[i])) << i;
    // The added entities all use Crate, so the list from SetUp still holds in full.
    EXPECT_EQ(original, names());
}

// ---- entities destroyed while the fader holds them ----

TEST_F(EntityFaderTest, EntityDestroyedMidFadeIsDroppedAndTheOthersFadeOnExactly)
{
    EntityFader fader;
    Calls calls;
    fader.fadeTo({crate, twin}, 1, 2, FadeEasing::Linear, calls(1));
    fader.fadeTo(pillar, 0.5f, 2, FadeEasing::Linear, calls(2));
    fader.update(1);
    // Two for the crate, one for the twin and one for the pillar.
    ASSERT_EQ(4u, added(original, names()).size());

    // Kept as a bare address to ask the fader about. Nothing reads through it after the
    // destruction.
    const Entity* gone = crate;
    scene->destroyEntity("crate");
    // Asked before any update, so the lookup itself has to notice that the entity is gone.
    EXPECT_EQ(nullptr, fader.getInstance(gone));
    EXPECT_EQ(0.0f, fader.getTransparency(gone));
    EXPECT_FALSE(fader.isFading(gone));

    // The survivors are at 1.5 of 2 seconds: 0.75 for the twin and 0.5 x 0.75 = 0.375 for the
    // pillar. A fade skipped or stepped twice while the dead one is removed would miss these
    // values.
    fader.update(0.5f);
    EXPECT_NEAR(0.75f, fader.getTransparency(twin), 1e-6f);
    expectDrawnAt(twin, 0.75f, 1.0f);
    EXPECT_NEAR(0.375f, fader.getTransparency(pillar), 1e-6f);
    expectDrawnAt(pillar, 0.375f, 0.5f);
    EXPECT_EQ(2u, added(original, names()).size()) << "the destroyed entity's copies are left behind";
    EXPECT_TRUE(calls.made.empty()) << "the twin is still on its way";

    fader.update(0.5f);
    // The destroyed crate makes its request end as not arrived, though the twin did arrive. The
    // pillar's own request is unaffected.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}, {2, true}}), calls.made);
    EXPECT_EQ(1.0f, fader.getTransparency(twin));
    EXPECT_EQ(0.5f, fader.getTransparency(pillar));
}

TEST_F(EntityFaderTest, EntityDestroyedAfterItsFadeArrivedIsDropped)
{
    EntityFader fader;
    Calls calls;
    fader.fadeTo(crate, 1, 1, FadeEasing::Linear, calls(1));
    fader.fadeTo(twin, 1, 2, FadeEasing::Linear, calls(2));
    fader.update(1);
    ASSERT_EQ((std::vector<std::pair<int, bool>>{{1, true}}), calls.made);

    // Its request has already been answered. The entity is still held, though, so the next step
    // has to drop it without calling that completion again.
    scene->destroyEntity("crate");
    fader.update(0.5f);
    EXPECT_NEAR(0.75f, fader.getTransparency(twin), 1e-6f);
    expectDrawnAt(twin, 0.75f, 1.0f);
    EXPECT_EQ(1u, added(original, names()).size());
    fader.update(0.5f);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}, {2, true}}), calls.made);
}

TEST_F(EntityFaderTest, EntityDestroyedWhileGhostedIsLeftOutOfTheRestore)
{
    EntityFader fader;
    Calls calls;
    fader.ghost(scene, {pillar}, 0.8f, 1, FadeEasing::Linear);
    fader.update(1);
    // No update follows before the restore, so the restore is the first to meet the dead entity.
    scene->destroyEntity("twin");

    fader.restore(2, FadeEasing::Linear, calls(1));
    fader.update(1);
    EXPECT_NEAR(0.4f, fader.getTransparency(crate), 1e-6f);
    expectDrawnAt(crate, 0.4f, 1.0f);
    EXPECT_EQ(2u, added(original, names()).size());
    fader.update(1);
    // Counts as arrived: the twin was gone before the request was made and so never belonged to
    // it, unlike an entity destroyed during a fade.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}}), calls.made) << "it never waited for the twin";
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(crate));
    EXPECT_EQ(std::vector<String>({"Glass"}), shown(pillar));
    EXPECT_EQ(original, names());
    EXPECT_FALSE(fader.isFading());
}

TEST_F(EntityFaderTest, SceneManagerDestroyedMidGhostTakesItsFadesAlong)
{
    SceneManager* other = root->createSceneManager("other");
    other->createEntity("first", "crate");
    other->createEntity("second", "twin");
    EntityFader fader;
    Calls calls;
    fader.ghost(other, {}, 0.6f, 2, FadeEasing::Linear, calls(1));
    fader.fadeTo(crate, 1, 2, FadeEasing::Linear, calls(2));
    fader.update(1);
    // Two for the first, one for the second and two for the crate of the other scene manager.
    ASSERT_EQ(5u, added(original, names()).size());

    root->destroySceneManager(other);
    fader.update(0.5f);
    EXPECT_NEAR(0.75f, fader.getTransparency(crate), 1e-6f);
    expectDrawnAt(crate, 0.75f, 1.0f);
    // Both entities of the ghost are gone, so nothing is left to wait for and it ends at this
    // step, before its 2 seconds are over.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}}), calls.made);
    EXPECT_EQ(2u, added(original, names()).size());
    fader.update(0.5f);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}, {2, true}}), calls.made);

    fader.restore(0);
    fader.update(0);
    expectAllRestored();
}

// Whatever the fader is asked next, the destroyed entity is not touched and the others go on exactly.
TEST_F(EntityFaderTest, WhateverComesAfterADestructionTouchesOnlyTheLiveEntities)
{
    struct Next {
        const char* what;
        std::function<void(EntityFader&, Entity* gone)> call;
        // Both start at 0.5 when the call is made. A fade to 0 in 1 second then shows 0.25 after
        // half of it, one to 1 shows 0.75, and an entity left to its first ghost arrives at 1.
        float crateAfter; // shown after the call and update(0.5)
        float pillarAfter;
    };
    const Next cases[] = {
        {"an update", [](EntityFader&, Entity*) {}, 1.0f, 1.0f},
        {"a restore of all", [](EntityFader& f, Entity*) { f.restore(1, FadeEasing::Linear); }, 0.25f, 0.25f},
        {"a restore of it and the crate",
         [this](EntityFader& f, Entity* gone) {
             f.restore({gone, crate}, 1, FadeEasing::Linear);
         },
         0.25f, 1.0f},
        {"a fade of the others",
         [this](EntityFader& f, Entity*) {
             f.fadeTo({crate, pillar}, 0, 1, FadeEasing::Linear);
         },
         0.25f, 0.25f},
        {"another ghost", [this](EntityFader& f, Entity*) { f.ghost(scene, {pillar}, 1, 1, FadeEasing::Linear); },
         0.75f, 0.25f},
    };
    for (const Next& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before destroyed the twin, so it is made anew on its old node. By then the
        // fader of that case no longer exists.
        if (!scene->hasEntity("twin"))
            scene->getSceneNode("twinNode")->attachObject(scene->createEntity("twin", "twin"));
        EntityFader fader;
        fader.ghost(scene, {}, 1, 1, FadeEasing::Linear);
        fader.update(0.5f);
        // Looked up by name, because the member still points to the entity destroyed in the first
        // case.
        Entity* gone = scene->getEntity("twin");
        scene->destroyEntity("twin");

        c.call(fader, gone);
        fader.update(0.5f);
        EXPECT_NEAR(c.crateAfter, fader.getTransparency(crate), 1e-6f);
        expectDrawnAt(crate, c.crateAfter, 1.0f);
        EXPECT_NEAR(c.pillarAfter, fader.getTransparency(pillar), 1e-6f);
        expectDrawnAt(pillar, c.pillarAfter, 0.5f);
        // Two for the crate and one for the pillar, whichever request was made.
        EXPECT_EQ(3u, added(original, names()).size()) << "only the live entities' copies";
    }
}

TEST_F(EntityFaderTest, FaderDestroyedAfterAnEntityWentRestoresTheOthers)
{
    {
        EntityFader fader;
        fader.ghost(scene, {}, 0.7f, 2, FadeEasing::Linear);
        fader.update(1);
        // No update comes between this and the end of the scope, so the destructor meets the dead
        // entity itself.
        scene->destroyEntity("twin");
    }
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(crate));
    EXPECT_EQ(std::vector<String>({"Glass"}), shown(pillar));
    EXPECT_EQ(original, names());
}

// An entity made where a destroyed one was is another entity: the fader holds nothing for it until asked,
// and then fades it with instances of its own.
TEST_F(EntityFaderTest, EntityMadeAtTheAddressOfADestroyedOneIsAnotherEntity)
{
    // Makes an entity that no scene manager owns, so that the test decides where it is built and
    // when it ends.
    struct LooseEntity : Entity {
        LooseEntity(const String& name, MeshPtr mesh) : Entity(name, mesh, nullptr) {}
    };
    // One place for both entities, so they are certain to have the same address. Two allocations
    // in a row would leave that to chance.
    alignas(LooseEntity) unsigned char place[sizeof(LooseEntity)];
    const MeshPtr mesh = MeshManager::getSingleton().getByName("crate");
    EntityFader fader;
    Calls calls;

    Entity* first = new (place) LooseEntity("first", mesh);
    fader.fadeTo(first, 1, 2, FadeEasing::Linear, calls(1));
    fader.update(1);
    const std::vector<String> firstCopies = added(original, names());
    ASSERT_EQ(2u, firstCopies.size());
    fader.fadeTo(twin, 1, 2, FadeEasing::Linear);
    // Called by hand because the storage is a local array, which delete must not be given. No
    // update follows, so the fader still has its record for this address when the second entity
    // appears there.
    first->~Entity();

    Entity* second = new (place) LooseEntity("second", mesh);
    // Comparing addresses alone would find the first entity's instance here and report its value
    // of 0.5.
    EXPECT_EQ(nullptr, fader.getInstance(second));
    EXPECT_EQ(0.0f, fader.getTransparency(second));
    EXPECT_FALSE(fader.isFading(second));
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(second));

    // Must drop the old record and make a new one. Continuing it would draw through an instance
    // tied to the sub-entities of the first entity.
    fader.fadeTo(second, 0.4f, 0, FadeEasing::Linear, calls(2));
    fader.update(1);
    EXPECT_EQ(0.4f, fader.getTransparency(second));
    expectDrawnAt(second, 0.4f, 1.0f);
    EXPECT_NEAR(0.5f, fader.getTransparency(twin), 1e-6f);
    // The first request ends as not arrived since its entity died, even though an entity at the
    // same address is being faded.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}, {2, true}}), calls.made);
    for (const String& name : firstCopies)
        EXPECT_FALSE(materials().resourceExists(name)) << name;

    // Ends the fader's hold on the second entity before it is destroyed by hand below.
    fader.restore(0);
    fader.update(0);
    EXPECT_EQ(std::vector<String>({"Crate", "Crate"}), shown(second));
    EXPECT_EQ(original, names());
    second->~Entity();
}

// ---- errors ----

TEST_F(EntityFaderTest, NullArgumentsAreRejectedAndChangeNothing)
{
    EntityFader fader;
    Calls calls;
    EXPECT_TRUE(throwsTarn([&] { fader.fadeTo(nullptr, 1, 1); }, Exception::ERR_INVALIDPARAMS, {"EntityFader"}));
    EXPECT_TRUE(throwsTarn(
        [&] {
            // The crate comes before the null entry, so a fader that took entities on while
            // checking them would already hold it. The null result below shows that the list is
            // rejected as a whole.
            fader.fadeTo({crate, nullptr}, 1, 1, FadeEasing::Linear, calls(1));
        },
        Exception::ERR_INVALIDPARAMS, {"EntityFader"}));
    EXPECT_TRUE(throwsTarn([&] { fader.ghost(nullptr, {}, 1, 1, FadeEasing::Linear, calls(2)); },
                           Exception::ERR_INVALIDPARAMS, {"scene manager"}));
    EXPECT_EQ(nullptr, fader.getInstance(crate));
    EXPECT_FALSE(fader.isFading());
    // Gives a completion queued by a rejected request the chance to be called. None may be.
    fader.update(1);
    EXPECT_TRUE(calls.made.empty());
    expectAllRestored();
}

// ---- frames ----

TEST_F(EntityFaderTest, AsFrameListenerItStepsByTheFramesTime)
{
    EntityFader fader;
    FrameEvent event;
    event.timeSinceLastFrame = 0.25f;
    fader.fadeTo(crate, 1, 1, FadeEasing::Linear);
    // A quarter of a second out of 1 gives 0.25. The true result is what lets the rendering go on.
    EXPECT_TRUE(fader.frameStarted(event));
    EXPECT_NEAR(0.25f, fader.getTransparency(crate), 1e-6f);

    // Driven by the root, the next frame draws the copy.
    camera->setPosition(0.5f, 0.5f, 10.0f);
    // The root keeps a pointer to the fader, so it is removed again before the fader goes out of
    // scope.
    root->addFrameListener(&fader);
    // With no duration, the fade arrives at whatever time the single frame reports, so the test
    // does not depend on the clock.
    fader.fadeTo(twin, 0.5f, 0);
    root->renderOneFrame();
    root->removeFrameListener(&fader);
    bool drewTwin = false;
    for (const RecordingRenderSystem::Draw& draw : recorder().getDraws()) {
        // The cast gives null for anything drawn that is not a sub-entity, and the parent then
        // picks those of the twin.
        const auto* drawn = dynamic_cast<const SubEntity*>(draw.renderable);
        if (drawn && drawn->getParent() == twin) {
            drewTwin = true;
            EXPECT_EQ(fader.getInstance(twin)->getSubEntityMaterialInstancesIterator().peekNext()->getCopyMaterial(),
                      draw.material);
            EXPECT_NEAR(0.5f, draw.material->getTechnique(0)->getPass(0)->getDiffuse().a, 1e-6f);
        }
    }
    // Without this, a frame that drew no part of the twin would pass, since the checks in the loop
    // would not have run.
    EXPECT_TRUE(drewTwin);
}

} // namespace
} // namespace TarnTest
