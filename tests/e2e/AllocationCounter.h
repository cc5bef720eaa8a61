// The picture test program counts its allocations, so that a test can see a steady frame allocate nothing.
#pragma once

#include <cstddef>

namespace TarnTest {

// Calls of the global operator new since the program started.
std::size_t allocationCount();

} // namespace TarnTest
