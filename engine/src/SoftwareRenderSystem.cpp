/*
 * Draws on the CPU into the colour and depth buffers of a render target. Starting a viewport must
 * come first: it aims the rasteriser at the target's buffers and stores the matrices and the light
 * that the draws read. Each draw then sets the pass's state, lights its vertices, brings them to
 * clip space and hands points, lines or triangles to the rasteriser. The surface holds raw
 * pointers into the target, so its buffers must not be resized while a viewport is being drawn.
 */
#include <Tarn/SoftwareRenderSystem.h>

#include <Tarn/Billboard.h>
#include <Tarn/Texture.h>

#include "raster/Rasteriser.h"

#include <algorithm>
#include <cstring>

namespace Tarn {

namespace {

VertexElementReader reader(const VertexData& data, VertexElementSemantic semantic, unsigned short index, bool colour)
{
    return {data, semantic, index, colour, "SoftwareRenderSystem"};
}

// The colours of a pass under the viewport's light, before the vertex colour modulates them.
struct Lighting {
    bool lit;
    ColourValue unlit;    // the pass's diffuse colour
    ColourValue constant; // self-illumination plus ambient
    ColourValue diffuse;  // diffuse times the light's colour; black without a light
    Vector3 towardsLight; // world space, unit length

    // Everything that is the same for a whole draw is worked out once, leaving one dot product per
    // vertex. Without a directional light the diffuse part is black, so the direction has no
    // effect.
    Lighting(const Pass& pass, const SceneLighting& scene)
        : lit(pass.getLightingEnabled()), unlit(pass.getDiffuse()),
          constant(pass.getSelfIllumination() + pass.getAmbient() * scene.ambient),
          diffuse(scene.hasDirectionalLight ? pass.getDiffuse() * scene.lightColour : ColourValue::Black),
          towardsLight(-scene.lightDirection.normalisedCopy())
    {
        // The alpha is the diffuse colour's, whatever the light.
        constant.a = pass.getDiffuse().a;
        // at() adds all four channels, so the light's share of alpha must be zero. With a diffuse
        // alpha of 0.5, the sum would otherwise reach 1 for a vertex facing the light.
        diffuse.a = 0;
    }

    // A vertex without a normal faces the light.
    ColourValue at(const Vector3* normal) const
    {
        if (!lit)
            return unlit;
        // A surface turned away has a negative dot product, which would darken the ambient part if
        // it were not cut to 0. With a constant of 0.2, a diffuse of 0.6 and a facing of 0.5, the
        // result is 0.5.
        const Real facing = normal ? std::max<Real>(0, normal->dotProduct(towardsLight)) : 1;
        return constant + diffuse * facing;
    }
};

} // namespace

// What a viewport sets once and its draws share. The matrices and the light are copies, so changes
// to the scene while it is drawn do not reach them.
struct SoftwareRenderSystem::Impl {
    raster::Rasteriser rasteriser;
    Matrix4 view;
    Matrix4 projection;
    SceneLighting lighting;
    // Scratch storage kept between draws, so that a steady frame allocates nothing.
    std::vector<raster::Vertex> vertices;
    // The rasteriser's state points into this storage, so it must not change between setState and
    // the draw that follows.
    std::vector<raster::TextureStage> stages;

    // Touches only the clipped viewport, leaving the depth of other viewports on the target alone.
    // With a stride of 640 and columns 100 to 300, row 2 fills 200 entries from 1380.
    void clearDepth()
    {
        const raster::Surface& s = rasteriser.getSurface();
        for (int y = s.minY; y < s.maxY; ++y)
            std::fill_n(s.depth + static_cast<std::size_t>(y) * s.stride + s.minX, s.maxX - s.minX, 1.0f);
    }

    void setState(const Pass& pass, const TextureRegistry* textures);
    void transform(const RenderOperation& op, std::size_t count, const Pass& pass, const Matrix4& world);
    void drawPrimitives(const RenderOperation& op, const DrawableRange& range);
    void drawBillboards(const VertexData& data, std::size_t count, const Pass& pass, const Matrix4& world);
};

SoftwareRenderSystem::SoftwareRenderSystem()
    : DrawingRenderSystem("SoftwareRenderSystem"), impl(std::make_unique<Impl>())
{
}

// Defined here because destroying the owning pointer needs the complete Impl.
SoftwareRenderSystem::~SoftwareRenderSystem() = default;

void SoftwareRenderSystem::beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                                         const SceneLighting& lighting)
{
    RenderTarget& target = *viewport.getTarget();
    const int width = static_cast<int>(target.getWidth());
    const int height = static_cast<int>(target.getHeight());
    std::vector<unsigned char>& colour = target.getColourBuffer();
    std::vector<float>& depth = target.getDepthBuffer();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The buffers are made on first use and again when the size no longer fits; 640 by 480 takes
    // 1228800 colour bytes. Otherwise the contents stay, so several viewports can draw on one
    // target in turn.
    if (colour.size() != pixels * 4)
        colour.assign(pixels * 4, 0);
    if (depth.size() != pixels)
        depth.assign(pixels, 1.0f);

    raster::Surface s;
    s.colour = colour.data();
    s.depth = depth.data();
    s.stride = width;
    // The viewport's full rectangle, even where it reaches past the target; the minimum and
    // maximum below are the part that lies on it.
    s.left = static_cast<float>(viewport.getActualLeft());
    s.top = static_cast<float>(viewport.getActualTop());
    s.width = static_cast<float>(viewport.getActualWidth());
    s.height = static_cast<float>(viewport.getActualHeight());
    // On a target 640 wide, a viewport at 600 with width 100 covers columns 600 to 640. One at 700
    // gets 640 for both ends and so is empty. Using the minimum as the lower bound of the maximum
    // keeps the range from turning negative.
    s.minX = std::clamp(viewport.getActualLeft(), 0, width);
    s.minY = std::clamp(viewport.getActualTop(), 0, height);
    s.maxX = std::clamp(viewport.getActualLeft() + viewport.getActualWidth(), s.minX, width);
    s.maxY = std::clamp(viewport.getActualTop() + viewport.getActualHeight(), s.minY, height);
    // Must precede clearDepth, which takes its bounds from the rasteriser's surface.
    impl->rasteriser.setSurface(s);

    const std::uint32_t background = viewport.getBackgroundColour().getAsRGBA();
    // The packed colour is copied as four bytes in memory order, as the buffer is an array of
    // bytes.
    for (int y = s.minY; y < s.maxY; ++y)
        for (int x = s.minX; x < s.maxX; ++x)
            std::memcpy(&colour[(static_cast<std::size_t>(y) * width + x) * 4], &background, 4);
    impl->clearDepth();

    impl->view = view;
    impl->projection = projection;
    impl->lighting = lighting;
}

// The colour stays while the depth starts afresh, so what follows is drawn over the picture so
// far, yet is still depth tested against itself.
void SoftwareRenderSystem::beginOverlays()
{
    impl->clearDepth();
}

// Nothing needs copying back, as the surface points straight into the target's buffers.
void SoftwareRenderSystem::endViewport(Viewport&) {}

void SoftwareRenderSystem::renderPrimitives(const RenderOperation& op, const DrawableRange& range, const Pass& pass,
                                            const Matrix4& world)
{
    // The order matters: transform fills the vertex storage that drawPrimitives reads.
    impl->setState(pass, getTextureRegistry());
    impl->transform(op, range.vertexCount, pass, world);
    impl->drawPrimitives(op, range);
}

void SoftwareRenderSystem::renderBillboards(const VertexData& data, std::size_t count, const Pass& pass,
                                            const Matrix4& world)
{
    impl->setState(pass, getTextureRegistry());
    impl->drawBillboards(data, count, pass, world);
}

void SoftwareRenderSystem::Impl::setState(const Pass& pass, const TextureRegistry* textures)
{
    stages.clear();
    for (unsigned short i = 0; i < pass.getNumTextureUnitStates(); ++i) {
        const TextureUnitState& unit = *pass.getTextureUnitState(i);
        // A unit with no texture name, an unknown one, or no registry to ask still gets a stage,
        // with a null image. Its blend modes thus stay in effect and the stages keep the order of
        // the units.
        const TextureRegistry::Entry* entry =
            unit.getTextureName().empty() || !textures ? nullptr : textures->findEntry(unit.getTextureName());
        stages.push_back({entry ? &entry->image : nullptr, entry ? entry->cellSize : 0, &unit.getColourBlendMode(),
                          &unit.getAlphaBlendMode()});
    }
    raster::FragmentState state;
    state.culling = pass.getCullingMode();
    state.depthCheck = pass.getDepthCheckEnabled();
    state.depthWrite = pass.getDepthWriteEnabled();
    state.depthFunction = pass.getDepthFunction();
    state.source = pass.getSourceBlendFactor();
    state.dest = pass.getDestBlendFactor();
    state.specular = pass.getSpecular();
    // Taken after the loop, since adding a stage may move the storage.
    state.stages = stages.data();
    state.stageCount = stages.size();
    rasteriser.setState(state);
}

void SoftwareRenderSystem::Impl::transform(const RenderOperation& op, std::size_t count, const Pass& pass,
                                           const Matrix4& world)
{
    const VertexData& data = *op.vertexData;
    const VertexElementReader positions = reader(data, VES_POSITION, 0, false);
    const VertexElementReader normals = reader(data, VES_NORMAL, 0, false);
    const VertexElementReader colours = reader(data, VES_DIFFUSE, 0, true);
    const VertexElementReader texcoords = reader(data, VES_TEXTURE_COORDINATES, 0, false);

    // Combined once for the draw; a position goes through world, view and projection in that
    // order.
    const Matrix4 toClip = projection * view * world;
    Matrix3 linear;
    world.extract3x3Matrix(linear);
    // Normals go by the inverse transpose, which keeps them perpendicular under non-uniform scale.
    const Matrix3 normalMatrix = linear.Inverse().Transpose();
    const Lighting light(pass, lighting);

    // Only ever grows, so after a larger draw it holds old vertices past the current count. Bounds
    // must therefore come from the draw's range, not from the size of this vector.
    if (vertices.size() < count)
        vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The preset w of 1 makes a three-component position a point, so translation applies to
        // it.
        float position[4] = {0, 0, 0, 1};
        positions.read(i, position);
        float clip[4];
        toClip.transform4(position, clip);

        ColourValue colour;
        if (normals.getElement()) {
            float n[4] = {0, 0, 0, 0};
            normals.read(i, n);
            // Normalised again because scale changes the length: under a uniform scale of 2 a unit
            // normal comes out at 0.5, which would halve the light.
            const Vector3 normal = (normalMatrix * Vector3(n[0], n[1], n[2])).normalisedCopy();
            colour = light.at(&normal);
        } else {
            colour = light.at(nullptr);
        }
        // White leaves the lit colour as it is in the products below, unless the vertex data
        // supplies a colour.
        float vertexColour[4] = {1, 1, 1, 1};
        colours.read(i, vertexColour);
        float uv[4] = {0, 0, 0, 0};
        texcoords.read(i, uv);

        // The clip coordinates are passed on with their w, before any division by it.
        vertices[i] = {clip[0],
                       clip[1],
                       clip[2],
                       clip[3],
                       colour.r * vertexColour[0],
                       colour.g * vertexColour[1],
                       colour.b * vertexColour[2],
                       colour.a * vertexColour[3],
                       uv[0],
                       uv[1]};
    }
}

void SoftwareRenderSystem::Impl::drawPrimitives(const RenderOperation& op, const DrawableRange& range)
{
    const bool indexed = op.useIndexes;
    const std::size_t count = indexed ? range.indexCount : range.vertexCount;
    // Stays null when there are no indexes to draw, so an empty operation never touches its index
    // data.
    const HardwareIndexBuffer* indexes = indexed && count > 0 ? op.indexData->indexBuffer.get() : nullptr;
    // The vertex of the k-th index, or past the end for an index beyond the drawable vertices.
    const auto vertexAt = [&](std::size_t k) -> std::size_t {
        // Counts from the start of the range: with indexStart 6, k = 0 reads entry 6. Without
        // indexes the k-th vertex is simply k.
        return indexes ? indexes->getIndex(range.indexStart + k) : k;
    };
    const std::size_t limit = range.vertexCount;
    const auto drawTriangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        // One index out of range drops the whole primitive, as there is no sound vertex to draw it
        // with.
        if (a < limit && b < limit && c < limit)
            rasteriser.triangle(vertices[a], vertices[b], vertices[c]);
    };
    const auto drawLine = [&](std::size_t a, std::size_t b) {
        if (a < limit && b < limit)
            rasteriser.line(vertices[a], vertices[b]);
    };

    switch (op.operationType) {
    case RenderOperation::OT_POINT_LIST:
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t v = vertexAt(k);
            if (v < limit)
                rasteriser.point(vertices[v]);
        }
        break;
    case RenderOperation::OT_LINE_LIST:
        for (std::size_t k = 0; k + 1 < count; k += 2)
            drawLine(vertexAt(k), vertexAt(k + 1));
        break;
    case RenderOperation::OT_LINE_STRIP:
        for (std::size_t k = 0; k + 1 < count; ++k)
            drawLine(vertexAt(k), vertexAt(k + 1));
        break;
    case RenderOperation::OT_TRIANGLE_LIST:
        // Whole triples only: 7 vertices give two triangles and the last vertex is dropped.
        for (std::size_t k = 0; k + 2 < count; k += 3)
            drawTriangle(vertexAt(k), vertexAt(k + 1), vertexAt(k + 2));
        break;
    case RenderOperation::OT_TRIANGLE_STRIP:
        // Every other triangle swaps its first two corners, which keeps the strip's winding.
        for (std::size_t k = 0; k + 2 < count; ++k) {
            // Four vertices give (0, 1, 2) and then (2, 1, 3); unswapped, the second would face
            // the other way and culling could remove it.
            if (k % 2 == 0)
                drawTriangle(vertexAt(k), vertexAt(k + 1), vertexAt(k + 2));
            else
                drawTriangle(vertexAt(k + 1), vertexAt(k), vertexAt(k + 2));
        }
        break;
    case RenderOperation::OT_TRIANGLE_FAN:
        // All triangles share the first vertex: 5 vertices give (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4).
        for (std::size_t k = 1; k + 1 < count; ++k)
            drawTriangle(vertexAt(0), vertexAt(k), vertexAt(k + 1));
        break;
    }
}

void SoftwareRenderSystem::Impl::drawBillboards(const VertexData& data, std::size_t count, const Pass& pass,
                                                const Matrix4& world)
{
    // The reader is given view and world together, so its corners are in eye space and need only
    // the projection.
    const BillboardQuadReader billboards(data, view * world, "SoftwareRenderSystem");
    // Billboards have no normal and take the full light, so one colour serves them all and only
    // the billboard's own colour varies it.
    const ColourValue lit = Lighting(pass, lighting).at(nullptr);

    for (std::size_t i = 0; i < count; ++i) {
        const BillboardQuad quad = billboards.read(i);
        const auto corner = [&](int k) {
            const float eye[4] = {quad.corners[k].x, quad.corners[k].y, quad.corners[k].z, 1};
            float clip[4];
            projection.transform4(eye, clip);
            return raster::Vertex{clip[0],
                                  clip[1],
                                  clip[2],
                                  clip[3],
                                  lit.r * quad.colour[0],
                                  lit.g * quad.colour[1],
                                  lit.b * quad.colour[2],
                                  lit.a * quad.colour[3],
                                  quad.uv[k][0],
                                  quad.uv[k][1]};
        };
        const raster::Vertex topLeft = corner(0);
        const raster::Vertex topRight = corner(1);
        const raster::Vertex bottomLeft = corner(2);
        const raster::Vertex bottomRight = corner(3);
        // The two triangles share the diagonal from top right to bottom left and both run
        // counter-clockwise seen from the front, so culling treats the halves alike.
        rasteriser.triangle(topLeft, bottomLeft, topRight);
        rasteriser.triangle(topRight, bottomLeft, bottomRight);
    }
}

} // namespace Tarn
