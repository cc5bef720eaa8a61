// Material instances, faders and transparency helpers that outlive the root: the material manager, and with it
// every material it listed and every sub-entity, is gone, so their destructors do nothing but let go of
// their handles, and throw nothing. Touching a sub-entity that is gone shows under AddressSanitizer.
#include "TransparencyTest.h"

#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/MaterialTransparencyHelper.h>

#include <memory>
#include <vector>

namespace TarnTest {
namespace {

using namespace Tarn;

class DestructionAfterRootTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        crate = makeMaterial("Crate", {2, 1});
        entity = makeEntity("crate", 2, {"Crate"});
    }

    std::weak_ptr<Material> crate;
    Entity* entity = nullptr;
};

TEST_F(DestructionAfterRootTest, SubEntityInstanceOnlyLetsGoOfItsMaterials)
{
    auto instance = std::make_unique<SubEntityMaterialInstance>(entity->getSubEntity(0));
    instance->setTransparency(0.5f);
    const std::weak_ptr<Material> copy = instance->getCopyMaterial();

    root.reset();
    ASSERT_FALSE(copy.expired());
    ASSERT_FALSE(crate.expired());
    instance.reset();

    EXPECT_TRUE(copy.expired());
    EXPECT_TRUE(crate.expired());
}

TEST_F(DestructionAfterRootTest, EntityInstanceOnlyLetsGoOfItsMaterials)
{
    auto fade = std::make_unique<EntityMaterialInstance>(entity);
    fade->setTransparency(0.5f);
    std::vector<std::weak_ptr<Material>> copies;
    auto it = fade->getSubEntityMaterialInstancesIterator();
    while (it.hasMoreElements())
        copies.emplace_back(it.getNext()->getCopyMaterial());
    ASSERT_EQ(2u, copies.size());

    root.reset();
    fade.reset();

    for (const auto& copy : copies)
        EXPECT_TRUE(copy.expired());
    EXPECT_TRUE(crate.expired());
}

// Gone with the root mid-fade: the next update drops the fade, and its request counts it as not arrived.
TEST_F(DestructionAfterRootTest, FaderOnlyLetsGoOfItsMaterials)
{
    auto fader = std::make_unique<EntityFader>();
    std::vector<bool> calls;
    fader->ghost(scene, {}, 0.5f, 2, FadeEasing::Linear, [&](bool arrived) { calls.push_back(arrived); });
    fader->update(1);
    std::vector<std::weak_ptr<Material>> copies;
    auto it = fader->getInstance(entity)->getSubEntityMaterialInstancesIterator();
    while (it.hasMoreElements())
        copies.emplace_back(it.getNext()->getCopyMaterial());
    ASSERT_EQ(2u, copies.size());

    root.reset();
    EXPECT_FALSE(fader->isFading());
    fader->update(1);
    EXPECT_EQ(std::vector<bool>{false}, calls);
    for (const auto& copy : copies)
        EXPECT_TRUE(copy.expired());
    fader.reset();
    EXPECT_TRUE(crate.expired());
}

TEST_F(DestructionAfterRootTest, TransparencyHelperOnlyLetsGoOfItsMaterials)
{
    // Switched on, so that it would otherwise restore the material as well as remove its backup.
    auto helper = std::make_unique<MaterialTransparencyHelper>("Crate");
    helper->setManualAlphaEnabled(true);

    root.reset();
    ASSERT_FALSE(crate.expired());
    helper.reset();

    EXPECT_TRUE(crate.expired());
}

} // namespace
} // namespace TarnTest
