// A small world for the GL tests: drawing through the render system of the kind it is given into a 64 x 48
// target, its camera looking down -z from 100 along +z, and shapes whose vertices and indexes tests choose.
#pragma once

#include "PictureCompare.h"
#include "Renderer.h"
#include "World.h"

#include <Tarn/GLRenderSystem.h>
#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace TarnTest {

// One vertex of a shape: position, normal, packed colour (bytes R, G, B, A) and texture coordinate.
struct ShapeVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};

// A renderable over one interleaved vertex buffer and, optionally, an index buffer of 16- or 32-bit indexes.
class Shape : public Tarn::SimpleRenderable {
public:
    enum Indexes { NONE, BITS16, BITS32 };

    Shape(const std::vector<ShapeVertex>& vertices, Tarn::RenderOperation::OperationType type, Indexes indexes = NONE,
          const std::vector<std::uint32_t>& indexValues = {});
    ~Shape() override;

    Tarn::Real getBoundingRadius() const override { return 1e4f; }
    Tarn::Real getSquaredViewDepth(const Tarn::Camera* camera) const override;
    const Tarn::Quaternion& getWorldOrientation() const override { return Tarn::Quaternion::IDENTITY; }
    const Tarn::Vector3& getWorldPosition() const override;

    const Tarn::HardwareVertexBufferSharedPtr& vertexBuffer() const;

    std::unique_ptr<Tarn::VertexData> vertexData;
    std::unique_ptr<Tarn::IndexData> indexData;

private:
    mutable Tarn::Vector3 position;
};

class GLScene : public World {
public:
    static constexpr int WIDTH = 64;
    static constexpr int HEIGHT = 48;

    explicit GLScene(Renderer renderer);
    ~GLScene();

    // A shape on a new node at that position (a child of the root node, or of `parent`), showing the material.
    Shape* add(std::unique_ptr<Shape> shape, const Tarn::String& material, const Tarn::Vector3& position = {},
               Tarn::SceneNode* parent = nullptr);
    std::vector<unsigned char> render();
    Tarn::GLRenderSystem* gl() const;
    Tarn::TextureRegistry& textures() const;

private:
    std::vector<std::unique_ptr<Shape>> shapes;
};

// Builds the same scene on both render systems, renders `frames` frames (calling `step` before each) and
// holds every GL frame against the software one of the same frame within PARITY.
::testing::AssertionResult sameOnBoth(const std::function<void(GLScene&)>& build,
                                      const std::function<void(GLScene&, int)>& step = {}, int frames = 1);

// A ring of n vertices of radius r around the origin at depth z, coloured round the hue circle.
std::vector<ShapeVertex> ring(int n, float r, float z = 0);

} // namespace TarnTest
