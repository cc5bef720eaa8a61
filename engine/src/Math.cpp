/*
 * Implements the engine's value types for 3D maths, its colours, its bounding boxes and a seeded
 * random source. Vectors are columns, so in a matrix or quaternion product the right-hand factor
 * acts first. Orientations are kept as quaternions and turned into a Matrix3 when axes or a
 * Matrix4 transform are needed; a Matrix4 in turn moves points and boxes. The rotation code
 * expects unit quaternions and does not normalise its input, so callers must do that after
 * accumulating rounding error. The random functions share one generator, so a draw by one caller
 * shifts the sequence the others see.
 */
#include <Tarn/Math.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace Tarn {

namespace {

// The one generator behind Math::UnitRandom; mt19937's output is fixed by the standard for a given seed.
std::mt19937 generator;

} // namespace

// ---- Radian ----

Real Radian::valueDegrees() const
{
    return value * (180.0f / Math::PI);
}

Radian Radian::fromDegrees(Real degrees)
{
    return Radian(degrees * (Math::PI / 180.0f));
}

// ---- Vector3 ----

const Vector3 Vector3::ZERO(0, 0, 0);
const Vector3 Vector3::UNIT_X(1, 0, 0);
const Vector3 Vector3::UNIT_Y(0, 1, 0);
const Vector3 Vector3::UNIT_Z(0, 0, 1);
const Vector3 Vector3::NEGATIVE_UNIT_X(-1, 0, 0);
const Vector3 Vector3::NEGATIVE_UNIT_Y(0, -1, 0);
const Vector3 Vector3::NEGATIVE_UNIT_Z(0, 0, -1);
const Vector3 Vector3::UNIT_SCALE(1, 1, 1);

// Scales the vector to unit length and returns the length it had before. A zero vector stays zero
// and returns 0, so callers can detect a missing direction from the result.
Real Vector3::normalise()
{
    const Real len = length();
    if (len > 0) {
        *this = *this * (1 / len);
    }
    return len;
}

// Lowers each component to the smaller of the two, independently of the others: (1, 5, 2) with (3,
// 4, 0) becomes (1, 4, 0). The result may equal neither input; box merging uses it to find the low
// corner.
void Vector3::makeFloor(const Vector3& v)
{
    x = std::min(x, v.x);
    y = std::min(y, v.y);
    z = std::min(z, v.z);
}

void Vector3::makeCeil(const Vector3& v)
{
    x = std::max(x, v.x);
    y = std::max(y, v.y);
    z = std::max(z, v.z);
}

// ---- Matrix3 ----

const Matrix3 Matrix3::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix3 Matrix3::IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

// Compares exactly, with no tolerance, so two matrices that reach the same rotation by different
// calculations may differ. A NaN element makes a matrix unequal even to itself.
bool Matrix3::operator==(const Matrix3& o) const
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (m[r][c] != o.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

Matrix3 Matrix3::operator*(const Matrix3& o) const
{
    // The product is built in a separate matrix because every element needs a full row and column
    // of the unmodified operands; this keeps a = a * b correct.
    Matrix3 p = ZERO;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            p.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
        }
    }
    return p;
}

Vector3 Matrix3::operator*(const Vector3& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix3 Matrix3::Transpose() const
{
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
}

// Expands along the first row. A diagonal matrix of 2, 3, 4 gives 24; a negative result means the
// matrix mirrors.
Real Matrix3::Determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Returns false and leaves the output untouched when the determinant is within tolerance of zero.
// The determinant grows with the cube of a uniform scale, so a scale of 0.01 has a determinant of
// only 0.000001 and is rejected by any larger tolerance although it can be inverted.
bool Matrix3::Inverse(Matrix3& inverse, Real tolerance) const
{
    // Adjugate (transposed cofactors) divided by the determinant.
    const Matrix3 adj(m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                      m[0][1] * m[1][2] - m[0][2] * m[1][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                      m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                      m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                      m[0][0] * m[1][1] - m[0][1] * m[1][0]);
    // The first column of the adjugate already holds the cofactors of the first row, so the
    // determinant costs three more products. For a diagonal of 2, 4, 5 the adjugate diagonal is
    // 20, 10, 8 and the determinant 40, giving an inverse diagonal of 0.5, 0.25, 0.2.
    const Real det = m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0];
    if (std::fabs(det) <= tolerance) {
        return false;
    }
    const Real invDet = 1 / det;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            inverse.m[r][c] = adj.m[r][c] * invDet;
        }
    }
    return true;
}

Matrix3 Matrix3::Inverse(Real tolerance) const
{
    // Starting from zero fixes the result for a singular matrix: the call below then writes
    // nothing, and the caller gets ZERO with no other sign of failure.
    Matrix3 inverse = ZERO;
    Inverse(inverse, tolerance);
    return inverse;
}

// ---- Quaternion ----

const Quaternion Quaternion::ZERO(0, 0, 0, 0);
const Quaternion Quaternion::IDENTITY(1, 0, 0, 0);

// The axis must have unit length, or the quaternion will not. Half the angle is used because the
// quaternion acts twice on a vector: a turn of 180 degrees about Y gives w = 0 and y = 1, up to
// rounding.
void Quaternion::FromAngleAxis(const Radian& angle, const Vector3& axis)
{
    const Real half = 0.5f * angle.valueRadians();
    const Real s = std::sin(half);
    w = std::cos(half);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
}

void Quaternion::ToAngleAxis(Radian& angle, Vector3& axis) const
{
    const Real sqrLength = x * x + y * y + z * z;
    if (sqrLength > 0) {
        // Rounding can leave w slightly outside -1 to 1, where acos returns NaN, hence the clamp.
        // The angle lies between 0 and two pi.
        angle = Radian(2 * std::acos(std::clamp(w, -1.0f, 1.0f)));
        const Real invLength = 1 / std::sqrt(sqrLength);
        axis = {x * invLength, y * invLength, z * invLength};
    } else {
        // No rotation: any axis will do.
        angle = Radian(0);
        axis = Vector3::UNIT_X;
    }
}

void Quaternion::FromRotationMatrix(const Matrix3& r)
{
    // Work from the largest of w, x, y, z so the square root and the division stay well conditioned.
    const Real trace = r[0][0] + r[1][1] + r[2][2];
    // For a pure rotation the trace equals 4w² - 1, so a positive trace means w is large enough to
    // divide by. The identity has trace 3: root is 2, w is 1, and the differences of mirrored
    // elements give zero for x, y and z.
    if (trace > 0) {
        Real root = std::sqrt(trace + 1); // 2w
        w = 0.5f * root;
        root = 0.5f / root; // 1 / (4w)
        x = (r[2][1] - r[1][2]) * root;
        y = (r[0][2] - r[2][0]) * root;
        z = (r[1][0] - r[0][1]) * root;
        return;
    }
    // Cyclic successor of an axis, so that i, j, k run in the order x, y, z from whichever axis is
    // chosen. Keeping that order gives the difference for w below its right sign.
    static constexpr int next[3] = {1, 2, 0};
    int i = 0;
    // The largest diagonal element belongs to the largest of x, y and z. A half turn about Y has
    // diagonal -1, 1, -1, so i is 1, root is sqrt(4) = 2, and y becomes 1.
    if (r[1][1] > r[0][0]) {
        i = 1;
    }
    if (r[2][2] > r[i][i]) {
        i = 2;
    }
    const int j = next[i];
    const int k = next[j];
    Real root = std::sqrt(r[i][i] - r[j][j] - r[k][k] + 1); // 2 * component i
    Real* xyz[3] = {&x, &y, &z};
    *xyz[i] = 0.5f * root;
    root = 0.5f / root;
    w = (r[k][j] - r[j][k]) * root;
    *xyz[j] = (r[j][i] + r[i][j]) * root;
    *xyz[k] = (r[k][i] + r[i][k]) * root;
}

// Valid for unit quaternions only; another length adds scale and shear. For 90 degrees about Z, w
// and z are both about 0.7071, so twz and tzz are 1 and the first column becomes (0, 1, 0): X
// turns into Y.
void Quaternion::ToRotationMatrix(Matrix3& r) const
{
    const Real tx = 2 * x, ty = 2 * y, tz = 2 * z;
    const Real twx = tx * w, twy = ty * w, twz = tz * w;
    const Real txx = tx * x, txy = ty * x, txz = tz * x;
    const Real tyy = ty * y, tyz = tz * y, tzz = tz * z;
    r = Matrix3(1 - (tyy + tzz), txy - twz, txz + twy, txy + twz, 1 - (txx + tzz), tyz - twx, txz - twy, tyz + twx,
                1 - (txx + tyy));
}

void Quaternion::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    // The axes become the columns of the matrix. They must be perpendicular, of unit length and
    // right-handed, since a quaternion cannot express scale or mirroring.
    FromRotationMatrix(Matrix3(xAxis.x, yAxis.x, zAxis.x, xAxis.y, yAxis.y, zAxis.y, xAxis.z, yAxis.z, zAxis.z));
}

// Combines two rotations: the result applies q first and then this one. The order matters, as the
// cross terms change sign when the operands are swapped.
Quaternion Quaternion::operator*(const Quaternion& q) const
{
    return {w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y + y * q.w + z * q.x - x * q.z, w * q.z + z * q.w + x * q.y - y * q.x};
}

Vector3 Quaternion::operator*(const Vector3& v) const
{
    // v + 2w (q x v) + 2 q x (q x v), with q the vector part.
    const Vector3 qv(x, y, z);
    const Vector3 uv = qv.crossProduct(v);
    const Vector3 uuv = qv.crossProduct(uv);
    return v + uv * (2 * w) + uuv * 2;
}

// Blends along the arc between two unit quaternions at constant angular speed. From the identity
// to 90 degrees about Z at t = 0.5, the angle is 45 degrees and both weights are about 0.541,
// which gives w of about 0.924, a turn of 45 degrees.
Quaternion Quaternion::Slerp(Real t, const Quaternion& from, const Quaternion& to)
{
    Quaternion end = to;
    Real cosine = from.Dot(end);
    // A quaternion and its negative are the same rotation. Flipping the end when the dot product
    // is negative takes the shorter way round, so t = 1 may return the negative of the given end.
    if (cosine < 0) {
        end = -end;
        cosine = -cosine;
    }
    Real a = 1 - t, b = t;
    // Nearly the same rotation: the sine below vanishes, and a normalised straight blend is as good.
    if (cosine < 0.9995f) {
        const Real angle = std::acos(cosine);
        const Real sine = std::sin(angle);
        a = std::sin((1 - t) * angle) / sine;
        b = std::sin(t * angle) / sine;
    }
    Quaternion q(from.w * a + end.w * b, from.x * a + end.x * b, from.y * a + end.y * b, from.z * a + end.z * b);
    // The straight blend cuts across the arc and comes out slightly shorter than one; the sine
    // weights leave only rounding error to remove.
    q.normalise();
    return q;
}

Real Quaternion::normalise()
{
    const Real len = std::sqrt(Norm());
    if (len > 0) {
        const Real inv = 1 / len;
        w *= inv;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    return len;
}

// Conjugate divided by the squared length, so it also holds for quaternions that are not of unit
// length: (2, 0, 0, 0) gives (0.5, 0, 0, 0). A zero quaternion has no inverse and returns ZERO.
Quaternion Quaternion::Inverse() const
{
    const Real norm = Norm();
    if (norm <= 0) {
        return ZERO;
    }
    const Real inv = 1 / norm;
    return {w * inv, -x * inv, -y * inv, -z * inv};
}

// Compares as rotations, so q and -q count as equal. The tolerance applies to each component, not
// to the angle between the rotations.
bool Quaternion::equals(const Quaternion& q, Real tolerance) const
{
    const auto close = [tolerance](const Quaternion& a, const Quaternion& b) {
        return std::fabs(a.w - b.w) <= tolerance && std::fabs(a.x - b.x) <= tolerance &&
               std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
    };
    return close(*this, q) || close(*this, -q);
}

// The first matrix column is where the rotation takes UNIT_X. The whole matrix is built for one
// axis, so code that needs all three does less work by converting once itself.
Vector3 Quaternion::xAxis() const
{
    Matrix3 r;
    ToRotationMatrix(r);
    return {r[0][0], r[1][0], r[2][0]};
}

Vector3 Quaternion::yAxis() const
{
    Matrix3 r;
    ToRotationMatrix(r);
    return {r[0][1], r[1][1], r[2][1]};
}

Vector3 Quaternion::zAxis() const
{
    Matrix3 r;
    ToRotationMatrix(r);
    return {r[0][2], r[1][2], r[2][2]};
}

// ---- Matrix4 ----

const Matrix4 Matrix4::ZERO = [] {
    Matrix4 zero;
    for (auto& row : zero.m) {
        for (Real& v : row) {
            v = 0;
        }
    }
    return zero;
}();
const Matrix4 Matrix4::IDENTITY;

// Writes only the upper 3 x 3 part; the last row and column keep their default values, on which
// inverseAffine also relies.
Matrix4::Matrix4(const Matrix3& rotation)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = rotation[r][c];
        }
    }
}

bool Matrix4::operator==(const Matrix4& o) const
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != o.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const
{
    Matrix4 p;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            p.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c] + m[r][3] * o.m[3][c];
        }
    }
    return p;
}

// Treats v as a point with w = 1 and divides by the resulting w, as a projection needs: (2, 4, 6,
// 2) becomes (1, 2, 3). The resulting w must not be zero.
Vector3 Matrix4::operator*(const Vector3& v) const
{
    const Real in[4] = {v.x, v.y, v.z, 1};
    Real out[4];
    transform4(in, out);
    const Real invW = 1 / out[3];
    return {out[0] * invW, out[1] * invW, out[2] * invW};
}

// Skips the last row and the division, so it matches the operator above only when that row is 0,
// 0, 0, 1.
Vector3 Matrix4::transformAffine(const Vector3& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

// Leaves out the translation, because a direction has no position. Scale still applies, so a unit
// vector may come back with another length.
Vector3 Matrix4::transformDirection(const Vector3& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The two arrays must not overlap, since out is written while in is still being read.
void Matrix4::transform4(const Real in[4], Real out[4]) const
{
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2] + m[r][3] * in[3];
    }
}

void Matrix4::makeTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
{
    // T * R * S: scale first, then rotate, then translate.
    Matrix3 rot;
    orientation.ToRotationMatrix(rot);
    for (int r = 0; r < 3; ++r) {
        // Scaling the columns of the rotation applies scale along the object's own axes, before it
        // turns. With no rotation, scale (2, 1, 1) and position (5, 0, 0), the point (1, 0, 0)
        // lands on (7, 0, 0).
        m[r][0] = rot[r][0] * scale.x;
        m[r][1] = rot[r][1] * scale.y;
        m[r][2] = rot[r][2] * scale.z;
        m[r][3] = position[r];
    }
    m[3][0] = m[3][1] = m[3][2] = 0;
    m[3][3] = 1;
}

void Matrix4::extract3x3Matrix(Matrix3& m3) const
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m3[r][c] = m[r][c];
        }
    }
}

// Undoes p' = A p + t as p = A⁻¹ p' - A⁻¹ t, so the last row must be 0, 0, 0, 1. With a scale of 2
// and a translation of 6 along x, the inverse halves and subtracts 3, taking 8 back to 1. The
// tolerance of 0 rejects only a determinant of exactly zero, such as from a zero scale, and the
// result then sends every point to the origin.
Matrix4 Matrix4::inverseAffine() const
{
    Matrix3 upper;
    extract3x3Matrix(upper);
    const Matrix3 inv = upper.Inverse(0);
    Matrix4 result(inv);
    const Vector3 t = inv * getTrans();
    result.m[0][3] = -t.x;
    result.m[1][3] = -t.y;
    result.m[2][3] = -t.z;
    return result;
}

// ---- ColourValue ----

const ColourValue ColourValue::ZERO(0, 0, 0, 0);
const ColourValue ColourValue::Black(0, 0, 0, 1);
const ColourValue ColourValue::White(1, 1, 1, 1);
const ColourValue ColourValue::Red(1, 0, 0, 1);
const ColourValue ColourValue::Green(0, 1, 0, 1);
const ColourValue ColourValue::Blue(0, 0, 1, 1);

std::uint32_t ColourValue::getAsRGBA() const
{
    const auto toByte = [](float c) {
        // Clamping comes first so that bright or negative channels saturate instead of wrapping in
        // the byte. 0.5 becomes 127.5 and rounds to 128.
        return static_cast<unsigned char>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    };
    const unsigned char bytes[4] = {toByte(r), toByte(g), toByte(b), toByte(a)};
    std::uint32_t packed;
    // Copying bytes fixes the order in memory as r, g, b, a on every platform; the numeric value
    // of the integer therefore depends on byte order.
    std::memcpy(&packed, bytes, sizeof packed);
    return packed;
}

ColourValue ColourValue::fromRGBA(std::uint32_t packed)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &packed, sizeof bytes);
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

// ---- AxisAlignedBox ----

void AxisAlignedBox::setNull()
{
    // Only the flag changes. The old corners stay behind, so code must test isNull before it reads
    // them.
    extent = EXTENT_NULL;
}

// Takes the corners as given, without sorting them, so min must not exceed max on any axis. The
// cached corners are refreshed here and must stay in step with the two extremes.
void AxisAlignedBox::setExtents(const Vector3& min, const Vector3& max)
{
    minimum = min;
    maximum = max;
    extent = EXTENT_FINITE;
    updateCorners();
}

void AxisAlignedBox::updateCorners()
{
    const Vector3& lo = minimum;
    const Vector3& hi = maximum;
    // Far is the low z side and near the high z side, as seen when looking along -z.
    corners[FAR_LEFT_BOTTOM] = lo;
    corners[FAR_LEFT_TOP] = {lo.x, hi.y, lo.z};
    corners[FAR_RIGHT_TOP] = {hi.x, hi.y, lo.z};
    corners[FAR_RIGHT_BOTTOM] = {hi.x, lo.y, lo.z};
    corners[NEAR_RIGHT_TOP] = hi;
    corners[NEAR_LEFT_TOP] = {lo.x, hi.y, hi.z};
    corners[NEAR_LEFT_BOTTOM] = {lo.x, lo.y, hi.z};
    corners[NEAR_RIGHT_BOTTOM] = {hi.x, lo.y, hi.z};
}

void AxisAlignedBox::merge(const Vector3& point)
{
    if (isNull()) {
        // The first point gives a finite box of zero size; growing from the stale extremes of a
        // null box would include places never merged.
        setExtents(point, point);
        return;
    }
    Vector3 lo = minimum, hi = maximum;
    lo.makeFloor(point);
    hi.makeCeil(point);
    setExtents(lo, hi);
}

void AxisAlignedBox::merge(const AxisAlignedBox& box)
{
    if (box.isNull()) {
        return;
    }
    if (isNull()) {
        *this = box;
        return;
    }
    Vector3 lo = minimum, hi = maximum;
    lo.makeFloor(box.minimum);
    hi.makeCeil(box.maximum);
    setExtents(lo, hi);
}

// Replaces the box by an axis-aligned one that encloses the transformed box. Half sizes of 1
// turned 45 degrees about Z become about 1.414 in x and y, and turning back gives 2 rather than 1,
// so transform the original box each time instead of accumulating.
void AxisAlignedBox::transformAffine(const Matrix4& t)
{
    if (isNull()) {
        return;
    }
    // The centre moves with the transform; the half size grows by the absolute values of the 3 x 3 part.
    const Vector3 centre = t.transformAffine(getCenter());
    const Vector3 half = (maximum - minimum) * 0.5f;
    Vector3 newHalf;
    for (int r = 0; r < 3; ++r) {
        newHalf[r] = std::fabs(t[r][0]) * half.x + std::fabs(t[r][1]) * half.y + std::fabs(t[r][2]) * half.z;
    }
    setExtents(centre - newHalf, centre + newHalf);
}

bool AxisAlignedBox::operator==(const AxisAlignedBox& o) const
{
    if (extent != o.extent) {
        return false;
    }
    // Two null boxes are equal whatever stale corners they hold.
    return isNull() || (minimum == o.minimum && maximum == o.maximum);
}

// ---- Math ----

Real Math::UnitRandom()
{
    // From the raw 32-bit output, so the sequence does not depend on the library's distributions.
    return static_cast<Real>(static_cast<double>(generator()) / static_cast<double>(std::mt19937::max()));
}

// Restarts the sequence for every user of UnitRandom; the same seed followed by the same calls
// gives the same numbers.
void Math::SeedRandom(std::uint32_t seed)
{
    generator.seed(seed);
}

} // namespace Tarn
