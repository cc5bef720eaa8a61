// The blend type check the material instances run before they store a type or change a pass.
#pragma once

#include <Tarn/Material.h>

namespace Tarn {

// Throws the engine's ERR_INVALIDPARAMS for a blend type it does not know. Only the engine knows its types,
// so a pass that belongs to no material is asked to take the type.
inline void checkSceneBlendType(SceneBlendType type)
{
    Pass probe(nullptr, 0);
    probe.setSceneBlending(type);
}

} // namespace Tarn
