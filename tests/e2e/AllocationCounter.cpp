#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t allocations = 0;  // one thread drives the engine and the tests
}

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace TarnTest {

std::size_t allocationCount()
{
    return allocations;
}

} // namespace TarnTest
