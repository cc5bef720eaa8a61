// AnchoredScreenCoordObject is a ScreenCoordObject pinned to a corner of the viewport: whenever a camera
// is about to render it, it reads its pixel from the anchor and that camera's viewport as it is at that
// moment, so that it keeps its offset from the corner through every resize, with no frame showing it at
// its old place. Depth, node and lifetime are the ScreenCoordObject's.
#pragma once

#include <TarnExtension/ScreenAnchor.h>
#include <TarnExtension/ScreenCoordObject.h>

namespace Tarn {

class TARN_EXTENSION_EXPORT AnchoredScreenCoordObject : public ScreenCoordObject {
public:
    AnchoredScreenCoordObject(const String& name, MeshPtr& mesh, SceneManager* creator,
                              const ScreenAnchor& anchor = ScreenAnchor());

    // Takes effect at the next camera notification. The anchor decides the pixel: one given to
    // setScreenPosition holds only until then.
    void setAnchor(const ScreenAnchor& anchor);
    const ScreenAnchor& getAnchor() const { return anchor; }

protected:
    // Puts the pixel on the anchor for this camera's viewport (the pixel stays without a viewport), then
    // moves the node as ScreenCoordObject does. Allocates nothing.
    void _notifyCurrentCamera(Camera* camera) override;

private:
    ScreenAnchor anchor;
};

} // namespace Tarn
