// Material instances whose entity is destroyed first, alone or with its scene manager: whatever is asked of
// them afterwards touches no freed sub-entity (AddressSanitizer shows it), their copies leave the material
// manager, nothing keeps a material alive, and what other entities show is untouched.
#include "TransparencyTest.h"

#include <TarnExtension/EntityMaterialInstance.h>

#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace TarnTest {
namespace {

using namespace Tarn;

class DestroyedEntityTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        makeMaterial("Crate", {1, 2}, ColourValue(0.8f, 0.6f, 0.4f, 1.0f));
        makeMaterial("Steel");
        bystander = makeEntity("bystander", 1, {"Crate"});
        makeMesh("box", 2, {"Crate"});
        before = names();
    }

    // Every copy the instance holds, as it stands now.
    static std::vector<std::weak_ptr<Material>> copies(EntityMaterialInstance& fade)
    {
        std::vector<std::weak_ptr<Material>> result;
        auto it = fade.getSubEntityMaterialInstancesIterator();
        while (it.hasMoreElements())
            result.emplace_back(it.getNext()->getCopyMaterial());
        return result;
    }

    Entity* bystander = nullptr;
    std::vector<String> before;
};

// What is asked of an instance after its entity went; atOnce: its copy leaves the material manager then,
// not only with the instance.
struct LaterCall {
    const char* what;
    std::function<void(SubEntityMaterialInstance&)> call;
    bool atOnce;
};

TEST_F(DestroyedEntityTest, SubEntityInstanceTouchesNothingAndLetsItsCopyGo)
{
    const LaterCall calls[] = {
        {"nothing before its end", [](SubEntityMaterialInstance&) {}, false},
        {"a transparency", [](SubEntityMaterialInstance& i) { i.setTransparency(0.3f); }, true},
        {"transparency 0", [](SubEntityMaterialInstance& i) { i.setTransparency(0); }, true},
        {"disabling", [](SubEntityMaterialInstance& i) { i.setEnabled(false); }, true},
        {"enabling", [](SubEntityMaterialInstance& i) { i.setEnabled(true); }, true},
        {"a material name", [](SubEntityMaterialInstance& i) { i.setMaterialName("Steel"); }, true},
        {"a copy of it that fades",
         [](SubEntityMaterialInstance& i) { SubEntityMaterialInstance(i).setTransparency(0.2f); }, true},
    };
    for (const LaterCall& c : calls) {
        SCOPED_TRACE(c.what);
        Entity* doomed = scene->createEntity("doomed", "box");
        auto instance = std::make_unique<SubEntityMaterialInstance>(doomed->getSubEntity(1));
        instance->setTransparency(0.5f);
        const std::weak_ptr<Material> copy = instance->getCopyMaterial();
        ASSERT_EQ(1u, added(before, names()).size());

        scene->destroyEntity("doomed");
        c.call(*instance);
        EXPECT_EQ(c.atOnce, before == names());
        instance.reset();

        EXPECT_EQ(before, names());
        EXPECT_TRUE(copy.expired()) << "nothing may keep the copy alive";
        EXPECT_EQ("Crate", bystander->getSubEntity(0)->getMaterialName());
    }
}

// The sub-entity that an assignment leaves behind gets its original back only while its entity is there.
TEST_F(DestroyedEntityTest, AssignmentToOrFromAnInstanceOfADestroyedEntityTouchesOnlyTheLiveSubEntity)
{
    for (const bool fromDestroyed : {true, false}) {
        SCOPED_TRACE(fromDestroyed ? "assigned from the destroyed one" : "assigned to the destroyed one");
        SubEntity* live = bystander->getSubEntity(0);
        SubEntityMaterialInstance alive(live);
        alive.setTransparency(0.5f);
        Entity* doomed = scene->createEntity("doomed", "box");
        auto gone = std::make_unique<SubEntityMaterialInstance>(doomed->getSubEntity(0));
        gone->setTransparency(0.4f);
        scene->destroyEntity("doomed");

        if (fromDestroyed) {
            alive = *gone;
            EXPECT_EQ("Crate", live->getMaterialName()) << "left behind with its original";
            alive.setTransparency(0.7f);
            EXPECT_EQ("Crate", live->getMaterialName());
        } else {
            *gone = alive;
            gone->setTransparency(0.7f); // now drives the live sub-entity
            ASSERT_TRUE(gone->getCopyMaterial());
            EXPECT_EQ(gone->getCopyMaterial()->getName(), live->getMaterialName());
            EXPECT_EQ(1u, added(before, names()).size());
        }
        gone.reset();
        alive.setTransparency(0);
    }
    EXPECT_EQ(before, names());
    EXPECT_EQ("Crate", bystander->getSubEntity(0)->getMaterialName());
}

// A sub-entity made where one of a destroyed entity was is another one: an instance of it that takes over
// the gone one's values leaves it its original, as for any other sub-entity.
TEST_F(DestroyedEntityTest, SubEntityMadeWhereAGoneOnesWasIsAnotherOne)
{
    SubMesh* subMesh = MeshManager::getSingleton().getByName("box")->getSubMesh(0);
    alignas(SubEntity) unsigned char place[sizeof(SubEntity)];
    auto* first = new (place) SubEntity(scene->createEntity("doomed", "box"), subMesh);
    first->setMaterialName("Crate");
    SubEntityMaterialInstance gone(first);
    gone.setTransparency(0.4f);
    scene->destroyEntity("doomed");
    first->~SubEntity();

    auto* second = new (place) SubEntity(bystander, subMesh);
    second->setMaterialName("Crate");
    {
        SubEntityMaterialInstance instance(second);
        instance.setTransparency(0.5f);
        instance = gone;
        EXPECT_EQ("Crate", second->getMaterialName()) << "left behind with its original";
        EXPECT_EQ(second->getMaterial(), materials().getByName("Crate"));
    }
    EXPECT_EQ("Crate", second->getMaterialName());
    second->~SubEntity();
}

// A sub-entity of no entity has a lifetime of its own, and is faded as any other.
TEST_F(DestroyedEntityTest, SubEntityOfNoEntityIsFadedAsAnyOther)
{
    SubEntity loose(nullptr, MeshManager::getSingleton().getByName("box")->getSubMesh(0));
    loose.setMaterialName("Crate");
    {
        SubEntityMaterialInstance instance(&loose);
        instance.setTransparency(0.5f);
        ASSERT_TRUE(instance.getCopyMaterial());
        EXPECT_EQ(instance.getCopyMaterial()->getName(), loose.getMaterialName());
        instance.setEnabled(false);
        EXPECT_EQ("Crate", loose.getMaterialName());
        instance.setEnabled(true);
        instance.setMaterialName("Steel");
        EXPECT_EQ(instance.getCopyMaterial()->getName(), loose.getMaterialName());
    }
    EXPECT_EQ("Steel", loose.getMaterialName());
    EXPECT_EQ(before, names());
}

// An assignment to the entity replaces its sub-entities: the instance made before reaches none of the
// new ones, touches none of the old, and its copies leave the material manager.
TEST_F(DestroyedEntityTest, AssignmentToTheEntityLeavesTheInstanceWithNothingToTouch)
{
    Entity* crate = scene->createEntity("crate", "box");
    auto fade = std::make_unique<EntityMaterialInstance>(crate);
    fade->setTransparency(0.5f);
    const auto held = copies(*fade);
    ASSERT_EQ(2u, added(before, names()).size());

    *crate = *bystander;
    fade->setTransparency(0.7f);
    fade->setEnabled(false);
    for (const auto& copy : held)
        EXPECT_TRUE(copy.expired());
    EXPECT_EQ(before, names());
    ASSERT_EQ(1u, crate->getNumSubEntities());
    EXPECT_EQ("Crate", crate->getSubEntity(0)->getMaterialName());
    fade.reset();
    EXPECT_EQ("Crate", crate->getSubEntity(0)->getMaterialName());
    EXPECT_EQ(before, names());
}

TEST_F(DestroyedEntityTest, EntityInstanceTouchesNothingAndLetsItsCopiesGo)
{
    for (const bool withItsManager : {false, true}) {
        SCOPED_TRACE(withItsManager ? "destroyed with its scene manager" : "destroyed alone");
        SceneManager* owner = withItsManager ? root->createSceneManager("owner") : scene;
        auto fade = std::make_unique<EntityMaterialInstance>(owner->createEntity("doomed", "box"));
        fade->setTransparency(0.5f);
        const auto held = copies(*fade);
        ASSERT_EQ(2u, added(before, names()).size());

        if (withItsManager)
            root->destroySceneManager(owner);
        else
            scene->destroyEntity("doomed");
        fade->setSceneBlending(SBT_ADD);
        fade->setTransparency(0.8f);
        EXPECT_EQ(before, names()) << "the copies leave at the first call";
        EXPECT_EQ(0.8f, fade->getTransparency());
        fade->setEnabled(false);
        fade->setMaterialName("Steel");
        fade.reset();

        EXPECT_EQ(before, names());
        for (const auto& copy : held)
            EXPECT_TRUE(copy.expired());
        EXPECT_EQ("Crate", bystander->getSubEntity(0)->getMaterialName());
    }
}

} // namespace
} // namespace TarnTest
