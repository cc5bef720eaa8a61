/*
 * Makes a context and tells whether its renderer text is non-empty.
 */
#include <Tarn/HeadlessGLContext.h>

bool useTarnHeadlessGLContext()
{
    Tarn::HeadlessGLContext context;
    return !context.getRenderer().empty();
}
