// MaterialTransparencyHelper while the engine fails on purpose (its backup name already taken, the
// material manager failing the clone), and the material left behind by helpers that share a backup.
// A failed construction passes the engine's exception on and leaves every material, the one in the way
// included, as it was; leaks show under LeakSanitizer.
#include "TransparencyTest.h"

#include <EngineFaults.h>
#include <ExpectTarnException.h>

#include <TarnExtension/MaterialTransparencyHelper.h>

#include <cstdint>
#include <new>

namespace TarnTest {
namespace {

using namespace Tarn;

class MaterialTransparencyHelperFailureTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        glass = makeMaterial("Glass", {2, 1}, ColourValue(0.2f, 0.4f, 0.6f, 1.0f));
        glass->getTechnique(0)->getPass(0)->createTextureUnitState("frost");
        look = snapshot(*glass);
    }

    MaterialPtr glass;
    std::unique_ptr<Material> look;
};

TEST_F(MaterialTransparencyHelperFailureTest, TakenBackupNameFailsTheConstructionAndTouchesNothing)
{
    // The backup is named after the helper's address: a helper built here finds its name taken.
    alignas(MaterialTransparencyHelper) unsigned char storage[sizeof(MaterialTransparencyHelper)];
    const String taken =
        "MaterialTransparencyHelper" + std::to_string(static_cast<long>(reinterpret_cast<std::intptr_t>(storage)));
    const MaterialPtr squatter = makeMaterial(taken, {1}, ColourValue::Red);
    const auto squatterLook = snapshot(*squatter);
    const std::vector<String> before = names();

    EXPECT_TRUE(throwsTarn(
        [&] {
            auto* helper = new (storage) MaterialTransparencyHelper("Glass");
            helper->~MaterialTransparencyHelper();
        },
        Exception::ERR_DUPLICATE_ITEM, {"'" + taken + "'"}));
    EXPECT_EQ(names(), before);
    EXPECT_EQ(materials().getByName(taken), squatter);
    EXPECT_TRUE(squatter->sameLookAs(*squatterLook));
    EXPECT_TRUE(glass->sameLookAs(*look));

    // Elsewhere the helper works as usual, and lets the material in the way be.
    {
        MaterialTransparencyHelper helper("Glass");
        helper.setManualAlphaEnabled(true);
        EXPECT_EQ(names().size(), before.size() + 1);
    }
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(glass->sameLookAs(*look));
}

TEST_F(MaterialTransparencyHelperFailureTest, FailedCloneFailsTheConstructionAndRegistersNothing)
{
    const std::vector<String> before = names();
    failCreateCall(materials(), 1);
    EXPECT_TRUE(throwsTarn([] { MaterialTransparencyHelper helper("Glass"); }, Exception::ERR_INTERNAL_ERROR,
                           {"Injected failure", "MaterialTransparencyHelper"}));
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(glass->sameLookAs(*look));
}

// Found by fuzzing: assigning a sharer that is off over one that is on used to drop the "on" without
// restoring, so that no helper undid the added layer and the material stayed changed for good.
TEST_F(MaterialTransparencyHelperFailureTest, SharersLeaveTheMaterialAsItWasWhateverIsAssigned)
{
    // The first pass has the unit "frost"; each helper switched on adds a layer after the units it finds.
    struct Case {
        bool targetOn;
        bool sourceOn;
        unsigned short unitsAfterAssignment;
    };
    const Case cases[] = {
        {true, true, 3},
        {true, false, 1},
        {false, true, 2},
        {false, false, 1},
    };
    const std::vector<String> before = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "target " << (c.targetOn ? "on" : "off") << ", source " << (c.sourceOn ? "on" : "off"));
        {
            MaterialTransparencyHelper source("Glass");
            MaterialTransparencyHelper target(source);
            target.setManualAlphaEnabled(c.targetOn);
            source.setManualAlphaEnabled(c.sourceOn);

            target = source;
            EXPECT_EQ(target.getManualAlphaEnabled(), c.sourceOn);
            EXPECT_EQ(glass->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), c.unitsAfterAssignment);
            EXPECT_EQ(glass->sameLookAs(*look), c.unitsAfterAssignment == 1);
        }
        EXPECT_TRUE(glass->sameLookAs(*look));
        EXPECT_EQ(names(), before);
    }
}

} // namespace
} // namespace TarnTest
