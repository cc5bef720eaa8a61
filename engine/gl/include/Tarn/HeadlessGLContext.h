// An OpenGL context without a display, for tests, benchmarks, the demo and CI.
#pragma once

#include <Tarn/GLExport.h>

#include <Tarn/Fwd.h>

namespace Tarn {

// An OpenGL 3.3 core profile context (or an OpenGL ES 3.0 one, as a web page has) made through EGL on a
// surfaceless platform (Mesa's llvmpipe needs no GPU and no display), current on this thread from
// construction until destruction or until another context is made current. It has no default framebuffer
// worth drawing into: GLRenderSystem draws into its own framebuffer object and reads back. What EGL loads for
// a context (Mesa's driver and its libraries) stays loaded until the process ends, also after the last
// context goes.
class TARN_GL_EXPORT HeadlessGLContext {
public:
    enum class Api { OPENGL_3_3_CORE, OPENGL_ES_3_0 };

    // Throws ERR_INVALID_STATE naming the step that failed (no EGL display, no 3.3 core configuration, ...)
    // and what to install (Debian: libegl-mesa0 libgl1-mesa-dri).
    explicit HeadlessGLContext(Api api = Api::OPENGL_3_3_CORE);
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Makes this context current on the calling thread again.
    void makeCurrent();
    // The GL_RENDERER string, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    String getRenderer() const;

private:
    void* display = nullptr;
    void* context = nullptr;
};

} // namespace Tarn
