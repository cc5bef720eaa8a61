// The overlay manager and its overlays, on their own; how overlays are drawn is in RenderTest.
#include <Tarn/Exception.h>
#include <Tarn/Overlay.h>
#include <Tarn/Scene.h>

#include <ExpectTarnException.h>
#include <gtest/gtest.h>

#include <memory>

using namespace Tarn;
using TarnTest::throwsTarn;

namespace {

// Exercises an overlay manager without a renderer: overlays are made, looked up and destroyed by
// name through it, hold scene nodes, and come back from it as a sorted list of the visible ones.
// Each fixture test gets its own manager, which is also the process-wide singleton while it lives.
// The singleton test therefore stands outside the fixture, whose member would already hold the one
// place and make its first check fail.
class OverlayTest : public ::testing::Test {
protected:
    OverlayManager manager;
    // Declared after the manager, so destroyed before it: nodes still listed in an overlay when a
    // test ends die while the manager is there to be told.
    SceneNode a{nullptr, "a"}, b{nullptr, "b"};
};

TEST(OverlayManagerSingleton, OneAtATime)
{
    EXPECT_EQ(OverlayManager::getSingletonPtr(), nullptr);
    EXPECT_TRUE(throwsTarn([] { OverlayManager::getSingleton(); }, Exception::ERR_INVALID_STATE, {"OverlayManager"}));
    {
        OverlayManager first;
        EXPECT_EQ(&OverlayManager::getSingleton(), &first);
        // The constructor throws, so the destructor of "second" never runs, but bases and members
        // already built are unwound; that must not clear the pointer to "first".
        EXPECT_TRUE(throwsTarn([] { OverlayManager second; }, Exception::ERR_INVALID_STATE, {"OverlayManager"}));
        EXPECT_EQ(OverlayManager::getSingletonPtr(), &first); // the failed second one took nothing away
    }
    EXPECT_EQ(OverlayManager::getSingletonPtr(), nullptr);
}

TEST_F(OverlayTest, OverlaysAreMadeFoundAndDestroyedByName)
{
    Overlay* hud = manager.create("hud");
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->getName(), "hud");
    EXPECT_EQ(manager.getByName("hud"), hud);
    EXPECT_EQ(manager.getByName("none"), nullptr);
    EXPECT_TRUE(throwsTarn([this] { manager.create("hud"); }, Exception::ERR_DUPLICATE_ITEM, {"hud"}));
    EXPECT_EQ(manager.getByName("hud"), hud);

    manager.destroy("none"); // an unknown name does nothing
    EXPECT_EQ(manager.getByName("hud"), hud);
    manager.destroy("hud");
    EXPECT_EQ(manager.getByName("hud"), nullptr);
    EXPECT_NE(manager.create("hud"), nullptr); // the name is free again

    manager.create("other");
    // Two overlays exist here, the remade "hud" and "other", so both must go.
    manager.destroyAll();
    EXPECT_EQ(manager.getByName("hud"), nullptr);
    EXPECT_EQ(manager.getByName("other"), nullptr);
}

TEST_F(OverlayTest, NewOverlayIsHiddenAndEmpty)
{
    Overlay* hud = manager.create("hud");
    EXPECT_FALSE(hud->isVisible());
    EXPECT_TRUE(hud->get3DNodes().empty());
    EXPECT_EQ(hud->getZOrder(), 100);
    hud->show();
    EXPECT_TRUE(hud->isVisible());
    hud->hide();
    EXPECT_FALSE(hud->isVisible());
}

TEST_F(OverlayTest, NodesAreKeptOnceInTheOrderAdded)
{
    Overlay* hud = manager.create("hud");
    hud->add3D(&a);
    hud->add3D(&b);
    // Adding a node again neither repeats it nor moves it to the end: the list stays a, b, not b,
    // a.
    hud->add3D(&a);
    EXPECT_EQ(hud->get3DNodes(), (std::vector<SceneNode*>{&a, &b}));
    hud->remove3D(&a);
    EXPECT_EQ(hud->get3DNodes(), std::vector<SceneNode*>{&b});
    hud->remove3D(&a); // not there: nothing happens
    EXPECT_EQ(hud->get3DNodes(), std::vector<SceneNode*>{&b});
    // A null node is refused with an exception, and the list keeps what it had.
    EXPECT_TRUE(throwsTarn([hud] { hud->add3D(nullptr); }, Exception::ERR_INVALIDPARAMS, {"hud"}));
    EXPECT_EQ(hud->get3DNodes(), std::vector<SceneNode*>{&b});
}

TEST_F(OverlayTest, VisibleOverlaysGoByZOrderThenName)
{
    // "d" is made before "c" at the same z-order 100, so only the name can put "c" first.
    // "hiddenLow" has the lowest z-order, 1, and would lead the list if hidden overlays were not
    // left out.
    const struct {
        const char* name;
        unsigned short z;
        bool shown;
    } made[] = {{"d", 100, true}, {"c", 100, true}, {"hiddenLow", 1, false}, {"top", 500, true}, {"low", 7, true}};
    for (const auto& m : made) {
        Overlay* overlay = manager.create(m.name);
        overlay->setZOrder(m.z);
        if (m.shown)
            overlay->show();
    }
    std::vector<String> names;
    for (Overlay* overlay : manager.getVisibleOverlays())
        names.push_back(overlay->getName());
    EXPECT_EQ(names, (std::vector<String>{"low", "c", "d", "top"}));

    // Hiding and destroying both take an overlay off the visible list; "low" (7) and "d" (100)
    // remain in order.
    manager.getByName("top")->hide();
    manager.destroy("c");
    EXPECT_EQ(manager.getVisibleOverlays(), (std::vector<Overlay*>{manager.getByName("low"), manager.getByName("d")}));
}

TEST_F(OverlayTest, DestroyedNodeLeavesEveryOverlay)
{
    Overlay* first = manager.create("first");
    Overlay* second = manager.create("second");
    first->add3D(&a);
    first->add3D(&b);
    second->add3D(&a);
    // Called by hand while the node is still alive. It must leave both overlays, while b stays in
    // the first.
    manager._notifyNodeDestroyed(&a);
    EXPECT_EQ(first->get3DNodes(), std::vector<SceneNode*>{&b});
    EXPECT_TRUE(second->get3DNodes().empty());

    // A real node tells the manager itself as it dies.
    auto c = std::make_unique<SceneNode>(nullptr, "c");
    second->add3D(c.get());
    c.reset();
    EXPECT_TRUE(second->get3DNodes().empty());
}

} // namespace
