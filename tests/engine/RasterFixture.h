// The software renderer driven by hand: a small render target, geometry given in pixel coordinates, and
// readers of the pixels and depths it leaves behind.
#pragma once

#include "SceneFixture.h"

#include <Tarn/SoftwareRenderSystem.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace TarnTest {

// A renderable that is only a source for direct draws.
class RasterSource : public Tarn::Renderable {
public:
    const Tarn::MaterialPtr& getMaterial() const override { return material; }
    void getRenderOperation(Tarn::RenderOperation&) override {}
    void getWorldTransforms(Tarn::Matrix4* xform) const override { *xform = Tarn::Matrix4::IDENTITY; }
    Tarn::Real getSquaredViewDepth(const Tarn::Camera*) const override { return 0; }
    const Tarn::Quaternion& getWorldOrientation() const override { return Tarn::Quaternion::IDENTITY; }
    const Tarn::Vector3& getWorldPosition() const override { return Tarn::Vector3::ZERO; }

private:
    Tarn::MaterialPtr material;
};

// One vertex as tests give it: x and y in pixels of the raster target (or in whatever space the view
// and projection expect, for tests that pass their own), z in normalised device depth (-1 near, 1 far).
struct RasterVertex {
    float x, y, z;
    Tarn::ColourValue colour = Tarn::ColourValue::White;
    Tarn::Vector3 normal = Tarn::Vector3::UNIT_Z;
    float u = 0, v = 0;
};

// What the geometry's vertices carry besides their positions.
enum RasterElements : unsigned {
    RASTER_POSITION = 0,
    RASTER_NORMAL = 1,
    RASTER_COLOUR = 2,
    RASTER_TEXCOORD = 4,
    RASTER_ALL = 7,
};

// A render operation over one interleaved vertex buffer and an optional index buffer, which it owns.
struct RasterGeometry {
    std::unique_ptr<Tarn::VertexData> vertexData;
    std::unique_ptr<Tarn::IndexData> indexData;
    Tarn::RenderOperation op;
};

class RasterFixture : public SceneFixture {
protected:
    static constexpr int SIZE = 16;

    std::unique_ptr<Tarn::RenderSystem> makeRenderSystem() override
    {
        return std::make_unique<Tarn::SoftwareRenderSystem>();
    }

    void SetUp() override
    {
        SceneFixture::SetUp();
        rasterTarget = root->createRenderTarget("raster", SIZE, SIZE);
        rasterViewport = rasterTarget->addViewport(camera);
        rasterViewport->setBackgroundColour(Tarn::ColourValue::Black);
        material = makeMaterial("raster");
        pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        // Scan conversion is tested with triangles wound either way; culling has tests of its own.
        pass->setCullingMode(Tarn::CULL_NONE);
    }

    Tarn::SoftwareRenderSystem& renderer() const
    {
        return static_cast<Tarn::SoftwareRenderSystem&>(*root->getRenderSystem());
    }

    // Pixel coordinates of the raster target to normalised device coordinates, w = 1.
    static Tarn::Matrix4 pixelsToDevice()
    {
        Tarn::Matrix4 m;
        m[0][0] = 2.0f / SIZE;
        m[0][3] = -1;
        m[1][1] = -2.0f / SIZE;
        m[1][3] = 1;
        return m;
    }

    // Starts the raster viewport: by default positions are pixels and z is device depth.
    void begin(const Tarn::Matrix4& view = Tarn::Matrix4::IDENTITY, const Tarn::Matrix4& projection = pixelsToDevice(),
               const Tarn::SceneLighting& lighting = Tarn::SceneLighting())
    {
        renderer()._beginViewport(*rasterViewport, view, projection, lighting);
    }

    void draw(const RasterGeometry& geometry, const Tarn::Matrix4& world = Tarn::Matrix4::IDENTITY)
    {
        renderer()._render(source, geometry.op, *pass, world);
    }

    // 16-bit indexes when wide is false, 32-bit ones when it is true; none when the list is empty.
    static RasterGeometry makeGeometry(Tarn::RenderOperation::OperationType type,
                                       const std::vector<RasterVertex>& vertices,
                                       const std::vector<std::uint32_t>& indexes = {}, bool wide = false,
                                       unsigned elements = RASTER_ALL)
    {
        using namespace Tarn;
        RasterGeometry g;
        g.vertexData = std::make_unique<VertexData>();
        VertexDeclaration& decl = *g.vertexData->vertexDeclaration;
        std::size_t offset = 0;
        decl.addElement(0, offset, VET_FLOAT3, VES_POSITION);
        offset += 12;
        if (elements & RASTER_NORMAL) {
            decl.addElement(0, offset, VET_FLOAT3, VES_NORMAL);
            offset += 12;
        }
        if (elements & RASTER_COLOUR) {
            decl.addElement(0, offset, VET_COLOUR, VES_DIFFUSE);
            offset += 4;
        }
        if (elements & RASTER_TEXCOORD) {
            decl.addElement(0, offset, VET_FLOAT2, VES_TEXTURE_COORDINATES);
            offset += 8;
        }
        std::vector<unsigned char> bytes;
        for (const RasterVertex& v : vertices) {
            const auto put = [&bytes](const void* p, std::size_t n) {
                const auto* c = static_cast<const unsigned char*>(p);
                bytes.insert(bytes.end(), c, c + n);
            };
            const float position[3] = {v.x, v.y, v.z};
            put(position, 12);
            if (elements & RASTER_NORMAL)
                put(&v.normal.x, 12);
            if (elements & RASTER_COLOUR) {
                const std::uint32_t packed = v.colour.getAsRGBA();
                put(&packed, 4);
            }
            if (elements & RASTER_TEXCOORD) {
                const float uv[2] = {v.u, v.v};
                put(uv, 8);
            }
        }
        HardwareVertexBufferSharedPtr buffer = HardwareBufferManager::getSingleton().createVertexBuffer(
            offset, vertices.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        buffer->writeData(0, bytes.size(), bytes.data());
        g.vertexData->vertexBufferBinding->setBinding(0, buffer);
        g.vertexData->vertexCount = vertices.size();
        g.op.vertexData = g.vertexData.get();
        g.op.operationType = type;
        g.op.useIndexes = !indexes.empty();
        if (!indexes.empty()) {
            g.indexData = std::make_unique<IndexData>();
            const auto indexType = wide ? HardwareIndexBuffer::IT_32BIT : HardwareIndexBuffer::IT_16BIT;
            g.indexData->indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(
                indexType, indexes.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
            if (wide) {
                g.indexData->indexBuffer->writeData(0, indexes.size() * 4, indexes.data());
            } else {
                const std::vector<std::uint16_t> narrow(indexes.begin(), indexes.end());
                g.indexData->indexBuffer->writeData(0, narrow.size() * 2, narrow.data());
            }
            g.indexData->indexCount = indexes.size();
            g.op.indexData = g.indexData.get();
        }
        return g;
    }

    // Two triangles covering [x0, x1) x [y0, y1) in pixels, split along the diagonal from (x0, y0).
    static RasterGeometry makeRectangle(float x0, float y0, float x1, float y1, float z = 0,
                                        const Tarn::ColourValue& colour = Tarn::ColourValue::White)
    {
        RasterVertex a{x0, y0, z, colour}, b{x1, y0, z, colour}, c{x1, y1, z, colour}, d{x0, y1, z, colour};
        return makeGeometry(Tarn::RenderOperation::OT_TRIANGLE_LIST, {a, b, c, a, c, d});
    }

    std::array<int, 4> pixel(int x, int y) const
    {
        const unsigned char* p = &rasterTarget->getColourBuffer()[(static_cast<std::size_t>(y) * SIZE + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    int red(int x, int y) const { return pixel(x, y)[0]; }
    float depth(int x, int y) const { return rasterTarget->getDepthBuffer()[static_cast<std::size_t>(y) * SIZE + x]; }

    // Every pixel's red channel, rows top to bottom.
    std::vector<int> reds() const
    {
        std::vector<int> out;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                out.push_back(red(x, y));
        return out;
    }

    // Additive drawing of a quarter of full red: a pixel drawn n times reads 64 * n.
    void countCoverage()
    {
        pass->setSceneBlending(Tarn::SBF_ONE, Tarn::SBF_ONE);
        pass->setDiffuse(Tarn::ColourValue(0.25f, 0, 0, 1));
        pass->setDepthCheckEnabled(false);
    }

    Tarn::RenderTarget* rasterTarget = nullptr;
    Tarn::Viewport* rasterViewport = nullptr;
    Tarn::MaterialPtr material;
    Tarn::Pass* pass = nullptr;
    RasterSource source;
};

} // namespace TarnTest
