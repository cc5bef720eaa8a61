// ScreenAnchor pins a pixel of a viewport to one of its corners: the pixel keeps its offset from that
// corner whatever size the viewport takes. AnchoredCompass and AnchoredScreenCoordObject read it against
// the viewport's size each time they are placed, so a resize shows them at their new place at once.
#pragma once

namespace Tarn {

enum class ScreenCorner { TopLeft, TopRight, BottomLeft, BottomRight };

struct ScreenAnchor {
    ScreenCorner corner = ScreenCorner::TopLeft;
    // Pixels from the corner toward the inside of the viewport: rightward from a left corner, leftward
    // from a right one, downward from a top corner, upward from a bottom one. pixelX and pixelY count them
    // as device pixels; AnchoredCompass counts them as logical pixels, scaled by its device pixel ratio.
    int offsetX = 0;
    int offsetY = 0;

    // The anchored pixel in a viewport of that width, counted from its left edge.
    constexpr int pixelX(int width) const
    {
        return corner == ScreenCorner::TopRight || corner == ScreenCorner::BottomRight ? width - offsetX : offsetX;
    }
    // The anchored pixel in a viewport of that height, counted from its top edge, growing downward.
    constexpr int pixelY(int height) const
    {
        return corner == ScreenCorner::BottomLeft || corner == ScreenCorner::BottomRight ? height - offsetY : offsetY;
    }
};

} // namespace Tarn
