// Material instances while the material manager fails on purpose: the clone that makes a copy material
// throws. The engine's exception reaches the caller, the copy stays as it was (none), the sub-entity keeps
// what it showed, nothing is left registered, and the next call once the engine works makes the copy.
// Leaks show under LeakSanitizer.
#include "TransparencyTest.h"

#include <EngineFaults.h>
#include <ExpectTarnException.h>

#include <TarnExtension/EntityMaterialInstance.h>

#include <functional>
#include <limits>

namespace TarnTest {
namespace {

using namespace Tarn;

class MaterialInstanceFailureTest : public TransparencyTest {
protected:
    void SetUp() override
    {
        TransparencyTest::SetUp();
        makeMaterial("Crate", {2, 1}, ColourValue(0.8f, 0.6f, 0.4f, 1.0f));
        makeMaterial("Stone", {1}, ColourValue(0.5f, 0.5f, 0.5f, 1.0f));
        entity = makeEntity("crate", 3, {"Crate"});
    }

    // The next material the manager is asked to make fails.
    static void failNextMaterial() { failCreateCall(materials(), 1); }

    static bool injected(const std::function<void()>& call)
    {
        return throwsTarn(call, Exception::ERR_INTERNAL_ERROR, {"Injected failure", "Crate"});
    }

    Entity* entity = nullptr;
};

TEST_F(MaterialInstanceFailureTest, FailedCopyLeavesNoCopyAndTheSubEntityAsItWas)
{
    // The transparency is stored, clamped, before the copy is asked for.
    struct Case {
        float given;
        float stored;
    };
    const Case cases[] = {{0.5f, 0.5f}, {7.0f, 1.0f}, {std::numeric_limits<float>::infinity(), 1.0f}};
    SubEntity* sub = entity->getSubEntity(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::vector<String> before = names();
        SubEntityMaterialInstance instance(sub);
        failNextMaterial();
        EXPECT_TRUE(injected([&] { instance.setTransparency(c.given); }));
        EXPECT_EQ(instance.getCopyMaterial(), nullptr);
        EXPECT_FLOAT_EQ(instance.getTransparency(), c.stored);
        EXPECT_EQ(sub->getMaterialName(), "Crate");
        EXPECT_EQ(names(), before);

        // The engine works again: the same call makes and shows the copy.
        instance.setTransparency(c.given);
        ASSERT_NE(instance.getCopyMaterial(), nullptr);
        EXPECT_EQ(sub->getMaterialName(), instance.getCopyMaterial()->getName());
    }
}

TEST_F(MaterialInstanceFailureTest, FailedCopyOfANewMaterialLeavesTheNewOriginalShown)
{
    const std::vector<String> before = names();
    SubEntity* sub = entity->getSubEntity(0);
    {
        SubEntityMaterialInstance instance(sub);
        instance.setTransparency(0.3f);
        const String oldCopy = instance.getCopyMaterial()->getName();

        failCreateCall(materials(), 1);
        EXPECT_TRUE(throwsTarn([&] { instance.setMaterialName("Stone"); }, Exception::ERR_INTERNAL_ERROR,
                               {"Injected failure", "Stone"}));
        // The old copy is gone, the sub-entity shows the new material itself, and there is no copy of it.
        EXPECT_FALSE(materials().resourceExists(oldCopy));
        EXPECT_EQ(instance.getCopyMaterial(), nullptr);
        EXPECT_EQ(sub->getMaterialName(), "Stone");
        EXPECT_EQ(names(), before);

        instance.setTransparency(0.3f);
        ASSERT_NE(instance.getCopyMaterial(), nullptr);
        EXPECT_EQ(instance.getCopyMaterial()->getName().rfind("Stone", 0), 0u);
        EXPECT_EQ(sub->getMaterialName(), instance.getCopyMaterial()->getName());
    }
    // The instance gives the sub-entity its latest original back.
    EXPECT_EQ(sub->getMaterialName(), "Stone");
    EXPECT_EQ(names(), before);
}

TEST_F(MaterialInstanceFailureTest, EntityInstanceStopsAtTheFailingSubEntity)
{
    const std::vector<String> before = names();
    {
        EntityMaterialInstance fade(entity);
        // The second sub-entity's copy fails: the first keeps its copy, the second and third their material.
        failCreateCall(materials(), 2);
        EXPECT_TRUE(injected([&] { fade.setTransparency(0.5f); }));
        EXPECT_FLOAT_EQ(fade.getTransparency(), 0.5f);
        auto instances = fade.getSubEntityMaterialInstancesIterator();
        SubEntityMaterialInstance* first = instances.getNext();
        ASSERT_NE(first->getCopyMaterial(), nullptr);
        EXPECT_EQ(entity->getSubEntity(0)->getMaterialName(), first->getCopyMaterial()->getName());
        for (unsigned int i = 1; i < 3; ++i) {
            EXPECT_EQ(instances.getNext()->getCopyMaterial(), nullptr) << "sub-entity " << i;
            EXPECT_EQ(entity->getSubEntity(i)->getMaterialName(), "Crate") << "sub-entity " << i;
        }
        EXPECT_EQ(added(before, names()), std::vector<String>{first->getCopyMaterial()->getName()});

        // Calling again finishes the job.
        fade.setTransparency(0.5f);
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_NE(entity->getSubEntity(i)->getMaterialName(), "Crate") << "sub-entity " << i;
        EXPECT_EQ(added(before, names()).size(), 3u);
    }
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(entity->getSubEntity(i)->getMaterialName(), "Crate") << "sub-entity " << i;
    EXPECT_EQ(names(), before);
}

} // namespace
} // namespace TarnTest
