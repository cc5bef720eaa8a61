/*
 * Exercises materials as a tree of techniques, passes and texture units, together with the manager
 * that registers them by name. A manager has to be alive before materials can be created or
 * cloned, but a material held by a shared pointer outlives it. Cloning and assignment both copy
 * the tree deeply; cloning registers a new name, while assignment keeps the target's own name,
 * group and address. Further tests pin down blending, equality of look and the errors for bad
 * names and indices, and typed tests hold three managers to the same singleton rules.
 */
#include "ExpectTarnException.h"

#include <Tarn/Buffer.h>
#include <Tarn/Material.h>
#include <Tarn/Mesh.h>
#include <Tarn/String.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Tarn;
using TarnTest::throwsTarn;

// ---- the three managers made here are singletons alike ----

template <typename Manager>
class ManagerSingleton : public ::testing::Test {
};

// Serves twice: the test framework uses it to label each typed run, and the test body uses it as
// the text a singleton error must contain.
struct ManagerNames {
    template <typename T>
    static std::string GetName(int)
    {
        if (std::is_same_v<T, MaterialManager>)
            return "MaterialManager";
        if (std::is_same_v<T, MeshManager>)
            return "MeshManager";
        // This is the fallback for whatever type is not matched above. A further manager added to
        // the list of types needs its own branch, or it would be expected to report itself under
        // this name.
        return "HardwareBufferManager";
    }
};

using Managers = ::testing::Types<MaterialManager, MeshManager, HardwareBufferManager>;
TYPED_TEST_SUITE(ManagerSingleton, Managers, ManagerNames);

TYPED_TEST(ManagerSingleton, OneLiveInstanceReachedBySingleton)
{
    const std::string name = ManagerNames::GetName<TypeParam>(0);
    // Holds only if no earlier test has left a manager of this type alive, so managers in these
    // tests live in fixtures or local scopes.
    EXPECT_EQ(TypeParam::getSingletonPtr(), nullptr);
    EXPECT_TRUE(throwsTarn([] { TypeParam::getSingleton(); }, Exception::ERR_INVALID_STATE, {name}));
    {
        TypeParam manager;
        EXPECT_EQ(&TypeParam::getSingleton(), &manager);
        EXPECT_EQ(TypeParam::getSingletonPtr(), &manager);
        // The constructor throws, so the second object never comes into being and its own
        // destructor does not run. Bases already constructed are still unwound, though, and that
        // must not clear the pointer to the first instance.
        EXPECT_TRUE(throwsTarn([] { TypeParam second; }, Exception::ERR_INVALID_STATE, {name}));
        // The refused second instance did not unseat the live one.
        EXPECT_EQ(TypeParam::getSingletonPtr(), &manager);
    }
    EXPECT_EQ(TypeParam::getSingletonPtr(), nullptr);
    // Once the first instance has ended, a new one is accepted, so the refusal depends on a live
    // instance and not on one having existed before.
    TypeParam again;
    EXPECT_EQ(&TypeParam::getSingleton(), &again);
}

// ---- materials ----

class MaterialTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so every test starts with an empty manager
    // and may reuse names such as "Rich" or "Taken".
    MaterialManager manager;

    // Two techniques, the first with two passes, the second pass with a texture unit: enough shape to
    // see a deep copy.
    MaterialPtr makeRich(const String& name)
    {
        MaterialPtr m = manager.create(name, "Props");
        // A created material already has one technique with one pass, so the first pass is fetched
        // here and only the second has to be made.
        Pass* first = m->getTechnique(0)->getPass(0);
        first->setDiffuse(ColourValue(0.8f, 0.6f, 0.4f, 1));
        first->setCullingMode(CULL_NONE);
        Pass* second = m->getTechnique(0)->createPass();
        second->setAmbient(ColourValue::Red);
        TextureUnitState* unit = second->createTextureUnitState("wood.png");
        unit->setAlphaOperation(LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, 0.3f, 1.0f, 0.0f);
        // Unlike a new material, a new technique starts without passes. The pass made here is
        // therefore index 0 of technique 1, which the clone test relies on.
        m->createTechnique()->createPass()->setDepthWriteEnabled(false);
        return m;
    }
};

TEST_F(MaterialTest, CreateGivesOneTechniqueOfOnePass)
{
    MaterialPtr m = manager.create("Crate");
    EXPECT_EQ(m->getName(), "Crate");
    EXPECT_EQ(m->getGroup(), ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    ASSERT_EQ(m->getNumTechniques(), 1);
    EXPECT_EQ(m->getTechnique(0)->getNumPasses(), 1);
    // Each level points back to its owner: technique to material and pass to technique. The copy
    // tests check the same links, because a copied part must not still point into its source.
    EXPECT_EQ(m->getTechnique(0)->getParent(), m.get());
    EXPECT_EQ(m->getTechnique(0)->getPass(0)->getParent(), m->getTechnique(0));
    EXPECT_EQ(m->getBestTechnique(), m->getTechnique(0));
    // Back faces, which turn clockwise on screen, are culled unless a pass says otherwise.
    EXPECT_EQ(m->getTechnique(0)->getPass(0)->getCullingMode(), CULL_CLOCKWISE);
    EXPECT_EQ(manager.create("Stone", "Walls")->getGroup(), "Walls");
}

TEST_F(MaterialTest, FindExistsRemove)
{
    // Created in the order b, a, c, so the sorted list expected below cannot come from creation
    // order.
    MaterialPtr b = manager.create("b");
    MaterialPtr a = manager.create("a");
    manager.create("c");
    EXPECT_EQ(manager.getByName("a"), a);
    EXPECT_EQ(manager.getByName("nothing"), nullptr);
    EXPECT_TRUE(manager.resourceExists("b"));
    // Names are matched with regard to case, so "B" does not find "b".
    EXPECT_FALSE(manager.resourceExists("B"));
    EXPECT_EQ(manager.getResourceNames(), (std::vector<String>{"a", "b", "c"}));

    manager.remove("b");
    EXPECT_FALSE(manager.resourceExists("b"));
    EXPECT_EQ(manager.getByName("b"), nullptr);
    EXPECT_EQ(b->getName(), "b"); // a holder keeps its material
    // A count of 1 means this variable is the sole owner: the manager has let go of its reference
    // and no other holder remains.
    EXPECT_EQ(b.use_count(), 1);

    // Removing a name that is already gone, or was never there, does nothing and does not throw.
    manager.remove("b");
    manager.remove("never there");
    EXPECT_EQ(manager.getResourceNames(), (std::vector<String>{"a", "c"}));
    EXPECT_EQ(manager.getResourceCount(), 2u);

    // The name is free again.
    EXPECT_NE(manager.create("b"), b);
    manager.removeAll();
    EXPECT_EQ(manager.getResourceCount(), 0u);
    EXPECT_EQ(a->getName(), "a");
}

// Whether the manager lists a material is known to the material itself, in step with every way in or out.
TEST_F(MaterialTest, ListedFromCreateUntilTheManagerForgetsIt)
{
    MaterialPtr first = manager.create("Crate");
    MaterialPtr other = manager.create("Stone");
    // A clone is registered through the manager as well, so it counts as listed from the start,
    // just like a created material.
    MaterialPtr copy = first->clone("Crate copy");
    EXPECT_TRUE(first->isListed());
    EXPECT_TRUE(copy->isListed());

    manager.remove("Crate");
    EXPECT_FALSE(first->isListed());
    EXPECT_TRUE(other->isListed()) << "only the named material leaves";
    manager.remove("Crate"); // already gone: nothing changes
    EXPECT_FALSE(first->isListed());

    // A new material under the freed name is another one.
    MaterialPtr second = manager.create("Crate");
    EXPECT_TRUE(second->isListed());
    // The flag belongs to the object and not to the name: the old "Crate" stays unlisted even
    // though its name is in use again.
    EXPECT_FALSE(first->isListed());

    manager.removeAll();
    for (const MaterialPtr& m : {second, other, copy})
        EXPECT_FALSE(m->isListed()) << m->getName();
}

// The material outlives the manager here, so the manager's end has to unlist what it still holds.
// Otherwise the flag would go on claiming a listing that no longer exists.
TEST(MaterialListed, NotOnceItsManagerHasEnded)
{
    MaterialPtr kept;
    {
        MaterialManager manager;
        kept = manager.create("Kept");
        ASSERT_TRUE(kept->isListed());
    }
    EXPECT_FALSE(kept->isListed());
}

TEST_F(MaterialTest, CreateOfTakenNameThrowsAndKeepsTheFirst)
{
    MaterialPtr first = manager.create("Taken");
    // Marks the first material, so that a refused create which replaced or reset it would show in
    // the colour check at the end.
    first->setDiffuse(ColourValue::Blue);
    // The second attempt names a different group and is still refused, so names are unique across
    // the whole manager and not per group.
    EXPECT_TRUE(throwsTarn([&] { manager.create("Taken", "Other"); }, Exception::ERR_DUPLICATE_ITEM, {"'Taken'"}));
    EXPECT_EQ(manager.getByName("Taken"), first);
    EXPECT_EQ(manager.getResourceCount(), 1u);
    EXPECT_EQ(first->getTechnique(0)->getPass(0)->getDiffuse(), ColourValue::Blue);
}

TEST_F(MaterialTest, CloneRegistersADeepCopy)
{
    MaterialPtr original = makeRich("Rich");
    MaterialPtr copy = original->clone("Rich copy");
    ASSERT_NE(copy, original);
    EXPECT_EQ(manager.getByName("Rich copy"), copy);
    EXPECT_EQ(copy->getName(), "Rich copy");
    EXPECT_EQ(copy->getGroup(), "Props");
    EXPECT_TRUE(copy->sameLookAs(*original));
    ASSERT_EQ(copy->getNumTechniques(), 2);
    ASSERT_EQ(copy->getTechnique(0)->getNumPasses(), 2);
    EXPECT_EQ(copy->getTechnique(0)->getPass(0)->getDiffuse(), ColourValue(0.8f, 0.6f, 0.4f, 1));
    EXPECT_EQ(copy->getTechnique(0)->getPass(0)->getCullingMode(), CULL_NONE);
    EXPECT_FALSE(copy->getTechnique(1)->getPass(0)->getDepthWriteEnabled());

    // Every part belongs to the copy.
    Technique* t = copy->getTechnique(0);
    Pass* p = t->getPass(1);
    TextureUnitState* u = p->getTextureUnitState(0);
    EXPECT_EQ(t->getParent(), copy.get());
    EXPECT_EQ(p->getParent(), t);
    // The index travels with the pass's position, so the second pass of the copy is again number
    // 1.
    EXPECT_EQ(p->getIndex(), 1);
    EXPECT_EQ(u->getParent(), p);
    EXPECT_EQ(u->getTextureName(), "wood.png");
    EXPECT_NE(u, original->getTechnique(0)->getPass(1)->getTextureUnitState(0));

    // Changing the copy leaves the original alone.
    p->setAmbient(ColourValue::Green);
    // These edits touch a pass value, a unit's blend mode and the number of units and techniques.
    // If any level were shared between the two materials, one of the checks on the original would
    // fail.
    u->setAlphaOperation(LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, 0.9f);
    p->createTextureUnitState();
    copy->createTechnique();
    const Pass* o = original->getTechnique(0)->getPass(1);
    EXPECT_EQ(o->getAmbient(), ColourValue::Red);
    EXPECT_EQ(o->getTextureUnitState(0)->getAlphaBlendMode().alphaArg1, 0.3f);
    EXPECT_EQ(o->getNumTextureUnitStates(), 1);
    EXPECT_EQ(original->getNumTechniques(), 2);
    EXPECT_FALSE(copy->sameLookAs(*original));
}

TEST_F(MaterialTest, CloneCanChangeGroup)
{
    MaterialPtr original = manager.create("Grouped", "Props");
    EXPECT_EQ(original->clone("Same")->getGroup(), "Props");
    // The group argument counts only when the flag before it is true. With false it is ignored and
    // the source's group is kept, as the "Kept" case shows.
    EXPECT_EQ(original->clone("Moved", true, "Effects")->getGroup(), "Effects");
    EXPECT_EQ(original->clone("Blank", true, StringUtil::BLANK)->getGroup(), "");
    EXPECT_EQ(original->clone("Kept", false, "Ignored")->getGroup(), "Props");
}

TEST_F(MaterialTest, CloneOfTakenNameThrowsAndRegistersNothing)
{
    MaterialPtr original = makeRich("Rich");
    MaterialPtr taken = manager.create("Taken");
    // Comparing the full list of names before and after shows that the failed clone left no
    // half-registered entry.
    const std::vector<String> before = manager.getResourceNames();
    EXPECT_TRUE(throwsTarn([&] { original->clone("Taken"); }, Exception::ERR_DUPLICATE_ITEM, {"Taken"}));
    EXPECT_EQ(manager.getResourceNames(), before);
    EXPECT_EQ(manager.getByName("Taken"), taken);
    EXPECT_EQ(taken->getNumTechniques(), 1); // not overwritten
    EXPECT_EQ(taken->getTechnique(0)->getNumPasses(), 1);
}

TEST(MaterialClone, WithoutManagerThrows)
{
    std::shared_ptr<Material> orphan;
    {
        MaterialManager manager;
        orphan = manager.create("Orphan");
    }
    // Cloning has to register the copy, so without a live manager it fails with an error naming
    // the missing one, although the source itself is still usable.
    EXPECT_TRUE(throwsTarn([&] { orphan->clone("Copy"); }, Exception::ERR_INVALID_STATE, {"MaterialManager"}));
}

TEST_F(MaterialTest, AssignmentCopiesLookKeepsIdentity)
{
    MaterialPtr source = makeRich("Source");
    MaterialPtr target = manager.create("Target", "Scene");
    // Gives the target a unit that the source's first pass lacks, so that assignment must remove
    // old parts and not only add new ones.
    target->getTechnique(0)->getPass(0)->createTextureUnitState("old.png");
    // Holders keep pointers to the material, so assignment must change it in place. The address is
    // remembered here to check that.
    Material* const identity = target.get();

    *target = *source;
    EXPECT_EQ(target.get(), identity);
    EXPECT_EQ(manager.getByName("Target").get(), identity);
    EXPECT_EQ(target->getName(), "Target");
    EXPECT_EQ(target->getGroup(), "Scene");
    EXPECT_TRUE(target->sameLookAs(*source));
    EXPECT_EQ(target->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), 0); // old unit gone
    for (unsigned short t = 0; t < target->getNumTechniques(); ++t) {
        Technique* technique = target->getTechnique(t);
        EXPECT_EQ(technique->getParent(), identity);
        for (unsigned short p = 0; p < technique->getNumPasses(); ++p) {
            EXPECT_EQ(technique->getPass(p)->getParent(), technique);
            // Equal look is not enough: each pass must be a separate object, or a change to one
            // material would show in the other.
            EXPECT_NE(technique->getPass(p), source->getTechnique(t)->getPass(p));
        }
    }

    // Later changes to the source do not reach the target.
    source->setDiffuse(ColourValue::Black);
    EXPECT_EQ(target->getTechnique(0)->getPass(0)->getDiffuse(), ColourValue(0.8f, 0.6f, 0.4f, 1));

    // Assigning a material to itself changes nothing.
    Material& self = *target;
    // Copying from oneself must not clear the techniques first, as that would destroy the very
    // data about to be read.
    self = *target;
    EXPECT_EQ(target->getNumTechniques(), 2);
    EXPECT_EQ(target->getTechnique(0)->getPass(1)->getTextureUnitState(0)->getTextureName(), "wood.png");
}

TEST_F(MaterialTest, IteratorsWalkInOrder)
{
    MaterialPtr m = makeRich("Rich");
    std::vector<Technique*> techniques;
    // The loop header has no step because getNext both returns the element and moves on. A loop
    // body that skipped it would never end.
    for (auto it = m->getTechniqueIterator(); it.hasMoreElements();)
        techniques.push_back(it.getNext());
    EXPECT_EQ(techniques, (std::vector<Technique*>{m->getTechnique(0), m->getTechnique(1)}));

    auto passes = m->getTechnique(0)->getPassIterator();
    ASSERT_TRUE(passes.hasMoreElements());
    EXPECT_EQ(passes.peekNext(), m->getTechnique(0)->getPass(0));
    EXPECT_EQ(passes.peekNext(), m->getTechnique(0)->getPass(0)); // peeking does not move on
    // The peeked pointer refers to the stored element, which is itself an owning pointer, so a
    // further get() is needed to reach the pass.
    EXPECT_EQ(passes.peekNextPtr()->get(), m->getTechnique(0)->getPass(0));
    passes.moveNext();
    EXPECT_EQ(passes.getNext(), m->getTechnique(0)->getPass(1));
    EXPECT_FALSE(passes.hasMoreElements());

    m->removeAllTechniques();
    EXPECT_FALSE(m->getTechniqueIterator().hasMoreElements());
    // With no techniques left the best one is null, not an error, so callers have to check before
    // using it.
    EXPECT_EQ(m->getBestTechnique(), nullptr);
}

TEST_F(MaterialTest, IndexedAccessOutOfRangeNamesMaterialAndIndex)
{
    // The new material has one technique, one pass and no texture units. Technique 1 and unit 0
    // are thus just past the end, while pass 3 is well beyond it.
    MaterialPtr m = manager.create("Lonely");
    const struct {
        const char* what;
        std::function<void()> call;
        const char* index;
    } cases[] = {
        {"technique", [&] { m->getTechnique(1); }, "Technique 1"},
        {"pass", [&] { m->getTechnique(0)->getPass(3); }, "Pass 3"},
        {"texture unit", [&] { m->getTechnique(0)->getPass(0)->getTextureUnitState(0); }, "unit state 0"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(throwsTarn(c.call, Exception::ERR_INVALIDPARAMS, {"'Lonely'", c.index})) << c.what;

    // The index refused above becomes valid once a unit exists, so the limit follows the current
    // count.
    m->getTechnique(0)->getPass(0)->createTextureUnitState();
    EXPECT_NE(m->getTechnique(0)->getPass(0)->getTextureUnitState(0), nullptr);
}

TEST(SceneBlending, TypeSetsItsFactors)
{
    const struct {
        SceneBlendType type;
        SceneBlendFactor source;
        SceneBlendFactor dest;
        bool transparent;
    } cases[] = {
        {SBT_TRANSPARENT_ALPHA, SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA, true},
        {SBT_TRANSPARENT_COLOUR, SBF_SOURCE_COLOUR, SBF_ONE_MINUS_SOURCE_COLOUR, true},
        {SBT_ADD, SBF_ONE, SBF_ONE, true},
        {SBT_MODULATE, SBF_DEST_COLOUR, SBF_ZERO, true},
        {SBT_REPLACE, SBF_ONE, SBF_ZERO, false},
    };
    for (const auto& c : cases) {
        // A null parent is enough for a pass on its own, so blending can be tested without a
        // manager or a material.
        Pass pass(nullptr, 0);
        // No case in the table expects this factor, so a blend type that set only the source or
        // only the destination would leave it visible and fail.
        pass.setSceneBlending(SBF_DEST_ALPHA, SBF_DEST_ALPHA);
        pass.setSceneBlending(c.type);
        EXPECT_EQ(pass.getSourceBlendFactor(), c.source) << c.type;
        EXPECT_EQ(pass.getDestBlendFactor(), c.dest) << c.type;
        EXPECT_EQ(pass.isTransparent(), c.transparent) << c.type;
    }
    // The numeric codes as they travel.
    Pass pass(nullptr, 0);
    // Both factors come out as 0, which fits SBT_ADD with SBF_ONE as 0. These checks fix the
    // numbers themselves, so reordering the enumerators would fail here even where the named
    // checks still pass.
    pass.setSceneBlending(static_cast<SceneBlendType>(2));
    EXPECT_EQ(pass.getSourceBlendFactor(), 0);
    EXPECT_EQ(pass.getDestBlendFactor(), 0);
    pass.setSceneBlending(static_cast<SceneBlendFactor>(7), static_cast<SceneBlendFactor>(9));
    EXPECT_EQ(pass.getSourceBlendFactor(), SBF_SOURCE_ALPHA);
    EXPECT_EQ(pass.getDestBlendFactor(), SBF_ONE_MINUS_SOURCE_ALPHA);
}

TEST_F(MaterialTest, UnknownBlendTypeIsRefused)
{
    MaterialPtr m = manager.create("Blended");
    Pass* pass = m->getTechnique(0)->getPass(0);
    // A pass inside a material is used because the error has to name that material as well as the
    // refused value.
    EXPECT_TRUE(throwsTarn([&] { pass->setSceneBlending(static_cast<SceneBlendType>(9)); },
                           Exception::ERR_INVALIDPARAMS, {"9", "'Blended'"}));
    // The factors are still the ones a new pass starts with, so the type must be checked before
    // either factor is written.
    EXPECT_EQ(pass->getSourceBlendFactor(), SBF_ONE);
    EXPECT_EQ(pass->getDestBlendFactor(), SBF_ZERO);
}

TEST(SceneBlending, TechniqueIsTransparentWhenAnyPassIs)
{
    MaterialManager manager;
    MaterialPtr m = manager.create("m");
    Technique* t = m->getTechnique(0);
    t->createPass();
    EXPECT_FALSE(t->isTransparent());
    // Only the second pass is made transparent, so a technique that looked at its first pass alone
    // would fail this test.
    t->getPass(1)->setSceneBlending(SBT_ADD);
    EXPECT_TRUE(t->isTransparent());
}

TEST(TextureUnitState, OperationsStoreTheWholeBlendMode)
{
    TextureUnitState unit(nullptr);
    unit.setAlphaOperation(LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, 0.3f, 1.0f, 0.25f);
    const LayerBlendModeEx& alpha = unit.getAlphaBlendMode();
    EXPECT_EQ(alpha.operation, LBX_SOURCE1);
    EXPECT_EQ(alpha.source1, LBS_MANUAL);
    EXPECT_EQ(alpha.source2, LBS_CURRENT);
    EXPECT_EQ(alpha.alphaArg1, 0.3f);
    EXPECT_EQ(alpha.alphaArg2, 1.0f);
    EXPECT_EQ(alpha.factor, 0.25f);

    unit.setColourOperationEx(LBX_BLEND_MANUAL, LBS_DIFFUSE, LBS_SPECULAR, ColourValue::Red, ColourValue::Blue, 0.5f);
    const LayerBlendModeEx& colour = unit.getColourBlendMode();
    EXPECT_EQ(colour.operation, LBX_BLEND_MANUAL);
    EXPECT_EQ(colour.source1, LBS_DIFFUSE);
    EXPECT_EQ(colour.source2, LBS_SPECULAR);
    EXPECT_EQ(colour.colourArg1, ColourValue::Red);
    EXPECT_EQ(colour.colourArg2, ColourValue::Blue);
    EXPECT_EQ(colour.factor, 0.5f);
    // Setting the colour operation leaves the alpha one alone.
    EXPECT_EQ(unit.getAlphaBlendMode().alphaArg1, 0.3f);

    // A later call replaces the whole mode, factor included.
    unit.setColourOperationEx(LBX_SOURCE1, LBS_CURRENT, LBS_CURRENT, ColourValue::White, ColourValue::White);
    // The factor is left out of the call above and so falls to its default of 0 instead of staying
    // at the earlier 0.5.
    EXPECT_EQ(unit.getColourBlendMode().factor, 0.0f);
    EXPECT_EQ(unit.getColourBlendMode().source1, LBS_CURRENT);
}

// Each change makes a pass look different; assignment must carry it over and equality must see it.
TEST(PassLook, EverySettingTakesPartInCopyAndEquality)
{
    // A setting added to the pass needs a line here, or forgetting it in assignment or comparison
    // would go unnoticed.
    const struct {
        const char* what;
        std::function<void(Pass&)> change;
    } changes[] = {
        {"ambient", [](Pass& p) { p.setAmbient(ColourValue(0.1f, 0.2f, 0.3f)); }},
        {"diffuse", [](Pass& p) { p.setDiffuse(ColourValue(1, 1, 1, 0.5f)); }},
        {"specular", [](Pass& p) { p.setSpecular(ColourValue::Green); }},
        {"self illumination", [](Pass& p) { p.setSelfIllumination(ColourValue::Red); }},
        {"lighting", [](Pass& p) { p.setLightingEnabled(false); }},
        {"depth check", [](Pass& p) { p.setDepthCheckEnabled(false); }},
        {"depth write", [](Pass& p) { p.setDepthWriteEnabled(false); }},
        {"depth function", [](Pass& p) { p.setDepthFunction(CMPF_GREATER); }},
        {"culling", [](Pass& p) { p.setCullingMode(CULL_NONE); }},
        {"culling the other way", [](Pass& p) { p.setCullingMode(CULL_ANTICLOCKWISE); }},
        {"source factor", [](Pass& p) { p.setSceneBlending(SBF_SOURCE_ALPHA, SBF_ZERO); }},
        {"dest factor", [](Pass& p) { p.setSceneBlending(SBF_ONE, SBF_ONE); }},
        {"new unit", [](Pass& p) { p.createTextureUnitState(); }},
        {"unit texture", [](Pass& p) { p.createTextureUnitState("a.png"); }},
        {"unit colour op", [](Pass& p) { p.createTextureUnitState()->setColourOperationEx(LBX_ADD); }},
        {"unit alpha op",
         [](Pass& p) { p.createTextureUnitState()->setAlphaOperation(LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, 0.5f); }},
    };
    for (const auto& c : changes) {
        Pass changed(nullptr, 0);
        // The two passes get different indices on purpose: equality has to ignore the index, and
        // assignment has to leave it at 1.
        Pass plain(nullptr, 1);
        // Searching from position 0 only makes this a prefix test. Cases starting with "unit "
        // change a setting of a unit, and without a default unit on the plain side they would
        // differ by unit count alone. "new unit" does not match, since there the count is the
        // difference under test.
        if (std::string(c.what).rfind("unit ", 0) == 0)
            plain.createTextureUnitState(); // compare against a pass with a default unit
        c.change(changed);
        EXPECT_NE(changed, plain) << c.what;
        plain = changed;
        EXPECT_EQ(plain, changed) << c.what;
        EXPECT_EQ(plain.getIndex(), 1) << c.what;
        for (unsigned short u = 0; u < plain.getNumTextureUnitStates(); ++u)
            EXPECT_EQ(plain.getTextureUnitState(u)->getParent(), &plain) << c.what;
    }
}

TEST_F(MaterialTest, MaterialWideSettersReachEveryPass)
{
    // Three passes over two techniques, with differing colours and depth settings, so a setter
    // that stopped at the first technique or pass would leave an old value behind.
    MaterialPtr m = makeRich("Rich");
    m->setDepthWriteEnabled(false);
    m->setSceneBlending(SBT_ADD);
    m->setLightingEnabled(false);
    m->setDiffuse(ColourValue::Red);
    m->setAmbient(ColourValue::Blue);
    for (auto t = m->getTechniqueIterator(); t.hasMoreElements();) {
        for (auto p = t.getNext()->getPassIterator(); p.hasMoreElements();) {
            const Pass* pass = p.getNext();
            EXPECT_FALSE(pass->getDepthWriteEnabled());
            EXPECT_EQ(pass->getSourceBlendFactor(), SBF_ONE);
            EXPECT_EQ(pass->getDestBlendFactor(), SBF_ONE);
            EXPECT_FALSE(pass->getLightingEnabled());
            EXPECT_EQ(pass->getDiffuse(), ColourValue::Red);
            EXPECT_EQ(pass->getAmbient(), ColourValue::Blue);
        }
    }
}

TEST_F(MaterialTest, SameLookIgnoresNamesButNotShape)
{
    MaterialPtr a = manager.create("a");
    // The two materials differ in name and group, and still compare as the same look.
    MaterialPtr b = manager.create("b", "elsewhere");
    EXPECT_TRUE(a->sameLookAs(*b));
    // The shape is changed one step at a time: an extra pass on one side breaks the match, the
    // same pass on the other side restores it, and an extra technique without passes breaks it
    // again.
    b->getTechnique(0)->createPass();
    EXPECT_FALSE(a->sameLookAs(*b));
    a->getTechnique(0)->createPass();
    EXPECT_TRUE(a->sameLookAs(*b));
    a->createTechnique();
    EXPECT_FALSE(a->sameLookAs(*b));
}

} // namespace
