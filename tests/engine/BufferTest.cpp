/*
 * Exercises the engine's hardware buffers and the vertex classes built on them, with expected
 * bytes, sizes and counts worked out by hand. A manager makes the buffers, numbers them and
 * tallies how many are alive and how many bytes they hold, while a buffer gets its storage only
 * when its bytes are first touched. Tests write or lock a range, then read it back through the
 * public calls and compare. The later tests build on this: bindings hold counted references to
 * buffers, vertex data clones them or shares them, and changed ranges are handed over once. Order
 * matters in many tests, because names, tallies and lock state carry over from one line to the
 * next.
 */
#include "DirtyHeap.h"
#include "ExpectTarnException.h"

#include <Tarn/Buffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::throwsTarn;

// GoogleTest builds a new fixture for each test, so buffer numbers and tallies start afresh. Names
// such as "vertex buffer #1" in the tests depend on that.
class BufferTest : public ::testing::Test {
protected:
    HardwareBufferManager manager;

    // The defaults give 12 * 4 = 48 bytes, the size that the tests calling this without arguments
    // count on.
    HardwareVertexBufferSharedPtr vertices(std::size_t vertexSize = 12, std::size_t count = 4)
    {
        return manager.createVertexBuffer(vertexSize, count, HardwareBuffer::HBU_WRITE_ONLY);
    }

    // This goes through readData, so it makes the storage if there is none yet, and it throws
    // while the buffer is locked. Call it only after unlock, and not before a check that storage
    // is still missing.
    static std::vector<unsigned char> contents(const HardwareBuffer& buffer)
    {
        std::vector<unsigned char> bytes(buffer.getSizeInBytes());
        buffer.readData(0, bytes.size(), bytes.data());
        return bytes;
    }
};

TEST_F(BufferTest, NewBuffersAreZeroFilledAndKeepTheirSettings)
{
    // 12 bytes for each of 5 vertices make the 60 bytes expected below.
    HardwareVertexBufferSharedPtr v = manager.createVertexBuffer(12, 5, HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    EXPECT_EQ(v->getSizeInBytes(), 60u);
    EXPECT_EQ(v->getVertexSize(), 12u);
    EXPECT_EQ(v->getNumVertices(), 5u);
    EXPECT_EQ(v->getUsage(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    EXPECT_TRUE(v->hasShadowBuffer());
    EXPECT_FALSE(v->isLocked());
    EXPECT_EQ(contents(*v), std::vector<unsigned char>(60, 0));
    EXPECT_EQ(v->getName(), "vertex buffer #1");

    const struct {
        HardwareIndexBuffer::IndexType type;
        std::size_t indexSize;
    } types[] = {{HardwareIndexBuffer::IT_16BIT, 2}, {HardwareIndexBuffer::IT_32BIT, 4}};
    // These two index buffers take numbers 2 and 3 although nothing here checks their names, which
    // is why the next vertex buffer is number 4.
    for (const auto& t : types) {
        HardwareIndexBufferSharedPtr i = manager.createIndexBuffer(t.type, 7, HardwareBuffer::HBU_DYNAMIC);
        EXPECT_EQ(i->getType(), t.type);
        EXPECT_EQ(i->getIndexSize(), t.indexSize);
        EXPECT_EQ(i->getNumIndexes(), 7u);
        EXPECT_EQ(i->getSizeInBytes(), 7 * t.indexSize);
        EXPECT_EQ(i->getUsage(), HardwareBuffer::HBU_DYNAMIC);
        EXPECT_FALSE(i->hasShadowBuffer());
        EXPECT_EQ(contents(*i), std::vector<unsigned char>(7 * t.indexSize, 0));
    }
    // Vertex and index buffers draw on one counter, so the number goes on from 4 to 5 when the
    // kind changes.
    EXPECT_EQ(vertices()->getName(), "vertex buffer #4");
    EXPECT_EQ(manager.createIndexBuffer(HardwareIndexBuffer::IT_16BIT, 1, HardwareBuffer::HBU_STATIC)->getName(),
              "index buffer #5");
}

TEST_F(BufferTest, WriteThenReadBytes)
{
    HardwareVertexBufferSharedPtr v = vertices(4, 4);
    const unsigned char pattern[] = {1, 2, 3, 4, 5, 6};
    // Six bytes from offset 5 fill bytes 5 to 10, across the borders between 4-byte vertices:
    // ranges are counted in bytes and need not fall on a vertex.
    v->writeData(5, sizeof pattern, pattern);
    EXPECT_EQ(contents(*v), (std::vector<unsigned char>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0}));

    unsigned char middle[3] = {};
    // Byte 6 holds the second value of the pattern, so three bytes from there are 2, 3, 4.
    v->readData(6, 3, middle);
    EXPECT_EQ(std::vector<unsigned char>(middle, middle + 3), (std::vector<unsigned char>{2, 3, 4}));

    // The last byte, an empty range at the very end, and a discarding write keep to the range given.
    const unsigned char last = 9;
    v->writeData(15, 1, &last);
    // Offset 16 equals the size, which is allowed as long as the length is 0, and then the pointer
    // may be null.
    v->writeData(16, 0, nullptr);
    v->readData(16, 0, nullptr);
    v->writeData(0, 2, pattern, true);
    // The discarding write replaced only bytes 0 and 1. The earlier pattern from byte 5 on and the
    // 9 at byte 15 are still there.
    EXPECT_EQ(contents(*v), (std::vector<unsigned char>{1, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 9}));
    EXPECT_EQ(v->data()[15], 9);
}

TEST_F(BufferTest, IndexesReadBackAtTheirSize)
{
    // 65535 has all its 16 bits set, so reading it through a signed type would not give the same
    // index back. The 32-bit set does the same with 4294967295 and adds 70000, which would be cut
    // short in 16 bits.
    const std::uint16_t shorts[] = {7, 65535, 0, 300};
    HardwareIndexBufferSharedPtr small =
        manager.createIndexBuffer(HardwareIndexBuffer::IT_16BIT, 4, HardwareBuffer::HBU_WRITE_ONLY);
    small->writeData(0, sizeof shorts, shorts);
    const std::uint32_t longs[] = {70000, 4294967295u, 1};
    HardwareIndexBufferSharedPtr large =
        manager.createIndexBuffer(HardwareIndexBuffer::IT_32BIT, 3, HardwareBuffer::HBU_WRITE_ONLY);
    large->writeData(0, sizeof longs, longs);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(small->getIndex(i), shorts[i]) << i;
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(large->getIndex(i), longs[i]) << i;
}

TEST_F(BufferTest, AccessOutsideTheBufferIsRefusedNamingBufferAndRange)
{
    HardwareVertexBufferSharedPtr v = vertices(4, 4); // 16 bytes, "vertex buffer #1"
    const unsigned char marker = 7;
    v->writeData(0, 1, &marker);
    const std::vector<unsigned char> before = contents(*v);
    // The filler makes a refused read visible: had it copied anything before throwing, some 0xAA
    // would be gone.
    std::vector<unsigned char> scratch(64, 0xAA);

    // {17, 0} is empty but starts past the end, so it is refused where {16, 0} is accepted. In the
    // last two, offset plus length wraps round, 1 + SIZE_MAX to 0 and SIZE_MAX + 2 to 1, so a
    // bounds check that simply adds them would let them through.
    const struct {
        std::size_t offset;
        std::size_t length;
    } ranges[] = {{0, 17}, {16, 1}, {17, 0}, {12, 8}, {1, SIZE_MAX}, {SIZE_MAX, 2}};
    for (const auto& r : ranges) {
        // Built anew for each range, since the lambdas capture r by reference.
        const struct {
            const char* what;
            std::function<void()> call;
        } calls[] = {
            {"read", [&] { v->readData(r.offset, r.length, scratch.data()); }},
            {"write", [&] { v->writeData(r.offset, r.length, scratch.data()); }},
            {"lock", [&] { v->lock(r.offset, r.length, HardwareBuffer::HBL_NORMAL); }},
        };
        for (const auto& c : calls) {
            EXPECT_TRUE(throwsTarn(c.call, Exception::ERR_INVALIDPARAMS,
                                   {"vertex buffer #1", std::to_string(r.offset), std::to_string(r.length), "16"}))
                << c.what << " at " << r.offset << " of " << r.length;
            // A refused lock must not leave the buffer locked, or the calls of the next range
            // would fail for the wrong reason.
            EXPECT_FALSE(v->isLocked()) << c.what;
        }
    }
    EXPECT_EQ(contents(*v), before);
    EXPECT_EQ(scratch, std::vector<unsigned char>(64, 0xAA));
}

TEST_F(BufferTest, EveryLockOptionHandsOutTheSameStorage)
{
    HardwareVertexBufferSharedPtr v = vertices(12, 10);
    // Asking for the data pointer makes the storage, so the address is settled before the first
    // lock.
    const unsigned char* storage = v->data();
    for (HardwareBuffer::LockOptions option : {HardwareBuffer::HBL_NORMAL, HardwareBuffer::HBL_DISCARD,
                                               HardwareBuffer::HBL_READ_ONLY, HardwareBuffer::HBL_NO_OVERWRITE}) {
        // Without a range the lock covers the whole buffer and returns its first byte. It has to
        // be undone before the next lock, as locks do not nest.
        EXPECT_EQ(v->lock(option), storage) << option;
        EXPECT_TRUE(v->isLocked());
        v->unlock();
        // The pointer returned is already moved to the offset: 24 bytes in is the start of the
        // third 12-byte vertex.
        EXPECT_EQ(v->lock(24, 12, option), storage + 24) << option;
        v->unlock();
    }
    EXPECT_EQ(v->data(), storage);
}

TEST_F(BufferTest, WritesThroughALockAreKept)
{
    HardwareVertexBufferSharedPtr v = vertices(12, 2);
    const float point[] = {1.5f, -2, 3};
    // Offset 12 is the second of the two vertices, and three floats fill it exactly.
    std::memcpy(v->lock(12, 12, HardwareBuffer::HBL_DISCARD), point, sizeof point);
    v->unlock();
    float back[3] = {};
    v->readData(12, 12, back);
    EXPECT_EQ(std::vector<float>(back, back + 3), std::vector<float>(point, point + 3));

    // A discarding lock reuses the bytes; what was not rewritten is still there.
    float* whole = static_cast<float*>(v->lock(HardwareBuffer::HBL_DISCARD));
    // Float 3 lies at byte 12, the first one written through the earlier lock.
    EXPECT_EQ(whole[3], 1.5f);
    whole[0] = 8;
    v->unlock();
    // Only 4 bytes are read, so just back[0] changes.
    v->readData(0, 4, back);
    EXPECT_EQ(back[0], 8);
}

TEST_F(BufferTest, LockRulesNameTheBuffer)
{
    // The buffer returned here dies at once but has used up number 1.
    vertices();
    HardwareVertexBufferSharedPtr v = vertices(); // "vertex buffer #2"
    unsigned char byte = 1;
    EXPECT_TRUE(throwsTarn([&] { v->unlock(); }, Exception::ERR_INVALID_STATE, {"vertex buffer #2"}));

    v->lock(HardwareBuffer::HBL_NORMAL);
    EXPECT_TRUE(
        throwsTarn([&] { v->lock(HardwareBuffer::HBL_DISCARD); }, Exception::ERR_INVALID_STATE, {"vertex buffer #2"}));
    // Reading and writing are refused during a lock even for the thread that holds it; inside a
    // lock the bytes are reached through the returned pointer only.
    EXPECT_TRUE(throwsTarn([&] { v->readData(0, 1, &byte); }, Exception::ERR_INVALID_STATE, {"vertex buffer #2"}));
    EXPECT_TRUE(throwsTarn([&] { v->writeData(0, 1, &byte); }, Exception::ERR_INVALID_STATE, {"vertex buffer #2"}));
    // The three refused calls left the first lock in place, so one unlock is still due and is
    // enough.
    EXPECT_TRUE(v->isLocked());
    v->unlock();
    EXPECT_FALSE(v->isLocked());
    v->writeData(0, 1, &byte);
    // Byte 1 was never written, so the read must turn the 1 held in the variable into 0, which
    // also proves that the read took place.
    v->readData(1, 1, &byte);
    EXPECT_EQ(byte, 0);
}

TEST_F(BufferTest, ManagerCountsBuffersMadeAndAlive)
{
    EXPECT_EQ(manager.getBuffersCreated(), 0u);
    EXPECT_EQ(manager.getBuffersAlive(), 0u);
    HardwareVertexBufferSharedPtr a = vertices();
    HardwareIndexBufferSharedPtr b =
        manager.createIndexBuffer(HardwareIndexBuffer::IT_32BIT, 3, HardwareBuffer::HBU_STATIC);
    // It raises the count of buffers made to 3 but not the count of those alive, which stays at 2.
    vertices(); // dropped at once
    EXPECT_EQ(manager.getBuffersCreated(), 3u);
    EXPECT_EQ(manager.getBuffersAlive(), 2u);

    HardwareVertexBufferSharedPtr shared = a;
    // Dropping one of two references changes no tally; the buffer counts as alive until the last
    // one goes.
    a.reset();
    EXPECT_EQ(manager.getBuffersAlive(), 2u); // still held
    shared.reset();
    b.reset();
    EXPECT_EQ(manager.getBuffersAlive(), 0u);
    EXPECT_EQ(manager.getBuffersCreated(), 3u);
}

// Each first access, on a buffer of 48 bytes that holds no storage yet: the bytes it shows or leaves, and
// every byte read afterwards; only what was written is not zero.
TEST_F(BufferTest, StorageIsMadeOnFirstNeedAndBytesNotWrittenReadAsZeros)
{
    using Bytes = std::vector<unsigned char>;
    const Bytes written = {1, 2, 3, 4, 5, 6, 7, 8};
    // Builds the expected 48 bytes: zeros with the eight written values laid over them from the
    // given offset. For offset 20 that means zeros in 0 to 19 and again in 28 to 47.
    const auto withWritten = [&](std::size_t at) {
        Bytes expected(48, 0);
        std::copy(written.begin(), written.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
        return expected;
    };
    // Each entry is the very first touch of a new buffer, so each way of reaching the bytes has to
    // make and clear the storage by itself. Writes return an empty list because they show nothing,
    // and the zero check on what was shown then holds trivially.
    const struct {
        const char* what;
        std::function<Bytes(HardwareBuffer&)> firstAccess; // what it shows of the bytes
        Bytes after;
    } cases[] = {
        {"a write at the start",
         [&](HardwareBuffer& b) {
             b.writeData(0, 8, written.data());
             return Bytes();
         },
         withWritten(0)},
        {"a write past a gap",
         [&](HardwareBuffer& b) {
             b.writeData(20, 8, written.data());
             return Bytes();
         },
         withWritten(20)},
        {"a write at the end",
         [&](HardwareBuffer& b) {
             b.writeData(40, 8, written.data());
             return Bytes();
         },
         withWritten(40)},
        {"a read",
         [](HardwareBuffer& b) {
             // Filled with a value other than zero, so that zeros afterwards can only have come
             // from the buffer.
             Bytes part(16, 0xCD);
             b.readData(8, 16, part.data());
             return part;
         },
         Bytes(48, 0)},
        {"a discarding lock",
         [](HardwareBuffer& b) {
             // The bytes are copied out before unlock, while the lock still entitles the caller to
             // use the pointer.
             const auto* at = static_cast<const unsigned char*>(b.lock(16, 32, HardwareBuffer::HBL_DISCARD));
             Bytes locked(at, at + 32);
             b.unlock();
             return locked;
         },
         Bytes(48, 0)},
        {"the data pointer", [](HardwareBuffer& b) { return Bytes(b.data(), b.data() + 48); }, Bytes(48, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer dies at the end of each round, and so the count of bytes held is back at 0
        // for the next one.
        HardwareVertexBufferSharedPtr v = vertices(12, 4);
        EXPECT_FALSE(v->hasStorage());
        EXPECT_EQ(manager.getBytesHeld(), 0u);
        // 48 is the size of the storage that the next line makes. The call belongs between
        // creating the buffer and touching it, since afterwards the storage exists already.
        TarnTest::dirtyTheHeap(48);
        const Bytes shown = c.firstAccess(*v);
        EXPECT_EQ(shown, Bytes(shown.size(), 0));
        EXPECT_TRUE(v->hasStorage());
        // Even a read of 16 bytes makes all 48: storage comes whole or not at all.
        EXPECT_EQ(manager.getBytesHeld(), 48u);
        EXPECT_EQ(contents(*v), c.after);
        EXPECT_EQ(Bytes(v->data(), v->data() + 48), c.after);
    }
    EXPECT_EQ(manager.getBytesHeld(), 0u) << "storage is given back with its buffer";

    // Index buffers the same way: an index not written yet reads as 0.
    HardwareIndexBufferSharedPtr indexes =
        manager.createIndexBuffer(HardwareIndexBuffer::IT_32BIT, 6, HardwareBuffer::HBU_WRITE_ONLY);
    // 6 indexes of 4 bytes are 24 bytes, the size of the storage about to be made.
    TarnTest::dirtyTheHeap(24);
    const std::uint32_t first = 9;
    indexes->writeData(0, sizeof first, &first);
    EXPECT_EQ(indexes->getIndex(0), 9u);
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_EQ(indexes->getIndex(i), 0u) << i;
}

// Storage of a huge page (2 MiB) or more is made aligned to one, so that the kernel can back it with huge
// pages; it reads and writes as any other and goes back to the allocator it came from.
TEST_F(BufferTest, LargeStorageStartsOnAHugePageAndHoldsWhatWasWritten)
{
    const std::size_t huge = std::size_t(2) << 20;
    // With 4-byte vertices these are 2097148 bytes, 4 short of a huge page; exactly 2097152; and
    // 6291476, which is three pages and 20 bytes. The first two pin down the limit, and the third
    // shows that the size need not be a multiple of a page.
    for (const std::size_t count : {huge / 4 - 1, huge / 4, 3 * huge / 4 + 5}) {
        SCOPED_TRACE(count);
        HardwareVertexBufferSharedPtr v = vertices(4, count);
        const std::uint32_t last = 0xA5A5A5A5;
        // Writing only the last vertex makes the whole storage and leaves the rest to be read as
        // zeros.
        v->writeData((count - 1) * 4, 4, &last);
        const auto at = reinterpret_cast<std::uintptr_t>(v->data());
        // The comparison works both ways: the smallest buffer is expected not to start on a huge
        // page, and the other two must.
        EXPECT_EQ(at % huge == 0, count * 4 >= huge) << "aligned to a huge page exactly when it is one or more";
        std::uint32_t read = 0;
        v->readData((count - 1) * 4, 4, &read);
        EXPECT_EQ(read, last);
        // The division comes first, so the offset is that of a whole vertex near the middle: for
        // 524287 vertices it is 262143 * 4 = 1048572.
        v->readData(count / 2 * 4, 4, &read);
        EXPECT_EQ(read, 0u) << "a byte before the one written reads as zero";
        EXPECT_EQ(manager.getBytesHeld(), count * 4);
    }
    EXPECT_EQ(manager.getBytesHeld(), 0u);
}

TEST_F(BufferTest, ManagerCountsTheBytesItsLiveBuffersHold)
{
    // Full storage would be 1200 bytes here, 8000 for the unused buffer and 60 for the indexes;
    // the totals below are sums of these.
    HardwareVertexBufferSharedPtr used = vertices(12, 100);
    HardwareVertexBufferSharedPtr unused = vertices(8, 1000);
    HardwareIndexBufferSharedPtr indexes =
        manager.createIndexBuffer(HardwareIndexBuffer::IT_16BIT, 30, HardwareBuffer::HBU_WRITE_ONLY);
    EXPECT_EQ(manager.getBytesHeld(), 0u) << "made, never used";

    const std::vector<unsigned char> bytes(1200, 5);
    used->writeData(0, 12, bytes.data());
    EXPECT_EQ(manager.getBytesHeld(), 1200u) << "a write of one vertex makes the whole storage";
    used->writeData(0, 1200, bytes.data());
    indexes->writeData(0, 60, bytes.data());
    // 1200 + 60. The second write to the vertex buffer finds its storage in place and adds
    // nothing.
    EXPECT_EQ(manager.getBytesHeld(), 1260u) << "storage is made once";
    EXPECT_FALSE(unused->hasStorage());

    // A clone reads its source and holds storage of its own.
    VertexData data;
    data.vertexBufferBinding->setBinding(0, used);
    // Called without an argument, clone copies the buffers, which adds another 1200 bytes: 1260 +
    // 1200 = 2460. The unused buffer is not bound, so it is not copied and still holds nothing.
    const std::unique_ptr<VertexData> copy = data.clone();
    EXPECT_EQ(manager.getBytesHeld(), 2460u);

    used.reset();
    EXPECT_EQ(manager.getBytesHeld(), 2460u) << "the binding still holds it";
    // This drops the last reference to the source buffer and frees its 1200 bytes. With the 60 of
    // the indexes gone too, the 1200 that remain belong to the clone.
    data.vertexBufferBinding->unsetAllBindings();
    indexes.reset();
    EXPECT_EQ(manager.getBytesHeld(), 1200u);
}

// Uses no fixture, because the test has to decide itself when each manager dies.
TEST(BufferLifetime, BufferMayOutliveItsManager)
{
    HardwareVertexBufferSharedPtr survivor;
    {
        HardwareBufferManager first;
        survivor = first.createVertexBuffer(4, 1, HardwareBuffer::HBU_STATIC);
    }
    HardwareBufferManager second;
    HardwareVertexBufferSharedPtr fresh = second.createVertexBuffer(4, 1, HardwareBuffer::HBU_STATIC);
    const unsigned char byte = 3;
    // The first manager is gone by now, yet the write still has to make storage and count it, so
    // the tally must live as long as the buffer does.
    survivor->writeData(0, 1, &byte);
    fresh->writeData(0, 1, &byte);
    survivor.reset(); // counts itself out of the first manager's tally, not the second's
    EXPECT_EQ(second.getBuffersAlive(), 1u);
    EXPECT_EQ(second.getBytesHeld(), 4u);
    EXPECT_EQ(second.getBuffersCreated(), 1u);
    // Each manager numbers its own buffers, so the second one starts at 1 again.
    EXPECT_EQ(fresh->getName(), "vertex buffer #1");
}

TEST(VertexElement, TypeSizes)
{
    const struct {
        VertexElementType type;
        std::size_t bytes;
    } cases[] = {
        {VET_FLOAT1, 4}, {VET_FLOAT2, 8}, {VET_FLOAT3, 12}, {VET_FLOAT4, 16}, {VET_COLOUR, 4},
        {VET_SHORT1, 2}, {VET_SHORT2, 4}, {VET_SHORT3, 6},  {VET_SHORT4, 8},  {VET_UBYTE4, 4},
    };
    // The size is asked for twice, from the static table and through an element, so that the two
    // cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_EQ(VertexElement::getTypeSize(c.type), c.bytes) << c.type;
        EXPECT_EQ(VertexElement(0, 0, c.type, VES_POSITION).getSize(), c.bytes) << c.type;
    }
    // Values outside the table are refused rather than given a size of 0, and the message has to
    // contain the value passed.
    for (int unknown : {10, -1, 99})
        EXPECT_TRUE(throwsTarn([&] { VertexElement::getTypeSize(static_cast<VertexElementType>(unknown)); },
                               Exception::ERR_INVALIDPARAMS, {std::to_string(unknown)}));
}

TEST(VertexDeclaration, ElementsInOrderFoundAndSized)
{
    VertexDeclaration decl;
    // The reference is compared before more elements are added, since growing the list may move
    // its elements.
    const VertexElement& first = decl.addElement(0, 0, VET_FLOAT3, VES_POSITION);
    EXPECT_EQ(first, VertexElement(0, 0, VET_FLOAT3, VES_POSITION, 0));
    decl.addElement(0, 12, VET_FLOAT3, VES_NORMAL);
    decl.addElement(1, 0, VET_FLOAT2, VES_TEXTURE_COORDINATES, 0);
    decl.addElement(1, 8, VET_FLOAT2, VES_TEXTURE_COORDINATES, 3);
    decl.addElement(2, 4, VET_COLOUR, VES_DIFFUSE);

    ASSERT_EQ(decl.getElementCount(), 5u);
    EXPECT_EQ(decl.getElement(1).getSemantic(), VES_NORMAL);
    EXPECT_EQ(decl.getElements()[3].getIndex(), 3);
    // The second element starts at 12 and is 12 long, so the vertex ends at 24. Only elements of
    // the source asked for count.
    EXPECT_EQ(decl.getVertexSize(0), 24u);
    EXPECT_EQ(decl.getVertexSize(1), 16u);
    EXPECT_EQ(decl.getVertexSize(2), 8u); // up to the end of the element, offset included
    // A source without elements has size 0 and is no error.
    EXPECT_EQ(decl.getVertexSize(7), 0u);

    const VertexElement* tex3 = decl.findElementBySemantic(VES_TEXTURE_COORDINATES, 3);
    ASSERT_NE(tex3, nullptr);
    EXPECT_EQ(tex3->getOffset(), 8u);
    // The semantic is there with indexes 0 and 3, but both semantic and index must match. Failing
    // that the result is null, unlike getElement, which throws.
    EXPECT_EQ(decl.findElementBySemantic(VES_TEXTURE_COORDINATES, 1), nullptr);
    EXPECT_EQ(decl.findElementBySemantic(VES_TANGENT), nullptr);

    EXPECT_TRUE(throwsTarn([&] { decl.getElement(5); }, Exception::ERR_INVALIDPARAMS, {"5"}));
}

TEST(VertexDeclaration, ClearingKeepsTheStorage)
{
    VertexDeclaration decl;
    for (int i = 0; i < 4; ++i)
        decl.addElement(static_cast<unsigned short>(i), 0, VET_FLOAT3, VES_POSITION);
    // Kept only to compare addresses. Four elements fit where four were before, so clearing and
    // refilling must not allocate again.
    const VertexElement* storage = decl.getElements().data();
    for (int round = 0; round < 3; ++round) {
        decl.removeAllElements();
        EXPECT_EQ(decl.getElementCount(), 0u);
        for (int i = 0; i < 4; ++i)
            decl.addElement(static_cast<unsigned short>(i), 0, VET_FLOAT2, VES_NORMAL);
        EXPECT_EQ(decl.getElements().data(), storage) << round;
    }
}

TEST_F(BufferTest, BindingTracksBuffersByIndex)
{
    VertexBufferBinding binding;
    EXPECT_EQ(binding.getNextIndex(), 0);
    EXPECT_EQ(binding.getBufferCount(), 0u);

    HardwareVertexBufferSharedPtr a = vertices(), b = vertices();
    binding.setBinding(0, a);
    EXPECT_EQ(binding.getNextIndex(), 1);
    EXPECT_EQ(a.use_count(), 2); // the binding holds its own reference

    // Index 3 leaves 1 and 2 empty. The next index counts from the highest one bound and becomes
    // 4, while the buffer count covers only the two really bound.
    binding.setBinding(3, b);
    EXPECT_EQ(binding.getNextIndex(), 4);
    EXPECT_EQ(binding.getBufferCount(), 2u);
    EXPECT_TRUE(binding.isBufferBound(3));
    EXPECT_FALSE(binding.isBufferBound(1));
    // Asking whether an index is bound is allowed for any index, even far past the last. Fetching
    // a buffer from a gap, 2, or from past the end, 9, throws the same error.
    EXPECT_FALSE(binding.isBufferBound(200));
    EXPECT_EQ(binding.getBuffer(3), b);
    EXPECT_TRUE(throwsTarn([&] { binding.getBuffer(2); }, Exception::ERR_ITEM_NOT_FOUND, {"2"}));
    EXPECT_TRUE(throwsTarn([&] { binding.getBuffer(9); }, Exception::ERR_ITEM_NOT_FOUND, {"9"}));

    binding.setBinding(0, b); // rebinding replaces and releases the old buffer
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(binding.getBuffer(0), b);

    binding.unsetBinding(3);
    // Removing index 3 also drops the gaps below it, so the next index falls from 4 to 1 and not
    // to 3.
    EXPECT_EQ(binding.getNextIndex(), 1); // one past the highest still bound
    binding.unsetBinding(2);              // nothing there: nothing happens
    binding.unsetBinding(50);
    EXPECT_EQ(binding.getBufferCount(), 1u);

    // Null is not a way to unbind; it is refused, and the binding stays as it was.
    EXPECT_TRUE(throwsTarn([&] { binding.setBinding(1, nullptr); }, Exception::ERR_INVALIDPARAMS, {"1"}));
    EXPECT_EQ(binding.getNextIndex(), 1);

    binding.unsetAllBindings();
    EXPECT_EQ(binding.getNextIndex(), 0);
    EXPECT_EQ(binding.getBufferCount(), 0u);
    EXPECT_EQ(b.use_count(), 1);
    binding.setBinding(binding.getNextIndex(), a);
    EXPECT_EQ(binding.getBuffer(0), a);
}

TEST_F(BufferTest, VertexDataStartsEmpty)
{
    VertexData data;
    // The declaration and the binding exist from the start and can be used without a null check,
    // whereas the pointers of a render operation and the index buffer begin as null.
    ASSERT_NE(data.vertexDeclaration, nullptr);
    ASSERT_NE(data.vertexBufferBinding, nullptr);
    EXPECT_EQ(data.vertexDeclaration->getElementCount(), 0u);
    EXPECT_EQ(data.vertexBufferBinding->getBufferCount(), 0u);
    EXPECT_EQ(data.vertexStart, 0u);
    EXPECT_EQ(data.vertexCount, 0u);

    const RenderOperation op;
    EXPECT_EQ(op.vertexData, nullptr);
    EXPECT_EQ(op.indexData, nullptr);
    const IndexData indexes;
    EXPECT_EQ(indexes.indexBuffer, nullptr);
    EXPECT_EQ(indexes.indexCount, 0u);
}

TEST_F(BufferTest, VertexDataCloneCopiesOrSharesBuffers)
{
    VertexData data;
    data.vertexStart = 2;
    data.vertexCount = 3;
    data.vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
    // Sources 0 and 2 leave a gap at 1, which the clone has to keep, because elements refer to
    // buffers by that number.
    data.vertexDeclaration->addElement(2, 0, VET_COLOUR, VES_DIFFUSE);
    HardwareVertexBufferSharedPtr positions =
        manager.createVertexBuffer(12, 5, HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    HardwareVertexBufferSharedPtr colours = manager.createVertexBuffer(4, 5, HardwareBuffer::HBU_DYNAMIC);
    std::vector<unsigned char> bytes(60);
    std::iota(bytes.begin(), bytes.end(), 1);
    positions->writeData(0, 60, bytes.data());
    // The colours get the values 41 to 60, so the two buffers hold different bytes and a mix-up
    // would show.
    colours->writeData(0, 20, bytes.data() + 40);
    data.vertexBufferBinding->setBinding(0, positions);
    data.vertexBufferBinding->setBinding(2, colours);

    const std::unique_ptr<VertexData> deep = data.clone(true);
    // Two originals and one copy of each.
    EXPECT_EQ(manager.getBuffersCreated(), 4u);
    EXPECT_EQ(deep->vertexStart, 2u);
    EXPECT_EQ(deep->vertexCount, 3u);
    // The elements are equal, but the next line requires a separate declaration object.
    EXPECT_EQ(deep->vertexDeclaration->getElements(), data.vertexDeclaration->getElements());
    EXPECT_NE(deep->vertexDeclaration, data.vertexDeclaration);
    EXPECT_EQ(deep->vertexBufferBinding->getNextIndex(), 3);
    EXPECT_FALSE(deep->vertexBufferBinding->isBufferBound(1));
    const HardwareVertexBufferSharedPtr& copy = deep->vertexBufferBinding->getBuffer(0);
    ASSERT_NE(copy, positions);
    EXPECT_EQ(copy->getVertexSize(), 12u);
    EXPECT_EQ(copy->getNumVertices(), 5u);
    EXPECT_EQ(copy->getUsage(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    EXPECT_TRUE(copy->hasShadowBuffer());
    EXPECT_EQ(contents(*copy), contents(*positions));
    EXPECT_EQ(contents(*deep->vertexBufferBinding->getBuffer(2)), contents(*colours));

    // The copy's bytes are its own.
    const unsigned char zero = 0;
    copy->writeData(0, 1, &zero);
    EXPECT_EQ(contents(*positions)[0], 1);

    // A shallow clone makes no buffer, so the count stays at 4 and both bindings point to the same
    // two. The declaration is still its own: clearing it below leaves the original's two elements
    // alone.
    const std::unique_ptr<VertexData> shallow = data.clone(false);
    EXPECT_EQ(manager.getBuffersCreated(), 4u);
    EXPECT_EQ(shallow->vertexBufferBinding->getBuffer(0), positions);
    EXPECT_EQ(shallow->vertexBufferBinding->getBuffer(2), colours);
    EXPECT_EQ(shallow->vertexDeclaration->getElementCount(), 2u);
    shallow->vertexDeclaration->removeAllElements();
    EXPECT_EQ(data.vertexDeclaration->getElementCount(), 2u);
}

// Writes and writable locks widen the range of changed bytes until a render system takes it; a read-only
// lock changes nothing; a discarding write or lock says the rest may go.
TEST_F(BufferTest, WritesAndLocksMarkTheBytesTheyChangeUntilTaken)
{
    struct Step {
        const char* what;
        std::function<void(HardwareBuffer&)> run;
    };
    const unsigned char bytes[48] = {};
    // Returns a step that locks and unlocks without touching a byte, as the range is marked by the
    // lock itself. The inner lambda captures by value because it outlives this call's parameters.
    const auto unlocked = [](std::size_t offset, std::size_t length, HardwareBuffer::LockOptions option) {
        return [=](HardwareBuffer& b) {
            b.lock(offset, length, option);
            b.unlock();
        };
    };
    // One range is kept, not a list: writes to 30..40 and 4..6 merge into 4..40, which takes in
    // the untouched bytes between them. The end is exclusive, so 12 bytes from offset 8 give
    // 8..20.
    const struct {
        std::vector<Step> steps;
        std::size_t begin, end;
        bool discarded;
    } cases[] = {
        {{{"write 8..20", [&](HardwareBuffer& b) { b.writeData(8, 12, bytes); }}}, 8, 20, false},
        {{{"write 30..40", [&](HardwareBuffer& b) { b.writeData(30, 10, bytes); }},
          {"write 4..6", [&](HardwareBuffer& b) { b.writeData(4, 2, bytes); }}},
         4,
         40,
         false},
        {{{"discarding write 0..48", [&](HardwareBuffer& b) { b.writeData(0, 48, bytes, true); }}}, 0, 48, true},
        {{{"normal lock 12..24", unlocked(12, 12, HardwareBuffer::HBL_NORMAL)}}, 12, 24, false},
        {{{"discarding lock 0..48", unlocked(0, 48, HardwareBuffer::HBL_DISCARD)}}, 0, 48, true},
        {{{"no-overwrite lock 40..48", unlocked(40, 8, HardwareBuffer::HBL_NO_OVERWRITE)}}, 40, 48, false},
    };
    for (const auto& c : cases) {
        HardwareVertexBufferSharedPtr v = vertices();
        EXPECT_TRUE(v->takeChanges().empty()) << "a new buffer";
        std::string trace;
        for (const Step& step : c.steps) {
            trace += std::string(step.what) + "; ";
            step.run(*v);
        }
        SCOPED_TRACE(trace);
        const HardwareBuffer::Changes changes = v->takeChanges();
        EXPECT_EQ(changes.begin, c.begin);
        EXPECT_EQ(changes.end, c.end);
        EXPECT_EQ(changes.discarded, c.discarded);
        // Taking the changes resets both the range and the discarded flag, so a second taker gets
        // nothing.
        const HardwareBuffer::Changes again = v->takeChanges();
        EXPECT_TRUE(again.empty());
        EXPECT_FALSE(again.discarded);
    }

    HardwareVertexBufferSharedPtr v = vertices();
    v->lock(0, 48, HardwareBuffer::HBL_READ_ONLY);
    v->unlock();
    EXPECT_TRUE(v->takeChanges().empty()) << "a read-only lock";
}

// A render system's data for a buffer goes with the buffer, and a new one replaces the old.
TEST_F(BufferTest, RenderSystemDataDiesWithTheBuffer)
{
    struct Tracked : RenderSystemData {
        explicit Tracked(int& alive) : alive(alive) { ++alive; }
        ~Tracked() override { --alive; }
        int& alive;
    };
    // Declared before the buffer so that it outlives it; the destructor of the data writes to it
    // through a reference.
    int alive = 0;
    HardwareVertexBufferSharedPtr v = vertices();
    EXPECT_EQ(v->getRenderSystemData(), nullptr);
    v->setRenderSystemData(std::make_unique<Tracked>(alive));
    ASSERT_NE(v->getRenderSystemData(), nullptr);
    // The count rises to 2 while the new object is made and falls back to 1 when the buffer lets
    // the old one go.
    v->setRenderSystemData(std::make_unique<Tracked>(alive));
    EXPECT_EQ(alive, 1);
    v.reset();
    EXPECT_EQ(alive, 0);
}

} // namespace
