#include <Tarn/GLRenderSystem.h>

// Needs a current context to run; linking it shows the render system's symbols are exported.
bool useTarnGLRenderSystem()
{
    Tarn::GLRenderSystem renderer;
    renderer.getTextures().add("checker", Tarn::Image(2, 2, 0xffffffffu));
    return renderer.getLiveObjectCounts().programs == 0 && renderer.getTextures().find("checker") != nullptr;
}
