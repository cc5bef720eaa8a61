// The engine's plain value types: vectors, rotations, matrices, colours, boxes, and Math's helpers.
// Nothing here allocates.
#pragma once

#include <Tarn/Fwd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Tarn {

class TARN_ENGINE_EXPORT Radian {
public:
    constexpr explicit Radian(Real r = 0) : value(r) {}
    constexpr Real valueRadians() const { return value; }
    Real valueDegrees() const;
    static Radian fromDegrees(Real degrees);

    constexpr Radian operator-() const { return Radian(-value); }
    constexpr Radian operator*(Real f) const { return Radian(value * f); }
    constexpr bool operator==(const Radian& r) const { return value == r.value; }

private:
    Real value;
};

class TARN_ENGINE_EXPORT Vector3 {
public:
    Real x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(Real fx, Real fy, Real fz) : x(fx), y(fy), z(fz) {}

    Real operator[](std::size_t i) const { return (&x)[i]; }
    Real& operator[](std::size_t i) { return (&x)[i]; }

    constexpr bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3& v) const { return !(*this == v); }
    constexpr Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3 operator*(Real f) const { return {x * f, y * f, z * f}; }
    constexpr Vector3 operator*(const Vector3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    constexpr Vector3 operator/(Real f) const { return {x / f, y / f, z / f}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(Real f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    constexpr Real squaredLength() const { return x * x + y * y + z * z; }
    Real length() const { return std::sqrt(squaredLength()); }
    Real distance(const Vector3& v) const { return (*this - v).length(); }
    constexpr Real dotProduct(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr Vector3 crossProduct(const Vector3& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    // Scales to unit length (a zero vector stays zero); returns the former length.
    Real normalise();
    Vector3 normalisedCopy() const
    {
        Vector3 v = *this;
        v.normalise();
        return v;
    }
    // Component-wise minimum and maximum with another vector, in place.
    void makeFloor(const Vector3& v);
    void makeCeil(const Vector3& v);

    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;
    static const Vector3 NEGATIVE_UNIT_X;
    static const Vector3 NEGATIVE_UNIT_Y;
    static const Vector3 NEGATIVE_UNIT_Z;
    static const Vector3 UNIT_SCALE;
};

inline constexpr Vector3 operator*(Real f, const Vector3& v)
{
    return v * f;
}

// Row-major 3 x 3 matrix; m[row][column]. Vectors are columns: M * v.
class TARN_ENGINE_EXPORT Matrix3 {
public:
    Real m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Matrix3() = default;
    constexpr Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21, Real m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    Real* operator[](std::size_t row) { return m[row]; }
    const Real* operator[](std::size_t row) const { return m[row]; }
    bool operator==(const Matrix3& o) const;
    bool operator!=(const Matrix3& o) const { return !(*this == o); }

    Matrix3 operator*(const Matrix3& o) const;
    Vector3 operator*(const Vector3& v) const;
    Matrix3 Transpose() const;
    Real Determinant() const;
    // False (and inverse untouched) when |determinant| <= tolerance.
    bool Inverse(Matrix3& inverse, Real tolerance = 1e-06f) const;
    // The inverse, or the zero matrix when singular within the tolerance.
    Matrix3 Inverse(Real tolerance = 1e-06f) const;

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;
};

// Unit quaternions for rotations; w is the scalar part.
class TARN_ENGINE_EXPORT Quaternion {
public:
    Real w = 1, x = 0, y = 0, z = 0;

    constexpr Quaternion() = default;
    constexpr Quaternion(Real fw, Real fx, Real fy, Real fz) : w(fw), x(fx), y(fy), z(fz) {}
    Quaternion(const Radian& angle, const Vector3& axis) { FromAngleAxis(angle, axis); }
    explicit Quaternion(const Matrix3& rotation) { FromRotationMatrix(rotation); }

    void FromAngleAxis(const Radian& angle, const Vector3& axis);
    void ToAngleAxis(Radian& angle, Vector3& axis) const;
    void FromRotationMatrix(const Matrix3& rotation);
    void ToRotationMatrix(Matrix3& rotation) const;
    // From three orthonormal axes: the columns of the rotation.
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);

    constexpr bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
    constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }
    Quaternion operator*(const Quaternion& q) const;
    Vector3 operator*(const Vector3& v) const;
    constexpr Quaternion operator-() const { return {-w, -x, -y, -z}; }
    Real Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    Real Norm() const { return Dot(*this); }
    // Returns the former length.
    Real normalise();
    Quaternion Inverse() const;
    // Same rotation within tolerance (q and -q are the same rotation).
    bool equals(const Quaternion& q, Real tolerance) const;

    Vector3 xAxis() const;
    Vector3 yAxis() const;
    Vector3 zAxis() const;

    // The rotation the fraction t in [0, 1] of the way from one to the other, along the shorter arc at an
    // even angular speed; a unit quaternion. Nearly the same rotations blend straight, then normalise.
    static Quaternion Slerp(Real t, const Quaternion& from, const Quaternion& to);

    static const Quaternion ZERO;
    static const Quaternion IDENTITY;
};

// Row-major 4 x 4 matrix for affine and projective transforms; vectors are columns.
class TARN_ENGINE_EXPORT Matrix4 {
public:
    Real m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    Matrix4() = default;
    explicit Matrix4(const Matrix3& rotation);

    Real* operator[](std::size_t row) { return m[row]; }
    const Real* operator[](std::size_t row) const { return m[row]; }
    bool operator==(const Matrix4& o) const;
    bool operator!=(const Matrix4& o) const { return !(*this == o); }

    Matrix4 operator*(const Matrix4& o) const;
    // Transforms a point, dividing by w.
    Vector3 operator*(const Vector3& v) const;
    // Transforms a point as an affine transform (no division).
    Vector3 transformAffine(const Vector3& v) const;
    // Transforms a direction: the upper 3 x 3 only.
    Vector3 transformDirection(const Vector3& v) const;
    // x, y, z, w of M * (v, w).
    void transform4(const Real in[4], Real out[4]) const;

    void makeTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation);
    Vector3 getTrans() const { return {m[0][3], m[1][3], m[2][3]}; }
    void extract3x3Matrix(Matrix3& m3) const;
    // The inverse of an affine transform; a singular 3 x 3 part gives a zero 3 x 3 part and translation.
    Matrix4 inverseAffine() const;

    static const Matrix4 ZERO;
    static const Matrix4 IDENTITY;
};

class TARN_ENGINE_EXPORT ColourValue {
public:
    float r = 1, g = 1, b = 1, a = 1;

    constexpr ColourValue() = default;
    constexpr ColourValue(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha)
    {
    }

    constexpr bool operator==(const ColourValue& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColourValue& c) const { return !(*this == c); }
    constexpr ColourValue operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    constexpr ColourValue operator*(const ColourValue& c) const { return {r * c.r, g * c.g, b * c.b, a * c.a}; }
    constexpr ColourValue operator+(const ColourValue& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
    // Packs as bytes R, G, B, A in memory order, each channel clamped to 0 to 1.
    std::uint32_t getAsRGBA() const;
    static ColourValue fromRGBA(std::uint32_t packed);

    static const ColourValue ZERO;
    static const ColourValue Black;
    static const ColourValue White;
    static const ColourValue Red;
    static const ColourValue Green;
    static const ColourValue Blue;
};

class TARN_ENGINE_EXPORT AxisAlignedBox {
public:
    enum Extent { EXTENT_NULL, EXTENT_FINITE };

    // The eight corners as updateCorners lays them out: the four of the minimum's z first.
    enum CornerEnum {
        FAR_LEFT_BOTTOM = 0,
        FAR_LEFT_TOP = 1,
        FAR_RIGHT_TOP = 2,
        FAR_RIGHT_BOTTOM = 3,
        NEAR_RIGHT_BOTTOM = 7,
        NEAR_LEFT_BOTTOM = 6,
        NEAR_LEFT_TOP = 5,
        NEAR_RIGHT_TOP = 4
    };

    AxisAlignedBox() = default; // empty
    AxisAlignedBox(const Vector3& min, const Vector3& max) { setExtents(min, max); }

    const Vector3& getMinimum() const { return minimum; }
    const Vector3& getMaximum() const { return maximum; }
    bool isNull() const { return extent == EXTENT_NULL; }
    bool isFinite() const { return extent == EXTENT_FINITE; }
    void setNull();
    // Makes the box finite with these extents and recomputes its corners.
    void setExtents(const Vector3& min, const Vector3& max);
    // Recomputes the eight corners from the extents.
    void updateCorners();
    const std::array<Vector3, 8>& getAllCorners() const { return corners; }
    Vector3 getCenter() const { return (minimum + maximum) * 0.5f; }
    Vector3 getSize() const { return isNull() ? Vector3::ZERO : maximum - minimum; }
    void merge(const Vector3& point);
    void merge(const AxisAlignedBox& box);
    // The box around this box's corners transformed by an affine matrix.
    void transformAffine(const Matrix4& m);
    bool operator==(const AxisAlignedBox& o) const;
    bool operator!=(const AxisAlignedBox& o) const { return !(*this == o); }

private:
    Vector3 minimum{-0.5f, -0.5f, -0.5f};
    Vector3 maximum{0.5f, 0.5f, 0.5f};
    Extent extent = EXTENT_NULL;
    std::array<Vector3, 8> corners{};
};

class TARN_ENGINE_EXPORT Math {
public:
    static constexpr Real PI = 3.14159265358979323846f;
    static constexpr Real TWO_PI = 2 * PI;
    static constexpr Real HALF_PI = 0.5f * PI;

    // A number in [0, 1] from the engine's generator; the same seed gives the same sequence.
    static Real UnitRandom();
    static void SeedRandom(std::uint32_t seed);

    static Real Tan(const Radian& r) { return std::tan(r.valueRadians()); }
    static Real Sqrt(Real f) { return std::sqrt(f); }
    // 0 up to edge0, 1 from edge1, and between them a cubic whose slope is 0 at both ends; edge0 < edge1.
    static Real SmoothStep(Real edge0, Real edge1, Real x)
    {
        const Real t = std::min(std::max((x - edge0) / (edge1 - edge0), Real(0)), Real(1));
        return t * t * (3 - 2 * t);
    }
};

} // namespace Tarn
