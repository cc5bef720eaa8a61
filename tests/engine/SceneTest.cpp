// Scene nodes, movable objects, simple renderables and the scene manager's naming and ownership.
#include "ExpectNear.h"
#include "ExpectTarnException.h"
#include "SceneFixture.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::throwsTarn;

// Rotations about a world axis by a quarter turn, written out so the expectations do not lean on Quaternion.
Vector3 quarterTurnY(const Vector3& v)
{
    // Takes x to minus z: (1, 0, 0) becomes (0, 0, -1), and (0, 0, 1) becomes (1, 0, 0).
    return {v.z, v.y, -v.x};
}
Vector3 quarterTurnX(const Vector3& v)
{
    // Takes y to z: (0, 1, 0) becomes (0, 0, 1), and (0, 0, 1) becomes (0, -1, 0).
    return {v.x, -v.z, v.y};
}

class SceneTest : public TarnTest::SceneFixture {
protected:
    // The argument is worked out before the call, so the mesh exists by the time the manager looks
    // it up by name.
    Entity* entity(const String& name) { return scene->createEntity(name, meshFor(name)); }

    // Makes the mesh as well as naming it, so an entity from entity() has a mesh of its own with
    // one submesh: "crate" gets "crateMesh".
    String meshFor(const String& name)
    {
        makeMesh(name + "Mesh", 1);
        return name + "Mesh";
    }
};

// ---- derived transforms ----

TEST_F(SceneTest, DerivedTransformsComposeThroughTwoParents)
{
    const Quaternion turnY(Radian(Math::HALF_PI), Vector3::UNIT_Y);
    const Quaternion turnX(Radian(Math::HALF_PI), Vector3::UNIT_X);
    SceneNode* a = scene->getRootSceneNode()->createChildSceneNode("a", Vector3(10, 0, 0), turnY);
    a->setScale(2, 2, 2);
    SceneNode* b = a->createChildSceneNode("b", Vector3(1, 0, 0), turnX);
    b->setScale(3, 3, 3);
    SceneNode* c = b->createChildSceneNode("c", Vector3(0, 1, 0));

    // b sits at a + turnY(2 * (1, 0, 0)); c at b + turnY(turnX(6 * (0, 1, 0))).
    const Vector3 bPos = Vector3(10, 0, 0) + quarterTurnY(Vector3(2, 0, 0));
    // In numbers, b lands at (10, 0, -2). The offset (0, 6, 0) turns about x into (0, 0, 6) and
    // about y into (6, 0, 0), which puts c at (16, 0, -2).
    const Vector3 cPos = bPos + quarterTurnY(quarterTurnX(Vector3(0, 6, 0)));
    expectNear(b->_getDerivedPosition(), bPos);
    expectNear(c->_getDerivedPosition(), cPos);
    // The scales multiply down the chain: 2 from a, 3 from b and 1 from c itself.
    expectNear(c->_getDerivedScale(), Vector3(6, 6, 6));
    // The parent's turn stands on the left because it is applied last. The two turns do not
    // commute, so a swapped product would fail here.
    EXPECT_TRUE(c->_getDerivedOrientation().equals(turnY * turnX, 1e-5f));
    expectNear(c->_getDerivedOrientation() * Vector3::UNIT_Z, quarterTurnY(quarterTurnX(Vector3::UNIT_Z)));

    // The full transform takes a point of c's own space into the world: translation, then rotation and scale.
    const Matrix4 full = c->_getFullTransform();
    expectNear(full.getTrans(), cPos);
    // The point is scaled by 6 first and then turned to (0, 0, -6), so the result is (16, 0, -8).
    expectNear(full.transformAffine(Vector3(1, 0, 0)), cPos + quarterTurnY(quarterTurnX(Vector3(6, 0, 0))));

    // Moving the grandparent moves the grandchild at once.
    a->translate(Vector3(0, 5, 0));
    // Both values were already asked for above, so this fails if either is a leftover from before
    // the move.
    expectNear(c->_getDerivedPosition(), cPos + Vector3(0, 5, 0));
    expectNear(c->_getFullTransform().getTrans(), cPos + Vector3(0, 5, 0));
}

// The full transform is kept between calls: every change to the node or above it, after it was asked for,
// must show in the next one. The derived position, orientation and scale, made afresh on each call, are
// what it must agree with (the scales above the node are uniform, so that they tell the whole transform).
TEST_F(SceneTest, FullTransformFollowsEveryChangeAfterItWasAsked)
{
    struct Case {
        const char* what;
        // Each change gets all four nodes and picks what it needs: c is the node under test, b its
        // parent, a its grandparent, and other a node outside that chain.
        std::function<void(SceneNode& a, SceneNode& b, SceneNode& c, SceneNode& other)> change;
    };
    // A slanted axis and an uneven angle, so that a mixed-up axis or a wrong order of products
    // does not happen to give the right answer.
    const Quaternion turn(Radian(0.7f), Vector3(1, 2, 3).normalisedCopy());
    const Case cases[] = {
        {"the node's setPosition", [](SceneNode&, SceneNode&, SceneNode& c, SceneNode&) { c.setPosition(4, 5, 6); }},
        {"the node's translate",
         [](SceneNode&, SceneNode&, SceneNode& c, SceneNode&) {
             c.translate({0, 0, 2});
         }},
        {"the node's setOrientation",
         [&](SceneNode&, SceneNode&, SceneNode& c, SceneNode&) { c.setOrientation(turn); }},
        {"the node's rotate", [&](SceneNode&, SceneNode&, SceneNode& c, SceneNode&) { c.rotate(turn); }},
        {"the node's setScale", [](SceneNode&, SceneNode&, SceneNode& c, SceneNode&) { c.setScale(1, 2, 3); }},
        {"the parent's setPosition", [](SceneNode&, SceneNode& b, SceneNode&, SceneNode&) { b.setPosition(-1, 0, 7); }},
        {"the grandparent's rotate", [&](SceneNode& a, SceneNode&, SceneNode&, SceneNode&) { a.rotate(turn); }},
        {"the grandparent's setScale", [](SceneNode& a, SceneNode&, SceneNode&, SceneNode&) { a.setScale(3, 3, 3); }},
        {"the root's translate",
         [](SceneNode& a, SceneNode&, SceneNode&, SceneNode&) {
             // The parent of a is the scene's root node, which every case shares; the end of the
             // loop puts it back.
             a.getParentSceneNode()->translate({9, 0, 0});
         }},
        {"a move to another parent",
         [](SceneNode&, SceneNode& b, SceneNode& c, SceneNode& other) {
             // The order matters: addChild refuses a node that still has a parent.
             b.removeChild(&c);
             other.addChild(&c);
         }},
        {"leaving its parent", [](SceneNode&, SceneNode& b, SceneNode& c, SceneNode&) { b.removeChild(&c); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case builds nodes of its own. Those of earlier cases stay under the root node but
        // take no part in the check.
        SceneNode* a = scene->getRootSceneNode()->createChildSceneNode("", Vector3(10, 0, 0), turn);
        a->setScale(2, 2, 2);
        // Undoes the turn of a, so the two cancel and c starts without any derived rotation; a
        // change that turns one of them shows up clearly.
        SceneNode* b = a->createChildSceneNode("", Vector3(1, 0, 0), turn.Inverse());
        SceneNode* c = b->createChildSceneNode("", Vector3(0, 1, 0));
        SceneNode* other = scene->getRootSceneNode()->createChildSceneNode("", Vector3(0, -3, 0), turn);
        other->setScale(3, 3, 3);
        (void)c->_getFullTransform();
        (void)other->_getFullTransform();
        // The transforms of c and other have just been asked for, so there is a kept one that can
        // go stale. Without those calls the request below could be the first, and would prove
        // nothing about renewal.
        test.change(*a, *b, *c, *other);
        Matrix4 expected;
        expected.makeTransform(c->_getDerivedPosition(), c->_getDerivedScale(), c->_getDerivedOrientation());
        expectNear(c->_getFullTransform(), expected);
        // Takes back the shift by (9, 0, 0) that one of the cases gives the shared root node;
        // otherwise later cases would start from a moved tree.
        scene->getRootSceneNode()->setPosition(Vector3::ZERO);
    }
}

// Different factors on each axis, without any rotation, so that an axis mix-up or a single common
// factor would show.
TEST_F(SceneTest, DerivedScaleMultipliesPerAxis)
{
    SceneNode* parent = scene->createSceneNode("parent");
    SceneNode* child = scene->createSceneNode("child");
    parent->addChild(child);
    parent->setScale(1, 2, 3);
    child->setScale(4, 5, 6);
    child->setPosition(1, 1, 1);
    expectNear(child->_getDerivedScale(), Vector3(4, 10, 18));
    // The child's place is scaled by its parent only: (1, 1, 1) times (1, 2, 3).
    expectNear(child->_getDerivedPosition(), Vector3(1, 2, 3));
    // A point in the child's space takes both scales and then the derived position: (4, 10, 18)
    // plus (1, 2, 3).
    expectNear(child->_getFullTransform().transformAffine(Vector3(1, 1, 1)), Vector3(5, 12, 21));
}

TEST_F(SceneTest, UnlinkedNodeUsesItsOwnTransform)
{
    // Nodes from createSceneNode come without a parent, not even the root node, so their derived
    // values are their own.
    SceneNode* node = scene->createSceneNode("loose");
    node->setPosition(3, 4, 5);
    node->rotate(Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Y));
    expectNear(node->_getDerivedPosition(), Vector3(3, 4, 5));
    expectNear(node->_getDerivedOrientation() * Vector3::UNIT_X, quarterTurnY(Vector3::UNIT_X));
    EXPECT_EQ(node->getParentSceneNode(), nullptr);
}

// ---- attaching ----

TEST_F(SceneTest, AttachAndDetachMoveTheObjectBetweenNodes)
{
    Entity* e = entity("crate");
    SceneNode* first = scene->createSceneNode("first");
    SceneNode* second = scene->createSceneNode("second");
    EXPECT_FALSE(e->isAttached());

    first->attachObject(e);
    EXPECT_EQ(e->getParentSceneNode(), first);
    EXPECT_EQ(first->numAttachedObjects(), 1);
    EXPECT_EQ(first->getAttachedObject(0), e);
    EXPECT_EQ(first->getAttachedObject("crate"), e);

    first->detachObject(e);
    EXPECT_FALSE(e->isAttached());
    EXPECT_EQ(first->numAttachedObjects(), 0);

    second->attachObject(e);
    // Detaching by name hands back the object, so a caller who has only the name can hang it
    // elsewhere.
    EXPECT_EQ(second->detachObject("crate"), e);
    EXPECT_FALSE(e->isAttached());
    EXPECT_EQ(second->numAttachedObjects(), 0);

    first->attachObject(e);
    first->detachAllObjects();
    EXPECT_FALSE(e->isAttached());
}

// Every call below must throw before it changes anything; the last three checks compare the state
// with the one before the first failure.
TEST_F(SceneTest, AttachErrorsNameTheObjectAndLeaveThingsAsTheyWere)
{
    Entity* e = entity("crate");
    SceneNode* first = scene->createSceneNode("first");
    SceneNode* second = scene->createSceneNode("second");
    first->attachObject(e);

    // The message names the object and also the node that holds it, since that is where the caller
    // has to detach it.
    EXPECT_TRUE(throwsTarn([&] { second->attachObject(e); }, Exception::ERR_INVALIDPARAMS, {"crate", "first"}));
    // Attaching again to the same node is an error as well, not a silent success.
    EXPECT_TRUE(throwsTarn([&] { first->attachObject(e); }, Exception::ERR_INVALIDPARAMS, {"crate"}));
    EXPECT_TRUE(throwsTarn([&] { second->attachObject(nullptr); }, Exception::ERR_INVALIDPARAMS, {"second"}));
    EXPECT_TRUE(throwsTarn([&] { second->detachObject(e); }, Exception::ERR_ITEM_NOT_FOUND, {"crate", "second"}));
    EXPECT_TRUE(throwsTarn([&] { second->detachObject("crate"); }, Exception::ERR_ITEM_NOT_FOUND, {"crate"}));
    EXPECT_TRUE(throwsTarn([&] { first->getAttachedObject("ghost"); }, Exception::ERR_ITEM_NOT_FOUND, {"ghost"}));
    // The node holds one object, so index 1 is the first one past the end.
    EXPECT_TRUE(throwsTarn([&] { first->getAttachedObject(1); }, Exception::ERR_INVALIDPARAMS, {"first"}));

    EXPECT_EQ(e->getParentSceneNode(), first);
    EXPECT_EQ(first->numAttachedObjects(), 1);
    EXPECT_EQ(second->numAttachedObjects(), 0);
}

TEST_F(SceneTest, ChildLinkingRejectsSecondParentsAndCycles)
{
    SceneNode* a = scene->createSceneNode("a");
    SceneNode* b = scene->createSceneNode("b");
    SceneNode* c = scene->createSceneNode("c");
    a->addChild(b);
    b->addChild(c);

    // Here b already hangs under a, and it is also an ancestor of c.
    EXPECT_TRUE(throwsTarn([&] { c->addChild(b); }, Exception::ERR_INVALIDPARAMS, {"b"}));
    // Since a has no parent, only the check for cycles can refuse this one: a sits two levels
    // above c.
    EXPECT_TRUE(throwsTarn([&] { c->addChild(a); }, Exception::ERR_INVALIDPARAMS, {"a"}));
    EXPECT_TRUE(throwsTarn([&] { a->addChild(a); }, Exception::ERR_INVALIDPARAMS, {"a"}));
    EXPECT_TRUE(throwsTarn([&] { a->addChild(nullptr); }, Exception::ERR_INVALIDPARAMS, {"a"}));
    // Only direct children count; c is a grandchild of a.
    EXPECT_TRUE(throwsTarn([&] { a->removeChild(c); }, Exception::ERR_ITEM_NOT_FOUND, {"c", "a"}));
    EXPECT_TRUE(throwsTarn([&] { a->getChild(1); }, Exception::ERR_INVALIDPARAMS, {"a"}));
    EXPECT_EQ(a->numChildren(), 1);
    EXPECT_EQ(a->getChild(0), b);
    EXPECT_EQ(c->getParentSceneNode(), b);

    // Unlinking gives the node up entirely, which is what lets the next addChild take it.
    b->removeChild(c);
    EXPECT_EQ(c->getParentSceneNode(), nullptr);
    a->addChild(c);
    EXPECT_EQ(c->getParentSceneNode(), a);
}

TEST_F(SceneTest, ChildNodesAreMadeThroughTheCreatorWithTheirPlacement)
{
    SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode("parent", Vector3(1, 2, 3));
    SceneNode* named = parent->createChildSceneNode("named", Vector3(0, 0, 1));
    SceneNode* unnamed = parent->createChildSceneNode();
    EXPECT_EQ(scene->getSceneNode("named"), named);
    // A node made without a name still gets one, and the manager finds it under that name.
    EXPECT_EQ(scene->getSceneNode(unnamed->getName()), unnamed);
    EXPECT_EQ(named->getCreator(), scene);
    EXPECT_EQ(named->getParentSceneNode(), parent);
    EXPECT_EQ(parent->numChildren(), 2);
    expectNear(named->_getDerivedPosition(), Vector3(1, 2, 4));
    // Names are unique in the whole manager, and the failure has to come before the new node is
    // linked, as the unchanged number of children shows.
    EXPECT_TRUE(throwsTarn([&] { parent->createChildSceneNode("named"); }, Exception::ERR_DUPLICATE_ITEM, {"named"}));
    EXPECT_EQ(parent->numChildren(), 2);
}

TEST_F(SceneTest, UnnamedNodesGetFreshNamesAroundTakenOnes)
{
    // Taken beforehand, so that if the manager's own numbering arrives at either of them it has to
    // go on to another instead of failing with a duplicate.
    scene->createSceneNode("Unnamed_0");
    scene->createSceneNode("Unnamed_1");
    std::set<String> names = {"Unnamed_0", "Unnamed_1"};
    for (int i = 0; i < 3; ++i) {
        SceneNode* node = scene->createSceneNode();
        // The insertion reports false for a name already in the set, which covers the two taken
        // ones and those handed out in earlier rounds.
        EXPECT_TRUE(names.insert(node->getName()).second) << node->getName();
        EXPECT_EQ(scene->getSceneNode(node->getName()), node);
    }
}

// ---- destroying nodes ----

TEST_F(SceneTest, DestroyedNodeLeavesParentOrphansChildrenDetachesObjectsAndLeavesOverlays)
{
    SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode("parent");
    SceneNode* doomed = parent->createChildSceneNode("doomed");
    SceneNode* child = doomed->createChildSceneNode("child", Vector3(1, 0, 0));
    // Puts the child at x = 101 while it is linked. Once orphaned it must fall back to its own (1,
    // 0, 0), which shows that nothing of the dead parent lingers in its transform.
    doomed->setPosition(100, 0, 0);
    Entity* e = entity("crate");
    doomed->attachObject(e);
    Overlay* overlay = OverlayManager::getSingleton().create("hud");
    overlay->add3D(doomed);
    // The child is in the overlay on its own account, so it must stay there when its parent
    // leaves.
    overlay->add3D(child);

    scene->destroySceneNode("doomed");

    EXPECT_FALSE(scene->hasSceneNode("doomed"));
    EXPECT_EQ(parent->numChildren(), 0);
    EXPECT_EQ(child->getParentSceneNode(), nullptr);
    expectNear(child->_getDerivedPosition(), Vector3(1, 0, 0));
    EXPECT_TRUE(scene->hasSceneNode("child"));
    EXPECT_FALSE(e->isAttached());
    // Stops the test on a wrong size, because the next line indexes the list.
    ASSERT_EQ(overlay->get3DNodes().size(), 1u);
    EXPECT_EQ(overlay->get3DNodes()[0], child);

    child->attachObject(e); // free to hang elsewhere
    EXPECT_EQ(e->getParentSceneNode(), child);
    EXPECT_TRUE(throwsTarn([&] { scene->destroySceneNode("doomed"); }, Exception::ERR_ITEM_NOT_FOUND, {"doomed"}));
}

TEST_F(SceneTest, NodeMadeOutsideAManagerBelongsToItsMaker)
{
    Entity* e = entity("crate");
    // Without a creator no manager records the node, so the pointer here is its only owner.
    auto loose = std::make_unique<SceneNode>(nullptr);
    EXPECT_EQ(loose->getCreator(), nullptr);
    // Children are made by the creator, and this node has none to ask.
    EXPECT_TRUE(throwsTarn([&] { loose->createChildSceneNode("kid"); }, Exception::ERR_INVALID_STATE));
    EXPECT_FALSE(scene->hasSceneNode("kid"));

    SceneNode* managed = scene->createSceneNode("managed");
    loose->addChild(managed);
    loose->attachObject(e);
    // Destroying the node only cuts its links. The entity and the managed node still belong to the
    // scene, so both must live on without a parent.
    loose.reset();
    EXPECT_FALSE(e->isAttached());
    EXPECT_EQ(managed->getParentSceneNode(), nullptr);
}

// A node keeps plain pointers to what hangs on it, so each kind of object has to leave its node as
// it is destroyed, or the node would reach a dead one.
TEST_F(SceneTest, DestroyedObjectLeavesItsNode)
{
    SceneNode* node = scene->createSceneNode("node");
    node->attachObject(entity("crate"));
    node->attachObject(scene->createBillboardSet("signs"));
    Camera* eye2 = scene->createCamera("eye2");
    node->attachObject(eye2);

    scene->destroyEntity("crate");
    scene->destroyBillboardSet("signs");
    ASSERT_EQ(node->numAttachedObjects(), 1);
    // Index 0 now holds what was attached third, so the list closes up behind the objects that
    // left.
    EXPECT_EQ(node->getAttachedObject(0), eye2);
    scene->destroyCamera("eye2");
    EXPECT_EQ(node->numAttachedObjects(), 0);
}

// ---- visibility ----

TEST_F(SceneTest, SetVisibleReachesChildrenOnlyWhenCascading)
{
    struct Case {
        bool cascade;
        bool childVisible;
        bool grandchildVisible;
    };
    // Without the cascade only the objects on the top node are hidden; with it the call goes down
    // all levels, not just to the direct children.
    const Case cases[] = {{false, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cascade ? "cascade" : "no cascade");
        // A manager for each case lets the same names be used again, and its end clears away
        // everything the case made.
        SceneManager local("local");
        SceneNode* top = local.createSceneNode("top");
        SceneNode* child = top->createChildSceneNode("child");
        SceneNode* grandchild = child->createChildSceneNode("grandchild");
        BillboardSet* onTop = local.createBillboardSet("onTop");
        // A second object on the same node, so that stopping after the first one would be noticed.
        BillboardSet* onTop2 = local.createBillboardSet("onTop2");
        BillboardSet* onChild = local.createBillboardSet("onChild");
        BillboardSet* onGrandchild = local.createBillboardSet("onGrandchild");
        top->attachObject(onTop);
        top->attachObject(onTop2);
        child->attachObject(onChild);
        grandchild->attachObject(onGrandchild);

        top->setVisible(false, c.cascade);
        EXPECT_FALSE(onTop->getVisible());
        EXPECT_FALSE(onTop2->getVisible());
        EXPECT_EQ(onChild->getVisible(), c.childVisible);
        EXPECT_EQ(onGrandchild->getVisible(), c.grandchildVisible);

        // Cascades in both cases, so that everything ends up shown whatever was hidden before.
        top->setVisible(true, true);
        for (BillboardSet* set : {onTop, onTop2, onChild, onGrandchild})
            EXPECT_TRUE(set->getVisible()) << set->getName();
    }
}

// getVisible reads just the object's own flag, while isVisible also asks for a node.
TEST_F(SceneTest, VisibleMeansShownAndAttached)
{
    Entity* e = entity("crate");
    EXPECT_TRUE(e->getVisible());
    EXPECT_FALSE(e->isVisible());
    // The node is not linked under the root node; being attached is enough for isVisible, whether
    // or not a render walk would come by.
    scene->createSceneNode("n")->attachObject(e);
    EXPECT_TRUE(e->isVisible());
    e->setVisible(false);
    EXPECT_FALSE(e->isVisible());
}

// ---- the render walk ----

// Queues nothing; counts how often the walk asks it to. Without a finite box it is never culled.
class Tally : public MovableObject {
public:
    // Many tallies share one counter, which must outlive them and any frame that reaches them.
    explicit Tally(std::size_t* queued) : queued(queued) {}
    const String& getMovableType() const override { return type; }
    // The box is made by default and never given corners.
    const AxisAlignedBox& getBoundingBox() const override { return box; }
    Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(RenderQueue*) override { ++*queued; }

private:
    std::size_t* queued;
    String type = "Tally";
    AxisAlignedBox box;
};

// More children and objects than a 16-bit count holds: the walk reaches every one, once.
TEST_F(SceneTest, WalkReachesEveryChildAndObjectOfAWideNode)
{
    // A 16-bit count ends at 65535 and would wrap here to 70000 - 65536 = 4464.
    const std::size_t count = 70000;
    SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode("parent");
    SceneNode* holder = scene->getRootSceneNode()->createChildSceneNode("holder");
    std::size_t fromChildren = 0;
    std::size_t fromHolder = 0;
    // The test owns these nodes and objects itself; the scene only links to them.
    std::vector<std::unique_ptr<SceneNode>> children;
    std::vector<std::unique_ptr<Tally>> tallies;
    for (std::size_t i = 0; i < count; ++i) {
        // Made without a creator, which keeps 70000 nodes out of the manager's own records.
        children.push_back(std::make_unique<SceneNode>(nullptr));
        parent->addChild(children.back().get());
        tallies.push_back(std::make_unique<Tally>(&fromChildren));
        // One object on every child, while the other half all hang on a single holder. The first
        // tests a node with many children and the second one with many objects.
        children.back()->attachObject(tallies.back().get());
        tallies.push_back(std::make_unique<Tally>(&fromHolder));
        holder->attachObject(tallies.back().get());
    }
    EXPECT_EQ(parent->numChildren(), count);
    EXPECT_EQ(holder->numAttachedObjects(), count);
    EXPECT_EQ(parent->getChild(children.size() - 1), children.back().get());
    // The last tally pushed in each round goes to the holder, so the back of the vector is also
    // the holder's last object.
    EXPECT_EQ(holder->getAttachedObject(children.size() - 1), tallies.back().get());
    // Valid indices end at 69999. The message must show the index in full, not cut to 16 bits.
    EXPECT_TRUE(throwsTarn([&] { parent->getChild(children.size()); }, Exception::ERR_INVALIDPARAMS, {"70000"}));

    root->renderOneFrame();
    // Equality catches both faults: a child skipped gives less, one visited twice gives more.
    EXPECT_EQ(fromChildren, count);
    EXPECT_EQ(fromHolder, count);

    // Taken apart at once: one by one, every departure would search the whole node.
    holder->detachAllObjects();
    // Leaves the children without a parent, so when the vectors die at the end of the test each
    // child has nothing left to search.
    scene->destroySceneNode("parent");
}

// ---- scene manager names ----

struct Kind {
    // Lets one test body run over methods that differ in name and return type. What create and get
    // return is dropped, as only their success or exception matters; what labels the trace of a
    // failure.
    const char* what;
    std::function<void(SceneManager&, const String&)> create;
    std::function<void(SceneManager&, const String&)> get;
    std::function<bool(SceneManager&, const String&)> has;
    std::function<void(SceneManager&, const String&)> destroy;
};

TEST_F(SceneTest, NamesAreUniquePerKindAndUnknownNamesAreReported)
{
    // Needed by the entity row alone, whose create asks for a mesh of this name.
    makeMesh("box", 1);
    const Kind kinds[] = {
        {"scene node", [](SceneManager& s, const String& n) { s.createSceneNode(n); },
         [](SceneManager& s, const String& n) { s.getSceneNode(n); },
         [](SceneManager& s, const String& n) { return s.hasSceneNode(n); },
         [](SceneManager& s, const String& n) { s.destroySceneNode(n); }},
        {"entity", [](SceneManager& s, const String& n) { s.createEntity(n, "box"); },
         [](SceneManager& s, const String& n) { s.getEntity(n); },
         [](SceneManager& s, const String& n) { return s.hasEntity(n); },
         [](SceneManager& s, const String& n) { s.destroyEntity(n); }},
        {"camera", [](SceneManager& s, const String& n) { s.createCamera(n); },
         [](SceneManager& s, const String& n) { s.getCamera(n); },
         [](SceneManager& s, const String& n) { return s.hasCamera(n); },
         [](SceneManager& s, const String& n) { s.destroyCamera(n); }},
        {"billboard set", [](SceneManager& s, const String& n) { s.createBillboardSet(n); },
         [](SceneManager& s, const String& n) { s.getBillboardSet(n); },
         [](SceneManager& s, const String& n) { return s.hasBillboardSet(n); },
         [](SceneManager& s, const String& n) { s.destroyBillboardSet(n); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        // The things of the kinds before are still alive under this very name, so from the second
        // round on this also shows that different kinds do not share names.
        EXPECT_FALSE(k.has(*scene, "thing"));
        EXPECT_TRUE(throwsTarn([&] { k.get(*scene, "thing"); }, Exception::ERR_ITEM_NOT_FOUND, {"thing", "scene"}));
        // Destroying an unknown name is an error here, whereas the root ignores unknown render
        // targets.
        EXPECT_TRUE(throwsTarn([&] { k.destroy(*scene, "thing"); }, Exception::ERR_ITEM_NOT_FOUND, {"thing"}));

        k.create(*scene, "thing");
        EXPECT_TRUE(k.has(*scene, "thing"));
        EXPECT_NO_THROW(k.get(*scene, "thing"));
        EXPECT_TRUE(throwsTarn([&] { k.create(*scene, "thing"); }, Exception::ERR_DUPLICATE_ITEM, {"thing", "scene"}));

        k.destroy(*scene, "thing");
        EXPECT_FALSE(k.has(*scene, "thing"));
        k.create(*scene, "thing"); // the name is free again
        EXPECT_TRUE(k.has(*scene, "thing"));
    }
}

TEST_F(SceneTest, ManagerHandsOutWhatItMadeUnderThatName)
{
    makeMesh("box", 2);
    Entity* e = scene->createEntity("crate", "box");
    Camera* c = scene->createCamera("side");
    BillboardSet* b = scene->createBillboardSet("signs");
    SceneNode* n = scene->createSceneNode("spot");
    EXPECT_EQ(scene->getEntity("crate"), e);
    EXPECT_EQ(scene->getCamera("side"), c);
    EXPECT_EQ(scene->getBillboardSet("signs"), b);
    EXPECT_EQ(scene->getSceneNode("spot"), n);
    EXPECT_EQ(e->getName(), "crate");
    EXPECT_EQ(e->_getCreator(), scene);
    EXPECT_EQ(c->getSceneManager(), scene);
    EXPECT_EQ(b->_getCreator(), scene);
    EXPECT_EQ(n->getCreator(), scene);
    // The entity refers to the mesh manager's mesh instead of holding a copy.
    EXPECT_EQ(e->getMesh(), MeshManager::getSingleton().getByName("box"));
    // One sub-entity for each of the two submeshes the mesh was made with.
    EXPECT_EQ(e->getNumSubEntities(), 2u);
    EXPECT_EQ(scene->getRootSceneNode()->getCreator(), scene);
}

TEST_F(SceneTest, EntityIteratorHandsOutEveryLiveEntityInNameOrder)
{
    makeMesh("box", 1);
    // Made in the order b, c, a, so that going by creation would give a different sequence from
    // going by name.
    Entity* b = scene->createEntity("b", "box");
    Entity* c = scene->createEntity("c", "box");
    Entity* a = scene->createEntity("a", "box");
    // Made and destroyed again, so that a record left behind would turn up as a fourth element.
    scene->createEntity("gone", "box");
    scene->destroyEntity("gone");
    std::vector<Entity*> seen;
    auto it = scene->getEntityIterator();
    while (it.hasMoreElements())
        seen.push_back(it.getNext());
    EXPECT_EQ((std::vector<Entity*>{a, b, c}), seen);
}

TEST_F(SceneTest, EntityOfAnUnknownMeshNamesTheMeshAndRecordsNothing)
{
    EXPECT_TRUE(
        throwsTarn([&] { scene->createEntity("crate", "nowhere"); }, Exception::ERR_ITEM_NOT_FOUND, {"nowhere"}));
    // The failed call must not keep the name, or a later entity could not use it.
    EXPECT_FALSE(scene->hasEntity("crate"));
}

TEST_F(SceneTest, DyingManagerDestroysWhatItOwnsAndLetsGoOfOutsideNodes)
{
    makeMesh("box", 1);
    // Both outside nodes are declared before the scope, so they outlive the manager and can be
    // asked afterwards what they still hold.
    auto outsideParent = std::make_unique<SceneNode>(nullptr);
    auto outsideHolder = std::make_unique<SceneNode>(nullptr);
    {
        SceneManager local("local");
        SceneNode* a = local.getRootSceneNode()->createChildSceneNode("a");
        SceneNode* b = a->createChildSceneNode("b");
        b->attachObject(local.createEntity("crate", "box"));
        a->attachObject(local.createCamera("cam"));
        b->attachObject(local.createBillboardSet("signs"));
        // An entity of the manager's on a node it does not own: the manager destroys the entity,
        // and the node must lose it.
        outsideHolder->attachObject(local.createEntity("stray", "box"));
        outsideParent->addChild(local.createSceneNode("adopted"));
        // A node of the manager's hanging under one that is not, and the reverse.
        a->addChild(outsideHolder.get());
        EXPECT_EQ(outsideHolder->getParentSceneNode(), a);
    }
    // These three would otherwise be pointers into the dead manager: the entity, the parent a and
    // the child "adopted".
    EXPECT_EQ(outsideHolder->numAttachedObjects(), 0);
    EXPECT_EQ(outsideHolder->getParentSceneNode(), nullptr);
    EXPECT_EQ(outsideParent->numChildren(), 0);
}

// A dying manager's nodes in both roles beside outside ones: an outside parent keeps its outside children in
// their order, and outside children of a wide node of the manager's are left without a parent.
TEST_F(SceneTest, DyingManagerLeavesOutsideNodesTheirOrderAndNoParentAmongItsOwn)
{
    auto outsideParent = std::make_unique<SceneNode>(nullptr, "outsideParent");
    std::vector<std::unique_ptr<SceneNode>> kept;
    std::vector<std::unique_ptr<SceneNode>> orphans;
    {
        SceneManager local("local");
        SceneNode* wide = local.getRootSceneNode()->createChildSceneNode("wide");
        // Each round adds one node of the manager's and one outside node to both parents, so the
        // two kinds alternate in the lists of children.
        for (int i = 0; i < 6; ++i) {
            // Names whose order differs from the order of making: the manager's nodes go in name order.
            SceneNode* own = local.createSceneNode("own" + std::to_string(5 - i));
            outsideParent->addChild(own);
            // A child and a grandchild below each own node, so that whole subtrees go and not just
            // single nodes.
            own->createChildSceneNode()->createChildSceneNode();
            kept.push_back(std::make_unique<SceneNode>(nullptr, "kept" + std::to_string(i)));
            outsideParent->addChild(kept.back().get());
            // Belongs to the manager and dies with it, between the orphans that do not.
            wide->createChildSceneNode();
            orphans.push_back(std::make_unique<SceneNode>(nullptr, "orphan" + std::to_string(i)));
            wide->addChild(orphans.back().get());
        }
        // Six nodes from each owner. If the setup were wrong, the checks after the scope would
        // mean nothing.
        ASSERT_EQ(outsideParent->numChildren(), 12u);
        ASSERT_EQ(wide->numChildren(), 12u);
    }
    ASSERT_EQ(outsideParent->numChildren(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The kept nodes close up without changing places: kept2 was added sixth, at index 5, and
        // must now be at index 2.
        EXPECT_EQ(outsideParent->getChild(i), kept[i].get()) << i;
        EXPECT_EQ(kept[i]->getParentSceneNode(), outsideParent.get()) << i;
    }
    for (const auto& orphan : orphans)
        EXPECT_EQ(orphan->getParentSceneNode(), nullptr) << orphan->getName();
}

TEST_F(SceneTest, LifetimeExpiresWithTheManagerHoweverItGoes)
{
    // A weak pointer to const void gives no access to the manager; it can only tell whether the
    // manager is still there.
    std::weak_ptr<const void> local;
    {
        SceneManager own("local");
        local = own.getLifetime();
        EXPECT_FALSE(local.expired());
        // Neither pointer comes before the other, which means that both share one owner: asking
        // twice gives the same lifetime, not a new one each time.
        EXPECT_FALSE(own.getLifetime().owner_before(local) || local.owner_before(own.getLifetime()));
    }
    EXPECT_TRUE(local.expired());

    SceneManager* other = root->createSceneManager("other");
    const std::weak_ptr<const void> destroyed = other->getLifetime();
    const std::weak_ptr<const void> kept = scene->getLifetime();
    // Destroying one manager must not end the lifetime of another, so the fixture's scene is
    // watched alongside.
    root->destroySceneManager(other);
    EXPECT_TRUE(destroyed.expired());
    EXPECT_FALSE(kept.expired());

    // A manager made where a destroyed one was is not the destroyed one.
    SceneManager* again = root->createSceneManager("other");
    EXPECT_TRUE(destroyed.expired());
    EXPECT_FALSE(again->getLifetime().expired());

    // Here the scene goes with its root and not by a call of its own. The fixture's pointer to it
    // must not be used after this.
    root.reset();
    EXPECT_TRUE(kept.expired());
}

// Entities and cameras tell that they are gone, however they go; a copy or an assignment hands no
// lifetime over.
TEST_F(SceneTest, MovableObjectLifetimeExpiresWithTheObjectAlone)
{
    makeMesh("box", 1);
    Entity* crate = scene->createEntity("crate", "box");
    Entity* other = scene->createEntity("other", "box");
    const std::weak_ptr<const void> crateLife = crate->getLifetime();
    const std::weak_ptr<const void> otherLife = other->getLifetime();
    const std::weak_ptr<const void> cameraLife = camera->getLifetime();
    // An order in either direction means different owners, so each entity has a lifetime of its
    // own.
    EXPECT_TRUE(crateLife.owner_before(otherLife) || otherLife.owner_before(crateLife));

    *other = *crate;
    // Compared with the pointer taken before the assignment: had the lifetime been copied along,
    // other would now answer with that of crate.
    EXPECT_FALSE(other->getLifetime().owner_before(otherLife) || otherLife.owner_before(other->getLifetime()));
    std::weak_ptr<const void> copyLife;
    {
        const Entity copy(*crate);
        copyLife = copy.getLifetime();
        // The copy has a lifetime of its own from the start, so its end says nothing about the
        // original.
        EXPECT_TRUE(copyLife.owner_before(crateLife) || crateLife.owner_before(copyLife));
        EXPECT_FALSE(copyLife.expired());
    }
    EXPECT_TRUE(copyLife.expired());
    // The copy is gone by now while the entity it was made from still lives.
    EXPECT_FALSE(crateLife.expired());

    scene->destroyEntity("crate");
    EXPECT_TRUE(crateLife.expired());
    EXPECT_FALSE(otherLife.expired());
    // The camera is the fixture's own, so its pointer must not be used in the rest of the test.
    scene->destroyCamera(camera->getName());
    EXPECT_TRUE(cameraLife.expired());
    // The last way to go: other is never destroyed by name but dies with its manager.
    root->destroySceneManager(scene);
    EXPECT_TRUE(otherLife.expired());
}

TEST_F(SceneTest, ForgetEntityDropsOnlyThatVeryEntity)
{
    struct DirectEntity : Entity {
        // Makes an entity that names the manager as its creator without going through
        // createEntity, so the manager has no record of it.
        DirectEntity(const String& name, MeshPtr mesh, SceneManager* creator) : Entity(name, mesh, creator) {}
    };
    MeshPtr box = makeMesh("box", 1);
    Entity* managed = scene->createEntity("crate", "box");
    SceneNode* node = scene->createSceneNode("node");
    node->attachObject(managed);

    {
        // An entity made directly under a managed one's name is forgotten by name: the manager keeps its own.
        DirectEntity direct("crate", box, scene);
        // The name matches a record but the address does not, so the record stays. Going by the
        // name alone would make the manager lose an entity it still has to destroy.
        scene->_forgetEntity("crate", &direct);
        EXPECT_EQ(scene->getEntity("crate"), managed);
    }
    // The reverse: a known entity under an unknown name, which is ignored without an exception.
    scene->_forgetEntity("nobody", managed);
    EXPECT_EQ(scene->getEntity("crate"), managed);

    // Name and address both match, so the manager drops the record. From here until the unique
    // pointer takes over, nobody owns the entity.
    scene->_forgetEntity("crate", managed);
    EXPECT_FALSE(scene->hasEntity("crate"));
    EXPECT_EQ(managed->getParentSceneNode(), node); // forgotten, not destroyed
    EXPECT_EQ(managed->getNumSubEntities(), 1u);
    std::unique_ptr<Entity> owned(managed); // its destruction is ours now
    // The name is free although the old entity still lives, so two entities called "crate" exist
    // for a moment.
    EXPECT_NE(scene->createEntity("crate", "box"), managed);
    // Even an entity its manager has forgotten must take itself off its node when it dies.
    owned.reset();
    EXPECT_EQ(node->numAttachedObjects(), 0);
}

TEST_F(SceneTest, DirectionalLightIsStoredNormalised)
{
    EXPECT_FALSE(scene->getLighting().hasDirectionalLight);
    // The length of (0, -3, 4) is 5, so the stored direction is (0, -0.6, 0.8).
    scene->setDirectionalLight(Vector3(0, -3, 4), ColourValue(0.5f, 0.25f, 1));
    const SceneLighting& light = scene->getLighting();
    EXPECT_TRUE(light.hasDirectionalLight);
    expectNear(light.lightDirection, Vector3(0, -0.6f, 0.8f), 1e-6f);
    // Only the direction is normalised; the colour is kept as given.
    EXPECT_EQ(light.lightColour, ColourValue(0.5f, 0.25f, 1));
    scene->removeDirectionalLight();
    EXPECT_FALSE(scene->getLighting().hasDirectionalLight);
}

// ---- simple renderables ----

class Strip : public SimpleRenderable {
public:
    using SimpleRenderable::SimpleRenderable;
    // Fixed answers for what the base class leaves open. The tests place strips through their
    // node, so none of these values has to follow it.
    Real getBoundingRadius() const override { return 1; }
    Real getSquaredViewDepth(const Camera*) const override { return 0; }
    // A reference is returned, so it must name something that outlives the call, as the constant
    // does.
    const Quaternion& getWorldOrientation() const override { return Quaternion::IDENTITY; }
    const Vector3& getWorldPosition() const override { return Vector3::ZERO; }

    // A strip of count vertices.
    void fill(std::size_t count)
    {
        vertices = std::make_unique<VertexData>();
        // A single position of three floats at offset 0, which takes 12 bytes, the vertex size the
        // buffer below is made with.
        vertices->vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
        // With a count of zero no buffer is made or bound: the vertex data exists but has nothing
        // to draw.
        if (count > 0)
            vertices->vertexBufferBinding->setBinding(
                0, HardwareBufferManager::getSingleton().createVertexBuffer(12, count, HardwareBuffer::HBU_STATIC));
        vertices->vertexCount = count;
        RenderOperation op;
        // The operation holds a plain pointer, so the strip keeps the vertex data as a member for
        // as long as it may be drawn. A second fill replaces that data and sets a new operation
        // with it.
        op.vertexData = vertices.get();
        op.operationType = RenderOperation::OT_LINE_STRIP;
        op.useIndexes = false;
        setRenderOperation(op);
    }

private:
    std::unique_ptr<VertexData> vertices;
};

TEST_F(SceneTest, SimpleRenderablesGetDistinctDefaultNames)
{
    Strip a, b;
    Strip named("line");
    EXPECT_FALSE(a.getName().empty());
    // Objects on a node can be looked up by name, so two strips with the same default name could
    // not be told apart there.
    EXPECT_NE(a.getName(), b.getName());
    EXPECT_EQ(named.getName(), "line");
    EXPECT_EQ(a.getMovableType(), "SimpleRenderable");
}

// A renderable that lacks something is left out of the frame quietly; none of the cases expects an
// exception.
TEST_F(SceneTest, SimpleRenderableDrawsOnlyWithAMaterialAndVertices)
{
    makeMaterial("Ink");
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("node", Vector3(0, 0, -10));
    struct Case {
        const char* name;
        const char* material;
        // The largest value means that fill is not called at all, so no vertex data exists. This
        // differs from 0, where the data is there but holds no vertices.
        std::size_t vertices;
        bool drawn;
    };
    const Case cases[] = {
        {"known material, vertices", "Ink", 2, true},
        {"unknown material", "NoSuchInk", 2, false},
        {"no vertex data", "Ink", ~std::size_t(0), false},
        {"no vertices", "Ink", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip strip;
        strip.setMaterial(c.material);
        // The name is remembered even when no such material exists, so the strip can still tell
        // what it was asked to use.
        EXPECT_EQ(strip.getMaterialName(), c.material);
        EXPECT_EQ(strip.getMaterial(), MaterialManager::getSingleton().getByName(c.material));
        if (c.vertices != ~std::size_t(0))
            strip.fill(c.vertices);
        node->attachObject(&strip);
        root->renderOneFrame();
        // Counts the draws of the latest frame alone: the first case expects one and the next
        // none. It stops the test on a mismatch because the line below takes the first draw.
        ASSERT_EQ(recorder().getDraws().size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(recorder().getDraws()[0].renderable, &strip);
        }
        // The strip is a local of this round and the node is shared by all, so it has to leave
        // before it is destroyed.
        node->detachObject(&strip);
    }
}

TEST_F(SceneTest, SimpleRenderableDrawsWithItsNodesFullTransform)
{
    Strip strip;
    Matrix4 world;
    strip.getWorldTransforms(&world);
    // Without a node there is nothing to place it, so it gets the identity instead of an error.
    EXPECT_EQ(world, Matrix4::IDENTITY);

    SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode("parent", Vector3(1, 2, 3));
    SceneNode* node = parent->createChildSceneNode("node", Vector3(0, 0, -10));
    node->setScale(2, 2, 2);
    node->attachObject(&strip);
    strip.getWorldTransforms(&world);
    // Compared exactly, not within a tolerance, because it should be the node's own matrix and not
    // one worked out again.
    EXPECT_EQ(world, node->_getFullTransform());
    // The node stands at (1, 2, 3) plus (0, 0, -10), which is (1, 2, -7), and its scale of 2 makes
    // the unit step along x two long.
    expectNear(world.transformAffine(Vector3(1, 0, 0)), Vector3(3, 2, -7));
}

} // namespace
