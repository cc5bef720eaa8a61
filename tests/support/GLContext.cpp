#include "GLContext.h"

#include <Tarn/Exception.h>
#include <Tarn/HeadlessGLContext.h>

namespace TarnTest {

const std::string& glUnavailable()
{
    // Made once and kept to the end of the program, deliberately never destroyed: every GL test of the
    // program draws in it, and Mesa's EGL leaks a little when its display is terminated, which the leak
    // checker of sanitizer builds would blame on the tests.
    static std::string why;
    static Tarn::HeadlessGLContext* const context = []() -> Tarn::HeadlessGLContext* {
        try {
            return new Tarn::HeadlessGLContext();
        } catch (const Tarn::Exception& e) {
            why = e.what();
            return nullptr;
        }
    }();
    if (context)
        context->makeCurrent();
    return why;
}

} // namespace TarnTest
