// Running out of memory: each allocation an operation makes, the engine's included, is made to fail in
// turn, and whatever the operation leaves behind must be whole, with nothing registered that nobody owns.
//
// This program replaces the global operator new; until a test arms it, it only forwards to malloc.
#include "TransparencyTest.h"

#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/MaterialTransparencyHelper.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

namespace {

// The number of allocations that still succeed before one fails; negative: none fails.
long allocationsBeforeFailure = -1;

} // namespace

// The replacement pairs malloc with free itself; once inlined, the compiler sees free() after new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

__attribute__((visibility("default"))) void* operator new(std::size_t size)
{
    // The counter goes back to negative before the throw, so one arming fails one allocation:
    // whatever allocates during unwinding or in a catch block succeeds again. The negative value
    // also tells the test afterwards that the failure was reached.
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    // Armed with 2, two allocations pass (2 to 1, 1 to 0) and the third throws. A negative counter
    // is left alone.
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for no
    // bytes asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

__attribute__((visibility("default"))) void operator delete(void* p) noexcept
{
    std::free(p);
}

// The compiler may call this sized form instead of the plain one. Both must hand the block to
// free, since it came from malloc.
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace TarnTest {
namespace {

using namespace Tarn;

class AllocationFailureTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        // The base class comes first because the material and the entity need the engine it sets
        // up. The list of names is taken last, so it contains Crate and no copy.
        TransparencyTest::SetUp();
        crate = makeMaterial("Crate", {2, 1}, ColourValue(0.8f, 0.6f, 0.4f, 1.0f));
        entity = makeEntity("crate", 3, {"Crate"});
        before = names();
    }

    // Runs `operation` once for each allocation it makes, that allocation failing; `afterFailure` checks
    // what a failed run left. Returns the number of runs that failed; the last run succeeds.
    static int failEachAllocation(const std::function<void()>& operation, const std::function<void()>& afterFailure)
    {
        // There is no upper bound: the loop ends with the run that makes no more than n
        // allocations. An operation with three allocations fails for n = 0, 1 and 2, then gets
        // through with n = 3 and the counter at 0, so 3 is returned.
        for (long n = 0;; ++n) {
            bool failed = false;
            allocationsBeforeFailure = n;
            try {
                operation();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // Read before disarming, because this and not the exception decides whether to go on.
            // An operation that swallows the bad_alloc still used up its failure, so later
            // allocations remain to be tried.
            const bool reachedTheFailure = allocationsBeforeFailure < 0;
            // A run that got through can leave the counter at 0 or above, and the next allocation
            // of the test itself would then throw.
            allocationsBeforeFailure = -1;
            if (failed)
                afterFailure();
            if (!reachedTheFailure)
                return static_cast<int>(n);
            // A failed ASSERT inside a lambda returns from that lambda alone. Without this check
            // the loop would go on with a broken state and repeat the failure for each remaining
            // n.
            if (::testing::Test::HasFatalFailure())
                return static_cast<int>(n);
        }
    }

    void expectSceneAsBefore() const
    {
        EXPECT_EQ(before, names());
        for (unsigned int i = 0; i < entity->getNumSubEntities(); ++i)
            EXPECT_EQ("Crate", entity->getSubEntity(i)->getMaterialName()) << "sub-entity " << i;
    }

    MaterialPtr crate;
    Entity* entity = nullptr;
    std::vector<String> before;
};

TEST_F(AllocationFailureTest, FailuresReachTheEngine)
{
    allocationsBeforeFailure = 0;
    EXPECT_THROW(materials().create("Unlucky"), std::bad_alloc);
    // Disarms in case create() threw nothing. Otherwise the next allocation, in the check below,
    // would be the one to fail.
    allocationsBeforeFailure = -1;
    EXPECT_FALSE(materials().resourceExists("Unlucky"));
}

TEST_F(AllocationFailureTest, FailedCopyLeavesTheInstanceWithoutOneOrWithAWholeOne)
{
    SubEntity* sub = entity->getSubEntity(0);
    bool copyShown = false;
    const int failures = failEachAllocation(
        [&] {
            // The instance lives inside the operation, so each run starts with a fresh one and the
            // check after a failure sees the scene once it has been destroyed.
            SubEntityMaterialInstance instance(sub);
            try {
                instance.setTransparency(0.5f);
            } catch (const std::bad_alloc&) {
                // Examined here, while the instance still exists. The counter is negative by now,
                // so these checks may allocate.
                const MaterialPtr copy = instance.getCopyMaterial();
                const auto added = TransparencyTest::added(before, names());
                EXPECT_EQ(copy ? std::vector<String>{copy->getName()} : std::vector<String>{}, added);
                if (copy) {
                    // Two techniques with 2 and 1 passes make 3. Fewer would mean that a
                    // half-filled copy was kept.
                    EXPECT_EQ(3u, passes(*copy).size());
                }
                // Passed on so that failEachAllocation counts the run as failed and calls its
                // check.
                throw;
            }
            copyShown = instance.getCopyMaterial() && sub->getMaterialName() == instance.getCopyMaterial()->getName();
        },
        [&] { expectSceneAsBefore(); });
    // Without a single failed run the checks above would have passed without being made.
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(copyShown);
    expectSceneAsBefore();
}

TEST_F(AllocationFailureTest, FailedEntityInstanceLeavesNothingBehind)
{
    const int failures = failEachAllocation(
        [&] {
            // Unwinding destroys the instance before the scene is checked, so the check covers a
            // constructor that throws as well as a destructor that cleans up after a half-done
            // change.
            EntityMaterialInstance fade(entity);
            fade.setTransparency(0.5f);
            fade.setMaterialName("Crate");
        },
        [&] { expectSceneAsBefore(); });
    EXPECT_GT(failures, 0);
    expectSceneAsBefore();
}

TEST_F(AllocationFailureTest, FailedFadeLeavesNothingBehind)
{
    const int failures = failEachAllocation(
        [&] {
            EntityFader fader;
            fader.ghost(scene, {}, 0.5f, 1, FadeEasing::Linear, [](bool) {});
            // Stops half-way, so that the copies exist when the restore is asked for. The restore
            // then takes a zero step to end.
            fader.update(0.5f);
            fader.restore(0);
            fader.update(0);
        },
        [&] { expectSceneAsBefore(); });
    EXPECT_GT(failures, 0);
    expectSceneAsBefore();
}

// A fader that holds an entity already takes on two more: a failure leaves it holding exactly the first.
TEST_F(AllocationFailureTest, FailedFadeOfMoreLeavesTheHeldOnesAsTheyWere)
{
    const std::vector<Entity*> more{makeEntity("left", 2, {"Crate"}), makeEntity("right", 1, {"Crate"})};
    // Declared outside the operation, so the same fader goes through all the failures: a run that
    // left something half-added would disturb the next one.
    EntityFader fader;
    fader.fadeTo(entity, 0.5f, 0);
    fader.update(0);
    const auto held = names();
    const int failures = failEachAllocation([&] { fader.fadeTo(more, 0.25f, 0); },
                                            [&] {
                                                for (const Entity* e : more)
                                                    EXPECT_EQ(nullptr, fader.getInstance(e)) << e->getName();
                                                EXPECT_FALSE(fader.isFading());
                                                // Fatal, because the lines below rely on the entity
                                                // being held. failEachAllocation sees the failure
                                                // and stops.
                                                ASSERT_NE(nullptr, fader.getInstance(entity));
                                                EXPECT_EQ(0.5f, fader.getTransparency(entity));
                                                EXPECT_EQ(held, names());
                                            });
    EXPECT_GT(failures, 0);
    // The last run succeeded, so its two fades are still waiting. With no duration they arrive at
    // this step.
    fader.update(0);
    for (const Entity* e : more)
        EXPECT_EQ(0.25f, fader.getTransparency(e)) << e->getName();
    EXPECT_EQ(0.5f, fader.getTransparency(entity));
    fader.restore(0);
    fader.update(0);
    for (const Entity* e : more) {
        EXPECT_EQ(nullptr, fader.getInstance(e)) << e->getName();
        EXPECT_EQ("Crate", e->getSubEntity(0)->getMaterialName()) << e->getName();
    }
    expectSceneAsBefore();
}

// Any allocation during the armed steps would throw.
TEST_F(AllocationFailureTest, FaderStepsAllocateNothingOnceTheCopiesExist)
{
    EntityFader fader;
    int completions = 0;
    fader.ghost(scene, {}, 0.8f, 2, FadeEasing::EaseInOut, [&](bool) { ++completions; });
    fader.update(0.1f); // makes the copies
    // Armed with 0, the very first allocation throws and turns the counter negative. Finding 0
    // afterwards therefore proves that none was made, even if an exception had been swallowed
    // inside.
    allocationsBeforeFailure = 0;
    EXPECT_NO_THROW({
        fader.update(0.5f);
        fader.update(2); // arrives and calls the completion
    });
    EXPECT_EQ(0, allocationsBeforeFailure) << "an allocation was made";
    allocationsBeforeFailure = -1;
    EXPECT_EQ(1, completions);

    // Asked for while disarmed: the request itself may allocate, the steps that follow may not,
    // including the one that removes the copies.
    fader.restore(1, FadeEasing::Linear, [&](bool) { ++completions; });
    allocationsBeforeFailure = 0;
    EXPECT_NO_THROW({
        fader.update(0.5f);
        fader.update(0.5f); // ends every instance
    });
    EXPECT_EQ(0, allocationsBeforeFailure) << "an allocation was made";
    allocationsBeforeFailure = -1;
    EXPECT_EQ(2, completions);
    expectSceneAsBefore();
}

TEST_F(AllocationFailureTest, FailedHelperConstructionRegistersNothing)
{
    const auto look = snapshot(*crate);
    const int failures = failEachAllocation([&] { MaterialTransparencyHelper helper("Crate"); },
                                            [&] {
                                                EXPECT_EQ(before, names());
                                                EXPECT_TRUE(crate->sameLookAs(*look));
                                            });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(before, names());
}

TEST_F(AllocationFailureTest, FailedSwitchKeepsTheHelperInAStateItCanLeave)
{
    const auto look = snapshot(*crate);
    // One helper goes through all the runs, so the check after a failure has to bring it back to
    // switched off for the next run to start from there.
    MaterialTransparencyHelper helper("Crate");
    const int failures = failEachAllocation(
        [&] {
            helper.setManualAlphaEnabled(true);
            helper.setManualAlphaEnabled(false);
        },
        [&] {
            if (!helper.getManualAlphaEnabled()) {
                EXPECT_TRUE(crate->sameLookAs(*look));
            } else {
                // Runs with the allocator disarmed: a helper that reports itself switched on after
                // a failure must still hold what it needs to put the material back.
                helper.setManualAlphaEnabled(false);
                EXPECT_FALSE(helper.getManualAlphaEnabled());
                EXPECT_TRUE(crate->sameLookAs(*look)) << "switching off again restores the material";
            }
        });
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(crate->sameLookAs(*look));
}

} // namespace
} // namespace TarnTest
