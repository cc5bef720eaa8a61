#include <Tarn/GLRenderSystem.h>

// Needs a current context to run; linking it shows the render system's symbols are exported.
bool useTarnGLRenderSystem()
{
    Tarn::GLRenderSystem renderer;
    Tarn::RenderTarget target("picture", 2, 2);
    renderer.readBack(target);
    return renderer.getLiveObjectCounts().programs == 0 && target.getColourBuffer().size() == 16;
}
