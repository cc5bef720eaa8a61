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
    // Without a render system the root records draws (RecordingRenderSystem).
    explicit Root(std::unique_ptr<RenderSystem> renderSystem = nullptr);
    // Destroys scene managers and render targets, then the managers in reverse order of making.
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // Throws ERR_INVALID_STATE when no root exists.
    static Root& getSingleton();
    static Root* getSingletonPtr();

    RenderSystem* getRenderSystem() const { return renderSystem.get(); }

    // Throws ERR_DUPLICATE_ITEM naming the target.
    RenderTarget* createRenderTarget(const String& name, unsigned int width, unsigned int height);
    // Null when none of that name.
    RenderTarget* getRenderTarget(const String& name) const;
    void destroyRenderTarget(const String& name);

    // Throws ERR_DUPLICATE_ITEM naming the scene manager.
    SceneManager* createSceneManager(const String& name);
    SceneManager* getSceneManager(const String& name) const;
    void destroySceneManager(SceneManager* sceneManager);

    // Listeners are called in the order added; one removed during a frame is not called again.
    void addFrameListener(FrameListener* listener);
    void removeFrameListener(FrameListener* listener);

    // Frame started, every render target updated, frame ended. False when a listener asked to stop.
    bool renderOneFrame();
    Timer* getTimer() { return &timer; }

private:
    std::unique_ptr<MaterialManager> materialManager;
    std::unique_ptr<MeshManager> meshManager;
    std::unique_ptr<HardwareBufferManager> bufferManager;
    std::unique_ptr<OverlayManager> overlayManager;
    std::unique_ptr<RenderSystem> renderSystem;
    std::map<String, std::unique_ptr<RenderTarget>> renderTargets;
    std::map<String, std::unique_ptr<SceneManager>> sceneManagers;
    std::vector<FrameListener*> frameListeners;
    Timer timer;
    Timer frameTimer;
};

} // namespace Tarn
