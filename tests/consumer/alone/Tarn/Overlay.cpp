/*
 * Shows one overlay, then counts those the manager lists as visible.
 */
#include <Tarn/Overlay.h>

std::size_t useTarnOverlay()
{
    Tarn::OverlayManager overlays;
    Tarn::Overlay* hud = overlays.create("hud");
    hud->setZOrder(200);
    hud->show();
    return overlays.getVisibleOverlays().size();
}
