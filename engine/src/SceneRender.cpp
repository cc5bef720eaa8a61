// The render traversal of a scene manager: what one camera sees of the scene and of the shown overlays.
#include <Tarn/Scene.h>

#include <Tarn/Camera.h>
#include <Tarn/Overlay.h>
#include <Tarn/Root.h>

#include <algorithm>
#include <cmath>

namespace Tarn {

namespace {

// An object outside the view volume is culled; one without a finite box is always drawn.
bool isCulled(const MovableObject& object, const SceneNode& node, const Camera::ViewVolume& volume)
{
    const AxisAlignedBox& box = object.getBoundingBox();
    if (!box.isFinite())
        return false;
    const Vector3 centre = node._getFullTransform().transformAffine(box.getCenter());
    const Vector3 scale = node._getDerivedScale();
    const Real largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return !volume.contains(centre, object.getBoundingRadius() * largest);
}

// Depth first: every visible object is told the camera before it is culled (the notification may move
// it), then queues its renderables; nothing is culled without a volume. Counts are read again on each step,
// as a notification may change them.
void queueTree(SceneNode& node, Camera* camera, RenderQueue& queue, const Camera::ViewVolume* volume)
{
    for (std::size_t i = 0; i < node.numAttachedObjects(); ++i) {
        MovableObject* object = node.getAttachedObject(i);
        if (!object->getVisible())
            continue;
        object->_notifyCurrentCamera(camera);
        if (volume && isCulled(*object, node, *volume))
            continue;
        object->_updateRenderQueue(&queue);
    }
    for (std::size_t i = 0; i < node.numChildren(); ++i)
        queueTree(*node.getChild(i), camera, queue, volume);
}

} // namespace

void SceneManager::_renderScene(Camera* camera, Viewport* viewport)
{
    RenderSystem& system = *Root::getSingleton().getRenderSystem();
    system._beginViewport(*viewport, camera->getViewMatrix(), camera->getProjectionMatrix(), lighting);
    queue.clear();
    // Where the camera is as the frame starts, like the view the render system was given.
    const Camera::ViewVolume volume = camera->getViewVolume();
    queueTree(*rootNode, camera, queue, &volume);

    OverlayManager* overlays = OverlayManager::getSingletonPtr();
    if (viewport->getOverlaysEnabled() && overlays) {
        Matrix4 cameraWorld;
        cameraWorld.makeTransform(camera->getDerivedPosition(), Vector3::UNIT_SCALE, camera->getDerivedOrientation());
        // By index: a notification may remove a node, or destroy an overlay (which empties the list).
        const std::vector<Overlay*>& shown = overlays->getVisibleOverlays();
        for (std::size_t o = 0; o < shown.size(); ++o) {
            queue.beginOverlays(cameraWorld);
            const std::vector<SceneNode*>& nodes = shown[o]->get3DNodes();
            for (std::size_t i = 0; i < nodes.size(); ++i)
                queueTree(*nodes[i], camera, queue, nullptr);
        }
    }

    queue.render(system, *camera);
    system._endViewport(*viewport);
}

} // namespace Tarn
