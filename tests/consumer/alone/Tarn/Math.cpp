/*
 * Grows a box to take in a rotated point.
 */
#include <Tarn/Math.h>

Tarn::Vector3 useTarnMath()
{
    const Tarn::Quaternion turn(Tarn::Radian(Tarn::Math::HALF_PI), Tarn::Vector3::UNIT_Y);
    Tarn::AxisAlignedBox box(Tarn::Vector3(-1, -1, -1), Tarn::Vector3(1, 1, 1));
    // The quarter turn about Y carries the point onto the z axis, 2 from the origin, so the size
    // becomes about 2, 2, 3.
    box.merge(turn * Tarn::Vector3(2, 0, 0));
    return box.getSize();
}
