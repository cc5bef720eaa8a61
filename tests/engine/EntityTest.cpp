// Entities and their sub-entities: materials by name, copies, bounds, what they queue and where they draw.
#include "ExpectNear.h"
#include "ExpectTarnException.h"
#include "SceneFixture.h"

namespace {

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::throwsTarn;

class EntityTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        red = makeMaterial("Red", {1}, ColourValue::Red);
        blue = makeMaterial("Blue", {1}, ColourValue::Blue);
    }

    // An entity in front of the camera, so that a frame draws it.
    Entity* inView(const String& name, unsigned short subMeshes, const std::vector<String>& materials)
    {
        Entity* e = makeEntity(name, subMeshes, materials);
        e->getParentSceneNode()->setPosition(0, 0, -10);
        return e;
    }

    // Returns the recorded draws in order as bare pointers, so comparisons test which objects were
    // drawn, not whether they look alike.
    std::vector<const Renderable*> drawnRenderables() const
    {
        std::vector<const Renderable*> out;
        for (const auto& draw : recorder().getDraws())
            out.push_back(draw.renderable);
        return out;
    }

    MaterialPtr red, blue;
};

TEST_F(EntityTest, OneSubEntityPerSubMeshShowingItsMaterial)
{
    // No material called "Missing" is created, so the third sub-entity keeps the name but has a
    // null material.
    Entity* e = inView("crate", 3, {"Red", "Blue", "Missing"});
    ASSERT_EQ(e->getNumSubEntities(), 3u);
    const MeshPtr& mesh = e->getMesh();
    const struct {
        const char* name;
        MaterialPtr material;
    } expected[] = {{"Red", red}, {"Blue", blue}, {"Missing", nullptr}};
    for (unsigned int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SubEntity* sub = e->getSubEntity(i);
        EXPECT_EQ(sub->getParent(), e);
        EXPECT_EQ(sub->getSubMesh(), mesh->getSubMesh(static_cast<unsigned short>(i)));
        EXPECT_EQ(sub->getMaterialName(), expected[i].name);
        EXPECT_EQ(sub->getMaterial(), expected[i].material);
    }

    // The sub-entity whose material is unknown draws nothing; the others draw in order.
    root->renderOneFrame();
    // Three sub-entities yield two draws, so index 2 is skipped without stopping the frame or
    // disturbing the order of the others.
    EXPECT_EQ(drawnRenderables(), (std::vector<const Renderable*>{e->getSubEntity(0), e->getSubEntity(1)}));
    EXPECT_EQ(recorder().getDraws()[0].material, red);
    EXPECT_EQ(recorder().getDraws()[1].material, blue);
    EXPECT_EQ(recorder().getDraws()[0].vertexCount, 3u);
}

TEST_F(EntityTest, MaterialNamesMayBeAnythingAndUnknownOnesDrawNothing)
{
    Entity* e = inView("crate", 2, {"Red"});
    // Setting the name on the entity reaches both sub-entities, replacing the known material they
    // started with. An unknown name is stored as given and does not throw.
    e->setMaterialName("Nowhere");
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ(e->getSubEntity(i)->getMaterialName(), "Nowhere");
        EXPECT_FALSE(e->getSubEntity(i)->getMaterial());
    }
    root->renderOneFrame();
    EXPECT_TRUE(recorder().getDraws().empty());

    // Each sub-entity can still be changed by itself afterwards, and a known name makes it
    // drawable again in the next frame.
    e->getSubEntity(1)->setMaterialName("Blue");
    EXPECT_EQ(e->getSubEntity(1)->getMaterial(), blue);
    e->getSubEntity(0)->setMaterialName("");
    EXPECT_FALSE(e->getSubEntity(0)->getMaterial());
    root->renderOneFrame();
    EXPECT_EQ(drawnRenderables(), (std::vector<const Renderable*>{e->getSubEntity(1)}));
}

TEST_F(EntityTest, HiddenSubEntitiesAndHiddenEntitiesDrawNothing)
{
    Entity* e = inView("crate", 2, {"Red"});
    e->getSubEntity(0)->setVisible(false);
    root->renderOneFrame();
    EXPECT_EQ(drawnRenderables(), (std::vector<const Renderable*>{e->getSubEntity(1)}));

    // Sub-entity 1 is still visible in its own right here, so the empty frame shows that the
    // entity's flag overrides those of its parts.
    e->setVisible(false);
    root->renderOneFrame();
    EXPECT_TRUE(recorder().getDraws().empty());
}

TEST_F(EntityTest, SubEntityIndexOutOfRangeNamesTheEntity)
{
    // Two sub-entities make 0 and 1 the valid indices, so 2 is the first one refused. The error
    // must carry both the entity's name and the index.
    Entity* e = makeEntity("crate", 2);
    EXPECT_NO_THROW(e->getSubEntity(1));
    EXPECT_TRUE(throwsTarn([&] { e->getSubEntity(2); }, Exception::ERR_INVALIDPARAMS, {"crate", "2"}));
}

TEST_F(EntityTest, TypeAndBoundsComeFromTheMesh)
{
    Entity* e = makeEntity("crate", 1);
    EXPECT_EQ(e->getMovableType(), "Entity");
    EXPECT_EQ(e->getBoundingBox(), AxisAlignedBox(Vector3(0, 0, 0), Vector3(1, 1, 0)));
    EXPECT_EQ(e->getBoundingRadius(), 1);
    // The radius is changed on the mesh after the entity was made, so the entity has to ask the
    // mesh each time rather than keep a value from its creation.
    e->getMesh()->_setBoundingSphereRadius(7);
    EXPECT_EQ(e->getBoundingRadius(), 7);
}

TEST_F(EntityTest, CopyHasItsOwnSubEntitiesShowingTheSourcesMaterialsNow)
{
    Entity* source = inView("crate", 2, {"Red"});
    // These changes move the source away from what its mesh and creation gave it. A copy that
    // rebuilt its parts from the mesh alone would miss both the blue material and the hidden part.
    source->getSubEntity(1)->setMaterialName("Blue");
    source->getSubEntity(0)->setVisible(false);

    Entity copy(*source);
    EXPECT_EQ(copy.getName(), "crate");
    EXPECT_EQ(copy._getCreator(), scene);
    EXPECT_EQ(copy.getMesh(), source->getMesh());
    // The copy shares the mesh and the creator but not the place in the scene: it starts
    // unattached while the source stays on its node.
    EXPECT_FALSE(copy.isAttached());
    EXPECT_EQ(source->getParentSceneNode(), scene->getSceneNode("crateNode"));
    ASSERT_EQ(copy.getNumSubEntities(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SubEntity* mine = copy.getSubEntity(i);
        SubEntity* theirs = source->getSubEntity(i);
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(mine->getParent(), &copy);
        EXPECT_EQ(mine->getSubMesh(), theirs->getSubMesh());
        EXPECT_EQ(mine->getMaterialName(), theirs->getMaterialName());
        EXPECT_EQ(mine->getMaterial(), theirs->getMaterial());
        EXPECT_EQ(mine->isVisible(), theirs->isVisible());
    }

    // Changing one leaves the other alone.
    copy.setMaterialName("Red");
    EXPECT_EQ(source->getSubEntity(1)->getMaterialName(), "Blue");
    source->getSubEntity(0)->setMaterialName("Blue");
    EXPECT_EQ(copy.getSubEntity(0)->getMaterialName(), "Red");

    // The copy draws where it is hung, with its own sub-entities.
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("copyNode", Vector3(0, 0, -20));
    node->attachObject(&copy);
    root->renderOneFrame();
    // Sub-entity 0 is hidden in the source and the copy took that over, so each of the two
    // entities contributes only its sub-entity 1.
    EXPECT_EQ(drawnRenderables(), (std::vector<const Renderable*>{source->getSubEntity(1), copy.getSubEntity(1)}));
    // The copy is a local object that the node does not own, so it is taken off before it is
    // destroyed at the end of the test.
    node->detachObject(&copy);
}

TEST_F(EntityTest, AssignmentTakesTheSourcesLookButKeepsTheTargetsPlace)
{
    // The source has three parts and the target one, so assignment must rebuild the target's list
    // and not merely copy into the parts already there.
    Entity* source = makeEntity("crate", 3, {"Red", "Blue"});
    Entity* target = makeEntity("barrel", 1, {"Blue"});
    SceneNode* targetNode = target->getParentSceneNode();

    *target = *source;
    EXPECT_EQ(target->getParentSceneNode(), targetNode);
    EXPECT_EQ(targetNode->getAttachedObject(0), target);
    EXPECT_EQ(target->getMesh(), source->getMesh());
    ASSERT_EQ(target->getNumSubEntities(), 3u);
    // Only two names were given for three sub-meshes, and the last one, "Blue", serves the
    // remaining part as well.
    const char* expected[] = {"Red", "Blue", "Blue"};
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(target->getSubEntity(i)->getMaterialName(), expected[i]);
        EXPECT_EQ(target->getSubEntity(i)->getParent(), target);
        EXPECT_NE(target->getSubEntity(i), source->getSubEntity(i));
    }

    // If assignment cleared the target's parts before reading the source, assigning an entity to
    // itself would lose all three, as both are the same object.
    Entity& self = *target;
    *target = self;
    EXPECT_EQ(target->getNumSubEntities(), 3u);
    EXPECT_EQ(target->getSubEntity(2)->getMaterialName(), "Blue");
}

TEST_F(EntityTest, SubEntityPlacementFollowsTheEntitysNode)
{
    Entity* e = makeEntity("crate", 1, {"Red"});
    SubEntity* sub = e->getSubEntity(0);
    SceneNode* parent = e->getParentSceneNode();
    SceneNode* node = parent->createChildSceneNode("inner", Vector3(0, 0, 4));
    parent->setPosition(1, 2, 3);
    // A quarter turn about y carries +z to +x, so the inner node's offset (0, 0, 4) becomes (4, 0,
    // 0) before the parent's position is added.
    parent->setOrientation(Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Y));
    parent->detachObject(e);
    node->attachObject(e);

    Matrix4 world;
    sub->getWorldTransforms(&world);
    EXPECT_EQ(world, node->_getFullTransform());
    const Vector3 nodeWorld(5, 2, 3); // (1, 2, 3) + quarter turn about y of (0, 0, 4)
    expectNear(sub->getWorldPosition(), nodeWorld);
    EXPECT_TRUE(sub->getWorldOrientation().equals(node->_getDerivedOrientation(), 1e-6f));

    camera->setPosition(5, 2, 10);
    // The camera at (5, 2, 10) is 7 away from the node at (5, 2, 3), along z only, and 7 squared
    // is 49.
    EXPECT_NEAR(sub->getSquaredViewDepth(camera), 49, 1e-3f);
    SceneNode* rig = scene->getRootSceneNode()->createChildSceneNode("rig", Vector3(0, 3, 0));
    rig->attachObject(camera); // the derived position counts, not the camera's own
    // The rig lifts the camera by 3 in y, so the squared distance becomes 3 * 3 + 7 * 7 = 58.
    EXPECT_NEAR(sub->getSquaredViewDepth(camera), 58, 1e-3f);

    // Without a node the placement falls back to the origin and identity, so callers can ask a
    // detached entity's parts for it.
    node->detachObject(e);
    expectNear(sub->getWorldPosition(), Vector3::ZERO);
    EXPECT_EQ(sub->getWorldOrientation(), Quaternion::IDENTITY);
    sub->getWorldTransforms(&world);
    EXPECT_EQ(world, Matrix4::IDENTITY);
}

TEST_F(EntityTest, EntityWithoutAMeshIsEmpty)
{
    // Gives two ways to have no mesh: default construction, and a name with a null mesh.
    struct Bare : Entity {
        Bare() = default;
        Bare(const String& name, MeshPtr mesh) : Entity(name, mesh, nullptr) {}
    };
    const Bare bare;
    const Bare named("named", nullptr);
    for (const Entity* e : {static_cast<const Entity*>(&bare), static_cast<const Entity*>(&named)}) {
        EXPECT_EQ(e->getNumSubEntities(), 0u);
        EXPECT_FALSE(e->getMesh());
        // The box must be null, not a zero-sized box at the origin, which would still count as a
        // place in the scene.
        EXPECT_TRUE(e->getBoundingBox().isNull());
        EXPECT_EQ(e->getBoundingRadius(), 0);
        EXPECT_FALSE(e->isAttached());
    }
    EXPECT_EQ(bare.getName(), "");
    EXPECT_EQ(named.getName(), "named");
    EXPECT_TRUE(throwsTarn([&] { bare.getSubEntity(0); }, Exception::ERR_INVALIDPARAMS));
}

} // namespace
