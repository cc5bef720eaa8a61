#include <Tarn/Root.h>

#include "SingletonSlot.h"

#include <Tarn/Exception.h>
#include <Tarn/Material.h>
#include <Tarn/Mesh.h>
#include <Tarn/Overlay.h>
#include <Tarn/Render.h>
#include <Tarn/Scene.h>
#include <Tarn/Texture.h>

#include <algorithm>

namespace Tarn {

namespace {
SingletonSlot<Root> slot("Root");

// What a root given no render system draws with: a frame still runs its listeners and its traversal.
class NullRenderSystem final : public RenderSystem {
public:
    void _beginViewport(Viewport&, const Matrix4&, const Matrix4&, const SceneLighting&) override {}
    void _render(const Renderable&, const RenderOperation&, const Pass&, const Matrix4&) override {}
};
} // namespace

Root::Root() : Root(nullptr) {}

Root::Root(std::unique_ptr<RenderSystem> system)
{
    // Checked first; claimed last, so that a root whose managers cannot be made leaves the slot free.
    slot.checkFree();
    materialManager = std::make_unique<MaterialManager>();
    meshManager = std::make_unique<MeshManager>();
    overlayManager = std::make_unique<OverlayManager>();
    bufferManager = std::make_unique<HardwareBufferManager>();
    textures = std::make_unique<TextureRegistry>();
    renderSystem = system ? std::move(system) : std::make_unique<NullRenderSystem>();
    renderSystem->_setTextures(*textures);
    slot.claim(this);
}

Root::~Root()
{
    sceneManagers.clear();
    // One at a time, each out of the map before it dies: its viewports look through the others.
    while (!renderTargets.empty())
        renderTargets.extract(renderTargets.begin());
    renderSystem.reset();
    textures.reset();
    bufferManager.reset();
    overlayManager.reset();
    meshManager.reset();
    materialManager.reset();
    slot.release();
}

Root& Root::getSingleton()
{
    return slot.get();
}

Root* Root::getSingletonPtr()
{
    return slot.getPtr();
}

RenderTarget* Root::createRenderTarget(const String& name, unsigned int width, unsigned int height)
{
    auto [at, made] = renderTargets.try_emplace(name);
    if (!made)
        TARN_EXCEPT(ERR_DUPLICATE_ITEM, "render target '" + name + "' exists already");
    at->second = std::make_unique<RenderTarget>(name, width, height);
    return at->second.get();
}

RenderTarget* Root::getRenderTarget(const String& name) const
{
    auto at = renderTargets.find(name);
    return at == renderTargets.end() ? nullptr : at->second.get();
}

void Root::destroyRenderTarget(const String& name)
{
    renderTargets.extract(name); // out of the map before it dies, as in the destructor
}

Viewport* Root::_findViewport(const Camera* camera) const
{
    for (const auto& entry : renderTargets) {
        if (Viewport* viewport = entry.second->_findViewport(camera))
            return viewport;
    }
    return nullptr;
}

SceneManager* Root::createSceneManager(const String& name)
{
    auto [at, made] = sceneManagers.try_emplace(name);
    if (!made)
        TARN_EXCEPT(ERR_DUPLICATE_ITEM, "scene manager '" + name + "' exists already");
    at->second = std::make_unique<SceneManager>(name);
    return at->second.get();
}

SceneManager* Root::getSceneManager(const String& name) const
{
    auto at = sceneManagers.find(name);
    return at == sceneManagers.end() ? nullptr : at->second.get();
}

void Root::destroySceneManager(SceneManager* sceneManager)
{
    auto at = std::find_if(sceneManagers.begin(), sceneManagers.end(),
                           [sceneManager](const auto& entry) { return entry.second.get() == sceneManager; });
    if (at != sceneManagers.end())
        sceneManagers.erase(at);
}

void Root::addFrameListener(FrameListener* listener)
{
    if (!listener)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "a null frame listener cannot be added");
    if (std::find(frameListeners.begin(), frameListeners.end(), listener) == frameListeners.end())
        frameListeners.push_back(listener);
}

void Root::removeFrameListener(FrameListener* listener)
{
    auto at = std::find(frameListeners.begin(), frameListeners.end(), listener);
    if (at == frameListeners.end() || !listener)
        return;
    if (framesRunning > 0)
        *at = nullptr; // the loop over the list goes on; compacted when the frame ends
    else
        frameListeners.erase(at);
}

bool Root::callListeners(ListenerCall call, const FrameEvent& event)
{
    bool goOn = true;
    // By index: a call may add listeners, and removed ones are nulled in place.
    for (std::size_t i = 0; i < frameListeners.size(); ++i) {
        if (FrameListener* listener = frameListeners[i])
            goOn = (listener->*call)(event) && goOn;
    }
    return goOn;
}

FrameEvent Root::nextEvent(bool frameStart)
{
    const unsigned long now = timer.getMicroseconds();
    FrameEvent event;
    event.timeSinceLastEvent = static_cast<Real>(now - lastEvent) * 1e-6f;
    event.timeSinceLastFrame = static_cast<Real>(now - lastFrameStart) * 1e-6f;
    lastEvent = now;
    if (frameStart)
        lastFrameStart = now;
    return event;
}

bool Root::renderOneFrame()
{
    // Counts running frames (a listener may render one of its own) and compacts the listener list when
    // the outermost one ends, also when a listener or a draw throws.
    struct FrameScope {
        Root& root;
        explicit FrameScope(Root& r) : root(r) { ++root.framesRunning; }
        ~FrameScope()
        {
            if (--root.framesRunning == 0) {
                auto& list = root.frameListeners;
                list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
            }
        }
    } scope(*this);

    bool goOn = callListeners(&FrameListener::frameStarted, nextEvent(true));
    renderSystem->_beginFrame();
    for (const auto& entry : renderTargets)
        entry.second->update();
    renderSystem->_endFrame();
    goOn = callListeners(&FrameListener::frameEnded, nextEvent(false)) && goOn;
    return goOn;
}

} // namespace Tarn
