#include <TarnExtension/QuickStreamOperation.h>

#include <array>
#include <cstdint>
#include <memory>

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

HardwareVertexBufferSharedPtr makeStreamBuffer(const QuickStreamElement& element, std::size_t vertices)
{
    return HardwareBufferManager::getSingleton().createVertexBuffer(VertexElement::getTypeSize(element.type), vertices,
                                                                    HardwareBuffer::HBU_WRITE_ONLY, false);
}

} // namespace

bool QuickStreamOperation::PrepareForDevice()
{
    if (isPrepared())
        return true;
    // Everything is made before any of it is kept, so that an engine failure leaves the object unprepared.
    auto vertices = std::make_shared<VertexData>();
    auto indexes = std::make_shared<IndexData>();
    indexes->indexStart = 0;
    indexes->indexCount = INITIAL_COUNT;
    vertices->vertexCount = INITIAL_COUNT;
    vertices->vertexStart = 0;

    HardwareBufferManager& manager = HardwareBufferManager::getSingleton();
    std::array<HardwareVertexBufferSharedPtr, SLOT_COUNT> buffers;
    for (unsigned int s = 0; s < SLOT_COUNT; ++s)
        buffers[s] = makeStreamBuffer(slotTable[s], vertices->vertexCount);
    indexes->indexBuffer = manager.createIndexBuffer(HardwareIndexBuffer::IT_16BIT, indexes->indexCount,
                                                     HardwareBuffer::HBU_WRITE_ONLY, false);

    // A released object's 16 empty handles give way to fresh ones.
    streamBuffers = std::move(buffers);
    vertexData = std::move(vertices);
    indexData = std::move(indexes);
    return true;
}

bool QuickStreamOperation::StartStream()
{
    if (!isPrepared())
        return false;
    vertexData->vertexBufferBinding->unsetAllBindings();
    vertexData->vertexDeclaration->removeAllElements();
    return true;
}

bool QuickStreamOperation::AddNewStream(QuickStreamSemantic semantic, void* data, unsigned int count)
{
    if (data == nullptr || count == 0 || !isPrepared() || semantic < QSS_POSITION || semantic > QSS_TEXCOORD7)
        return false;
    const unsigned int slot = semantic - 1;
    if (count > vertexData->vertexCount)
        growStreams(count);

    const HardwareVertexBufferSharedPtr& buffer = streamBuffers[slot];
    buffer->writeData(0, count * buffer->getVertexSize(), data, false);
    // Taken after the write, which cannot change it: fewer values live across the copy.
    VertexBufferBinding& binding = *vertexData->vertexBufferBinding;
    const unsigned short bindIndex = binding.getNextIndex();
    binding.setBinding(bindIndex, buffer);
    const QuickStreamElement& element = slotTable[slot];
    vertexData->vertexDeclaration->addElement(bindIndex, 0, element.type, element.semantic, element.index);
    return true;
}

void QuickStreamOperation::growStreams(unsigned int count)
{
    // All 16 are made before any is replaced, so that an engine failure leaves every slot a buffer and
    // the vertex count as it was.
    std::array<HardwareVertexBufferSharedPtr, SLOT_COUNT> grown;
    for (unsigned int s = 0; s < SLOT_COUNT; ++s)
        grown[s] = makeStreamBuffer(slotTable[s], count);
    for (unsigned int s = 0; s < SLOT_COUNT; ++s)
        streamBuffers[s] = std::move(grown[s]);
    vertexData->vertexCount = count;
}

bool QuickStreamOperation::AddIndexStream(HardwareIndexBuffer::IndexType type, void* data, unsigned int count)
{
    if (data == nullptr || count == 0 || !isPrepared())
        return false;
    if (count > indexData->indexCount || type != indexData->indexBuffer->getType()) {
        // Made before the former buffer goes, so that an engine failure leaves that one in place.
        indexData->indexBuffer =
            HardwareBufferManager::getSingleton().createIndexBuffer(type, count, HardwareBuffer::HBU_WRITE_ONLY, false);
        indexData->indexCount = count;
        indexData->indexStart = 0;
    }
    HardwareIndexBuffer& buffer = *indexData->indexBuffer;
    buffer.writeData(0, count * buffer.getIndexSize(), data, false);
    return true;
}

bool QuickStreamOperation::EndStram()
{
    return true;
}

long QuickStreamOperation::MakeRenderOperation(RenderOperation& op)
{
    op.indexData = indexData.get();
    op.vertexData = vertexData.get();
    return 1;
}

bool QuickStreamOperation::ReleaseForDevice()
{
    if (!isPrepared())
        return true;
    // This object's handles and shares; the last holder's going frees the data and their buffers.
    for (unsigned int s = 0; s < SLOT_COUNT; ++s)
        streamBuffers[s].reset();
    indexData.reset();
    vertexData.reset();
    return true;
}

} // namespace Tarn
