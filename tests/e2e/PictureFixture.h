// Whole scenes drawn into a 160 x 120 picture: a world on the render system under test, its scene with an
// ambient and a directional light, its camera "eye" looking at the origin from +z, the materials a host
// application supplies, makers for simple meshes, and comparison with golden pictures, which are the
// software renderer's.
//
// A picture test runs on every render system when it is a TEST_P of a fixture derived from PictureFixture
// and the fixture is instantiated with TARN_PICTURE_TEST_SUITE(Fixture): once with the software renderer,
// once with the OpenGL one, whose pictures must match the same goldens within PARITY. A TEST_F of such a
// fixture runs with the software renderer only.
#pragma once

#include "PictureCompare.h"
#include "PixelColour.h"
#include "Renderer.h"
#include "World.h"

#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace TarnTest {

class PictureFixture : public ::testing::TestWithParam<Renderer>, public World {
protected:
    static constexpr int WIDTH = 160;
    static constexpr int HEIGHT = 120;

    // Skips the test as requireRenderer does.
    void SetUp() override;
    void TearDown() override;

    // The render system this run draws with: the parameter of a TEST_P, software for a TEST_F.
    Renderer rendererKind() const { return kind; }
    void renderFrame() { root->renderOneFrame(); }

    std::array<int, 4> pixel(int x, int y) const;
    // Where the camera shows a world point, in pixels (x right, y down).
    std::pair<float, float> project(const Tarn::Vector3& world) const;

    // A material of one pass in that colour, lit or not.
    static Tarn::MaterialPtr makeColourMaterial(const Tarn::String& name, const Tarn::ColourValue& colour,
                                                bool lit = false);
    // A box of the given half sizes around its origin: 16-bit indexed triangles with normals.
    static Tarn::MeshPtr makeBoxMesh(const Tarn::String& name, const Tarn::Vector3& half, const Tarn::String& material);
    // A square of side 2 * half in the x-y plane, facing +z.
    static Tarn::MeshPtr makeSquareMesh(const Tarn::String& name, Tarn::Real half, const Tarn::String& material);
    // An entity of that mesh on a new child of the root node.
    Tarn::Entity* addEntity(const Tarn::String& name, const Tarn::String& mesh, const Tarn::Vector3& position,
                            const Tarn::Quaternion& orientation = Tarn::Quaternion::IDENTITY);

    // Compares the target's picture with golden/<name>.png. On a mismatch, writes <name>.actual.png and
    // <name>.diff.png into the build's picture folder and names them. With TARN_UPDATE_GOLDEN=1 in the
    // environment it writes the golden instead.
    ::testing::AssertionResult matchesGolden(const Tarn::String& name, PictureTolerance tolerance = {}) const;

    Renderer kind = Renderer::SOFTWARE;
    static const Tarn::ColourValue BACKGROUND;
};

// What a pixel holds, to compare with expected bytes: {r, g, b, a}.
std::array<int, 4> bytesOf(const Tarn::ColourValue& colour);

// Whether two pixels' colour channels are within tolerance of each other.
::testing::AssertionResult near(const std::array<int, 4>& actual, const std::array<int, 4>& expected,
                                int tolerance = 2);

// Runs every TEST_P of the fixture on each render system.
#define TARN_PICTURE_TEST_SUITE(Fixture)                                                                               \
    INSTANTIATE_TEST_SUITE_P(, Fixture, ::testing::Values(::TarnTest::Renderer::SOFTWARE, ::TarnTest::Renderer::GL),   \
                             ::TarnTest::rendererName)

} // namespace TarnTest
