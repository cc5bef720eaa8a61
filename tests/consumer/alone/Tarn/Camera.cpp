/*
 * Multiplies a camera's matrices; this header alone must make Matrix4 and Vector3 complete.
 */
#include <Tarn/Camera.h>

Tarn::Matrix4 useTarnCamera()
{
    Tarn::Camera camera("eye", nullptr);
    camera.setPosition(0, 0, 300);
    camera.lookAt(Tarn::Vector3::ZERO);
    return camera.getProjectionMatrix() * camera.getViewMatrix();
}
