// The counting allocator hook: the global operator new and delete of every benchmark program.
#include "BenchSupport.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// The benchmarks run on one thread; a plain counter keeps the hook cheap.
std::uint64_t allocationCount = 0;

void* allocate(std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++allocationCount;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (void* p = std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

} // namespace

// The array and nothrow forms call these by default, so every allocation is counted here.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

std::uint64_t TarnBench::allocations()
{
    return allocationCount;
}
