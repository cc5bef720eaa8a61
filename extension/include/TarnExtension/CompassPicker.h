// CompassPicker tells which axis of a built compass is drawn at a pixel, so that a click on the compass
// can be turned into a view (see CameraNavigator::snapTo). It works from the compass's placement and its
// camera, as the last frame drew them, without rendering: the arrows as the triangles of their meshes,
// the nearest one in front, and the letters as their glyphs' strokes, drawn over the arrows and over one
// another in the order X, Y, Z, as the compass draws them, with the glyphs of the font atlas the root's
// registry holds at the time of the pick. A letter's quad between its strokes lets the arrows behind it
// through. The handles an AnchoredCompass hangs at the negative ends count as arrows of their own. It
// assumes the usual opaque, depth-checked material on the arrows and handles.
#pragma once

#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/Compass.h>

#include <optional>

namespace Tarn {

enum class CompassAxis { None, X, Y, Z };

class TARN_EXTENSION_EXPORT CompassPicker {
public:
    // Picks on that compass, which must outlive the picker; it may be built, torn down or rebuilt meanwhile.
    explicit CompassPicker(const Compass& compass);

    // The axis whose arrow or letter is drawn at pixel (x, y) of the viewport that the compass's camera
    // renders into, counted from its top-left corner with y growing downward; None where no axis is drawn,
    // outside the viewport, for a compass that is not built (or torn down, or built by createbyMesh), not
    // yet placed by a frame (Compass::isPlaced) or hidden (set2DMode, or a viewport without overlays), and
    // without a camera (none set, or destroyed) or a viewport. A handle counts for its axis. Allocates
    // nothing.
    CompassAxis pick(int x, int y) const;
    // The view a click at pixel (x, y) asks for: PositiveX for the X arrow or letter, NegativeX for the -X
    // handle, and so on. What is drawn at the pixel comes first, as pick finds it; where nothing is, the
    // arrow or handle (its triangles on the screen) or letter (the pixels of its strokes) nearest to the
    // pixel centre within tolerance device pixels, and of those equally near, the one drawn in front. Empty
    // where none is, and wherever pick picks None for want of a placed, shown compass, a camera or a
    // viewport, or outside the viewport. Throws ERR_INVALIDPARAMS for a tolerance that is negative or not a
    // number. Allocates nothing.
    std::optional<ViewAxis> pickView(int x, int y, Real tolerance = 0) const;

private:
    const Compass& compass;
};

} // namespace Tarn
