/*
 * Begins and ends a viewport by hand, with no camera and identity matrices, and draws nothing in
 * between.
 */
#include <Tarn/SoftwareRenderSystem.h>

bool useTarnSoftwareRenderSystem()
{
    Tarn::SoftwareRenderSystem renderer;
    Tarn::RenderTarget target("picture", 2, 2);
    Tarn::Viewport& viewport = *target.addViewport(nullptr);
    renderer._beginViewport(viewport, Tarn::Matrix4::IDENTITY, Tarn::Matrix4::IDENTITY, Tarn::SceneLighting());
    renderer._endViewport(viewport);
    // 2 x 2 pixels of 4 bytes each make 16.
    return target.getColourBuffer().size() == 16;
}
