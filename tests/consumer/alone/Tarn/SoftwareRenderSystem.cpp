#include <Tarn/SoftwareRenderSystem.h>

bool useTarnSoftwareRenderSystem()
{
    Tarn::SoftwareRenderSystem renderer;
    renderer.getTextures().add("checker", Tarn::Image(2, 2, 0xffffffffu));
    return renderer.getTextures().find("checker") != nullptr;
}
