// A render system that draws on the CPU into each render target's colour and depth buffers.
#pragma once

#include <Tarn/Render.h>

#include <memory>

namespace Tarn {

// Rasterises every draw it receives: vertices read through the operation's declaration (positions,
// normals, diffuse colours, texture coordinates as floats or packed colours), transformed by world, view
// and projection, clipped to the view volume, filled with a top-left rule at pixel centres. Per pass:
// triangles culled by the way they turn on screen (counter-clockwise ones are front faces),
// per-vertex lighting with the ambient colour and one directional light (unlit passes show their diffuse
// colour), vertex colours modulating, texture units' colour and alpha operations with nearest sampling of
// textures found by name in the root's registry (none, or an unknown name, samples opaque white), depth
// check, write and compare function, and scene blending by the two factors. The alpha channel of a target
// is composited "over": a picture drawn on an opaque background stays opaque. Billboard sets' points become
// camera-facing quads whose width and height are world units. The same draws always give the same bytes,
// and once the draws of a frame repeat, a frame allocates nothing.
class TARN_ENGINE_EXPORT SoftwareRenderSystem : public DrawingRenderSystem {
public:
    SoftwareRenderSystem();
    ~SoftwareRenderSystem() override;
    SoftwareRenderSystem(const SoftwareRenderSystem&) = delete;
    SoftwareRenderSystem& operator=(const SoftwareRenderSystem&) = delete;

protected:
    // Sizes the target's buffers to it, clears the viewport's rectangle to its background colour and
    // depth 1.
    void beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                       const SceneLighting& lighting) override;
    void beginOverlays() override;
    // Throw ERR_INVALIDPARAMS naming the element when a position, normal, colour or texture coordinate has
    // a type it cannot read.
    void renderPrimitives(const RenderOperation& op, const DrawableRange& range, const Pass& pass,
                          const Matrix4& world) override;
    void renderBillboards(const VertexData& data, std::size_t count, const Pass& pass, const Matrix4& world) override;
    void endViewport(Viewport& viewport) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Tarn
