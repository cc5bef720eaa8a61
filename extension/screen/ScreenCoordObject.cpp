#include <TarnExtension/ScreenCoordObject.h>

#include <Tarn/Camera.h>

#include <memory>

namespace Tarn {

ScreenCoordObject::ScreenCoordObject() = default;

ScreenCoordObject::ScreenCoordObject(const String& name, MeshPtr& mesh, SceneManager* creator)
    : Entity(name, mesh, creator)
{
}

ScreenCoordObject::ScreenCoordObject(const ScreenCoordObject& other) = default;

ScreenCoordObject& ScreenCoordObject::operator=(const ScreenCoordObject& other) = default;

// The base detaches. The creator is not told: it records only the entities it made itself, and it may be
// gone already.
ScreenCoordObject::~ScreenCoordObject() = default;

void ScreenCoordObject::create()
{
    auto node = std::make_unique<SceneNode>(nullptr);
    node->attachObject(this);
    (void)node.release(); // the entity's parent from now on; the application frees it
}

void ScreenCoordObject::setScreenPosition(int x, int y)
{
    screenX = x;
    screenY = y;
}

void ScreenCoordObject::setScreenDepth(float depth)
{
    screenDepth = depth;
}

const String& ScreenCoordObject::getMovableType() const
{
    static const String type = "'ScreenCoordObject";
    return type;
}

void ScreenCoordObject::_notifyCurrentCamera(Camera* camera)
{
    SceneNode* node = getParentSceneNode();
    const Viewport* viewport = camera ? camera->getViewport() : nullptr;
    if (node && viewport) {
        const float fx = static_cast<float>(static_cast<double>(screenX) / viewport->getActualWidth());
        const float fy = static_cast<float>(static_cast<double>(screenY) / viewport->getActualHeight());
        const Vector3* corners = camera->getWorldSpaceCorners();
        // Corner 1 is the near plane's top-left, 0 its top-right, 2 its bottom-left.
        const Vector3 nearPoint = (corners[0] - corners[1]) * fx + corners[1] + (corners[2] - corners[1]) * fy;
        // Deliberately unnormalised, and from the camera's own position: depth counts near-plane distances.
        const Vector3 ray = nearPoint - camera->getPosition();
        node->setPosition(nearPoint + ray * screenDepth);
    }
    Entity::_notifyCurrentCamera(camera);
}

} // namespace Tarn
