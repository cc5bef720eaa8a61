// Every GL call of the render system goes through TARN_GL, which turns a GL error into an engine exception
// naming the call (in a web build that checks, naming the viewport whose calls made it).
#pragma once

#include "GLApi.h"

namespace Tarn {
namespace gl {

// Throws ERR_INTERNAL_ERROR naming the call and the error.
[[noreturn]] void fail(const char* call, GLenum error);

inline void check(const char* call)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        fail(call, error);
}

} // namespace gl
} // namespace Tarn

#ifdef __EMSCRIPTEN__
// Every glGetError of WebGL waits for the browser's GPU process, which costs many times a frame's drawing: a
// web build leaves the calls unchecked one by one. A debug build, or one made with TARN_GL_CHECK_ERRORS
// (the page test's), reports them at the end of each viewport; a release page never asks.
#define TARN_GL(call) call
#if defined(NDEBUG) && !defined(TARN_GL_CHECK_ERRORS)
#define TARN_GL_CHECKS_VIEWPORTS 0
#else
#define TARN_GL_CHECKS_VIEWPORTS 1
#endif
#else
#define TARN_GL(call)                                                                                                  \
    do {                                                                                                               \
        call;                                                                                                          \
        ::Tarn::gl::check(#call);                                                                                      \
    } while (false)
#define TARN_GL_CHECKS_VIEWPORTS 1
#endif
