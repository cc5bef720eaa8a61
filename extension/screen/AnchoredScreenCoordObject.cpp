#include <TarnExtension/AnchoredScreenCoordObject.h>

#include <Tarn/Camera.h>

namespace Tarn {

AnchoredScreenCoordObject::AnchoredScreenCoordObject(const String& name, MeshPtr& mesh, SceneManager* creator,
                                                     const ScreenAnchor& anchor)
    : ScreenCoordObject(name, mesh, creator), anchor(anchor)
{
}

void AnchoredScreenCoordObject::setAnchor(const ScreenAnchor& anchor)
{
    this->anchor = anchor;
}

void AnchoredScreenCoordObject::_notifyCurrentCamera(Camera* camera)
{
    // Read for this camera now: it may render into a viewport resized since the last frame.
    if (const Viewport* viewport = camera ? camera->getViewport() : nullptr)
        setScreenPosition(anchor.pixelX(viewport->getActualWidth()), anchor.pixelY(viewport->getActualHeight()));
    ScreenCoordObject::_notifyCurrentCamera(camera);
}

} // namespace Tarn
