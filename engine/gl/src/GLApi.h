// The GL the render system calls: OpenGL ES 3.0 as WebGL 2 offers it in a web build, otherwise the current
// context's functions loaded through libepoxy.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>

#include <cstdio>

// Desktop GL's switch for gl_PointSize, which ES always honours: named so that the one call on a desktop
// context compiles here too.
#define GL_PROGRAM_POINT_SIZE 0x8642
#else
#include <epoxy/gl.h>
#endif

namespace Tarn {
namespace gl {

// Whether the current context is desktop OpenGL rather than OpenGL ES.
inline bool isDesktopContext()
{
#ifdef __EMSCRIPTEN__
    return false;
#else
    return epoxy_is_desktop_gl();
#endif
}

// The current context's version as major * 10 + minor (33 for 3.3); 0 when it cannot be read.
inline int contextVersion()
{
#ifdef __EMSCRIPTEN__
    // WebGL 1 reports "OpenGL ES 2.0 (WebGL 1.0)", WebGL 2 "OpenGL ES 3.0 (WebGL 2.0)".
    int major = 0, minor = 0;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) != 2)
        return 0;
    return major * 10 + minor;
#else
    return epoxy_gl_version();
#endif
}

} // namespace gl
} // namespace Tarn
