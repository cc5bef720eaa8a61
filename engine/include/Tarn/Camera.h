// A camera: a perspective view volume with its own position and orientation, optionally hung on a node.
#pragma once

#include <Tarn/Scene.h>

#include <array>

namespace Tarn {

class TARN_ENGINE_EXPORT Camera : public MovableObject {
public:
    Camera(const String& name, SceneManager* creator);
    // Leaves the viewport that still shows it without a camera.
    ~Camera() override;

    SceneManager* getSceneManager() const { return creator; }

    // The camera's own placement, relative to its parent node when it has one.
    void setPosition(const Vector3& pos) { position = pos; }
    void setPosition(Real x, Real y, Real z) { position = Vector3(x, y, z); }
    const Vector3& getPosition() const { return position; }
    void setOrientation(const Quaternion& q) { orientation = q; }
    const Quaternion& getOrientation() const { return orientation; }
    // Turns the camera so that it looks at a world point, keeping world y up.
    // Throws ERR_INVALIDPARAMS naming the camera when the point is the camera's own position.
    void lookAt(const Vector3& target);
    // A world-space direction, kept upright like lookAt.
    void setDirection(const Vector3& direction);
    // Looks along its negative z axis.
    Vector3 getDirection() const;

    // Through the parent node, computed on each call.
    Vector3 getDerivedPosition() const;
    Quaternion getDerivedOrientation() const;
    Vector3 getDerivedDirection() const;

    void setFOVy(const Radian& fovy) { fovY = fovy; }
    const Radian& getFOVy() const { return fovY; }
    void setAspectRatio(Real ratio) { aspect = ratio; }
    Real getAspectRatio() const { return aspect; }
    void setNearClipDistance(Real d) { nearDist = d; }
    Real getNearClipDistance() const { return nearDist; }
    void setFarClipDistance(Real d) { farDist = d; }
    Real getFarClipDistance() const { return farDist; }

    // The eight world-space corners of the view volume: near top-right, near top-left, near bottom-left,
    // near bottom-right, then the far plane's in the same order. Valid until the next call.
    const Vector3* getWorldSpaceCorners() const;

    Matrix4 getViewMatrix() const;
    // Right-handed, depth mapped to -1 (near) .. 1 (far).
    Matrix4 getProjectionMatrix() const;
    // Whether a world-space sphere touches the view volume.
    bool isVisible(const Vector3& centre, Real radius) const;
    using MovableObject::isVisible;

    // The view volume where the camera is now, derived once for testing many spheres: a frame culls every
    // object against it. It does not follow the camera.
    class TARN_ENGINE_EXPORT ViewVolume {
    public:
        // Whether a world-space sphere touches the volume, as isVisible says.
        bool contains(const Vector3& centre, Real radius) const;

    private:
        friend class Camera;
        Matrix3 toCamera; // world directions into the camera's axes
        Vector3 eye;
        Real nearDist, farDist;
        Real tanX, tanY; // the side planes' slopes
        Real sx, sy;     // the lengths of their normals
    };
    ViewVolume getViewVolume() const;

    // The viewport the camera renders into; null before it is given one.
    Viewport* getViewport() const { return viewport; }
    void _notifyViewport(Viewport* vp) { viewport = vp; }

    const String& getMovableType() const override;
    const AxisAlignedBox& getBoundingBox() const override;
    Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(RenderQueue*) override {}

private:
    Vector3 position = Vector3::ZERO;
    Quaternion orientation = Quaternion::IDENTITY;
    Radian fovY = Radian(Math::PI / 4);
    Real aspect = 4.0f / 3.0f;
    Real nearDist = 100;
    Real farDist = 100000;
    Viewport* viewport = nullptr;
    mutable std::array<Vector3, 8> corners;
};

} // namespace Tarn
