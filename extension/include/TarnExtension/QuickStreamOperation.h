// QuickStreamOperation turns plain caller arrays, one per vertex attribute plus an optional index array,
// into engine hardware buffers and hands them out as the vertex and index data of a render operation.
// Every attribute has a buffer of its own (never interleaved), one for each of 16 fixed slots; the buffers
// are made once and reused by every later stream set whose data fit, so a steady geometry update costs one
// buffer write per attribute and no allocation. A buffer holds storage only once a stream is written into
// it, so slots no stream uses cost next to nothing, however far the buffers grow.
//
// Use: PrepareForDevice once; per update StartStream, AddNewStream per attribute (in binding order),
// AddIndexStream for indexed geometry, EndStram; MakeRenderOperation on the operation that draws it;
// ReleaseForDevice when done (destruction lets go just the same).
// Engine exceptions pass through; a buffer the engine fails to make leaves the object as it was before
// the call.
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Buffer.h>

#include <array>
#include <memory>

namespace Tarn {

// Names a stream slot. 1 to 9 are the engine's element semantics; 10 to 16 are texture-coordinate
// sets 1 to 7 (QSS_TEXCOORD0 is set 0). The fixed underlying type lets any int travel as a value, so
// AddNewStream can reject one that names no slot.
enum QuickStreamSemantic : int {
    QSS_POSITION = 1,
    QSS_BLEND_WEIGHTS = 2,
    QSS_BLEND_INDICES = 3,
    QSS_NORMAL = 4,
    QSS_DIFFUSE = 5,
    QSS_SPECULAR = 6,
    QSS_TEXCOORD0 = 7,
    QSS_BINORMAL = 8,
    QSS_TANGENT = 9,
    QSS_TEXCOORD1 = 10,
    QSS_TEXCOORD2 = 11,
    QSS_TEXCOORD3 = 12,
    QSS_TEXCOORD4 = 13,
    QSS_TEXCOORD5 = 14,
    QSS_TEXCOORD6 = 15,
    QSS_TEXCOORD7 = 16,
};

// How the buffer of one slot is declared to the engine.
struct TARN_EXTENSION_EXPORT QuickStreamElement {
    VertexElementType type;
    VertexElementSemantic semantic;
    unsigned short index; // the texture-coordinate set for texture coordinates, otherwise 0
};

class TARN_EXTENSION_EXPORT QuickStreamOperation {
public:
    static constexpr unsigned int SLOT_COUNT = 16;
    static constexpr unsigned int INITIAL_COUNT = 1500;

    // Unprepared: no vertex or index data; nothing is asked of the engine.
    QuickStreamOperation() = default;
    // A copy shares the source's vertex data and index data, and holds further references to its
    // buffers, so both build into the same engine objects. The shares are owned: the data live while
    // any holder keeps its share, and go with the last one. ReleaseForDevice, destruction and being
    // assigned over each end one holder's share only.
    QuickStreamOperation(const QuickStreamOperation&) = default;
    // Copies only handles, so it cannot fail.
    QuickStreamOperation& operator=(const QuickStreamOperation& other) = default;
    ~QuickStreamOperation() = default;

    // Makes the vertex data and index data (both counts 1500), 16 stream buffers of 1500 vertices and a
    // 16-bit index buffer of 1500 indexes. Does nothing when prepared already. Always true.
    bool PrepareForDevice();
    // Opens a stream set: empties the vertex declaration and the buffer binding, so that the next
    // stream is bound at 0. False, changing nothing, when not prepared.
    bool StartStream();
    // Writes count vertices of the slot's layout from data into the slot's buffer, binds it at the next
    // binding index and declares it there. A count above the vertex count first makes all 16 buffers
    // anew with count vertices (streams added earlier in the set keep their former buffers). False,
    // changing nothing, for null data, a count of 0, a slot outside 1 to 16 or an unprepared object.
    bool AddNewStream(QuickStreamSemantic semantic, void* data, unsigned int count);
    // Writes count indexes of the given type from data. A count above the index count, or another type
    // than the current buffer's, first makes a new index buffer of exactly count indexes of that type.
    // False, changing nothing, for null data, a count of 0 or an unprepared object.
    bool AddIndexStream(HardwareIndexBuffer::IndexType type, void* data, unsigned int count);
    // Closes a stream set. Always true. `EndStram` is spelt as callers spell it.
    bool EndStram();
    // Stores this object's vertex data and index data pointers (null when unprepared) into op, leaving
    // its operation type and use of indexes alone. They stay valid while any holder keeps its share.
    // Always 1.
    long MakeRenderOperation(RenderOperation& op);
    // Ends this object's share of what PrepareForDevice made, which goes with the last holder's share;
    // the object is unprepared afterwards. Does nothing when not prepared. Always true.
    bool ReleaseForDevice();

private:
    // The vertex data and the index data are made, shared and let go together.
    bool isPrepared() const { return vertexData != nullptr; }
    // Makes all 16 stream buffers anew with count vertices; kept out of AddNewStream's common path.
    void growStreams(unsigned int count);

    std::shared_ptr<VertexData> vertexData;
    std::shared_ptr<IndexData> indexData;
    // Slot v at v - 1, all empty when unprepared; held in the object, so a stream reaches its buffer
    // without a load of a list.
    std::array<HardwareVertexBufferSharedPtr, SLOT_COUNT> streamBuffers;
};

} // namespace Tarn
