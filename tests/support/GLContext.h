// One headless OpenGL context for a whole test program, made the first time a test asks for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TarnTest {

// Empty when the program's context is current; otherwise why it cannot be made and what to install.
const std::string& glUnavailable();

} // namespace TarnTest

// In a test body or SetUp: skips the test when no OpenGL context can be made, or fails it where the
// environment has CI set, since CI must run every GL test.
#define TARN_REQUIRE_GL()                                                                                              \
    do {                                                                                                               \
        const std::string& why = ::TarnTest::glUnavailable();                                                          \
        if (!why.empty()) {                                                                                            \
            if (const char* ci = std::getenv("CI"); ci && *ci)                                                         \
                GTEST_FAIL() << why;                                                                                   \
            GTEST_SKIP() << why;                                                                                       \
        }                                                                                                              \
    } while (false)
