// Counts the program's heap allocations, so a test can show that a path allocates nothing.
#pragma once

#include <cstddef>

namespace TarnTest {

// Calls of the global operator new (every form routes through it) since the program started.
std::size_t allocationCount();

} // namespace TarnTest
