// Overlays: 3D scene nodes drawn in the camera's own frame, after and over the scene.
#pragma once

#include <Tarn/Fwd.h>

#include <map>
#include <memory>
#include <vector>

namespace Tarn {

class TARN_ENGINE_EXPORT Overlay {
public:
    explicit Overlay(const String& name);

    const String& getName() const { return name; }
    // The node is not owned; its transform is read in the camera's frame. A node added twice is kept once.
    // Throws ERR_INVALIDPARAMS naming the overlay for a null node.
    void add3D(SceneNode* node);
    void remove3D(SceneNode* node);
    const std::vector<SceneNode*>& get3DNodes() const { return nodes3D; }

    void show() { visible = true; }
    void hide() { visible = false; }
    bool isVisible() const { return visible; }
    void setZOrder(unsigned short z) { zOrder = z; }
    unsigned short getZOrder() const { return zOrder; }

private:
    String name;
    std::vector<SceneNode*> nodes3D;
    bool visible = false;
    unsigned short zOrder = 100;
};

class TARN_ENGINE_EXPORT OverlayManager {
public:
    // Throws ERR_INVALID_STATE when one exists already.
    OverlayManager();
    ~OverlayManager();
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    // Throws ERR_INVALID_STATE when none exists.
    static OverlayManager& getSingleton();
    static OverlayManager* getSingletonPtr();

    // A new, hidden overlay. Throws ERR_DUPLICATE_ITEM naming the overlay when the name is taken.
    Overlay* create(const String& name);
    // Null when there is none of that name.
    Overlay* getByName(const String& name) const;
    // An unknown name does nothing.
    void destroy(const String& name);
    void destroyAll();

    // Shown overlays, by z-order then name; valid until the next call or until an overlay is destroyed.
    const std::vector<Overlay*>& getVisibleOverlays();
    // A scene node is going away: no overlay may keep it.
    void _notifyNodeDestroyed(SceneNode* node);

private:
    std::map<String, std::unique_ptr<Overlay>> overlays;
    std::vector<Overlay*> visible; // storage of getVisibleOverlays, kept between frames
};

} // namespace Tarn
