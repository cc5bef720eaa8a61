// Failure injection for the engine's managers, for the tests and fuzzers only: not installed, so that no
// application can switch it on. Shows what callers leave behind when the engine fails.
#pragma once

#include <Tarn/Buffer.h>
#include <Tarn/Material.h>

#include <cstddef>

namespace Tarn {

// The n-th create call of that manager from now on (1: the next one) throws ERR_INTERNAL_ERROR and makes
// nothing; 0 disarms it. Each manager counts its own calls; a material clone is a create call too.
TARN_ENGINE_EXPORT void failCreateCall(HardwareBufferManager& manager, std::size_t n);
TARN_ENGINE_EXPORT void failCreateCall(MaterialManager& manager, std::size_t n);

} // namespace Tarn
