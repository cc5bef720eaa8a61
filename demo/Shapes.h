// Meshes the demo builds with plain engine calls.
#pragma once

#include <Tarn/Tarn.h>

#include <vector>

namespace Demo {

// An axis-aligned box of the given size around the origin, one sub-mesh per face (+X, -X, +Y, -Y, +Z,
// -Z), face i showing faceMaterials[i] (the last name repeats for the remaining faces).
Tarn::MeshPtr makeBoxMesh(const Tarn::String& name, const Tarn::Vector3& size,
                          const std::vector<Tarn::String>& faceMaterials);

// A material with one lit pass of this diffuse colour (ambient the same).
Tarn::MaterialPtr makeMaterial(const Tarn::String& name, const Tarn::ColourValue& diffuse, bool lit = true);

} // namespace Demo
