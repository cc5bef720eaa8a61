// AnchoredCompass is a Compass pinned to a corner of its camera's viewport: at the start of every frame it
// reads its pixel from the anchor and the viewport's size at that moment, so that it keeps its offset from
// the corner through every resize, from the first frame after building on and in the first frame after
// each resize. Everything else is the Compass's: build it, give it a camera and a depth, show and hide it
// the same way.
#pragma once

#include <TarnExtension/Compass.h>
#include <TarnExtension/ScreenAnchor.h>

namespace Tarn {

class TARN_EXTENSION_EXPORT AnchoredCompass : public Compass {
public:
    AnchoredCompass() = default;
    explicit AnchoredCompass(const ScreenAnchor& anchor);

    // Takes effect at the next frame. The anchor decides the pixel: one given to setScreenPosition holds
    // only until then.
    void setAnchor(const ScreenAnchor& anchor);
    const ScreenAnchor& getAnchor() const { return anchor; }

    // The radius, in logical pixels, that the arrows and letters keep in every frame whatever the
    // viewport's size, the camera's field of view and the compass's orientation; 0, the default, leaves
    // the compass its built scale and the depth given to setScreenDepth. Throws ERR_INVALIDPARAMS, keeping
    // the size, for one that is negative or not finite.
    void setPixelSize(Real logicalRadius);
    Real getPixelSize() const { return pixelSize; }
    // Device pixels per logical pixel (a high-DPI screen has more than 1): the anchor's offsets and the
    // pixel size count in logical pixels. 1 at first. Throws ERR_INVALIDPARAMS, keeping the ratio, for one
    // that is not positive and finite.
    void setDevicePixelRatio(Real ratio);
    Real getDevicePixelRatio() const { return devicePixelRatio; }

    // Puts the compass's pixel on the anchor for the camera's viewport as it is now (nothing without a
    // camera, none set or destroyed, or a viewport), then places and turns the node as Compass does.
    // Allocates nothing.
    bool frameStarted(const FrameEvent& event) override;

private:
    ScreenAnchor anchor;
    Real pixelSize = 0;
    Real devicePixelRatio = 1;
};

} // namespace Tarn
