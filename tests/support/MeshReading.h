// Reads back what a sub-mesh's buffers hold, through its vertex declaration, as a renderer would.
#pragma once

#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TarnTest {

// The declaration tells which buffer holds the semantic and at what offset, so the caller need not
// know the layout. The element must exist and be three floats.
inline Tarn::Vector3 readVector(const Tarn::VertexData& data, Tarn::VertexElementSemantic semantic, std::size_t vertex)
{
    const Tarn::VertexElement* element = data.vertexDeclaration->findElementBySemantic(semantic);
    EXPECT_NE(element, nullptr);
    EXPECT_EQ(element->getType(), Tarn::VET_FLOAT3);
    const Tarn::HardwareVertexBufferSharedPtr& buffer = data.vertexBufferBinding->getBuffer(element->getSource());
    float xyz[3];
    // Vertices lie one vertex size apart: with a size of 24 and an offset of 12, vertex 2 is read
    // at byte 60.
    buffer->readData(vertex * buffer->getVertexSize() + element->getOffset(), sizeof xyz, xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

inline Tarn::ColourValue readColour(const Tarn::VertexData& data, std::size_t vertex)
{
    const Tarn::VertexElement* element = data.vertexDeclaration->findElementBySemantic(Tarn::VES_DIFFUSE);
    EXPECT_NE(element, nullptr);
    EXPECT_EQ(element->getType(), Tarn::VET_COLOUR);
    const Tarn::HardwareVertexBufferSharedPtr& buffer = data.vertexBufferBinding->getBuffer(element->getSource());
    std::uint32_t packed = 0;
    buffer->readData(vertex * buffer->getVertexSize() + element->getOffset(), sizeof packed, &packed);
    // Unpacks the four 8-bit channels, so the result carries their rounding.
    return Tarn::ColourValue::fromRGBA(packed);
}

// Widens 16-bit indexes to 32, so that callers compare either type with the same list.
inline std::vector<std::uint32_t> readIndexes(const Tarn::IndexData& data)
{
    const Tarn::HardwareIndexBuffer& buffer = *data.indexBuffer;
    std::vector<std::uint32_t> indexes;
    // Starts at indexStart, which counts indexes, not bytes: a start of 3 is byte 6 for 16-bit
    // indexes and byte 12 for 32-bit ones.
    for (std::size_t i = data.indexStart; i < data.indexStart + data.indexCount; ++i) {
        if (buffer.getType() == Tarn::HardwareIndexBuffer::IT_16BIT) {
            std::uint16_t index = 0;
            buffer.readData(i * 2, 2, &index);
            indexes.push_back(index);
        } else {
            std::uint32_t index = 0;
            buffer.readData(i * 4, 4, &index);
            indexes.push_back(index);
        }
    }
    return indexes;
}

} // namespace TarnTest
