#include <TarnExtension/CameraNavigator.h>

#include <Tarn/Exception.h>

#include <algorithm>
#include <cmath>

namespace Tarn {

namespace {

// How far short of the poles an orbit keeps the pitch, so that turning about world +Y stays well defined.
constexpr Real POLE_MARGIN = 0.01f;
// Orientations closer than this, component for component, show the same view.
constexpr Real SAME_VIEW = 1e-4f;

struct ViewAxes {
    Vector3 right;
    Vector3 up;
    Vector3 back;
};

ViewAxes axesOf(ViewAxis view)
{
    switch (view) {
    case ViewAxis::PositiveX:
        return {Vector3::NEGATIVE_UNIT_Z, Vector3::UNIT_Y, Vector3::UNIT_X};
    case ViewAxis::NegativeX:
        return {Vector3::UNIT_Z, Vector3::UNIT_Y, Vector3::NEGATIVE_UNIT_X};
    case ViewAxis::PositiveY:
        return {Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Z, Vector3::UNIT_Y};
    case ViewAxis::NegativeY:
        return {Vector3::UNIT_X, Vector3::UNIT_Z, Vector3::NEGATIVE_UNIT_Y};
    case ViewAxis::PositiveZ:
        return {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
    case ViewAxis::NegativeZ:
        return {Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Y, Vector3::NEGATIVE_UNIT_Z};
    }
    return {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
}

const ViewAxis allViews[] = {ViewAxis::PositiveX, ViewAxis::NegativeX, ViewAxis::PositiveY,
                             ViewAxis::NegativeY, ViewAxis::PositiveZ, ViewAxis::NegativeZ};

} // namespace

CameraNavigator::CameraNavigator(Camera* camera, const Vector3& target) : camera(camera), target(target)
{
    if (!camera)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator needs a camera");
    cameraLifetime = camera->getLifetime();
    cameraName = camera->getName();
}

Camera* CameraNavigator::getCamera() const
{
    return cameraLifetime.expired() ? nullptr : camera;
}

Camera& CameraNavigator::liveCamera(const char* purpose) const
{
    if (cameraLifetime.expired())
        TARN_EXCEPT(ERR_INVALID_STATE, String("CameraNavigator cannot ") + purpose + ": its camera '" + cameraName +
                                           "' has been destroyed");
    return *camera;
}

void CameraNavigator::setTarget(const Vector3& newTarget)
{
    if (!std::isfinite(newTarget.x) || !std::isfinite(newTarget.y) || !std::isfinite(newTarget.z))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator needs a target that is finite");
    target = newTarget;
}

void CameraNavigator::setOrbitSpeed(const Radian& perPixel)
{
    if (!std::isfinite(perPixel.valueRadians()))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator needs an orbit speed that is finite");
    orbitSpeed = perPixel;
}

Real CameraNavigator::getDistance() const
{
    return (liveCamera("measure the distance").getPosition() - target).length();
}

Quaternion CameraNavigator::canonicalOrientation(ViewAxis view)
{
    const ViewAxes axes = axesOf(view);
    Quaternion q;
    q.FromAxes(axes.right, axes.up, axes.back);
    return q;
}

Vector3 CameraNavigator::viewAxisDirection(ViewAxis view)
{
    return axesOf(view).back;
}

ViewAxis CameraNavigator::opposite(ViewAxis view)
{
    switch (view) {
    case ViewAxis::PositiveX:
        return ViewAxis::NegativeX;
    case ViewAxis::NegativeX:
        return ViewAxis::PositiveX;
    case ViewAxis::PositiveY:
        return ViewAxis::NegativeY;
    case ViewAxis::NegativeY:
        return ViewAxis::PositiveY;
    case ViewAxis::PositiveZ:
        return ViewAxis::NegativeZ;
    case ViewAxis::NegativeZ:
        return ViewAxis::PositiveZ;
    }
    return view;
}

std::optional<ViewAxis> CameraNavigator::getView() const
{
    const Camera& live = liveCamera("tell the view");
    if (snap)
        return snap->view;
    for (ViewAxis view : allViews)
        if (live.getOrientation().equals(canonicalOrientation(view), SAME_VIEW))
            return view;
    return std::nullopt;
}

void CameraNavigator::snapTo(ViewAxis view, Real seconds)
{
    if (!(seconds >= 0) || !std::isfinite(seconds))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator cannot snap over " + std::to_string(seconds) + " seconds");
    const Camera& live = liveCamera("snap");
    const Vector3 offset = live.getPosition() - target;
    const Real distance = offset.length();
    if (distance == 0)
        TARN_EXCEPT(ERR_INVALID_STATE,
                    "CameraNavigator cannot snap camera '" + cameraName + "': it stands on its target");
    // The snap would carry the camera off to no place at all.
    if (!std::isfinite(distance))
        TARN_EXCEPT(ERR_INVALID_STATE, "CameraNavigator cannot snap camera '" + cameraName +
                                           "': its distance to the target is " + std::to_string(distance));
    if (getView() == view)
        view = opposite(view);
    const Quaternion from = live.getOrientation();
    snap = Snap{view, seconds, 0, from, from.Inverse() * offset, distance};
    if (seconds == 0)
        update(0);
}

void CameraNavigator::place(const Snap& s, Real progress)
{
    const Quaternion orientation = Quaternion::Slerp(progress, s.from, canonicalOrientation(s.view));
    // Blended in the camera's frame toward straight behind it, so that a camera that did not look at the
    // target ends up looking at it without a jump.
    Vector3 offset = s.fromOffset + (Vector3(0, 0, s.distance) - s.fromOffset) * progress;
    offset.normalise();
    camera->setOrientation(orientation);
    camera->setPosition(target + orientation * offset * s.distance);
}

void CameraNavigator::update(Real elapsedSeconds)
{
    if (!isSnapping())
        return;
    if (elapsedSeconds > 0)
        snap->elapsed += elapsedSeconds;
    if (snap->elapsed < snap->seconds) {
        // Slow at both ends, with no jump in speed at either.
        place(*snap, Math::SmoothStep(0, 1, snap->elapsed / snap->seconds));
        return;
    }
    // The end is set, not interpolated: exactly the view, whatever the path rounded on the way.
    camera->setOrientation(canonicalOrientation(snap->view));
    camera->setPosition(target + viewAxisDirection(snap->view) * snap->distance);
    snap.reset();
}

bool CameraNavigator::frameStarted(const FrameEvent& event)
{
    update(event.timeSinceLastFrame);
    return true;
}

void CameraNavigator::orbit(Real dxPixels, Real dyPixels)
{
    Camera& live = liveCamera("orbit");
    if (!std::isfinite(dxPixels) || !std::isfinite(dyPixels))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator cannot orbit by " + std::to_string(dxPixels) + ", " +
                                           std::to_string(dyPixels) + " pixels");
    snap.reset();
    const Quaternion current = live.getOrientation();
    const Vector3 right = current.xAxis();
    const Vector3 back = current.zAxis();
    // Yaw from the right axis, which stays level and defined looking straight up or down.
    const Real yaw = std::atan2(-right.z, right.x) - dxPixels * orbitSpeed.valueRadians();
    // Not the arc sine of back.y, which loses its precision next to the poles.
    const Real pitch = std::atan2(back.y, std::hypot(back.x, back.z));
    const Real limit = Math::HALF_PI - POLE_MARGIN;
    const Real newPitch =
        std::clamp(pitch + dyPixels * orbitSpeed.valueRadians(), std::min(-limit, pitch), std::max(limit, pitch));

    const Vector3 newBack(std::sin(yaw) * std::cos(newPitch), std::sin(newPitch), std::cos(yaw) * std::cos(newPitch));
    const Vector3 newRight(std::cos(yaw), 0, -std::sin(yaw));
    Quaternion orientation;
    orientation.FromAxes(newRight, newBack.crossProduct(newRight), newBack);
    const Real distance = getDistance();
    live.setOrientation(orientation);
    live.setPosition(target + newBack * distance);
}

void CameraNavigator::zoom(Real factor)
{
    Camera& live = liveCamera("zoom");
    if (!(factor > 0) || !std::isfinite(factor))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator cannot zoom by " + std::to_string(factor));
    const Vector3 offset = live.getPosition() - target;
    const Real distance = offset.length();
    // Repeated, a division alone would end on the target, where no view can be snapped to.
    const Real nearest = std::min(distance, live.getNearClipDistance());
    const Real wanted = std::max(distance / factor, nearest);
    const Vector3 moved = wanted != distance ? offset * (wanted / distance) : offset;
    // Nor off to where no distance can be measured.
    if (!std::isfinite(moved.length()))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "CameraNavigator cannot zoom by " + std::to_string(factor) +
                                           ": the camera would end at a distance that is not finite");
    snap.reset();
    if (wanted != distance)
        live.setPosition(target + moved);
}

} // namespace Tarn
