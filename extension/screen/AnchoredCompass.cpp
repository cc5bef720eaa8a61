#include <TarnExtension/AnchoredCompass.h>

#include <Tarn/Camera.h>
#include <Tarn/Exception.h>

#include <cmath>

namespace Tarn {

AnchoredCompass::AnchoredCompass(const ScreenAnchor& anchor) : anchor(anchor) {}

void AnchoredCompass::setAnchor(const ScreenAnchor& anchor)
{
    this->anchor = anchor;
}

void AnchoredCompass::setPixelSize(Real logicalRadius)
{
    if (!(logicalRadius >= 0) || !std::isfinite(logicalRadius))
        TARN_EXCEPT(ERR_INVALIDPARAMS,
                    "Compass '" + getName() + "' cannot take a pixel size of " + std::to_string(logicalRadius));
    pixelSize = logicalRadius;
}

void AnchoredCompass::setDevicePixelRatio(Real ratio)
{
    if (!(ratio > 0) || !std::isfinite(ratio))
        TARN_EXCEPT(ERR_INVALIDPARAMS,
                    "Compass '" + getName() + "' cannot take a device pixel ratio of " + std::to_string(ratio));
    devicePixelRatio = ratio;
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
