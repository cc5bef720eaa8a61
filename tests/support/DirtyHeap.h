// Storage that a buffer fails to zero shows as garbage rather than passing by luck.
#pragma once

#include <cstddef>

namespace TarnTest {

// Leaves a freed block of that size full of non-zero bytes, which the allocator hands to the next request
// of that size: storage made from it shows whatever a buffer fails to zero.
inline void dirtyTheHeap(std::size_t size)
{
    auto* dirt = new unsigned char[size];
    // Volatile stores, which the compiler keeps although nothing reads them.
    volatile unsigned char* bytes = dirt;
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0xAB;
    delete[] dirt;
}

} // namespace TarnTest
