#include <Tarn/HeadlessGLContext.h>

#include <Tarn/Exception.h>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace Tarn {

namespace {

const char* const INSTALL = " (Debian: apt-get install libegl-mesa0 libgl1-mesa-dri)";

[[noreturn]] void noContext(const String& step)
{
    TARN_EXCEPT(ERR_INVALID_STATE, "No headless OpenGL context: " + step + " failed, EGL error " +
                                       std::to_string(eglGetError()) + INSTALL);
}

// Mesa's surfaceless platform needs neither a display server nor a GPU; the default display is the
// fall-back for EGL implementations without it.
EGLDisplay openDisplay()
{
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        const EGLDisplay display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The shared objects loaded now, by path.
std::vector<std::string> loadedObjects()
{
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* out) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(object->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// What initialising EGL loaded (Mesa's driver and the libraries it needs) stays loaded until the process
// ends. Terminating the display unloads the driver, whose static data still points to heap blocks of its
// own: unloaded, they are leaks that a leak checker reports against a module it can no longer name.
void keepLoadedSince(const std::vector<std::string>& before)
{
    for (const std::string& path : loadedObjects())
        if (!path.empty() && std::find(before.begin(), before.end(), path) == before.end())
            if (void* object = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
                dlclose(object);
}

// Contexts alive on the display. EGL keeps one display for the platform, process-wide, and terminating it
// ends every context on it: only the last context to go terminates it.
std::size_t& contextsAlive()
{
    static std::size_t count = 0;
    return count;
}

} // namespace

HeadlessGLContext::HeadlessGLContext(Api api)
{
    if (!epoxy_has_egl())
        TARN_EXCEPT(ERR_INVALID_STATE, String("No headless OpenGL context: libEGL cannot be loaded") + INSTALL);
    const bool es = api == Api::OPENGL_ES_3_0;
    // libepoxy loads the ES library at the first ES call, and ends the process where it cannot.
    if (es) {
        void* gles = dlopen("libGLESv2.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!gles)
            TARN_EXCEPT(ERR_INVALID_STATE, "No headless OpenGL ES context: libGLESv2.so.2 cannot be loaded "
                                           "(Debian: apt-get install libgles2)");
        dlclose(gles);
    }
    const std::vector<std::string> loaded = loadedObjects();
    const EGLDisplay eglDisplay = openDisplay();
    if (eglDisplay == EGL_NO_DISPLAY)
        noContext("eglGetDisplay");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(eglDisplay, &major, &minor))
        noContext("eglInitialize");
    keepLoadedSince(loaded);
    display = eglDisplay;
    try {
        if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
            noContext(es ? "eglBindAPI(EGL_OPENGL_ES_API)" : "eglBindAPI(EGL_OPENGL_API)");
        // The render system draws into a framebuffer object of its own, so any configuration will do; the
        // surfaceless platform offers pbuffer ones.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        if (!eglChooseConfig(eglDisplay, configAttributes, &config, 1, &configs) || configs < 1)
            noContext(es ? "eglChooseConfig (OpenGL ES 3)" : "eglChooseConfig (desktop OpenGL)");
        const EGLint core[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        const EGLint embedded[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        const EGLContext eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, es ? embedded : core);
        if (eglContext == EGL_NO_CONTEXT)
            noContext(es ? "eglCreateContext (OpenGL ES 3.0)" : "eglCreateContext (OpenGL 3.3 core)");
        context = eglContext;
        makeCurrent();
    } catch (...) {
        if (context)
            eglDestroyContext(eglDisplay, context);
        if (contextsAlive() == 0)
            eglTerminate(eglDisplay);
        throw;
    }
    ++contextsAlive();
}

HeadlessGLContext::~HeadlessGLContext()
{
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    if (--contextsAlive() == 0) {
        eglTerminate(display);
        eglReleaseThread();
    }
}

void HeadlessGLContext::makeCurrent()
{
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        noContext("eglMakeCurrent (without a surface)");
}

String HeadlessGLContext::getRenderer() const
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer ? renderer : "";
}

} // namespace Tarn
