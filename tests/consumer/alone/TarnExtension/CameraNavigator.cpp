/*
 * Puts a camera through an orbit, a zoom and a snap about the origin, then updates the navigator
 * once.
 */
#include <TarnExtension/CameraNavigator.h>

void useTarnExtensionCameraNavigator(Tarn::Camera* camera)
{
    Tarn::CameraNavigator navigator(camera, Tarn::Vector3::ZERO);
    navigator.orbit(20, -10);
    navigator.zoom(1.5f);
    navigator.snapTo(Tarn::ViewAxis::PositiveX, 0);
    navigator.update(0.016f);
}
