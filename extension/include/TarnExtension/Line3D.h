// Line3D is a polyline that hangs on a scene node like any movable object. Collect the points, build the
// vertex buffer once with drawLines, and the engine draws a line strip through them in order with the
// material "BaseWhiteNoLighting" (which the application supplies, at the latest by that build). Later the
// points can be moved and the same buffer rewritten in place with updateLine; the number of vertices is
// fixed by the first build.
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Scene.h>

#include <vector>

namespace Tarn {

class TARN_EXTENSION_EXPORT Line3D : public SimpleRenderable {
public:
    Line3D();
    // The copy has vertex data of its own duplicating the source's declaration, binding and buffer
    // bytes: a built copy draws what its source draws, and later updates change only its own buffer.
    Line3D(const Line3D& other);
    // Frees this line's own vertex data and takes a duplicate of the source's, as the copy does.
    Line3D& operator=(const Line3D& other);
    ~Line3D() override;

    // Stores a point; the buffer is not touched.
    void addPoint(const Vector3& p);
    // Valid until the next addPoint. An index past the last stored point throws ERR_INVALIDPARAMS.
    const Vector3& getPoint(unsigned short index) const;
    // The number of stored points, modulo 65536.
    unsigned short getNumPoints() const;
    // Overwrites a stored point; the buffer is not touched. An index past the last stored point throws
    // ERR_INVALIDPARAMS and changes nothing.
    void updatePoint(unsigned short index, const Vector3& value);
    // Replaces the stored points by start and end, then drawLines (which builds only once).
    void drawLine(Vector3& start, Vector3& end);
    // Builds the line strip's vertex buffer from the stored points and the box around them, the first
    // time only; a first call with no points builds nothing, ever. A line that found no material of its
    // name when it was made (or given it) looks again here, and throws ERR_ITEM_NOT_FOUND naming it when
    // there is still none. Then, as when the engine fails to make the buffer (its exception passes
    // through), the line stays unbuilt and a later call builds it.
    void drawLines();
    // Rewrites the N built vertices from points[0 .. N-1] and recomputes the box in the same pass, under
    // the discarding lock and without allocating. Does nothing when no buffer was built or points is
    // null. In each box component a NaN in points[0] stays, and a NaN elsewhere is skipped.
    void updateLine(const Vector3* const points);

    // The larger of the distances of the box's minimum and maximum corners from the local origin.
    Real getBoundingRadius() const override;
    // The squared distance from the camera's derived position to minimum + (minimum - maximum) / 2 of
    // the box in the line's own space.
    Real getSquaredViewDepth(const Camera* camera) const override;

protected:
    // Identity and zero, whatever node carries the line.
    const Quaternion& getWorldOrientation() const override;
    const Vector3& getWorldPosition() const override;

private:
    // Locks the bound buffer, writes its vertices from source and sets the box, in one pass.
    void writeVertices(const Vector3* source);
    // Throws ERR_INVALIDPARAMS unless index names a stored point.
    void checkIndex(unsigned short index) const;

    std::vector<Vector3> points;
    bool drawn;
};

} // namespace Tarn
