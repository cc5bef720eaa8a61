/*
 * Checks vectors, quaternions, matrices, colours, boxes and the random generator against values
 * worked by hand and against one another. Many tests walk a table of cases, and the comparison
 * helpers return a gtest AssertionResult, so a failure prints the values that differ. One shared
 * list of rotations feeds the conversion, axis and affine inverse tests, which go out and back and
 * compare with the start. The random tests share one generator behind Math, so each seeds it
 * before drawing.
 */
#include <Tarn/Math.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace Tarn;

// An absolute bound, suited to values around 1. Larger values need a wider one: near 360
// neighbouring single-precision numbers already lie about 3e-5 apart, more than this whole
// tolerance.
constexpr Real eps = 1e-5f;

::testing::AssertionResult near(const Vector3& a, const Vector3& b, Real tolerance = eps)
{
    // Written as "within tolerance" so that a NaN in either vector fails: every comparison with
    // NaN is false, and control falls through to the failure below.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

// Takes any matrix with [row][column] access. The size n is not derived from M, so the caller must
// pass 3 or 4 to match it. The first element out of tolerance ends the comparison, and a tolerance
// of 0 demands equal elements.
template <typename M>
::testing::AssertionResult nearMatrix(const M& a, const M& b, int n, Real tolerance = eps)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (std::fabs(a[r][c] - b[r][c]) > tolerance)
                return ::testing::AssertionFailure()
                       << "element [" << r << "][" << c << "]: " << a[r][c] << " vs " << b[r][c];
    return ::testing::AssertionSuccess();
}

// Rotations that reach every branch of the matrix-to-quaternion conversion: positive trace, a largest
// diagonal element in each of x, y and z, and half turns about axes close to one unit axis, where only
// the largest component can be taken from the diagonal without losing it to rounding.
std::vector<Quaternion> sampleRotations()
{
    // The identity and ten axes at six angles each make 61 rotations.
    std::vector<Quaternion> rotations = {Quaternion::IDENTITY};
    // The tiny components matter at half turns. There a component of 1e-4 reaches the matrix
    // diagonal as its square, 1e-8, which is below single-precision rounding near 1, so it has to
    // be recovered from the off-diagonal elements instead.
    const Vector3 axes[] = {Vector3::UNIT_X,
                            Vector3::UNIT_Y,
                            Vector3::UNIT_Z,
                            Vector3(1, 1, 0).normalisedCopy(),
                            Vector3(-1, 2, 3).normalisedCopy(),
                            Vector3(0, 1, 1e-2f).normalisedCopy(),
                            Vector3(0, 1, 1e-3f).normalisedCopy(),
                            Vector3(1, 1e-4f, 0).normalisedCopy(),
                            Vector3(1e-4f, 0, 1).normalisedCopy(),
                            Vector3(1e-4f, 1, 0).normalisedCopy()};
    // The trace of a rotation matrix is 1 + 2 cos(angle). It is positive for 10, 90 and -60
    // degrees, about -0.41 for 135, and close to -1 for 179 and 180, so both sides of a test on
    // its sign are reached.
    for (const Vector3& axis : axes)
        for (Real degrees : {10.0f, 90.0f, 135.0f, 179.0f, 180.0f, -60.0f})
            rotations.emplace_back(Radian::fromDegrees(degrees), axis);
    return rotations;
}

TEST(Radian, DegreesRoundTrip)
{
    // The row for -360 shows that a full turn keeps its size and sign and is not wrapped to 0.
    const struct {
        Real degrees;
        Real radians;
    } cases[] = {{0, 0}, {90, Math::HALF_PI}, {180, Math::PI}, {-360, -Math::TWO_PI}, {45, Math::PI / 4}};
    for (const auto& c : cases) {
        EXPECT_NEAR(Radian::fromDegrees(c.degrees).valueRadians(), c.radians, eps) << c.degrees;
        EXPECT_NEAR(Radian(c.radians).valueDegrees(), c.degrees, 1e-4f) << c.degrees;
    }
}

TEST(Vector3, NormaliseAndFloorCeil)
{
    // A 3-4-5 triangle gives a length of exactly 5. The call scales the vector in place and
    // returns the length it had before.
    Vector3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.normalise(), 5);
    EXPECT_TRUE(near(v, Vector3(0.6f, 0, 0.8f)));

    // A zero vector has no direction. It must come back unchanged with length 0; dividing by that
    // length would fill it with NaN.
    Vector3 zero = Vector3::ZERO;
    EXPECT_EQ(zero.normalise(), 0);
    EXPECT_EQ(zero, Vector3::ZERO);

    // Both work on each component separately, so the result can mix the two inputs: the floor
    // takes x = 0 and z = -3 from the argument but keeps its own y = 5.
    Vector3 lo(1, 5, -2), hi(1, 5, -2);
    lo.makeFloor(Vector3(0, 6, -3));
    hi.makeCeil(Vector3(0, 6, -3));
    EXPECT_EQ(lo, Vector3(0, 5, -3));
    EXPECT_EQ(hi, Vector3(1, 6, -2));
}

TEST(Quaternion, QuarterTurnsMoveAxesIntoEachOther)
{
    // The rows fix the right-handed sense of rotation. The last one has a part along the axis: y =
    // 3 stays, while x = 2 swings round to z = -2.
    const struct {
        Vector3 axis;
        Vector3 in;
        Vector3 out;
    } cases[] = {
        {Vector3::UNIT_Z, Vector3::UNIT_X, Vector3::UNIT_Y},
        {Vector3::UNIT_Z, Vector3::UNIT_Y, Vector3::NEGATIVE_UNIT_X},
        {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z},
        {Vector3::UNIT_X, Vector3::UNIT_Z, Vector3::NEGATIVE_UNIT_Y},
        {Vector3::UNIT_Y, Vector3::UNIT_Z, Vector3::UNIT_X},
        {Vector3::UNIT_Y, Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Z},
        {Vector3::UNIT_Y, Vector3(2, 3, 0), Vector3(0, 3, -2)},
    };
    for (const auto& c : cases) {
        // Each case goes through the quaternion and through its matrix. A transposed matrix would
        // turn the other way, taking X to -Y about Z, and fail here even if the quaternion were
        // right.
        const Quaternion q(Radian::fromDegrees(90), c.axis);
        EXPECT_TRUE(near(q * c.in, c.out));
        Matrix3 r;
        q.ToRotationMatrix(r);
        EXPECT_TRUE(near(r * c.in, c.out));
    }
}

TEST(Quaternion, RotationMatrixRoundTrip)
{
    for (const Quaternion& q : sampleRotations()) {
        Matrix3 r;
        q.ToRotationMatrix(r);
        // q and -q give the same matrix, so the conversion back may return either. The comparison
        // therefore uses equals, which accepts both, rather than ==.
        const Quaternion back(r);
        EXPECT_TRUE(back.equals(q, eps)) << q.w << " " << q.x << " " << q.y << " " << q.z << " came back as " << back.w
                                         << " " << back.x << " " << back.y << " " << back.z;
        EXPECT_NEAR(back.Norm(), 1, eps);
        // Comparing the matrices needs no allowance for sign, so it checks the recovered rotation
        // independently of equals.
        Matrix3 again;
        back.ToRotationMatrix(again);
        EXPECT_TRUE(nearMatrix(again, r, 3));
        // A determinant of +1 tells a rotation from a mirroring, which would give -1 with axes
        // just as perpendicular and as long.
        EXPECT_NEAR(r.Determinant(), 1, eps);
    }
}

TEST(Quaternion, AxesAreTheRotationsColumns)
{
    for (const Quaternion& q : sampleRotations()) {
        // The columns of a rotation matrix are the images of the unit axes, so the axis getters
        // must agree with rotating those axes directly.
        EXPECT_TRUE(near(q.xAxis(), q * Vector3::UNIT_X));
        EXPECT_TRUE(near(q.yAxis(), q * Vector3::UNIT_Y));
        EXPECT_TRUE(near(q.zAxis(), q * Vector3::UNIT_Z));
        Quaternion fromAxes;
        fromAxes.FromAxes(q.xAxis(), q.yAxis(), q.zAxis());
        EXPECT_TRUE(fromAxes.equals(q, eps));
    }
}

TEST(Quaternion, AngleAxisRoundTrip)
{
    // The vector (1, -2, 2) has length 3, and its mixed signs would expose an axis returned with a
    // sign lost. Angles between 0 and 180 keep w positive, so angle and axis can be compared
    // without allowing for the negated pair.
    const Vector3 axis = Vector3(1, -2, 2).normalisedCopy();
    for (Real degrees : {1.0f, 45.0f, 90.0f, 170.0f}) {
        Radian angle;
        Vector3 back;
        Quaternion(Radian::fromDegrees(degrees), axis).ToAngleAxis(angle, back);
        EXPECT_NEAR(angle.valueDegrees(), degrees, 1e-3f);
        EXPECT_TRUE(near(back, axis));
    }
    // Starting from 1 proves that the call writes the 0. No turn has no axis of its own, so the
    // test asks for some unit vector without saying which.
    Radian angle(1);
    Vector3 back;
    Quaternion::IDENTITY.ToAngleAxis(angle, back);
    EXPECT_EQ(angle.valueRadians(), 0);
    EXPECT_NEAR(back.length(), 1, eps);
}

TEST(Quaternion, ProductComposesAndInverseUndoes)
{
    // The two axes differ, so the order of the factors matters: a * b applies b first and then a,
    // as the nested form on the right spells out.
    const Quaternion a(Radian::fromDegrees(30), Vector3::UNIT_Y);
    const Quaternion b(Radian::fromDegrees(-75), Vector3(1, 1, 1).normalisedCopy());
    const Vector3 v(0.5f, -2, 3);
    EXPECT_TRUE(near((a * b) * v, a * (b * v)));
    EXPECT_TRUE(near(a.Inverse() * (a * v), v));
    EXPECT_TRUE((b * b.Inverse()).equals(Quaternion::IDENTITY, eps));

    // Inverse of a non-unit quaternion is the reciprocal, not the conjugate.
    const Quaternion scaled(2, 0, 0, 0);
    // Here the inverse is 0.5 and the product 1. The conjugate would be 2 again, making the
    // product 4.
    EXPECT_TRUE((scaled * scaled.Inverse()).equals(Quaternion::IDENTITY, eps));
    // Zero has no reciprocal, so the result is defined as zero instead of the outcome of a
    // division by zero.
    EXPECT_EQ(Quaternion::ZERO.Inverse(), Quaternion::ZERO);
}

TEST(Quaternion, EqualsTreatsNegationAsTheSameRotation)
{
    // Negating all four components keeps the rotation, but negating x alone reverses the turn and
    // must be told apart. One degree of turn is half a degree inside the quaternion, which moves x
    // by about 0.008, far beyond the 1e-4 allowed.
    const Quaternion q(Radian::fromDegrees(40), Vector3::UNIT_X);
    EXPECT_TRUE(q.equals(-q, eps));
    EXPECT_TRUE(q.equals(Quaternion(q.w + 1e-6f, q.x, q.y, q.z), 1e-5f));
    EXPECT_FALSE(q.equals(Quaternion(Radian::fromDegrees(41), Vector3::UNIT_X), 1e-4f));
    EXPECT_FALSE(q.equals(Quaternion(q.w, -q.x, q.y, q.z), eps));
}

TEST(Quaternion, NormaliseReturnsFormerLength)
{
    // The arguments run w, x, y, z, so the 4 lands in z and becomes 4 / 5 = 0.8.
    Quaternion q(0, 3, 0, 4);
    EXPECT_FLOAT_EQ(q.normalise(), 5);
    EXPECT_FLOAT_EQ(q.Norm(), 1);
    EXPECT_FLOAT_EQ(q.z, 0.8f);
}

TEST(Quaternion, SlerpTurnsAtAnEvenRateAlongTheShorterArc)
{
    const Quaternion quarterX(Radian::fromDegrees(90), Vector3::UNIT_X);
    const Quaternion quarterY(Radian::fromDegrees(90), Vector3::UNIT_Y);
    // Between rotations about one shared axis, the expected result is plain interpolation of the
    // angle, so those rows can be checked in the head: a quarter of the way from 120 to 0 is 90.
    const auto aboutZ = [](Real degrees) { return Quaternion(Radian::fromDegrees(degrees), Vector3::UNIT_Z); };
    // For "between axes" the dot product is 0.5, so the quaternions are 60 degrees apart. At t =
    // 0.25 the weights are sin 45 / sin 60 = 0.8165 and sin 15 / sin 60 = 0.2989. Times 0.7071
    // they give x = 0.5774 and y = 0.2113, and their sum gives w = 0.7887.
    const struct {
        const char* name;
        Quaternion from, to;
        Real t;
        Quaternion expected;
    } cases[] = {
        {"start", aboutZ(20), aboutZ(100), 0, aboutZ(20)},
        {"end", aboutZ(20), aboutZ(100), 1, aboutZ(100)},
        // A straight blend would be 27.8 degrees here.
        {"even angular speed", aboutZ(0), aboutZ(120), 0.25f, aboutZ(30)},
        {"the other way round", aboutZ(120), aboutZ(0), 0.25f, aboutZ(90)},
        // 350 degrees is -10: the short way passes through no turn, not through a half turn.
        {"shorter arc", aboutZ(10), aboutZ(350), 0.5f, Quaternion::IDENTITY},
        {"negated end", aboutZ(40), -aboutZ(80), 0.5f, aboutZ(60)},
        {"between axes", quarterX, quarterY, 0.25f, Quaternion(0.7886751f, 0.5773503f, 0.2113249f, 0)},
        // Close enough to blend straight, and far enough apart that the blend needs normalising.
        {"nearly the same", aboutZ(30), aboutZ(33), 0.5f, aboutZ(31.5f)},
        {"the same", quarterY, quarterY, 0.3f, quarterY},
        {"no turn", Quaternion::IDENTITY, Quaternion::IDENTITY, 0.5f, Quaternion::IDENTITY},
        {"the same negated", quarterY, -quarterY, 0.7f, quarterY},
    };
    for (const auto& c : cases) {
        const Quaternion q = Quaternion::Slerp(c.t, c.from, c.to);
        // Taking the shorter arc may mean negating one end, so the result may carry either sign;
        // equals accepts both.
        EXPECT_TRUE(q.equals(c.expected, eps))
            << c.name << ": (" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
        EXPECT_NEAR(q.Norm(), 1, eps) << c.name;
    }
}

TEST(Math, SmoothStepEasesBetweenTheEdgesAndClampsOutside)
{
    // The expected values follow t * t * (3 - 2t), with t the position between the edges clamped
    // to 0..1. A quarter of the way gives 0.0625 * 2.5 = 0.15625. The rows with edges 2, 4 and -3,
    // -1 repeat that value at their own quarter points, which checks the scaling by the edges.
    const struct {
        Real edge0, edge1, x, expected;
    } cases[] = {
        {0, 1, 0, 0},
        {0, 1, 1, 1},
        {0, 1, 0.5f, 0.5f},
        {0, 1, 0.25f, 0.15625f},
        {0, 1, 0.75f, 0.84375f},
        {0, 1, -1, 0},
        {0, 1, 2, 1},
        {2, 4, 2.5f, 0.15625f},
        {2, 4, 3, 0.5f},
        {2, 4, 1, 0},
        {2, 4, 5, 1},
        {-3, -1, -2.5f, 0.15625f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Math::SmoothStep(c.edge0, c.edge1, c.x), c.expected)
            << "edges " << c.edge0 << ", " << c.edge1 << " at " << c.x;
}

TEST(Matrix3, InverseOfRegularMatrix)
{
    // The elements are given row by row: 2 * (3 * 4 - 0 * 1) + 1 * (1 * 1 - 3 * 0) = 25.
    const Matrix3 m(2, 0, 1, 1, 3, 0, 0, 1, 4);
    EXPECT_FLOAT_EQ(m.Determinant(), 25);
    Matrix3 inv;
    ASSERT_TRUE(m.Inverse(inv));
    // Both orders are tried, since an inverse has to work from the left and from the right.
    EXPECT_TRUE(nearMatrix(m * inv, Matrix3::IDENTITY, 3));
    EXPECT_TRUE(nearMatrix(inv * m, Matrix3::IDENTITY, 3));
    EXPECT_TRUE(nearMatrix(m.Inverse(), inv, 3));
    // Transposing moves elements without arithmetic, so the round trip must be exact. The next
    // check uses a pair that differs, 0 and 1, so that an untransposed copy would fail.
    EXPECT_TRUE(nearMatrix(m.Transpose().Transpose(), m, 3, 0));
    EXPECT_EQ(m.Transpose()[0][1], m[1][0]);
}

TEST(Matrix3, SingularWithinToleranceIsRefused)
{
    // The tolerance is held against the determinant itself, not scaled to the size of the
    // elements. That is why a plain diagonal of 0.1, with determinant 1e-3, is refused at 1e-2 yet
    // inverted at 1e-6. The zero matrix with tolerance 0 pins the boundary: equal to the tolerance
    // counts as singular.
    const struct {
        Matrix3 m;
        Real tolerance;
        bool invertible;
    } cases[] = {
        {Matrix3(1, 2, 3, 2, 4, 6, 0, 0, 1), 1e-6f, false},            // rows 0 and 1 dependent
        {Matrix3::ZERO, 0, false},                                     // |det| <= 0
        {Matrix3(1e-3f, 0, 0, 0, 1e-3f, 0, 0, 0, 0.5f), 1e-6f, false}, // det 5e-7: nearly singular
        {Matrix3(1e-3f, 0, 0, 0, 1e-3f, 0, 0, 0, 0.5f), 1e-7f, true},  // same matrix, finer tolerance
        {Matrix3(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f), 1e-2f, false},   // det 1e-3 below a coarse tolerance
        {Matrix3(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f), 1e-6f, true},
        {Matrix3(0, 1, 0, 0, 0, 1, 1, 0, 0), 1e-6f, true}, // a permutation: zero diagonal, det 1
    };
    for (const auto& c : cases) {
        const Real det = c.m.Determinant();
        const bool expected = c.invertible;
        // The nines make any write by a refused inversion visible.
        Matrix3 out(9, 9, 9, 9, 9, 9, 9, 9, 9);
        const Matrix3 untouched = out;
        EXPECT_EQ(c.m.Inverse(out, c.tolerance), expected) << "det " << det << " tolerance " << c.tolerance;
        if (expected) {
            // The bound is wider than eps because the inverse of the 1e-3 diagonal holds elements
            // of 1000.
            EXPECT_TRUE(nearMatrix(c.m * out, Matrix3::IDENTITY, 3, 1e-4f));
        } else {
            EXPECT_EQ(out, untouched);
            // The two forms report refusal differently: the first returns false and leaves its
            // output alone, while this one has no flag and returns the zero matrix.
            EXPECT_EQ(c.m.Inverse(c.tolerance), Matrix3::ZERO);
        }
    }
}

TEST(Matrix4, MakeTransformScalesThenRotatesThenTranslates)
{
    const Vector3 position(10, -5, 2);
    const Vector3 scale(2, 3, 0.5f);
    const Quaternion orientation(Radian::fromDegrees(90), Vector3::UNIT_Z);
    Matrix4 m;
    m.makeTransform(position, scale, orientation);

    // Traced through: scaling gives (2, 3, 2), the quarter turn about Z gives (-3, 2, 2), and
    // adding the position gives (7, -3, 4). Any other order of the three steps ends elsewhere.
    const Vector3 p(1, 1, 4);
    EXPECT_TRUE(near(m * p, position + orientation * (scale * p)));
    EXPECT_TRUE(near(m.transformAffine(p), Vector3(10 - 3, -5 + 2, 2 + 2)));
    // A direction takes the scale and the rotation but not the translation: X grows to 2 and turns
    // onto Y.
    EXPECT_TRUE(near(m.transformDirection(Vector3::UNIT_X), Vector3(0, 2, 0)));
    EXPECT_EQ(m.getTrans(), position);
    EXPECT_EQ(m[3][0], 0);
    EXPECT_EQ(m[3][3], 1);

    // The same as the product of separate translation, rotation and scale matrices.
    Matrix4 t, r, s;
    t.makeTransform(position, Vector3::UNIT_SCALE, Quaternion::IDENTITY);
    r.makeTransform(Vector3::ZERO, Vector3::UNIT_SCALE, orientation);
    s.makeTransform(Vector3::ZERO, scale, Quaternion::IDENTITY);
    EXPECT_TRUE(nearMatrix(t * r * s, m, 4));
}

TEST(Matrix4, InverseAffineUndoesTheTransform)
{
    for (const Quaternion& q : sampleRotations()) {
        Matrix4 m;
        // The scale differs per axis, so transposing the upper 3x3 part would not invert it; the
        // scale has to be undone as well.
        m.makeTransform(Vector3(3, -1, 7), Vector3(2, 0.5f, 4), q);
        const Matrix4 inv = m.inverseAffine();
        EXPECT_TRUE(nearMatrix(inv * m, Matrix4::IDENTITY, 4, 1e-4f));
        const Vector3 p(-2, 5, 1);
        EXPECT_TRUE(near(inv.transformAffine(m.transformAffine(p)), p, 1e-4f));
    }
    // A zero scale flattens y, and no inverse exists. The upper three rows, translation column
    // included, must then be zero instead of infinities or NaN.
    Matrix4 flat;
    flat.makeTransform(Vector3(1, 2, 3), Vector3(1, 0, 1), Quaternion::IDENTITY);
    const Matrix4 inv = flat.inverseAffine();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(inv[r][c], 0) << r << " " << c;
}

TEST(Matrix4, ProjectiveTransformDividesByW)
{
    // Just two elements are set, so the test relies on a new Matrix4 being the identity: x, y and
    // z pass through unchanged.
    Matrix4 m;
    m[3][2] = -1; // w = -z, as a perspective projection does
    m[3][3] = 0;
    // The point gives w = 2, and (2, 4, -2) divided by it is (1, 2, -1). The four-component
    // transform below does no division and leaves that 2 in out[3].
    EXPECT_TRUE(near(m * Vector3(2, 4, -2), Vector3(1, 2, -1)));
    const Real in[4] = {2, 4, -2, 1};
    Real out[4];
    m.transform4(in, out);
    EXPECT_FLOAT_EQ(out[3], 2);
    Matrix3 m3;
    // Nine different numbers reveal any swap of rows and columns.
    Matrix4(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)).extract3x3Matrix(m3);
    EXPECT_EQ(m3, Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_NE(Matrix4::ZERO, Matrix4::IDENTITY);
    EXPECT_EQ(Matrix4::ZERO[3][3], 0);
}

TEST(ColourValue, PacksBytesInRgbaOrderClamped)
{
    // Covers the top of the range, rounding (0.5 * 255 = 127.5 becomes 128) and clamping at both
    // ends.
    const ColourValue c(1.0f, 0.5f, -1.0f, 2.0f);
    const std::uint32_t packed = c.getAsRGBA();
    unsigned char bytes[4];
    // Copying the bytes tests their order in memory, red first, whatever the machine's byte order.
    // On a little-endian machine the integer itself reads 0xFF0080FF.
    std::memcpy(bytes, &packed, 4);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 128);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);
    // Eight bits per channel keep steps of 1/255, so the way back is held to one such step.
    const ColourValue back = ColourValue::fromRGBA(ColourValue(0.2f, 0.4f, 0.6f, 0.8f).getAsRGBA());
    EXPECT_NEAR(back.r, 0.2f, 1.0f / 255);
    EXPECT_NEAR(back.g, 0.4f, 1.0f / 255);
    EXPECT_NEAR(back.b, 0.6f, 1.0f / 255);
    EXPECT_NEAR(back.a, 0.8f, 1.0f / 255);
}

TEST(ColourValue, NamedColours)
{
    // The five named colours are opaque; ZERO differs from Black just in its alpha of 0.
    EXPECT_EQ(ColourValue::Red, ColourValue(1, 0, 0, 1));
    EXPECT_EQ(ColourValue::Green, ColourValue(0, 1, 0, 1));
    EXPECT_EQ(ColourValue::Blue, ColourValue(0, 0, 1, 1));
    EXPECT_EQ(ColourValue::Black, ColourValue(0, 0, 0, 1));
    EXPECT_EQ(ColourValue::White, ColourValue(1, 1, 1, 1));
    EXPECT_EQ(ColourValue::ZERO, ColourValue(0, 0, 0, 0));
}

TEST(AxisAlignedBox, SetExtentsMakesFiniteWithCorners)
{
    // A new box is null, meaning it encloses nothing, and its size reads as zero.
    AxisAlignedBox box;
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(box.getSize(), Vector3::ZERO);

    box.setExtents(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    EXPECT_TRUE(box.isFinite());
    EXPECT_EQ(box.getCenter(), Vector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(box.getSize(), Vector3(5, 7, 9));
    // FAR is the lowest z and NEAR the highest, as seen looking down -z; LEFT and BOTTOM are the
    // lowest x and y. The enum value indexes the corner array directly, so the two orders must
    // change together.
    const struct {
        AxisAlignedBox::CornerEnum corner;
        Vector3 point;
    } corners[] = {
        {AxisAlignedBox::FAR_LEFT_BOTTOM, {-1, -2, -3}}, {AxisAlignedBox::FAR_LEFT_TOP, {-1, 5, -3}},
        {AxisAlignedBox::FAR_RIGHT_TOP, {4, 5, -3}},     {AxisAlignedBox::FAR_RIGHT_BOTTOM, {4, -2, -3}},
        {AxisAlignedBox::NEAR_RIGHT_TOP, {4, 5, 6}},     {AxisAlignedBox::NEAR_LEFT_TOP, {-1, 5, 6}},
        {AxisAlignedBox::NEAR_LEFT_BOTTOM, {-1, -2, 6}}, {AxisAlignedBox::NEAR_RIGHT_BOTTOM, {4, -2, 6}},
    };
    for (const auto& c : corners)
        EXPECT_EQ(box.getAllCorners()[c.corner], c.point) << c.corner;

    // An emptied box must equal a new one, so the extents it had before may not affect the
    // comparison.
    box.setNull();
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(box, AxisAlignedBox());
}

TEST(AxisAlignedBox, MergeGrowsAndIgnoresEmpty)
{
    // One point turns a null box into a finite one of zero size, which is not the same as null.
    AxisAlignedBox box;
    box.merge(Vector3(1, 2, 3));
    EXPECT_TRUE(box.isFinite());
    EXPECT_EQ(box.getMinimum(), Vector3(1, 2, 3));
    EXPECT_EQ(box.getMaximum(), Vector3(1, 2, 3));

    box.merge(Vector3(-1, 5, 0));
    EXPECT_EQ(box, AxisAlignedBox(Vector3(-1, 2, 0), Vector3(1, 5, 3)));
    EXPECT_EQ(box.getAllCorners()[AxisAlignedBox::NEAR_RIGHT_TOP], Vector3(1, 5, 3));

    // A null box adds nothing. The next box then lowers the minimum y to 0 and raises the maximum
    // x to 2, and leaves z at 0 to 3, where it already reached further.
    box.merge(AxisAlignedBox());
    EXPECT_EQ(box, AxisAlignedBox(Vector3(-1, 2, 0), Vector3(1, 5, 3)));
    box.merge(AxisAlignedBox(Vector3(0, 0, 0), Vector3(2, 2, 2)));
    EXPECT_EQ(box, AxisAlignedBox(Vector3(-1, 0, 0), Vector3(2, 5, 3)));

    AxisAlignedBox empty;
    empty.merge(box);
    EXPECT_EQ(empty, box);
    EXPECT_NE(box, AxisAlignedBox());
}

TEST(AxisAlignedBox, TransformAffineEnclosesMovedCorners)
{
    // The quarter turn maps (x, y) to (-y, x), so x spans -1 to 0 and y spans 0 to 2. Moving by 10
    // gives x from 9 to 10. The old minimum corner lands at (10, 0, 0), so the new extents must be
    // sorted out afresh.
    AxisAlignedBox box(Vector3(0, 0, 0), Vector3(2, 1, 1));
    Matrix4 m;
    m.makeTransform(Vector3(10, 0, 0), Vector3(1, 1, 1), Quaternion(Radian::fromDegrees(90), Vector3::UNIT_Z));
    box.transformAffine(m);
    EXPECT_TRUE(near(box.getMinimum(), Vector3(9, 0, 0)));
    EXPECT_TRUE(near(box.getMaximum(), Vector3(10, 2, 1)));
    EXPECT_TRUE(near(box.getAllCorners()[AxisAlignedBox::FAR_LEFT_BOTTOM], Vector3(9, 0, 0)));

    // A null box has no corners to move and must stay null, even under a translation.
    AxisAlignedBox empty;
    empty.transformAffine(m);
    EXPECT_TRUE(empty.isNull());
}

TEST(Random, SameSeedSameSequence)
{
    Math::SeedRandom(42);
    std::vector<Real> first;
    first.reserve(100);
    for (int i = 0; i < 100; ++i)
        first.push_back(Math::UnitRandom());
    Math::SeedRandom(42);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Math::UnitRandom(), first[i]) << i;

    // Another seed must give another sequence. A few chance matches in 100 draws are tolerated,
    // since rounding to single precision can make different raw values equal.
    Math::SeedRandom(43);
    int same = 0;
    for (int i = 0; i < 100; ++i)
        same += Math::UnitRandom() == first[i];
    EXPECT_LT(same, 5);
}

TEST(Random, ValuesSpreadOverUnitRange)
{
    // The fixed seed makes every run draw the same numbers, so the statistical bounds below cannot
    // fail by chance now and then.
    Math::SeedRandom(7);
    std::set<Real> distinct;
    Real lowest = 1, highest = 0, sum = 0;
    const int n = 10000;
    for (int i = 0; i < n; ++i) {
        const Real r = Math::UnitRandom();
        // Both ends of the range are allowed. ASSERT stops at the first value outside it instead
        // of reporting thousands.
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 1);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        sum += r;
        distinct.insert(r);
    }
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.99f);
    // The mean of 10000 uniform draws strays by about 0.003, so 0.02 leaves wide room for chance
    // but still catches a skewed range.
    EXPECT_NEAR(sum / n, 0.5f, 0.02f);
    EXPECT_GT(distinct.size(), 9900u);
}

TEST(Random, SequenceIsTheSameOnEveryMachine)
{
    // The 10000th raw output of the standard generator from its default seed is fixed at 4123659995.
    Math::SeedRandom(5489);
    Real r = 0;
    for (int i = 0; i < 10000; ++i)
        r = Math::UnitRandom();
    // The expected value is about 0.96011. It holds if each call takes exactly one raw 32-bit
    // output and divides it by the largest, 4294967295; one draw more or less per call would end
    // on a different number.
    EXPECT_FLOAT_EQ(r, static_cast<Real>(4123659995.0 / 4294967295.0));
}

} // namespace
