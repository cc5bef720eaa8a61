// Hardware buffers and the vertex and index data that refer to them. A buffer's storage is made when a
// write, a lock or a read first needs it, so a buffer that is never used holds none; writes and discarding
// locks reuse that storage. Bytes that no write has reached read as zeros.
#pragma once

#include <Tarn/Fwd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace Tarn {

// A buffer's storage: that of a huge page or more is aligned to one (see HardwareBuffer::defineTo).
struct BufferStorageDelete {
    static constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    bool huge = false;
    void operator()(unsigned char* storage) const noexcept
    {
        if (huge)
            ::operator delete[](storage, std::align_val_t(HUGE_PAGE));
        else
            delete[] storage;
    }
};

// What a render system keeps for an engine resource (a copy on a device, say). The resource owns it, so it
// goes when the resource goes.
class TARN_ENGINE_EXPORT RenderSystemData {
public:
    virtual ~RenderSystemData();
};

class TARN_ENGINE_EXPORT HardwareBuffer {
public:
    enum Usage {
        HBU_STATIC = 1,
        HBU_DYNAMIC = 2,
        HBU_WRITE_ONLY = 4,
        HBU_STATIC_WRITE_ONLY = 5,
        HBU_DYNAMIC_WRITE_ONLY = 6,
    };
    enum LockOptions {
        HBL_NORMAL = 0,
        HBL_DISCARD = 1, // the previous contents may be thrown away
        HBL_READ_ONLY = 2,
        HBL_NO_OVERWRITE = 3,
    };

    virtual ~HardwareBuffer();
    HardwareBuffer(const HardwareBuffer&) = delete;
    HardwareBuffer& operator=(const HardwareBuffer&) = delete;

    // Throws ERR_INVALIDPARAMS naming the buffer and the range when it reaches past the end,
    // ERR_INVALID_STATE when the buffer is locked already.
    void* lock(std::size_t offset, std::size_t length, LockOptions options);
    void* lock(LockOptions options) { return lock(0, sizeInBytes, options); }
    // Throws ERR_INVALID_STATE when the buffer is not locked.
    void unlock();
    bool isLocked() const { return locked; }

    // Range-checked copies out of and into the buffer; a locked buffer rejects both.
    void readData(std::size_t offset, std::size_t length, void* dest) const;
    // Inline: streams are written every frame, and next to the copy this is two comparisons and the
    // widening of the changed range (a store when the write reaches further than the range did). A write
    // that reaches past the defined bytes (a buffer's first ones, or a rejected one) takes the slow path.
    void writeData(std::size_t offset, std::size_t length, const void* source, bool discardWholeBuffer = false)
    {
        if (locked || offset > defined || length > defined - offset)
            prepareWrite(offset, length);
        changes.begin = std::min(changes.begin, offset);
        if (offset + length > changes.end)
            changes.end = offset + length;
        changes.discarded |= discardWholeBuffer;
        if (length != 0)
            std::memcpy(bytes.get() + offset, source, length);
    }

    // The bytes that writes and locks other than read-only ones changed, [begin, end) (none when begin is
    // not below end), and whether one of them let the rest of the contents go (a discarding write or lock).
    struct Changes {
        std::size_t begin = std::numeric_limits<std::size_t>::max();
        std::size_t end = 0;
        bool discarded = false;

        bool empty() const { return begin >= end; }
    };
    // The changes since the last call, which are forgotten: a render system takes them to bring its copy up
    // to date.
    Changes takeChanges()
    {
        const Changes taken = changes;
        changes = Changes();
        return taken;
    }

    // What a render system keeps for this buffer, or null; it goes with the buffer or with the next set.
    RenderSystemData* getRenderSystemData() const { return renderData.get(); }
    void setRenderSystemData(std::unique_ptr<RenderSystemData> data) { renderData = std::move(data); }

    std::size_t getSizeInBytes() const { return sizeInBytes; }
    Usage getUsage() const { return usage; }
    bool hasShadowBuffer() const { return shadowBuffer; }
    // "vertex buffer #N" or "index buffer #N": the name used in messages.
    const String& getName() const { return name; }
    // The bytes, for readers such as a render system; making the storage on a buffer's first call.
    const unsigned char* data() const
    {
        if (!bytes || defined != sizeInBytes)
            defineTo(sizeInBytes);
        return bytes.get();
    }
    // Whether the buffer has made its storage (it has not while no write, lock or read needed it).
    bool hasStorage() const { return bytes != nullptr; }

protected:
    HardwareBuffer(String name, std::size_t sizeInBytes, Usage usage, bool useShadowBuffer);

private:
    friend class HardwareBufferManager;

    void checkRange(std::size_t offset, std::size_t length, const char* what) const;
    // Throws for a write writeData must reject; otherwise makes the storage the write needs.
    void prepareWrite(std::size_t offset, std::size_t length);
    // Makes the storage if there is none and zeroes the bytes between the defined ones and end. Const for
    // the readers: what they read is the same either way, zeros where nothing was written.
    void defineTo(std::size_t end) const;

    String name;
    std::size_t sizeInBytes;
    Usage usage;
    bool shadowBuffer;
    bool locked = false;
    // Not zeroed when made: bytes [0, defined) hold what was written or zeros, the rest nothing yet, so that
    // what a write is about to cover is never zeroed first.
    mutable std::unique_ptr<unsigned char[], BufferStorageDelete> bytes;
    mutable std::size_t defined = 0;
    Changes changes;
    std::unique_ptr<RenderSystemData> renderData;
    // The bytes held by the buffers of the manager that made this one, or null.
    std::shared_ptr<std::size_t> heldBytes;
};

class TARN_ENGINE_EXPORT HardwareVertexBuffer : public HardwareBuffer {
public:
    HardwareVertexBuffer(String name, std::size_t vertexSize, std::size_t numVertices, Usage usage,
                         bool useShadowBuffer);
    std::size_t getVertexSize() const { return vertexSize; }
    std::size_t getNumVertices() const { return numVertices; }

private:
    std::size_t vertexSize;
    std::size_t numVertices;
};

class TARN_ENGINE_EXPORT HardwareIndexBuffer : public HardwareBuffer {
public:
    enum IndexType { IT_16BIT = 0, IT_32BIT = 1 };

    HardwareIndexBuffer(String name, IndexType type, std::size_t numIndexes, Usage usage, bool useShadowBuffer);
    IndexType getType() const { return type; }
    std::size_t getNumIndexes() const { return numIndexes; }
    std::size_t getIndexSize() const { return type == IT_16BIT ? 2 : 4; }
    // The index at that position, of either size; the position must be below getNumIndexes().
    std::uint32_t getIndex(std::size_t position) const
    {
        const unsigned char* at = data() + position * getIndexSize();
        if (type == IT_16BIT) {
            std::uint16_t index;
            std::memcpy(&index, at, sizeof index);
            return index;
        }
        std::uint32_t index;
        std::memcpy(&index, at, sizeof index);
        return index;
    }

private:
    IndexType type;
    std::size_t numIndexes;
};

class TARN_ENGINE_EXPORT HardwareBufferManager {
public:
    HardwareBufferManager();
    ~HardwareBufferManager();
    HardwareBufferManager(const HardwareBufferManager&) = delete;
    HardwareBufferManager& operator=(const HardwareBufferManager&) = delete;

    static HardwareBufferManager& getSingleton();
    static HardwareBufferManager* getSingletonPtr();

    HardwareVertexBufferSharedPtr createVertexBuffer(std::size_t vertexSize, std::size_t numVertices,
                                                     HardwareBuffer::Usage usage, bool useShadowBuffer = false);
    HardwareIndexBufferSharedPtr createIndexBuffer(HardwareIndexBuffer::IndexType type, std::size_t numIndexes,
                                                   HardwareBuffer::Usage usage, bool useShadowBuffer = false);

    // Buffers made since the manager was made, and those of them still alive.
    std::size_t getBuffersCreated() const { return created; }
    std::size_t getBuffersAlive() const { return *alive; }
    // Bytes of storage that the live buffers it made hold (see HardwareBuffer::hasStorage).
    std::size_t getBytesHeld() const { return *held; }

private:
    friend void failCreateCall(HardwareBufferManager& manager, std::size_t n);
    void failIfDue(const char* what);

    std::size_t created = 0;
    std::size_t failCountdown = 0;
    // Shared with the deleter of every buffer handed out, so a buffer that outlives its manager
    // still counts itself out safely; held is shared with the buffers themselves the same way.
    std::shared_ptr<std::size_t> alive;
    std::shared_ptr<std::size_t> held;
};

enum VertexElementType {
    VET_FLOAT1 = 0,
    VET_FLOAT2 = 1,
    VET_FLOAT3 = 2,
    VET_FLOAT4 = 3,
    VET_COLOUR = 4, // packed 32-bit colour, bytes R, G, B, A
    VET_SHORT1 = 5,
    VET_SHORT2 = 6,
    VET_SHORT3 = 7,
    VET_SHORT4 = 8,
    VET_UBYTE4 = 9,
};

enum VertexElementSemantic {
    VES_POSITION = 1,
    VES_BLEND_WEIGHTS = 2,
    VES_BLEND_INDICES = 3,
    VES_NORMAL = 4,
    VES_DIFFUSE = 5,
    VES_SPECULAR = 6,
    VES_TEXTURE_COORDINATES = 7,
    VES_BINORMAL = 8,
    VES_TANGENT = 9,
};

class TARN_ENGINE_EXPORT VertexElement {
public:
    VertexElement(unsigned short source, std::size_t offset, VertexElementType type, VertexElementSemantic semantic,
                  unsigned short index = 0)
        : source(source), offset(offset), type(type), semantic(semantic), index(index)
    {
    }

    unsigned short getSource() const { return source; }
    std::size_t getOffset() const { return offset; }
    VertexElementType getType() const { return type; }
    VertexElementSemantic getSemantic() const { return semantic; }
    unsigned short getIndex() const { return index; }
    std::size_t getSize() const { return getTypeSize(type); }

    // Bytes of one element of the type; throws ERR_INVALIDPARAMS for an unknown code.
    static std::size_t getTypeSize(VertexElementType type);

    bool operator==(const VertexElement& o) const
    {
        return source == o.source && offset == o.offset && type == o.type && semantic == o.semantic && index == o.index;
    }

private:
    unsigned short source;
    std::size_t offset;
    VertexElementType type;
    VertexElementSemantic semantic;
    unsigned short index;
};

// The elements of a vertex, in the order they were added. Clearing keeps the storage.
class TARN_ENGINE_EXPORT VertexDeclaration {
public:
    using VertexElementList = std::vector<VertexElement>;

    const VertexElement& addElement(unsigned short source, std::size_t offset, VertexElementType type,
                                    VertexElementSemantic semantic, unsigned short index = 0)
    {
        return elements.emplace_back(source, offset, type, semantic, index);
    }
    void removeAllElements() { elements.clear(); }
    const VertexElementList& getElements() const { return elements; }
    std::size_t getElementCount() const { return elements.size(); }
    // Throws ERR_INVALIDPARAMS when index is not below getElementCount().
    const VertexElement& getElement(unsigned short index) const;
    // Null when no element has that semantic and index.
    const VertexElement* findElementBySemantic(VertexElementSemantic semantic, unsigned short index = 0) const;
    // Bytes per vertex of one source: the end of its last-reaching element.
    std::size_t getVertexSize(unsigned short source) const;

private:
    VertexElementList elements;
};

// Which buffer feeds each source index. Indexes are dense in a vector; unbinding keeps the storage.
class TARN_ENGINE_EXPORT VertexBufferBinding {
public:
    // Throws ERR_INVALIDPARAMS for an empty handle. Inline for the common case, binding at the next
    // index, which stream sets do every frame.
    void setBinding(unsigned short index, const HardwareVertexBufferSharedPtr& buffer)
    {
        if (buffer && index == bindings.size())
            bindings.push_back(buffer);
        else
            setBindingAnywhere(index, buffer);
    }
    // Unbinding an unbound index does nothing.
    void unsetBinding(unsigned short index);
    void unsetAllBindings() { bindings.clear(); }
    // Throws ERR_ITEM_NOT_FOUND naming the index when nothing is bound there.
    const HardwareVertexBufferSharedPtr& getBuffer(unsigned short index) const;
    bool isBufferBound(unsigned short index) const;
    // Number of indexes with a buffer bound.
    std::size_t getBufferCount() const;
    // One past the highest index bound so far: where the next binding goes.
    unsigned short getNextIndex() const { return static_cast<unsigned short>(bindings.size()); }

private:
    void setBindingAnywhere(unsigned short index, const HardwareVertexBufferSharedPtr& buffer);

    std::vector<HardwareVertexBufferSharedPtr> bindings;
};

// Vertices: a declaration, a binding of buffers, and the range drawn.
class TARN_ENGINE_EXPORT VertexData {
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // A new vertex data with its own declaration and binding; the buffers are duplicated (bytes
    // copied into new buffers) when copyData is true, shared otherwise.
    std::unique_ptr<VertexData> clone(bool copyData = true) const;

    std::unique_ptr<VertexDeclaration> vertexDeclaration;
    std::unique_ptr<VertexBufferBinding> vertexBufferBinding;
    std::size_t vertexStart = 0;
    std::size_t vertexCount = 0;
};

// Reads one element of a vertex data's vertices on the CPU as up to four floats, a packed colour as its
// bytes over 255: what a render system reads of a draw.
class TARN_ENGINE_EXPORT VertexElementReader {
public:
    // The element of that semantic and index, or none. Throws ERR_INVALIDPARAMS, naming the reader (a render
    // system), when the element's type cannot be read: floats can, and packed colours where colour is true.
    VertexElementReader(const VertexData& data, VertexElementSemantic semantic, unsigned short index, bool colour,
                        const char* reader);

    const VertexElement* getElement() const { return element; }

    // The element of vertex `vertex` (counted from the data's vertexStart) into out; components the element
    // lacks, or all of them when there is no element, keep the values out holds.
    void read(std::size_t vertex, float* out) const
    {
        if (!base)
            return;
        const unsigned char* at = base + vertex * stride;
        if (element->getType() == VET_COLOUR) {
            for (int i = 0; i < 4; ++i)
                out[i] = at[i] / 255.0f;
        } else {
            std::memcpy(out, at, (static_cast<std::size_t>(element->getType()) + 1) * sizeof(float));
        }
    }

private:
    const VertexElement* element = nullptr;
    const unsigned char* base = nullptr;
    std::size_t stride = 0;
};

class TARN_ENGINE_EXPORT IndexData {
public:
    HardwareIndexBufferSharedPtr indexBuffer;
    std::size_t indexStart = 0;
    std::size_t indexCount = 0;
};

// What one draw needs: vertices, optional indexes, and how they form primitives.
class TARN_ENGINE_EXPORT RenderOperation {
public:
    enum OperationType {
        OT_POINT_LIST = 1,
        OT_LINE_LIST = 2,
        OT_LINE_STRIP = 3,
        OT_TRIANGLE_LIST = 4,
        OT_TRIANGLE_STRIP = 5,
        OT_TRIANGLE_FAN = 6,
    };

    VertexData* vertexData = nullptr;
    OperationType operationType = OT_TRIANGLE_LIST;
    bool useIndexes = true;
    IndexData* indexData = nullptr;
};

} // namespace Tarn
