// The fixture every test suite builds on: a world whose Root records its draws, its target "main" of
// 800 x 600, and the random numbers seeded alike for every test. Makers for the materials and meshes tests
// need.
#pragma once

#include "RecordingRenderSystem.h"
#include "World.h"

#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace TarnTest {

class SceneFixture : public ::testing::Test, public World {
protected:
    void SetUp() override;
    void TearDown() override;

    // A material with the given passes per technique (one technique of one pass by default),
    // every pass with this diffuse colour.
    static Tarn::MaterialPtr makeMaterial(const Tarn::String& name,
                                          const std::vector<unsigned short>& passesPerTechnique = {1},
                                          const Tarn::ColourValue& diffuse = Tarn::ColourValue::White);
    // A mesh of subMeshCount sub-meshes, each a unit triangle, sub-mesh i showing materials[i]
    // (the last name repeats when fewer names than sub-meshes are given; none leaves them blank).
    static Tarn::MeshPtr makeMesh(const Tarn::String& name, unsigned short subMeshCount,
                                  const std::vector<Tarn::String>& materials = {});
    // An entity of a new mesh named after it, attached to a new child of the root node.
    Tarn::Entity* makeEntity(const Tarn::String& name, unsigned short subMeshCount,
                             const std::vector<Tarn::String>& materials = {});

    RecordingRenderSystem& recorder() const;
    // The render system SetUp gives the root: by default one that records its draws. A suite that
    // overrides it and derives from RecordingRenderSystem keeps recorder() working.
    virtual std::unique_ptr<Tarn::RenderSystem> makeRenderSystem() { return std::make_unique<RecordingRenderSystem>(); }
};

} // namespace TarnTest
