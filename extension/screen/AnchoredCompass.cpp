#include <TarnExtension/AnchoredCompass.h>

#include <Tarn/Camera.h>

namespace Tarn {

AnchoredCompass::AnchoredCompass(const ScreenAnchor& anchor) : anchor(anchor) {}

void AnchoredCompass::setAnchor(const ScreenAnchor& anchor)
{
    this->anchor = anchor;
}

bool AnchoredCompass::frameStarted(const FrameEvent& event)
{
    // Read now, as the viewport may have been resized since the last frame.
    const Camera* live = getCamera();
    if (const Viewport* viewport = live ? live->getViewport() : nullptr)
        setScreenPosition(anchor.pixelX(viewport->getActualWidth()), anchor.pixelY(viewport->getActualHeight()));
    return Compass::frameStarted(event);
}

} // namespace Tarn
