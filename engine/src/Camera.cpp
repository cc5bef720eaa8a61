#include <Tarn/Camera.h>

#include <Tarn/Exception.h>

namespace Tarn {

Camera::Camera(const String& name, SceneManager* creator) : MovableObject(name, creator) {}

Camera::~Camera()
{
    // The viewport may have been given another camera since; only our own place is cleared. A viewport
    // that lets go points us at the next one still showing us, so every one is cleared.
    while (viewport && viewport->getCamera() == this)
        viewport->setCamera(nullptr);
}

void Camera::lookAt(const Vector3& target)
{
    setDirection(target - getDerivedPosition());
}

void Camera::setDirection(const Vector3& direction)
{
    if (direction.squaredLength() == 0)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Camera '" + name + "' cannot look along a zero direction");
    const Vector3 zAxis = -direction.normalisedCopy();
    Vector3 xAxis = Vector3::UNIT_Y.crossProduct(zAxis);
    // Looking straight up or down: any horizontal x axis keeps y up as well as can be.
    if (xAxis.squaredLength() < 1e-12f)
        xAxis = Vector3::UNIT_X;
    xAxis.normalise();
    const Vector3 yAxis = zAxis.crossProduct(xAxis);
    Quaternion world;
    world.FromAxes(xAxis, yAxis, zAxis);
    orientation = parentNode ? parentNode->_getDerivedOrientation().Inverse() * world : world;
    orientation.normalise();
}

Vector3 Camera::getDirection() const
{
    return orientation * Vector3::NEGATIVE_UNIT_Z;
}

Vector3 Camera::getDerivedPosition() const
{
    if (!parentNode)
        return position;
    return parentNode->_getDerivedOrientation() * (parentNode->_getDerivedScale() * position) +
           parentNode->_getDerivedPosition();
}

Quaternion Camera::getDerivedOrientation() const
{
    return parentNode ? parentNode->_getDerivedOrientation() * orientation : orientation;
}

Vector3 Camera::getDerivedDirection() const
{
    return getDerivedOrientation() * Vector3::NEGATIVE_UNIT_Z;
}

const Vector3* Camera::getWorldSpaceCorners() const
{
    // The camera's axes once, then each corner as a sum of scaled axes, the far plane's from the near
    // plane's offsets: this runs for every screen-placed object every frame.
    Matrix3 r;
    getDerivedOrientation().ToRotationMatrix(r);
    const Vector3 p = getDerivedPosition();
    const Real h = nearDist * Math::Tan(fovY * 0.5f);
    const Vector3 x = Vector3(r[0][0], r[1][0], r[2][0]) * (h * aspect);
    const Vector3 y = Vector3(r[0][1], r[1][1], r[2][1]) * h;
    const Vector3 z = Vector3(r[0][2], r[1][2], r[2][2]) * -nearDist;
    const Vector3 offsets[4] = {z + x + y, z - x + y, z - x - y, z + x - y};
    const Real farScale = farDist / nearDist;
    for (int i = 0; i < 4; ++i) {
        corners[i] = p + offsets[i];
        corners[i + 4] = p + offsets[i] * farScale;
    }
    return corners.data();
}

Matrix4 Camera::getViewMatrix() const
{
    Matrix3 rotation;
    getDerivedOrientation().ToRotationMatrix(rotation);
    const Matrix3 inverse = rotation.Transpose();
    const Vector3 t = -(inverse * getDerivedPosition());
    Matrix4 view(inverse);
    view[0][3] = t.x;
    view[1][3] = t.y;
    view[2][3] = t.z;
    return view;
}

Matrix4 Camera::getProjectionMatrix() const
{
    const Real f = 1 / Math::Tan(fovY * 0.5f);
    Matrix4 m = Matrix4::ZERO;
    m[0][0] = f / aspect;
    m[1][1] = f;
    m[2][2] = (farDist + nearDist) / (nearDist - farDist);
    m[2][3] = 2 * farDist * nearDist / (nearDist - farDist);
    m[3][2] = -1;
    return m;
}

bool Camera::isVisible(const Vector3& centre, Real radius) const
{
    return getViewVolume().contains(centre, radius);
}

Camera::ViewVolume Camera::getViewVolume() const
{
    ViewVolume volume;
    getDerivedOrientation().ToRotationMatrix(volume.toCamera);
    volume.toCamera = volume.toCamera.Transpose();
    volume.eye = getDerivedPosition();
    volume.nearDist = nearDist;
    volume.farDist = farDist;
    volume.tanY = Math::Tan(fovY * 0.5f);
    volume.tanX = volume.tanY * aspect;
    volume.sx = Math::Sqrt(1 + volume.tanX * volume.tanX);
    volume.sy = Math::Sqrt(1 + volume.tanY * volume.tanY);
    return volume;
}

bool Camera::ViewVolume::contains(const Vector3& centre, Real radius) const
{
    // In camera space the volume is bounded by the near and far planes and four planes through the eye.
    const Vector3 c = toCamera * (centre - eye);
    const Real depth = -c.z;
    if (depth < nearDist - radius || depth > farDist + radius)
        return false;
    // Signed distance to a side plane: (lateral offset inside) / |normal|.
    return (tanX * depth - c.x) / sx >= -radius && (tanX * depth + c.x) / sx >= -radius &&
           (tanY * depth - c.y) / sy >= -radius && (tanY * depth + c.y) / sy >= -radius;
}

const String& Camera::getMovableType() const
{
    static const String type = "Camera";
    return type;
}

const AxisAlignedBox& Camera::getBoundingBox() const
{
    static const AxisAlignedBox none;
    return none;
}

} // namespace Tarn
