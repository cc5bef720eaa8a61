// Materials the demo builds with plain engine calls; its meshes are the engine's ready-made shapes.
#pragma once

#include <Tarn/Tarn.h>

namespace Demo {

// A material with one lit pass of this diffuse colour (ambient the same).
Tarn::MaterialPtr makeMaterial(const Tarn::String& name, const Tarn::ColourValue& diffuse, bool lit = true);

} // namespace Demo
