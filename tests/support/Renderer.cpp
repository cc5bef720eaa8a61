/*
 * Picks the render system a parameterised test draws with, and TARN_TEST_GL decides at compile
 * time whether OpenGL is among them. requireRenderer has to run first: without that macro
 * makeRenderSystem hands back the software renderer even for Renderer::GL.
 */
#include "Renderer.h"

#include <Tarn/SoftwareRenderSystem.h>
#ifdef TARN_TEST_GL
#include "GLContext.h"
#include <Tarn/GLRenderSystem.h>
#endif

#include <ostream>

namespace TarnTest {

void PrintTo(Renderer renderer, std::ostream* out)
{
    *out << (renderer == Renderer::GL ? "GL" : "Software");
}

std::string rendererName(const ::testing::TestParamInfo<Renderer>& info)
{
    // PrintToString finds PrintTo by argument-dependent lookup, so test names and failure messages
    // share one spelling.
    return ::testing::PrintToString(info.param);
}

void requireRenderer(Renderer renderer)
{
    if (renderer != Renderer::GL)
        return;
#ifdef TARN_TEST_GL
    TARN_REQUIRE_GL();
#else
    GTEST_SKIP() << "built without the OpenGL render system (TARN_BUILD_GL)";
#endif
}

std::unique_ptr<Tarn::RenderSystem> makeRenderSystem(Renderer renderer)
{
#ifdef TARN_TEST_GL
    if (renderer == Renderer::GL)
        return std::make_unique<Tarn::GLRenderSystem>();
#endif
    return std::make_unique<Tarn::SoftwareRenderSystem>();
}

} // namespace TarnTest
