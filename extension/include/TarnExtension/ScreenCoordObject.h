// ScreenCoordObject is a mesh entity placed by a pixel of the viewport and a depth instead of a world
// position. Whenever a camera is about to render it, it moves its parent scene node onto the ray through
// that pixel, so that the mesh keeps its place on the screen however the camera moves; the node's
// orientation and scale stay as the application set them. Hang it on a node of your own, or let create
// make one, and link that node into a scene graph that a camera renders (or into an overlay).
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Scene.h>

#include <cstdint>

namespace Tarn {

class TARN_EXTENSION_EXPORT ScreenCoordObject : public Entity {
public:
    // At pixel (0, 0), depth 100.
    ScreenCoordObject(const String& name, MeshPtr& mesh, SceneManager* creator);
    // Copies the entity (attached to no node) and the pixel position and depth.
    ScreenCoordObject(const ScreenCoordObject& other);
    ScreenCoordObject& operator=(const ScreenCoordObject& other);
    // Detaches from the parent node, which stays alive, and calls nothing else: it may outlive its creator
    // scene manager and the root.
    ~ScreenCoordObject() override;

    // Attaches this entity to a new scene node of no scene manager, linked nowhere: the application frees
    // it (getParentSceneNode) once it has destroyed this entity. Throws ERR_INVALIDPARAMS, making no node,
    // when the entity is attached already.
    void create();
    // Pixels from the viewport's top-left corner, y growing downward; outside the viewport is allowed.
    // Takes effect at the next camera notification.
    void setScreenPosition(int x, int y);
    // How far beyond the near plane, in multiples of the distance from the camera to the near plane along
    // the pixel's ray: 0 on the near plane, 1 twice as far from the camera. Takes effect at the next
    // camera notification.
    void setScreenDepth(float depth);

protected:
    ScreenCoordObject();

    // "'ScreenCoordObject", one string for every instance.
    const String& getMovableType() const override;
    // Moves the parent node under the pixel for this camera; without a parent node, or for a camera
    // without a viewport, moves nothing.
    void _notifyCurrentCamera(Camera* camera) override;

private:
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    float screenDepth = 100.0f;
};

} // namespace Tarn
