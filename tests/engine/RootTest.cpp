// The root: its singletons and what it owns, frame listeners and the order of one frame.
#include "RenderProbe.h"

#include <ExpectTarnException.h>
#include <SceneFixture.h>

#include <algorithm>

using namespace Tarn;

namespace TarnTest {
namespace {

// Root itself is one of the five, so this answers true only when no root is alive and nobody has
// made one of the four managers alone. The lifecycle tests ask it both before and after a root's
// scope.
bool noSingletons()
{
    return !Root::getSingletonPtr() && !MaterialManager::getSingletonPtr() && !MeshManager::getSingletonPtr() &&
           !OverlayManager::getSingletonPtr() && !HardwareBufferManager::getSingletonPtr();
}

// --- lifecycle ---

TEST(RootLifecycle, RootMakesAndUnmakesTheSingletons)
{
    // An assertion that stops the test: with a singleton left over from elsewhere, none of the
    // checks below would tell anything about this root.
    ASSERT_TRUE(noSingletons());
    EXPECT_TRUE(throwsTarn([] { Root::getSingleton(); }, Exception::ERR_INVALID_STATE, {"Root"}));
    {
        Root root;
        EXPECT_EQ(&Root::getSingleton(), &root);
        EXPECT_NE(MaterialManager::getSingletonPtr(), nullptr);
        EXPECT_NE(MeshManager::getSingletonPtr(), nullptr);
        EXPECT_NE(OverlayManager::getSingletonPtr(), nullptr);
        EXPECT_NE(HardwareBufferManager::getSingletonPtr(), nullptr);
        EXPECT_NE(root.getRenderSystem(), nullptr);

        // The second root's constructor throws, so its destructor never runs. What the constructor
        // did before failing it has to undo itself, without clearing the pointers that belong to
        // the first root.
        EXPECT_TRUE(throwsTarn([] { Root second; }, Exception::ERR_INVALID_STATE, {"Root"}));
        EXPECT_EQ(&Root::getSingleton(), &root); // the failed second root took nothing away
        EXPECT_NE(MaterialManager::getSingletonPtr(), nullptr);
    }
    EXPECT_TRUE(noSingletons());
    Root again; // and a new one may be made
    EXPECT_EQ(&Root::getSingleton(), &again);
}

// C++ runs no destructor for an object whose constructor threw, so a root that fails halfway must
// itself take back the managers it had already made. Occupying the buffer manager's singleton
// beforehand forces such a failure.
TEST(RootLifecycle, FailedRootLeavesNothingBehind)
{
    {
        HardwareBufferManager early; // the root cannot make its own
        EXPECT_TRUE(throwsTarn([] { Root root; }, Exception::ERR_INVALID_STATE, {"HardwareBufferManager"}));
        EXPECT_EQ(Root::getSingletonPtr(), nullptr);
        EXPECT_EQ(MaterialManager::getSingletonPtr(), nullptr);
        EXPECT_EQ(OverlayManager::getSingletonPtr(), nullptr);
        // The failed root must not clear a singleton it did not set.
        EXPECT_EQ(&HardwareBufferManager::getSingleton(), &early);
    }
    EXPECT_TRUE(noSingletons());
}

TEST(RootLifecycle, GivenRenderSystemIsUsedAndDestroyed)
{
    // Declared outside the scope because the render system writes into it for as long as the root
    // keeps that system, and it is read after both are gone.
    Log log;
    {
        auto owned = std::make_unique<LoggingRenderSystem>(log);
        // Taken before the move, which leaves owned null; it is the only way left to compare
        // addresses afterwards.
        RenderSystem* given = owned.get();
        Root root(std::move(owned));
        EXPECT_EQ(root.getRenderSystem(), given);
        root.renderOneFrame();
    }
    // The root has no render target here, so no viewport entries stand between the frame's start
    // and its end.
    EXPECT_EQ(log, (Log{"frame", "end frame"}));
}

TEST(RootLifecycle, TargetsAndSceneManagersAreKeptByName)
{
    Root root;
    RenderTarget* main = root.createRenderTarget("main", 640, 480);
    EXPECT_EQ(main->getName(), "main");
    EXPECT_EQ(main->getWidth(), 640u);
    EXPECT_EQ(main->getHeight(), 480u);
    EXPECT_EQ(root.getRenderTarget("main"), main);
    EXPECT_EQ(root.getRenderTarget("none"), nullptr);
    // The size differs from the first target's, which shows that the name alone decides what is a
    // duplicate. The first target stays the one found.
    EXPECT_TRUE(throwsTarn([&] { root.createRenderTarget("main", 1, 1); }, Exception::ERR_DUPLICATE_ITEM, {"main"}));
    EXPECT_EQ(root.getRenderTarget("main"), main);

    SceneManager* scene = root.createSceneManager("world");
    EXPECT_EQ(scene->getName(), "world");
    EXPECT_EQ(root.getSceneManager("world"), scene);
    EXPECT_EQ(root.getSceneManager("none"), nullptr);
    EXPECT_TRUE(throwsTarn([&] { root.createSceneManager("world"); }, Exception::ERR_DUPLICATE_ITEM, {"world"}));
    EXPECT_EQ(root.getSceneManager("world"), scene);

    root.destroyRenderTarget("none"); // unknown: nothing happens
    // Null is accepted as quietly as an unknown name; neither throws, unlike a duplicate at
    // creation.
    root.destroySceneManager(nullptr);
    root.destroyRenderTarget("main");
    root.destroySceneManager(scene);
    EXPECT_EQ(root.getRenderTarget("main"), nullptr);
    EXPECT_EQ(root.getSceneManager("world"), nullptr);
    EXPECT_NE(root.createRenderTarget("main", 1, 1), nullptr); // names are free again
    EXPECT_NE(root.createSceneManager("world"), nullptr);
}

// A root given no render system draws with one that keeps nothing of a frame: no pixels, and no hold on
// what it was handed (a recording one would keep the material alive).
class RootWithoutRenderSystemTest : public SceneFixture {
protected:
    std::unique_ptr<RenderSystem> makeRenderSystem() override { return nullptr; }
};

TEST_F(RootWithoutRenderSystemTest, FrameDrawsNothingAndKeepsNothing)
{
    const MaterialPtr white = makeMaterial("white");
    makeEntity("crate", 1, {"white"});
    camera->setPosition(Vector3(0.5f, 0.5f, 5));
    // Counted after the crate is made, so that whatever the entity holds is already in the number
    // and a difference can come only from the frame.
    const long heldBefore = white.use_count();
    EXPECT_TRUE(root->renderOneFrame());
    EXPECT_EQ(white.use_count(), heldBefore);
    EXPECT_TRUE(target->getColourBuffer().empty());
}

// What the root owns goes in an order in which nothing reaches a dead object: cameras in viewports,
// nodes in overlays, meshes with buffers, listeners still registered. The sanitizer build checks it.
class RootTeardownTest : public SceneFixture {};

TEST_F(RootTeardownTest, PopulatedRootIsDestroyedCleanly)
{
    // The viewport belongs to a render target but points at a camera of the scene manager, so two
    // of the root's possessions are tied together when it goes.
    root->createRenderTarget("second", 100, 100)->addViewport(camera);
    SceneNode* node = scene->createSceneNode("hudNode");
    Overlay* hud = OverlayManager::getSingleton().create("hud");
    // The same kind of tie between an overlay and a scene node, which have different owners.
    hud->add3D(node);
    hud->show();
    makeMaterial("white");
    makeMesh("tri", 2, {"white"});
    node->attachObject(scene->createEntity("tri", "tri"));
    makeEntity("crate", 1, {"white"});
    // A local of the test, so it is still registered when the root goes and is itself destroyed
    // afterwards. Its own destruction therefore has to cope with there being no root.
    FrameListener listener;
    root->addFrameListener(&listener);
    root->renderOneFrame();
    // Done by hand, before the listener leaves scope. The scene, camera and target the fixture
    // points at are gone from here on.
    root.reset();
    EXPECT_TRUE(noSingletons());
}

// --- frame listeners ---

class Recorder : public FrameListener {
public:
    // Keeps a reference, so the log must outlive the recorder. In FrameTest the recorders and the
    // render system share one log, which puts listener calls and drawing into a single sequence.
    Recorder(String name, Log& log) : name(std::move(name)), log(log) {}

    std::function<void()> onStarted, onEnded; // run before answering
    // A false answer from either call makes renderOneFrame return false; it does not cut the frame
    // short.
    bool startedAnswer = true, endedAnswer = true;
    FrameEvent lastEnded;

    bool frameStarted(const FrameEvent&) override
    {
        // Logged before the hook runs, so the entry is there even if the hook throws or removes
        // listeners.
        log.push_back(name + " started");
        if (onStarted)
            onStarted();
        return startedAnswer;
    }
    bool frameEnded(const FrameEvent& event) override
    {
        log.push_back(name + " ended");
        // Copied out so that a test can look at it once the frame is over; the event given to
        // frameStarted is not kept.
        lastEnded = event;
        if (onEnded)
            onEnded();
        return endedAnswer;
    }

private:
    String name;
    Log& log;
};

class FrameTest : public SceneFixture {
protected:
    std::unique_ptr<RenderSystem> makeRenderSystem() override { return std::make_unique<LoggingRenderSystem>(log); }

    // The listeners vector owns the recorder and the root gets only its address. Each recorder
    // sits in its own allocation, so the returned reference stays good when the vector grows.
    Recorder& add(const String& name)
    {
        listeners.push_back(std::make_unique<Recorder>(name, log));
        root->addFrameListener(listeners.back().get());
        return *listeners.back();
    }
    // Clearing first makes the result hold exactly one frame. The answer of renderOneFrame is
    // dropped here, so tests that care about it call the root themselves.
    Log frame()
    {
        log.clear();
        root->renderOneFrame();
        return log;
    }

    // Only what the listeners logged.
    static Log listenerCalls(Log all)
    {
        const auto isListenerCall = [](const String& s) {
            const auto endsWith = [&s](const String& tail) {
                // The length is compared first because the subtraction is unsigned: "frame" has 5
                // characters and " started" has 8, so the start position would wrap round and
                // compare would throw.
                return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
            };
            return endsWith(" started") || endsWith(" ended");
        };
        // The order of the remaining entries is kept, and since the log came in by value the
        // fixture's own one is untouched.
        all.erase(std::remove_if(all.begin(), all.end(), [&](const String& s) { return !isListenerCall(s); }),
                  all.end());
        return all;
    }

    Log log;
    std::vector<std::unique_ptr<Recorder>> listeners;
};

TEST_F(FrameTest, FrameGoesListenersStartedThenDrawsThenListenersEnded)
{
    MaterialPtr white = makeMaterial("white");
    Probe probe("probe", white, &log);
    scene->getRootSceneNode()->createChildSceneNode("probeNode", Vector3(0, 0, -10))->attachObject(&probe);
    add("a");
    add("b");

    EXPECT_EQ(frame(), (Log{"a started", "b started", "frame", "viewport", "notify probe", "draw probe", "end viewport",
                            "end frame", "a ended", "b ended"}));
    // The probe is a local and dies before the scene does, so it is taken off its node first.
    probe.getParentSceneNode()->detachObject(&probe);
}

TEST_F(FrameTest, ListenerAddedTwiceIsCalledOnce)
{
    Recorder& a = add("a");
    root->addFrameListener(&a);
    EXPECT_EQ(listenerCalls(frame()), (Log{"a started", "a ended"}));
    // One removal is enough, because the second add made no second entry.
    root->removeFrameListener(&a);
    EXPECT_EQ(listenerCalls(frame()), Log{});
    root->removeFrameListener(&a); // not there: nothing happens
    EXPECT_TRUE(throwsTarn([this] { root->addFrameListener(nullptr); }, Exception::ERR_INVALIDPARAMS, {"listener"}));
}

TEST_F(FrameTest, ListenerRemovedDuringAFrameIsNotCalledAgain)
{
    struct Case {
        const char* what;
        int remover;    // index of the listener that removes
        int removed;    // index of the listener it removes
        bool inStarted; // removes in frameStarted, else in frameEnded
        Log expected;
    };
    // A removal counts at once for calls still to come and does not touch those already made. In
    // the third case c removes a after "a started" was logged, so a lacks only its ended call; in
    // the second, c is removed before its turn and has no entry at all.
    const Case cases[] = {
        {"itself when started", 1, 1, true, {"a started", "b started", "c started", "a ended", "c ended"}},
        {"a later one when started", 0, 2, true, {"a started", "b started", "a ended", "b ended"}},
        {"an earlier one when started", 2, 0, true, {"a started", "b started", "c started", "b ended", "c ended"}},
        {"itself when ended", 1, 1, false, {"a started", "b started", "c started", "a ended", "b ended", "c ended"}},
        {"a later one when ended", 0, 1, false, {"a started", "b started", "c started", "a ended", "c ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder& a = add("a");
        Recorder& b = add("b");
        Recorder& r = add("c");
        Recorder* all[] = {&a, &b, &r};
        Recorder* removed = all[c.removed];
        (c.inStarted ? all[c.remover]->onStarted : all[c.remover]->onEnded) = [this, removed] {
            // The hook stays set for the following frame too. Unless the remover removed itself,
            // it then removes a listener that is no longer registered, which must do nothing.
            root->removeFrameListener(removed);
        };
        EXPECT_EQ(listenerCalls(frame()), c.expected);

        // The next frame goes on without the removed one, and each other listener is called once.
        const Log next = frame();
        for (Recorder* listener : all) {
            const bool gone = listener == removed;
            const String started = (listener == &a ? "a" : listener == &b ? "b" : "c") + String(" started");
            EXPECT_EQ(std::count(next.begin(), next.end(), started), gone ? 0 : 1) << started;
        }
        for (Recorder* listener : all)
            root->removeFrameListener(listener);
        // Emptied only after the root has let go of the recorders, so the next case starts with no
        // listeners.
        listeners.clear();
    }
}

TEST_F(FrameTest, ListenerRemovedAndAddedAgainInAFrameIsKeptOnce)
{
    Recorder& a = add("a");
    Recorder& b = add("b");
    // The list changes twice while the root is walking it. What b hears in that frame is left
    // open; the next one must find it neither lost nor doubled.
    a.onStarted = [this, &b] {
        root->removeFrameListener(&b);
        root->addFrameListener(&b);
    };
    frame();
    a.onStarted = nullptr;
    EXPECT_EQ(listenerCalls(frame()), (Log{"a started", "b started", "a ended", "b ended"}));
}

TEST_F(FrameTest, ListenerDestroyedWhileRegisteredIsNotCalled)
{
    Recorder& a = add("a");
    add("b");
    // Nothing calls removeFrameListener here, so the listener's destructor has to take it off the
    // root. Resetting the slot without erasing it keeps a at index 0.
    a.onStarted = [this] { listeners[1].reset(); }; // b dies during the frame
    EXPECT_EQ(listenerCalls(frame()), (Log{"a started", "a ended"}));
    listeners[0].reset();
    EXPECT_EQ(listenerCalls(frame()), Log{});
}

TEST_F(FrameTest, AnyListenerAskingToStopMakesTheFrameFalseButComplete)
{
    const struct {
        const char* what;
        bool startedAnswer, endedAnswer;
    } cases[] = {{"started says stop", false, true}, {"ended says stop", true, false}, {"both", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Registered before the other one, so "other started" and "other ended" in the log show
        // that a false answer does not end the walk.
        Recorder& stopper = add("stopper");
        add("other");
        stopper.startedAnswer = c.startedAnswer;
        stopper.endedAnswer = c.endedAnswer;
        log.clear();
        EXPECT_FALSE(root->renderOneFrame());
        EXPECT_EQ(log, (Log{"stopper started", "other started", "frame", "viewport", "end viewport", "end frame",
                            "stopper ended", "other ended"}));
        for (auto& listener : listeners)
            root->removeFrameListener(listener.get());
        listeners.clear();
    }
    // The stoppers are gone, and their answers must leave no trace in later frames.
    add("happy");
    EXPECT_TRUE(root->renderOneFrame());
}

TEST_F(FrameTest, ThrowingListenerLeavesTheListCompacted)
{
    Recorder& a = add("a");
    Recorder& b = add("b");
    // The exception leaves the frame in the middle of the started calls, just after a removal, so
    // the root has to tidy its list and its in-frame state on that path as well.
    a.onStarted = [this, &b] {
        root->removeFrameListener(&b);
        throw std::runtime_error("listener failed");
    };
    EXPECT_THROW(root->renderOneFrame(), std::runtime_error);
    a.onStarted = nullptr;
    EXPECT_EQ(frame(), (Log{"a started", "frame", "viewport", "end viewport", "end frame", "a ended"}));
    root->removeFrameListener(&a); // removal outside a frame takes effect at once
    EXPECT_EQ(frame(), (Log{"frame", "viewport", "end viewport", "end frame"}));
}

TEST_F(FrameTest, FrameEventsCarryTimesFromTheRootTimer)
{
    Recorder& a = add("a");
    const unsigned long before = root->getTimer()->getMicroseconds();
    root->renderOneFrame();
    EXPECT_GE(a.lastEnded.timeSinceLastEvent, 0);
    // Both are counted from the same frame start, and neither exceeds the time the root has run.
    EXPECT_EQ(a.lastEnded.timeSinceLastEvent, a.lastEnded.timeSinceLastFrame);
    // Microseconds times 1e-6 give seconds: 2500 become 0.0025. The timer is read after the frame,
    // so its value can only be larger.
    EXPECT_LE(a.lastEnded.timeSinceLastFrame, static_cast<Real>(root->getTimer()->getMicroseconds()) * 1e-6f);
    EXPECT_GE(root->getTimer()->getMicroseconds(), before);
    // The two values are read at slightly different moments, which the 1 allows for: 1999
    // microseconds give 1 after the division, while milliseconds read just later may already be 2.
    EXPECT_LE(root->getTimer()->getMilliseconds(), root->getTimer()->getMicroseconds() / 1000 + 1);
}

} // namespace
} // namespace TarnTest
