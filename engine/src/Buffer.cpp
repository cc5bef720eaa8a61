/*
 * Keeps vertex and index buffers in main memory and describes how vertices are laid out in them.
 * Storage is allocated at first use and zeroed only as far as it is needed, while writable locks
 * widen a record of changed bytes. HardwareBufferManager creates the buffers and shares two
 * counters with them, one of live buffers and one of bytes held. VertexData joins a declaration,
 * which says where each element lies, to a binding, which says which buffer serves each source.
 * VertexElementReader resolves the two into a base address and a stride.
 */
#include <Tarn/Buffer.h>

#include "SingletonSlot.h"
#include "seam/EngineFaults.h"

#include <Tarn/Exception.h>

#include <algorithm>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Tarn {

namespace {

SingletonSlot<HardwareBufferManager> slot("HardwareBufferManager");

// Serves both as the size from which storage is allocated this way and as its alignment.
constexpr std::size_t HUGE_PAGE = BufferStorageDelete::HUGE_PAGE;

[[noreturn]] void throwOutOfRange(const String& buffer, std::size_t size, std::size_t offset, std::size_t length,
                                  const char* what)
{
    TARN_EXCEPT(ERR_INVALIDPARAMS, String(what) + " of " + std::to_string(length) + " bytes at offset " +
                                       std::to_string(offset) + " reaches past the end of " + buffer + " (" +
                                       std::to_string(size) + " bytes)");
}

[[noreturn]] void throwLocked(const String& buffer, const char* what)
{
    TARN_EXCEPT(ERR_INVALID_STATE, String("Cannot ") + what + " " + buffer + ": it is locked");
}

} // namespace

RenderSystemData::~RenderSystemData() = default;

// ---- HardwareBuffer ----

HardwareBuffer::HardwareBuffer(String name, std::size_t sizeInBytes, Usage usage, bool useShadowBuffer)
    : name(std::move(name)), sizeInBytes(sizeInBytes), usage(usage), shadowBuffer(useShadowBuffer)
{
}

// Mirrors defineTo, which counts the size only when it allocates: a buffer that was never touched
// has nothing to take back.
HardwareBuffer::~HardwareBuffer()
{
    if (bytes && heldBytes)
        *heldBytes -= sizeInBytes;
}

// Keeps the rule that bytes below `defined` have been written or zeroed. In a buffer of 100 bytes,
// a write of 20 at offset 40 zeroes bytes 0 to 39 and moves `defined` to 60; a later read of the
// whole buffer zeroes 60 to 99. It is const because reads need it too, so a first read can
// allocate.
void HardwareBuffer::defineTo(std::size_t end) const
{
    if (!bytes) {
        // A first write of tens of megabytes into 4 KiB pages spends most of its time in the kernel's page
        // faults, several times the copy itself: large storage asks for huge pages where the kernel has them.
        if (sizeInBytes >= HUGE_PAGE) {
            // Storage from the aligned operator new[] must go back through the matching aligned
            // delete, so the deleter is told which kind this is.
            bytes = {static_cast<unsigned char*>(::operator new[](sizeInBytes, std::align_val_t(HUGE_PAGE))),
                     BufferStorageDelete{true}};
#ifdef __linux__
            // Only a hint: without huge pages the storage is slower to fault in, no more.
            (void)madvise(bytes.get(), sizeInBytes, MADV_HUGEPAGE);
#endif
        } else {
            // The array starts uninitialised; `defined` records how much of it may be read.
            bytes.reset(new unsigned char[sizeInBytes]);
        }
        if (heldBytes)
            *heldBytes += sizeInBytes;
    }
    if (end > defined) {
        std::memset(bytes.get() + defined, 0, end - defined);
        defined = end;
    }
}

// For a buffer of 100 bytes, 20 bytes at offset 90 fail because only 10 remain, while 0 bytes at
// offset 100 pass. The offset is compared first, since the subtraction would wrap for a larger
// one.
void HardwareBuffer::checkRange(std::size_t offset, std::size_t length, const char* what) const
{
    // Written so that offset + length cannot overflow.
    if (offset > sizeInBytes || length > sizeInBytes - offset) {
        throwOutOfRange(name, sizeInBytes, offset, length, what);
    }
}

// The state and range checks come before any change, so a refused lock leaves the buffer as it
// was. Even a lock of 0 bytes allocates the storage.
void* HardwareBuffer::lock(std::size_t offset, std::size_t length, LockOptions options)
{
    if (locked) {
        throwLocked(name, "lock");
    }
    checkRange(offset, length, "A lock");
    // The holder may read what it locked.
    defineTo(offset + length);
    // One flag covers the whole buffer: a second lock is refused even when its range does not
    // overlap the first.
    locked = true;
    // Whatever the holder of a writable lock does, the locked bytes count as changed.
    if (options != HBL_READ_ONLY) {
        // A single span is kept, not a list: after locks of bytes 0 to 39 and 80 to 119 it also
        // takes in the gap between them.
        changes.begin = std::min(changes.begin, offset);
        changes.end = std::max(changes.end, offset + length);
        // Once set, the flag survives later locks that do not discard.
        changes.discarded = changes.discarded || options == HBL_DISCARD;
    }
    // Every option, a discarding one included, hands out the buffer's own storage.
    return bytes.get() + offset;
}

// Nothing is copied back, because the holder wrote straight into the storage and lock already
// recorded the change.
void HardwareBuffer::unlock()
{
    if (!locked) {
        TARN_EXCEPT(ERR_INVALID_STATE, "Cannot unlock " + name + ": it is not locked");
    }
    locked = false;
}

void HardwareBuffer::readData(std::size_t offset, std::size_t length, void* dest) const
{
    if (locked) {
        throwLocked(name, "read from");
    }
    checkRange(offset, length, "A read");
    defineTo(offset + length);
    // With a length of 0 the destination may be null, which memcpy does not allow even for 0
    // bytes.
    if (length != 0) {
        std::memcpy(dest, bytes.get() + offset, length);
    }
}

// Readies the storage but copies nothing. The caller must then fill the whole range, since it
// counts as defined from here on and will not be zeroed later.
void HardwareBuffer::prepareWrite(std::size_t offset, std::size_t length)
{
    if (locked) {
        throwLocked(name, "write to");
    }
    checkRange(offset, length, "A write");
    // Only a gap before the write is zeroed: what it covers is about to be written.
    defineTo(offset);
    // The maximum keeps earlier data: with 60 bytes defined, a write of 10 at offset 0 must not
    // lower the mark to 10, or the next full read would zero bytes 10 to 59.
    defined = std::max(defined, offset + length);
}

HardwareVertexBuffer::HardwareVertexBuffer(String name, std::size_t vertexSize, std::size_t numVertices, Usage usage,
                                           bool useShadowBuffer)
    : HardwareBuffer(std::move(name), vertexSize * numVertices, usage, useShadowBuffer), vertexSize(vertexSize),
      numVertices(numVertices)
{
}

// Any type other than IT_16BIT takes 4 bytes an index, so 300 indexes need 600 or 1200 bytes.
HardwareIndexBuffer::HardwareIndexBuffer(String name, IndexType type, std::size_t numIndexes, Usage usage,
                                         bool useShadowBuffer)
    : HardwareBuffer(std::move(name), numIndexes * (type == IT_16BIT ? 2 : 4), usage, useShadowBuffer), type(type),
      numIndexes(numIndexes)
{
}

// ---- HardwareBufferManager ----

HardwareBufferManager::HardwareBufferManager()
    : alive(std::make_shared<std::size_t>(0)), held(std::make_shared<std::size_t>(0))
{
    slot.claim(this);
}

HardwareBufferManager::~HardwareBufferManager()
{
    slot.release();
}

HardwareBufferManager& HardwareBufferManager::getSingleton()
{
    return slot.get();
}

HardwareBufferManager* HardwareBufferManager::getSingletonPtr()
{
    return slot.getPtr();
}

// Arms a failure of the nth creation from now, vertex and index buffers counted together; 0
// disarms it.
void failCreateCall(HardwareBufferManager& manager, std::size_t n)
{
    manager.failCountdown = n;
}

// With a countdown of 3, two creations pass and the third throws. The countdown then rests at 0,
// so later creations succeed again.
void HardwareBufferManager::failIfDue(const char* what)
{
    if (failCountdown != 0 && --failCountdown == 0) {
        TARN_EXCEPT(ERR_INTERNAL_ERROR,
                    String("Injected failure: ") + what + " #" + std::to_string(created + 1) + " was not made");
    }
}

HardwareVertexBufferSharedPtr HardwareBufferManager::createVertexBuffer(std::size_t vertexSize, std::size_t numVertices,
                                                                        HardwareBuffer::Usage usage,
                                                                        bool useShadowBuffer)
{
    // Comes before the allocation, so a failed call leaves no buffer behind and does not use up a
    // number.
    failIfDue("vertex buffer");
    auto* buffer = new HardwareVertexBuffer("vertex buffer #" + std::to_string(created + 1), vertexSize, numVertices,
                                            usage, useShadowBuffer);
    // Storage is allocated only at first use, so setting the counter here is early enough for its
    // bytes to be counted.
    buffer->heldBytes = held;
    // The deleter holds its own share of the counter, so a handle may outlive the manager and
    // still count itself out.
    HardwareVertexBufferSharedPtr handle(buffer, [counter = alive](HardwareVertexBuffer* b) {
        --*counter;
        delete b;
    });
    // `created` only rises and numbers both kinds in one sequence, so a vertex buffer #1 may be
    // followed by an index buffer #2. `alive` falls again when the last handle goes.
    ++created;
    ++*alive;
    return handle;
}

HardwareIndexBufferSharedPtr HardwareBufferManager::createIndexBuffer(HardwareIndexBuffer::IndexType type,
                                                                      std::size_t numIndexes,
                                                                      HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    failIfDue("index buffer");
    auto* buffer = new HardwareIndexBuffer("index buffer #" + std::to_string(created + 1), type, numIndexes, usage,
                                           useShadowBuffer);
    buffer->heldBytes = held;
    HardwareIndexBufferSharedPtr handle(buffer, [counter = alive](HardwareIndexBuffer* b) {
        --*counter;
        delete b;
    });
    ++created;
    ++*alive;
    return handle;
}

// ---- VertexElement, VertexDeclaration, VertexBufferBinding ----

std::size_t VertexElement::getTypeSize(VertexElementType type)
{
    switch (type) {
    case VET_FLOAT1:
        return 4;
    case VET_FLOAT2:
        return 8;
    case VET_FLOAT3:
        return 12;
    case VET_FLOAT4:
        return 16;
    case VET_COLOUR:
        return 4;
    case VET_SHORT1:
        return 2;
    case VET_SHORT2:
        return 4;
    case VET_SHORT3:
        return 6;
    case VET_SHORT4:
        return 8;
    case VET_UBYTE4:
        return 4;
    }
    // Reached only by a value outside the cases above, such as an integer cast to the type.
    TARN_EXCEPT(ERR_INVALIDPARAMS, "Unknown vertex element type " + std::to_string(static_cast<int>(type)));
}

const VertexElement& VertexDeclaration::getElement(unsigned short index) const
{
    if (index >= elements.size()) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Vertex element " + std::to_string(index) + " does not exist (" +
                                           std::to_string(elements.size()) + " elements)");
    }
    return elements[index];
}

// The first match wins. The pointer leads into the declaration's own list, so it must not be kept
// across changes to that list.
const VertexElement* VertexDeclaration::findElementBySemantic(VertexElementSemantic semantic,
                                                              unsigned short index) const
{
    const auto it = std::find_if(elements.begin(), elements.end(), [&](const VertexElement& e) {
        return e.getSemantic() == semantic && e.getIndex() == index;
    });
    return it == elements.end() ? nullptr : &*it;
}

// Takes the furthest end of an element, not the sum of sizes, so gaps count and the order of
// elements does not matter. An element of 16 bytes at offset 24 gives 40; a source with no
// elements gives 0.
std::size_t VertexDeclaration::getVertexSize(unsigned short source) const
{
    std::size_t size = 0;
    for (const VertexElement& e : elements) {
        if (e.getSource() == source) {
            size = std::max(size, e.getOffset() + e.getSize());
        }
    }
    return size;
}

void VertexBufferBinding::setBindingAnywhere(unsigned short index, const HardwareVertexBufferSharedPtr& buffer)
{
    if (!buffer) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Cannot bind an empty buffer handle at index " + std::to_string(index));
    }
    // Skipped indices become null entries: binding index 5 when two entries exist leaves 2, 3 and
    // 4 as holes.
    if (index >= bindings.size()) {
        bindings.resize(index + 1);
    }
    bindings[index] = buffer;
}

// With only 0 and 3 bound, unsetting 3 also drops the holes at 1 and 2 and leaves one entry;
// unsetting 0 leaves a hole there, since 3 is still bound.
void VertexBufferBinding::unsetBinding(unsigned short index)
{
    if (index < bindings.size()) {
        bindings[index].reset();
    }
    // Trailing holes go, so the next index stays one past the highest bound one.
    while (!bindings.empty() && !bindings.back()) {
        bindings.pop_back();
    }
}

const HardwareVertexBufferSharedPtr& VertexBufferBinding::getBuffer(unsigned short index) const
{
    if (!isBufferBound(index)) {
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "No vertex buffer is bound at index " + std::to_string(index));
    }
    return bindings[index];
}

// The range test must come first, as it guards the access to the entry.
bool VertexBufferBinding::isBufferBound(unsigned short index) const
{
    return index < bindings.size() && bindings[index];
}

// Holes are not counted: with indices 0 and 3 bound the result is 2, although the list has four
// entries.
std::size_t VertexBufferBinding::getBufferCount() const
{
    return static_cast<std::size_t>(
        std::count_if(bindings.begin(), bindings.end(), [](const auto& buffer) { return buffer != nullptr; }));
}

// ---- VertexData ----

VertexData::VertexData()
    : vertexDeclaration(std::make_unique<VertexDeclaration>()),
      vertexBufferBinding(std::make_unique<VertexBufferBinding>())
{
}

VertexData::~VertexData() = default;

// The declaration is always copied, so it can be changed on one side alone. Without copyData both
// sides share the buffers, and a write through one shows in the other. With it, each buffer is
// duplicated through the manager, which must then exist. Holes stay at their indices, so the
// declaration's sources still match.
std::unique_ptr<VertexData> VertexData::clone(bool copyData) const
{
    auto copy = std::make_unique<VertexData>();
    *copy->vertexDeclaration = *vertexDeclaration;
    copy->vertexStart = vertexStart;
    copy->vertexCount = vertexCount;
    for (unsigned short i = 0; i < vertexBufferBinding->getNextIndex(); ++i) {
        if (!vertexBufferBinding->isBufferBound(i)) {
            continue;
        }
        const HardwareVertexBufferSharedPtr& source = vertexBufferBinding->getBuffer(i);
        if (!copyData) {
            copy->vertexBufferBinding->setBinding(i, source);
            continue;
        }
        HardwareVertexBufferSharedPtr duplicate = HardwareBufferManager::getSingleton().createVertexBuffer(
            source->getVertexSize(), source->getNumVertices(), source->getUsage(), source->hasShadowBuffer());
        // Copies the whole buffer, not just the vertices in use, so the copied vertexStart still
        // points at the same vertex.
        duplicate->writeData(0, source->getSizeInBytes(), source->data());
        copy->vertexBufferBinding->setBinding(i, duplicate);
    }
    return copy;
}

namespace {

const char* semanticName(VertexElementSemantic semantic)
{
    switch (semantic) {
    case VES_POSITION:
        return "position";
    case VES_NORMAL:
        return "normal";
    case VES_DIFFUSE:
        return "diffuse colour";
    case VES_TEXTURE_COORDINATES:
        return "texture coordinate";
    default:
        return "vertex element";
    }
}

} // namespace

// Does the lookup and the type check once, so that reading a vertex needs only the base and the
// stride. A missing element is no error: the constructor returns early with a null element and
// sets neither of them.
VertexElementReader::VertexElementReader(const VertexData& data, VertexElementSemantic semantic, unsigned short index,
                                         bool colour, const char* reader)
    : element(data.vertexDeclaration->findElementBySemantic(semantic, index))
{
    if (!element)
        return;
    const VertexElementType type = element->getType();
    // Relies on the float types coming first in the enumeration, up to VET_FLOAT4; a type inserted
    // among them would pass as floats. Packed colours pass only where the caller asks for a
    // colour.
    if (!(type <= VET_FLOAT4 || (colour && type == VET_COLOUR)))
        TARN_EXCEPT(ERR_INVALIDPARAMS, String(reader) + " cannot read a " + semanticName(semantic) +
                                           " of vertex element type " + std::to_string(static_cast<int>(type)));
    // Throws when the declaration names a source with no buffer bound.
    const HardwareVertexBuffer& buffer = *data.vertexBufferBinding->getBuffer(element->getSource());
    // The stride is the buffer's vertex size and not the declaration's, so vertices may carry
    // bytes that no element describes.
    stride = buffer.getVertexSize();
    // With vertexStart 2, a stride of 40 and an element offset of 16, the base lies 96 bytes into
    // the buffer, and index 0 means the first vertex in use. Only a plain address is taken here,
    // so the buffer must outlive the reader.
    base = buffer.data() + data.vertexStart * stride + element->getOffset();
}

} // namespace Tarn
