// Which render system a test draws with, for tests that run once on each: the software renderer, whose
// pictures are the goldens, and the OpenGL one, where it is built and a headless context can be had.
#pragma once

#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace TarnTest {

enum class Renderer { SOFTWARE, GL };
// For test names and messages: "Software" or "GL".
void PrintTo(Renderer renderer, std::ostream* out);
std::string rendererName(const ::testing::TestParamInfo<Renderer>& info);

// For a test's SetUp: skips the test when OpenGL is asked for and cannot be had here (not built, or no
// headless context), or fails it where the environment has CI set.
void requireRenderer(Renderer renderer);
// A render system of that kind, once requireRenderer has let the test go on.
std::unique_ptr<Tarn::RenderSystem> makeRenderSystem(Renderer renderer);

} // namespace TarnTest
