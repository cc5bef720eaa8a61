/*
 * Adds the two pixel coordinates an anchor gives for a window's size.
 */
#include <TarnExtension/ScreenAnchor.h>

int useTarnExtensionScreenAnchor(int width, int height)
{
    const Tarn::ScreenAnchor anchor{Tarn::ScreenCorner::BottomRight, 90, 90};
    return anchor.pixelX(width) + anchor.pixelY(height);
}
