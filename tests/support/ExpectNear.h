// Component-wise comparison of vectors within a tolerance, naming the component that differs.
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

} // namespace TarnTest
