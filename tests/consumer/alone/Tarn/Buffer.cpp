/*
 * Puts one vertex into a buffer and binds it, with every name coming through this header.
 */
#include <Tarn/Buffer.h>

std::size_t useTarnBuffer()
{
    Tarn::HardwareBufferManager buffers;
    const float corner[3] = {1, 2, 3};
    Tarn::HardwareVertexBufferSharedPtr vertices =
        buffers.createVertexBuffer(sizeof corner, 1, Tarn::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // One vertex of three floats, so this writes the whole buffer from offset 0.
    vertices->writeData(0, sizeof corner, corner);
    Tarn::VertexData data;
    data.vertexDeclaration->addElement(0, 0, Tarn::VET_FLOAT3, Tarn::VES_POSITION);
    data.vertexBufferBinding->setBinding(0, vertices);
    return buffers.getBuffersAlive();
}
