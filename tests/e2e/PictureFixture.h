// Whole scenes drawn by the software renderer into a 160 x 120 picture: a Root with a SoftwareRenderSystem,
// a scene with an ambient and a directional light, a camera "eye" looking at the origin from +z, the
// materials a host application supplies, makers for simple meshes, and comparison with golden pictures.
#pragma once

#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>

namespace TarnTest {

// How far a picture may stray from its golden: the largest difference of one channel of one pixel, and
// the mean difference over every channel of every pixel, both in 8-bit steps. The renderer gives the same
// bytes on every run; the slack is for other compilers and machines.
struct PictureTolerance {
    int maxChannel = 3;
    double meanChannel = 0.05;
};

class PictureFixture : public ::testing::Test {
protected:
    static constexpr int WIDTH = 160;
    static constexpr int HEIGHT = 120;

    void SetUp() override;
    void TearDown() override;

    Tarn::SoftwareRenderSystem& renderer() const;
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

    std::unique_ptr<Tarn::Root> root;
    Tarn::RenderTarget* target = nullptr;
    Tarn::SceneManager* scene = nullptr;
    Tarn::Camera* camera = nullptr;
    Tarn::Viewport* viewport = nullptr;
    static const Tarn::ColourValue BACKGROUND;
};

// What a pixel holds, to compare with expected bytes: {r, g, b, a}.
std::array<int, 4> bytesOf(const Tarn::ColourValue& colour);

// Whether two pixels' colour channels are within tolerance of each other.
::testing::AssertionResult near(const std::array<int, 4>& actual, const std::array<int, 4>& expected,
                                int tolerance = 2);

} // namespace TarnTest
