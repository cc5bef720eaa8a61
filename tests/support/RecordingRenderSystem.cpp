/*
 * Turns each render call into a Draw entry, stamped with the viewport and overlay state the
 * preceding begin calls left behind. _beginFrame empties the list, so a test reads a frame's draws
 * before the next frame starts.
 */
#include "RecordingRenderSystem.h"

#include <Tarn/Material.h>

namespace TarnTest {

using namespace Tarn;

void RecordingRenderSystem::_beginFrame()
{
    draws.clear();
    currentViewport = nullptr;
    inOverlays = false;
}

void RecordingRenderSystem::_beginViewport(Viewport& viewport, const Matrix4&, const Matrix4&, const SceneLighting&)
{
    currentViewport = &viewport;
    inOverlays = false;
}

void RecordingRenderSystem::_render(const Renderable& source, const RenderOperation& op, const Pass& pass,
                                    const Matrix4& world)
{
    Draw draw;
    draw.viewport = currentViewport;
    draw.renderable = &source;
    draw.material = source.getMaterial();
    if (draw.material) {
        // Finds the technique's index by comparing addresses with the pass's parent; with no match
        // it stays 0.
        for (unsigned short t = 0; t < draw.material->getNumTechniques(); ++t) {
            if (draw.material->getTechnique(t) == pass.getParent())
                draw.techniqueIndex = t;
        }
    }
    draw.passIndex = pass.getIndex();
    draw.operation = op;
    const DrawableRange range = getDrawableRange(op);
    draw.vertexCount = range.vertexCount;
    draw.indexCount = range.indexCount;
    draw.world = world;
    draw.overlay = inOverlays;
    draws.push_back(std::move(draw));
}

} // namespace TarnTest
