// Component-wise comparison of vectors and matrices within a tolerance, naming the component that differs.
#pragma once

#include <Tarn/Math.h>

#include <gtest/gtest.h>

namespace TarnTest {

inline void expectNear(const Tarn::Vector3& actual, const Tarn::Vector3& expected, Tarn::Real tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

inline void expectNear(const Tarn::Matrix4& actual, const Tarn::Matrix4& expected, Tarn::Real tolerance = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "at row " << r << ", column " << c;
}

} // namespace TarnTest
