/*
 * Puts the GL library's export macro on a class and calls its method.
 */
#include <Tarn/GLExport.h>

class TARN_GL_EXPORT ExportedLikeTheGLRenderSystem {
public:
    int value() const { return 1; }
};

int useTarnGLExport()
{
    return ExportedLikeTheGLRenderSystem().value();
}
