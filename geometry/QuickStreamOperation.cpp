/*
 * Keeps one vertex buffer per vertex attribute and one index buffer, and fills in the vertex and
 * index data a render operation needs. PrepareForDevice creates the buffers at a starting size,
 * and the streaming calls refuse to work until that is done. StartStream then empties the binding
 * and declaration, AddNewStream and AddIndexStream copy caller data into the buffers, and
 * MakeRenderOperation hands out the result. Buffers are reused from one round to the next and
 * replaced when a stream does not fit. ReleaseForDevice drops them, after which PrepareForDevice
 * can build them again.
 */
#include <TarnExtension/QuickStreamOperation.h>

#include <cstdint>

namespace Tarn {

static_assert(sizeof(VertexElementType) == sizeof(std::uint32_t) &&
                  sizeof(VertexElementSemantic) == sizeof(std::uint32_t),
              "element records carry 32-bit type and semantic codes");

namespace {

// The slots in QuickStreamSemantic order; each buffer holds one element of its slot's type per vertex.
constexpr QuickStreamElement slotTable[QuickStreamOperation::SLOT_COUNT] = {
    {VET_FLOAT3, VES_POSITION, 0},
    {VET_FLOAT1, VES_BLEND_WEIGHTS, 0},
    {VET_UBYTE4, VES_BLEND_INDICES, 0},
    {VET_FLOAT3, VES_NORMAL, 0},
    {VET_COLOUR, VES_DIFFUSE, 0},
    {VET_COLOUR, VES_SPECULAR, 0},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 0},
    {VET_FLOAT3, VES_BINORMAL, 0},
    {VET_FLOAT3, VES_TANGENT, 0},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 1},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 2},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 3},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 4},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 5},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 6},
    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 7},
};

// A buffer holds a single attribute, so the vertex size is just the size of the element's type;
// AddNewStream relies on this when it declares each element at offset 0.
HardwareVertexBufferSharedPtr makeStreamBuffer(const QuickStreamElement& element, std::size_t vertices)
{
    return HardwareBufferManager::getSingleton().createVertexBuffer(
        VertexElement::getTypeSize(element.type), vertices, HardwareBuffer::HBU_WRITE_ONLY, false);
}

} // namespace

bool QuickStreamOperation::PrepareForDevice()
{
    if (isPrepared())
        return true;
    // A released object still holds its 16 empty handles and records: start both lists afresh.
    streamBuffers.clear();
    streamElements.clear();

    vertexData = new VertexData;
    indexData = new IndexData;
    indexData->indexStart = 0;
    // The counts must be set before the buffers are made below, since they give the buffer sizes.
    indexData->indexCount = INITIAL_COUNT;
    vertexData->vertexCount = INITIAL_COUNT;
    vertexData->vertexStart = 0;

    HardwareBufferManager& manager = HardwareBufferManager::getSingleton();
    streamBuffers.reserve(SLOT_COUNT);
    streamElements.reserve(SLOT_COUNT);
    for (const QuickStreamElement& element : slotTable) {
        streamBuffers.push_back(makeStreamBuffer(element, vertexData->vertexCount));
        streamElements.push_back(element);
    }
    indexData->indexBuffer = manager.createIndexBuffer(HardwareIndexBuffer::IT_16BIT, indexData->indexCount,
                                                       HardwareBuffer::HBU_WRITE_ONLY, false);
    return true;
}

bool QuickStreamOperation::StartStream()
{
    if (!isPrepared())
        return false;
    // Only the binding and declaration are emptied; the buffers and their sizes stay for the next
    // round.
    vertexData->vertexBufferBinding->unsetAllBindings();
    vertexData->vertexDeclaration->removeAllElements();
    return true;
}

bool QuickStreamOperation::AddNewStream(QuickStreamSemantic semantic, void* data, unsigned int count)
{
    if (data == nullptr || count == 0 || !isPrepared() || semantic < QSS_POSITION || semantic > QSS_TEXCOORD7)
        return false;
    // Semantics count from 1 and slots from 0: QSS_POSITION gives slot 0, QSS_TEXCOORD7 slot 15.
    const unsigned int slot = semantic - 1;
    VertexBufferBinding& binding = *vertexData->vertexBufferBinding;
    const unsigned short bindIndex = binding.getNextIndex();

    if (count > vertexData->vertexCount)
        growStreams(count);

    const HardwareVertexBufferSharedPtr& buffer = streamBuffers[slot];
    // The caller's data must be tightly packed: 100 positions of three floats are read as 1200
    // bytes.
    buffer->writeData(0, count * buffer->getVertexSize(), data, false);
    binding.setBinding(bindIndex, buffer);
    const QuickStreamElement& element = streamElements[slot];
    // The declaration must name the same index as setBinding above, or the element would not read
    // from this buffer.
    vertexData->vertexDeclaration->addElement(bindIndex, 0, element.type, element.semantic, element.index);
    return true;
}

// All slots are resized together, so each new buffer has room for vertexCount vertices. Nothing is
// copied from the old buffers.
void QuickStreamOperation::growStreams(unsigned int count)
{
    vertexData->vertexCount = count;
    for (unsigned int s = 0; s < SLOT_COUNT; ++s) {
        streamBuffers[s].reset();
        streamBuffers[s] = makeStreamBuffer(streamElements[s], count);
    }
}

bool QuickStreamOperation::AddIndexStream(HardwareIndexBuffer::IndexType type, void* data, unsigned int count)
{
    if (data == nullptr || count == 0 || !isPrepared())
        return false;
    // A changed index type needs a new buffer even when the count fits: after 300 16-bit indices,
    // 200 more of that type reuse the buffer, but 200 32-bit ones replace it.
    if (count > indexData->indexCount || type != indexData->indexBuffer->getType()) {
        indexData->indexBuffer.reset();
        indexData->indexCount = count;
        indexData->indexStart = 0;
        indexData->indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(
            type, count, HardwareBuffer::HBU_WRITE_ONLY, false);
    }
    HardwareIndexBuffer& buffer = *indexData->indexBuffer;
    buffer.writeData(0, count * buffer.getIndexSize(), data, false);
    return true;
}

// Nothing is left to finish here, because the add calls write their data at once.
bool QuickStreamOperation::EndStram()
{
    return true;
}

// The operation receives plain pointers that this object still owns, so it must not be used after
// ReleaseForDevice deletes them.
long QuickStreamOperation::MakeRenderOperation(RenderOperation& op)
{
    op.indexData = indexData;
    op.vertexData = vertexData;
    return 1;
}

bool QuickStreamOperation::ReleaseForDevice()
{
    if (!isPrepared())
        return true;
    for (unsigned int s = 0; s < SLOT_COUNT; ++s)
        streamBuffers[s].reset();
    indexData->indexBuffer.reset();
    delete indexData;
    delete vertexData;
    indexData = nullptr;
    vertexData = nullptr;
    return true;
}

} // namespace Tarn
