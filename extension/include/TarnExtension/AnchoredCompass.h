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

    // Puts the compass's pixel on the anchor for the camera's viewport as it is now (nothing without a
    // camera, none set or destroyed, or a viewport), then places and turns the node as Compass does.
    // Allocates nothing.
    bool frameStarted(const FrameEvent& event) override;

private:
    ScreenAnchor anchor;
};

} // namespace Tarn
