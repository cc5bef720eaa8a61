// CameraNavigator moves a camera about a target point it looks at: snapping to the six views along the
// world axes, turntable orbiting by pixels dragged, and zooming along the line to the target. It works
// on the camera's own position and orientation (a camera hung on no node, or on one that is not moved or
// turned). Snaps are animated by update, called once a frame with the frame's elapsed time, before the
// compass places itself: either by the host before Root::renderOneFrame, or by adding the navigator as a
// frame listener before the compass is built (listeners are called in the order added). Once the camera
// is destroyed, update and frameStarted do nothing, and every call that needs the camera throws
// ERR_INVALID_STATE naming it.
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Camera.h>
#include <Tarn/Frame.h>

#include <memory>
#include <optional>

namespace Tarn {

// The side a view looks from, toward the target: PositiveX puts the camera on the target's +X side.
// Up is +Y in the four side views; the view from +Y looks down with -Z up, the one from -Y looks up with
// +Z up, so that +X points right in both.
enum class ViewAxis { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

class TARN_EXTENSION_EXPORT CameraNavigator : public FrameListener {
public:
    static constexpr Real DEFAULT_SNAP_SECONDS = 0.25f;

    // Moves nothing yet. Throws ERR_INVALIDPARAMS for a null camera.
    CameraNavigator(Camera* camera, const Vector3& target);

    // Null once the camera is destroyed.
    Camera* getCamera() const;
    const Vector3& getTarget() const { return target; }
    // Moves nothing by itself; snaps (one in progress included), orbits and zooms turn about it from then on.
    // Throws ERR_INVALIDPARAMS, keeping the target, for one that is not finite.
    void setTarget(const Vector3& target);
    // From the camera's position to the target.
    Real getDistance() const;

    // Turns the camera about the target, keeping its distance, to look from that side toward the target,
    // easing in and out over the given seconds (0: at once). Ends exactly on the view: the orientation
    // canonicalOrientation gives and the target plus the distance along the axis. Asked for the view that
    // is shown (or being snapped to), it turns to the opposite side instead. A snap asked for during
    // another starts from where the camera is. Throws ERR_INVALIDPARAMS for a negative or not finite
    // duration, and ERR_INVALID_STATE naming the camera when it stands on the target or at a distance from
    // it that is not finite.
    void snapTo(ViewAxis view, Real seconds = DEFAULT_SNAP_SECONDS);
    // False once the camera is destroyed.
    bool isSnapping() const { return snap && !cameraLifetime.expired(); }
    // The view a snap is heading for, else the view the camera shows (its orientation that view's), else none.
    std::optional<ViewAxis> getView() const;

    // Turntable orbit by pixels dragged: right turns the camera about world +Y leftward around the target,
    // down raises it; the pitch stays short of the poles (a view snapped onto a pole stays until dragged
    // off it). Keeps the distance and looks at the target, upright. Cancels a snap in progress. Throws
    // ERR_INVALIDPARAMS, moving nothing, for pixels that are not finite.
    void orbit(Real dxPixels, Real dyPixels);
    // The angle turned per pixel dragged; 0.005 radians at first. Throws ERR_INVALIDPARAMS, keeping the
    // speed, for one that is not finite.
    void setOrbitSpeed(const Radian& perPixel);
    const Radian& getOrbitSpeed() const { return orbitSpeed; }
    // Divides the distance to the target by the factor (more than 1 moves closer), moving the camera along
    // the line from the target and keeping its orientation. Moving closer stops at the camera's near clip
    // distance, inside which the target would be cut away (a camera nearer than that stays where it is),
    // so that the camera never lands on the target. Cancels a snap in progress. Throws ERR_INVALIDPARAMS,
    // moving nothing, for a factor that is not positive and finite, or one that would take the camera to a
    // distance that is not finite.
    void zoom(Real factor);

    // Advances a snap in progress by that many seconds; allocates nothing, and does nothing once the camera
    // is destroyed.
    void update(Real elapsedSeconds);
    // update with the frame's time since the last frame; returns true.
    bool frameStarted(const FrameEvent& event) override;

    // The camera orientation of a view, made with Quaternion::FromAxes from the view's right, up and
    // backward (away from the target) axes.
    static Quaternion canonicalOrientation(ViewAxis view);
    // The unit vector from the target toward the camera in that view.
    static Vector3 viewAxisDirection(ViewAxis view);
    static ViewAxis opposite(ViewAxis view);

private:
    struct Snap {
        ViewAxis view;
        Real seconds;
        Real elapsed;
        Quaternion from;
        // The camera's place seen from the target in the camera's own frame when the snap began; it
        // settles onto the line of sight as the snap runs.
        Vector3 fromOffset;
        Real distance;
    };

    void place(const Snap& snap, Real progress);
    // The camera, unless it is destroyed; what the caller cannot do otherwise completes the message.
    Camera& liveCamera(const char* purpose) const;

    Camera* camera;
    // Expires with the camera, which can no longer be asked its name then.
    std::weak_ptr<const void> cameraLifetime;
    String cameraName;
    Vector3 target;
    Radian orbitSpeed{0.005f};
    std::optional<Snap> snap;
};

} // namespace Tarn
