// The engine's root: made once by the host application, it makes the managers, the render system,
// render targets and scene managers, and runs frames.
#pragma once

#include <Tarn/Frame.h>

#include <map>
#include <memory>
#include <vector>

namespace Tarn {

class TARN_ENGINE_EXPORT Root {
public:
    // Without a render system (or with a null one) the root draws nothing and keeps nothing. Throws
    // ERR_INVALID_STATE when a root exists already. Two constructors rather than a default argument, so
    // that a root is made with this header alone.
    Root();
    explicit Root(std::unique_ptr<RenderSystem> renderSystem);
    // Destroys scene managers, render targets and the render system, then the textures and the managers in
    // reverse order of making.
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // Throws ERR_INVALID_STATE when no root exists.
    static Root& getSingleton();
    static Root* getSingletonPtr();

    RenderSystem* getRenderSystem() const { return renderSystem.get(); }
    // The textures that texture units name, which the render system draws from; "TarnTextFont" is there from
    // the start. It outlives the render system.
    TextureRegistry& getTextures() const { return *textures; }

    // Throws ERR_DUPLICATE_ITEM naming the target.
    RenderTarget* createRenderTarget(const String& name, unsigned int width, unsigned int height);
    // Null when none of that name.
    RenderTarget* getRenderTarget(const String& name) const;
    // An unknown name does nothing.
    void destroyRenderTarget(const String& name);
    // A viewport of the render targets that shows the camera, or null.
    Viewport* _findViewport(const Camera* camera) const;

    // Throws ERR_DUPLICATE_ITEM naming the scene manager.
    SceneManager* createSceneManager(const String& name);
    // Null when none of that name.
    SceneManager* getSceneManager(const String& name) const;
    // One this root did not make does nothing.
    void destroySceneManager(SceneManager* sceneManager);

    // Listeners are called in the order added; one removed during a frame is not called again. Adding a
    // listener twice adds it once; a null one throws ERR_INVALIDPARAMS.
    void addFrameListener(FrameListener* listener);
    void removeFrameListener(FrameListener* listener);

    // Frame started, every render target updated, frame ended. False when a listener asked to stop; the
    // frame is completed all the same.
    bool renderOneFrame();
    Timer* getTimer() { return &timer; }

private:
    using ListenerCall = bool (FrameListener::*)(const FrameEvent&);
    bool callListeners(ListenerCall call, const FrameEvent& event);
    FrameEvent nextEvent(bool frameStart);

    // Declared in the order of making, so that members die in reverse.
    std::unique_ptr<MaterialManager> materialManager;
    std::unique_ptr<MeshManager> meshManager;
    std::unique_ptr<OverlayManager> overlayManager;
    std::unique_ptr<HardwareBufferManager> bufferManager;
    std::unique_ptr<TextureRegistry> textures;
    std::unique_ptr<RenderSystem> renderSystem;
    std::map<String, std::unique_ptr<RenderTarget>> renderTargets;
    std::map<String, std::unique_ptr<SceneManager>> sceneManagers;
    // Removal during a frame nulls the slot; the list is compacted when the outermost frame ends.
    std::vector<FrameListener*> frameListeners;
    unsigned int framesRunning = 0;
    Timer timer;
    unsigned long lastFrameStart = 0; // microseconds on timer
    unsigned long lastEvent = 0;
};

} // namespace Tarn
