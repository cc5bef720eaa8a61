// QuickStreamOperation, read back the way a renderer sees it: through the render operation it fills, the
// declaration and binding of its vertex data, the bytes of the bound buffers and the buffer manager's counts.
#include <TarnExtension/QuickStreamOperation.h>

#include "AllocationCounter.h"
#include "DirtyHeap.h"
#include "EngineFaults.h"
#include "SceneFixture.h"

#include <Tarn/Exception.h>
#include <Tarn/Render.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Tarn;
using Bytes = std::vector<unsigned char>;

// The slots as the class promises them.
struct SlotRow {
    // Names the slot this row describes. The row's place in the table has to agree with it, since
    // rowOf finds rows by position and does not look at this field.
    QuickStreamSemantic slot;
    VertexElementType type;
    // Size of one vertex in the slot's buffer. The tests derive data lengths and vertex counts
    // from it: 10 positions are 10 * 12 = 120 bytes.
    std::size_t bytesPerVertex;
    VertexElementSemantic semantic;
    // Tells the texture coordinate slots apart, which share one semantic; the other rows have 0.
    unsigned short index;
};

// Kept in the order of the slots' numeric values, which start at 1: QSS_POSITION is row 0 and
// QSS_TEXCOORD7, slot 16, is row 15. Moving a row makes rowOf answer for the wrong slot.
const SlotRow slotRows[] = {
    {QSS_POSITION, VET_FLOAT3, 12, VES_POSITION, 0},
    {QSS_BLEND_WEIGHTS, VET_FLOAT1, 4, VES_BLEND_WEIGHTS, 0},
    {QSS_BLEND_INDICES, VET_UBYTE4, 4, VES_BLEND_INDICES, 0},
    {QSS_NORMAL, VET_FLOAT3, 12, VES_NORMAL, 0},
    {QSS_DIFFUSE, VET_COLOUR, 4, VES_DIFFUSE, 0},
    {QSS_SPECULAR, VET_COLOUR, 4, VES_SPECULAR, 0},
    {QSS_TEXCOORD0, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 0},
    {QSS_BINORMAL, VET_FLOAT3, 12, VES_BINORMAL, 0},
    {QSS_TANGENT, VET_FLOAT3, 12, VES_TANGENT, 0},
    {QSS_TEXCOORD1, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 1},
    {QSS_TEXCOORD2, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 2},
    {QSS_TEXCOORD3, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 3},
    {QSS_TEXCOORD4, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 4},
    {QSS_TEXCOORD5, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 5},
    {QSS_TEXCOORD6, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 6},
    {QSS_TEXCOORD7, VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 7},
};

// Looks a slot up by position. There is no range check, so the slot must be 1 to 16; tests of
// invalid slots have to stay away from this function and from the helpers that call it.
const SlotRow& rowOf(QuickStreamSemantic slot)
{
    return slotRows[slot - 1];
}

// Bytes that differ from stream to stream and from position to position.
Bytes pattern(std::size_t size, unsigned char seed)
{
    Bytes bytes(size);
    // The factor 7 alone would repeat after 256 bytes, so data shifted by 256 would look right.
    // The i / 251 term breaks that: byte 0 is seed, while byte 256 is seed + 1792 + 1, which is
    // seed + 1 modulo 256. The bytes are compared as bytes and need not form sensible floats.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + 7 * i + i / 251);
    return bytes;
}

// Copies a range out of the buffer, so the result stays valid after the buffer is rewritten or
// replaced. Offset and length are in bytes, not vertices or indexes.
Bytes bytesOf(const HardwareBuffer& buffer, std::size_t offset, std::size_t length)
{
    Bytes bytes(length);
    buffer.readData(offset, length, bytes.data());
    return bytes;
}

// Reads the whole capacity, including vertices or indexes the last write did not reach. That lets
// a test notice a stray write behind the new data.
Bytes bytesOf(const HardwareBuffer& buffer)
{
    return bytesOf(buffer, 0, buffer.getSizeInBytes());
}

// Bytes for count vertices of a slot.
Bytes streamData(QuickStreamSemantic slot, unsigned int count, unsigned char seed)
{
    // The count is scaled by the slot's vertex size: 10 vertices of QSS_DIFFUSE give 40 bytes, 10
    // of QSS_POSITION give 120.
    return pattern(count * rowOf(slot).bytesPerVertex, seed);
}

// Compares a declared element with its table row. The offset is 0 because a stream fills a buffer
// of its own, so its data begin at the start of the vertex; source is the binding index the stream
// is expected at. The checks are non-fatal, so one wrong field does not hide the others.
void expectElement(const VertexElement& e, unsigned short source, const SlotRow& row)
{
    EXPECT_EQ(e.getSource(), source);
    EXPECT_EQ(e.getOffset(), 0u);
    EXPECT_EQ(e.getType(), row.type);
    EXPECT_EQ(e.getSemantic(), row.semantic);
    EXPECT_EQ(e.getIndex(), row.index);
}

// What the render operation shows of the vertex side, to tell that a call changed nothing.
struct VertexState {
    // In declaration order, which the comparison respects: the same elements in another order
    // count as a change.
    std::vector<VertexElement> elements;
    // One entry per binding index, null where nothing is bound. The addresses tell which buffers
    // are bound, not what they contain, so a test that cares about contents has to compare the
    // bytes separately.
    std::vector<const HardwareVertexBuffer*> bound;
    std::size_t vertexCount;
    std::size_t indexCount;
    const HardwareIndexBuffer* indexBuffer;

    // Equal only if declaration, bound buffers, both counts and the index buffer all agree. The
    // buffers are compared by identity, so replacing one with an identical one counts as a change.
    bool operator==(const VertexState& o) const
    {
        return elements == o.elements && bound == o.bound && vertexCount == o.vertexCount &&
               indexCount == o.indexCount && indexBuffer == o.indexBuffer;
    }
};

// Gives each test an unprepared object, a render operation to view it through and a starting point
// for counting buffers. A test calls prepare() first; the accessors below it follow pointers that
// only prepare() fills in. Since the operation points at the object's own data, later calls on the
// object show through it without filling it again, until a release makes those pointers stale.
class QuickStreamTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // Taken after the base set-up, so buffers created there do not count as the object's.
        created0 = buffers().getBuffersCreated();
    }

    void TearDown() override
    {
        // The member is destroyed only after TearDown has run, so without this its buffers would
        // outlive the base fixture's tear-down. Tests that have already released the object lose
        // nothing, as releasing twice is allowed.
        quick.ReleaseForDevice();
        SceneFixture::TearDown();
    }

    static HardwareBufferManager& buffers() { return HardwareBufferManager::getSingleton(); }
    // Counts creations and does not fall when buffers are given back, so it shows a replacement
    // that the number of live buffers would hide: a new index buffer raises this by one while 17
    // stay alive.
    std::size_t createdSinceStart() const { return buffers().getBuffersCreated() - created0; }

    // Has to run again after a release, because op then points at data the object no longer holds.
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void prepare()
    {
        ASSERT_TRUE(quick.PrepareForDevice());
        ASSERT_EQ(quick.MakeRenderOperation(op), 1);
        ASSERT_NE(op.vertexData, nullptr);
        ASSERT_NE(op.indexData, nullptr);
    }

    VertexDeclaration& declaration() const { return *op.vertexData->vertexDeclaration; }
    VertexBufferBinding& binding() const { return *op.vertexData->vertexBufferBinding; }
    // The reference follows a pointer held by the binding. Once the stream is unbound and the
    // object has replaced its buffer, it may dangle, so tests that compare across such a step keep
    // the name instead.
    const HardwareVertexBuffer& bound(unsigned short index) const { return *binding().getBuffer(index); }

    // Works the count out from the length of the data: 120 bytes for QSS_POSITION are 120 / 12 =
    // 10 vertices. It goes through rowOf, so it is only for slots 1 to 16.
    bool add(QuickStreamSemantic slot, Bytes& data)
    {
        return quick.AddNewStream(slot, data.data(),
                                  static_cast<unsigned int>(data.size() / rowOf(slot).bytesPerVertex));
    }

    // Takes a snapshot through op, so op must be filled. It copies the element list and the buffer
    // addresses; later changes to the declaration or binding do not reach it.
    VertexState state() const
    {
        VertexState s{declaration().getElements(),
                      {},
                      op.vertexData->vertexCount,
                      op.indexData->indexCount,
                      op.indexData->indexBuffer.get()};
        // Walks by binding index rather than by element, so a gap in the binding would show up as
        // a null entry instead of shifting the later ones.
        for (unsigned short i = 0; i < binding().getNextIndex(); ++i)
            s.bound.push_back(binding().isBufferBound(i) ? binding().getBuffer(i).get() : nullptr);
        return s;
    }

    // Starts unprepared; the tests of the first state depend on that.
    QuickStreamOperation quick;
    // Filled by prepare() and then used as a window on the object's data for the rest of the test.
    RenderOperation op;
    // The manager's creation count at the start of the test, subtracted in createdSinceStart().
    std::size_t created0 = 0;
};

// An object without data answers false to calls that would need some, yet true to EndStram and to
// a release, which have nothing to undo. MakeRenderOperation still returns 1, so callers must look
// at the pointers to learn whether there is anything to draw.
TEST_F(QuickStreamTest, UnpreparedObjectRefusesStreamsAndReleasesNothing)
{
    // Only its address is used, as a non-null value in the render operation. It shows that
    // MakeRenderOperation overwrites both pointers with null rather than leaving them alone, and
    // it is never read through them.
    int dummy = 0;
    std::uint16_t indexes[3] = {0, 1, 2};
    float positions[9] = {};

    // Fresh, and again after a prepare and release: the same answers each time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "new object" : "released object");
        RenderOperation filled;
        filled.vertexData = reinterpret_cast<VertexData*>(&dummy);
        filled.indexData = reinterpret_cast<IndexData*>(&dummy);
        EXPECT_EQ(quick.MakeRenderOperation(filled), 1);
        EXPECT_EQ(filled.vertexData, nullptr);
        EXPECT_EQ(filled.indexData, nullptr);

        // Compared after the refused calls, to show that none of them created a buffer before
        // returning false.
        const std::size_t created = buffers().getBuffersCreated();
        EXPECT_FALSE(quick.StartStream());
        EXPECT_FALSE(quick.AddNewStream(QSS_POSITION, positions, 3));
        EXPECT_FALSE(quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes, 3));
        EXPECT_TRUE(quick.EndStram());
        EXPECT_TRUE(quick.ReleaseForDevice());
        EXPECT_TRUE(quick.ReleaseForDevice());
        EXPECT_EQ(buffers().getBuffersCreated(), created);
        EXPECT_EQ(buffers().getBuffersAlive(), 0u);

        // Makes the second round start from a released object instead of a new one.
        ASSERT_TRUE(quick.PrepareForDevice());
        ASSERT_TRUE(quick.ReleaseForDevice());
    }
}

TEST_F(QuickStreamTest, PrepareMakesSixteenStreamBuffersAndAnIndexBufferButBindsNothing)
{
    // Values set before the call, so that the checks further down can tell whether
    // MakeRenderOperation touched them.
    op.operationType = RenderOperation::OT_LINE_LIST;
    op.useIndexes = false;
    prepare();

    // Sixteen slot buffers and one index buffer, created up front rather than at the first stream.
    EXPECT_EQ(createdSinceStart(), 17u);
    EXPECT_EQ(buffers().getBuffersAlive(), 17u);
    EXPECT_EQ(op.vertexData->vertexStart, 0u);
    // Both counts start at the capacity of the prepared buffers, 1500, not at 0. Later calls are
    // measured against these counts to decide whether a buffer has to grow.
    EXPECT_EQ(op.vertexData->vertexCount, 1500u);
    EXPECT_EQ(op.indexData->indexStart, 0u);
    EXPECT_EQ(op.indexData->indexCount, 1500u);
    // The buffers exist but belong to the object alone at this point: a slot is declared and bound
    // only when a stream is added to it.
    EXPECT_EQ(declaration().getElementCount(), 0u);
    EXPECT_EQ(binding().getNextIndex(), 0u);

    const HardwareIndexBuffer& indexes = *op.indexData->indexBuffer;
    EXPECT_EQ(indexes.getType(), HardwareIndexBuffer::IT_16BIT);
    EXPECT_EQ(indexes.getNumIndexes(), 1500u);
    EXPECT_EQ(indexes.getUsage(), HardwareBuffer::HBU_WRITE_ONLY);
    EXPECT_FALSE(indexes.hasShadowBuffer());

    // The caller's choices of primitive and indexing are its own.
    EXPECT_EQ(op.operationType, RenderOperation::OT_LINE_LIST);
    EXPECT_FALSE(op.useIndexes);

    // Preparing again keeps what is there.
    VertexData* vertexData = op.vertexData;
    // A second call must not replace the data, since render operations filled earlier point at it.
    // The unchanged creation count and the unchanged address show that it does not.
    EXPECT_TRUE(quick.PrepareForDevice());
    EXPECT_EQ(createdSinceStart(), 17u);
    quick.MakeRenderOperation(op);
    EXPECT_EQ(op.vertexData, vertexData);

    // A fresh StartStream has nothing to empty.
    EXPECT_TRUE(quick.StartStream());
    EXPECT_EQ(declaration().getElementCount(), 0u);
    EXPECT_EQ(binding().getNextIndex(), 0u);
}

// Every slot on its own: declared at source 0 with its type, semantic and index, written into a buffer
// of its own whose vertex size is the slot's, exactly count vertices long.
void checkEverySlot(QuickStreamOperation& quick, const RenderOperation& op)
{
    // Comparing addresses at the end is sound because the object keeps its slot buffers while the
    // loop runs; a buffer destroyed in between could have its address used again.
    std::vector<const HardwareVertexBuffer*> seen;
    for (const SlotRow& row : slotRows) {
        SCOPED_TRACE("slot " + std::to_string(row.slot));
        // Twice as many vertices as the real data, with another seed. They fill the area behind
        // the 10 vertices written next, so the tail has known contents to be checked against.
        Bytes before = streamData(row.slot, 20, 0xA0);
        Bytes data = streamData(row.slot, 10, static_cast<unsigned char>(row.slot));
        ASSERT_TRUE(quick.StartStream());
        ASSERT_TRUE(quick.AddNewStream(row.slot, before.data(), 20));
        // Empties the declaration and binding again. Without it the second stream would land at
        // index 1, and the checks for one element at source 0 would fail.
        ASSERT_TRUE(quick.StartStream());
        ASSERT_TRUE(quick.AddNewStream(row.slot, data.data(), 10));
        ASSERT_TRUE(quick.EndStram());

        const VertexDeclaration& declaration = *op.vertexData->vertexDeclaration;
        ASSERT_EQ(declaration.getElementCount(), 1u);
        expectElement(declaration.getElement(0), 0, row);
        ASSERT_EQ(op.vertexData->vertexBufferBinding->getNextIndex(), 1u);
        const HardwareVertexBuffer& buffer = *op.vertexData->vertexBufferBinding->getBuffer(0);
        EXPECT_EQ(buffer.getVertexSize(), row.bytesPerVertex);
        // Compared with the operation's own count instead of a number, so the check holds at
        // whatever capacity the caller has reached.
        EXPECT_EQ(buffer.getNumVertices(), op.vertexData->vertexCount);
        EXPECT_EQ(buffer.getUsage(), HardwareBuffer::HBU_WRITE_ONLY);
        EXPECT_FALSE(buffer.hasShadowBuffer());
        EXPECT_EQ(bytesOf(buffer, 0, data.size()), data);
        // The second half of the first write must survive the second. For QSS_POSITION the first
        // write covers bytes 0 to 239 and the second 0 to 119, so bytes 120 to 239 are compared.
        EXPECT_EQ(bytesOf(buffer, data.size(), data.size()), Bytes(before.begin() + data.size(), before.end()));
        seen.push_back(&buffer);
    }
    // Compares each pair once. With the 16 rows of the table that makes 120 comparisons.
    for (std::size_t i = 0; i < seen.size(); ++i)
        for (std::size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i], seen[j]) << "slots " << i + 1 << " and " << j + 1 << " share a buffer";
}

TEST_F(QuickStreamTest, EachSlotHasItsOwnBufferTypeSemanticAndIndex)
{
    prepare();
    checkEverySlot(quick, op);
    // The largest write in checkEverySlot is 20 vertices, far below 1500, so nothing grows and
    // only the 17 prepared buffers are ever created.
    EXPECT_EQ(createdSinceStart(), 17u) << "data that fit reuse the prepared buffers";
    EXPECT_EQ(op.vertexData->vertexCount, 1500u);
}

TEST_F(QuickStreamTest, BindingIndexesFollowTheOrderOfTheCalls)
{
    prepare();
    // The first two orders use the same slots the other way round, which a binding by slot number
    // could not satisfy. The third leaves gaps between slots and starts with a high one.
    const std::vector<std::vector<QuickStreamSemantic>> orders = {
        {QSS_POSITION, QSS_NORMAL},
        {QSS_NORMAL, QSS_POSITION},
        {QSS_TEXCOORD3, QSS_DIFFUSE, QSS_POSITION, QSS_TEXCOORD0},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE("streams: " + ::testing::PrintToString(order));
        ASSERT_TRUE(quick.StartStream());
        std::vector<Bytes> data;
        for (QuickStreamSemantic slot : order) {
            // The seed depends on the slot, so a mix-up between the buffers of one set shows in
            // the bytes: QSS_POSITION gets 17 and QSS_NORMAL, slot 4, gets 68.
            data.push_back(streamData(slot, 100, static_cast<unsigned char>(17 * slot)));
            ASSERT_TRUE(add(slot, data.back()));
        }
        ASSERT_TRUE(quick.EndStram());

        ASSERT_EQ(declaration().getElementCount(), order.size());
        ASSERT_EQ(binding().getNextIndex(), order.size());
        for (unsigned short b = 0; b < static_cast<unsigned short>(order.size()); ++b) {
            // Element b reads from source b, so the n-th call of a set fixes both the place in the
            // declaration and the binding index.
            expectElement(declaration().getElement(b), b, rowOf(order[b]));
            EXPECT_EQ(bound(b).getVertexSize(), rowOf(order[b]).bytesPerVertex);
            EXPECT_EQ(bytesOf(bound(b), 0, data[b].size()), data[b]);
        }
        EXPECT_EQ(op.vertexData->vertexCount, 1500u);
    }
    EXPECT_EQ(createdSinceStart(), 17u);
}

TEST_F(QuickStreamTest, StartStreamUnbindsAndUndeclaresButKeepsTheBytes)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 10, 1);
    Bytes normals = streamData(QSS_NORMAL, 10, 2);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    ASSERT_TRUE(add(QSS_NORMAL, normals));
    ASSERT_TRUE(quick.EndStram());
    // Kept as a copied name, because StartStream takes the buffer out of the binding and a
    // reference through it would then be unreliable.
    const String positionBuffer = bound(0).getName();

    ASSERT_TRUE(quick.StartStream());
    EXPECT_EQ(declaration().getElementCount(), 0u);
    EXPECT_EQ(binding().getNextIndex(), 0u);

    // Fewer vertices than the first set and another seed: 4 * 12 = 48 bytes replace the start, and
    // 72 of the original 120 bytes must remain behind them.
    Bytes fewer = streamData(QSS_POSITION, 4, 9);
    ASSERT_TRUE(add(QSS_POSITION, fewer));
    ASSERT_EQ(binding().getNextIndex(), 1u);
    expectElement(declaration().getElement(0), 0, rowOf(QSS_POSITION));
    // The slot gets its earlier buffer back after being unbound; the object kept it in the
    // meantime.
    EXPECT_EQ(bound(0).getName(), positionBuffer);
    // The four new vertices, then the six older ones after them.
    Bytes expected = fewer;
    expected.insert(expected.end(), positions.begin() + fewer.size(), positions.end());
    EXPECT_EQ(bytesOf(bound(0), 0, positions.size()), expected);
}

// A slot has one buffer however often it is used in a set. The second write replaces the first, so
// both bindings show the second data, and the duplicate is not refused.
TEST_F(QuickStreamTest, SameSlotTwiceIsWrittenTwiceBoundTwiceAndDeclaredTwice)
{
    prepare();
    Bytes first = streamData(QSS_TEXCOORD2, 50, 3);
    Bytes second = streamData(QSS_TEXCOORD2, 50, 4);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_TEXCOORD2, first));
    ASSERT_TRUE(add(QSS_TEXCOORD2, second));

    // Checked without a call to EndStram: a stream is declared and bound by the time AddNewStream
    // returns.
    ASSERT_EQ(declaration().getElementCount(), 2u);
    expectElement(declaration().getElement(0), 0, rowOf(QSS_TEXCOORD2));
    expectElement(declaration().getElement(1), 1, rowOf(QSS_TEXCOORD2));
    // Compares addresses, so it proves one shared buffer and not just two with equal contents.
    EXPECT_EQ(&bound(0), &bound(1));
    EXPECT_EQ(bytesOf(bound(1), 0, second.size()), second);
}

// A refused call must leave no trace, even where the same arguments with valid data would have
// replaced buffers. The cases combine an invalid argument with a growing count or another index
// type to show that arguments are checked before anything is created.
TEST_F(QuickStreamTest, RejectedCallsReturnFalseAndChangeNothing)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 30, 5);
    std::vector<std::uint16_t> indexes = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes.data(), 6));
    const VertexState before = state();
    // The snapshot holds only buffer addresses, so the contents are kept separately to notice a
    // write into an unchanged buffer.
    const Bytes positionBytes = bytesOf(bound(0));
    const Bytes indexBytes = bytesOf(*op.indexData->indexBuffer);
    const std::size_t created = buffers().getBuffersCreated();

    // As large as the biggest vertex case would need, 4000 vertices of 12 bytes. If a call were
    // accepted by mistake, it would still read within this array and the test would fail in an
    // orderly way.
    Bytes big = pattern(4000 * 12, 6);
    const struct {
        const char* what;
        QuickStreamSemantic slot;
        void* data;
        unsigned int count;
    } vertexCases[] = {
        {"null data", QSS_POSITION, nullptr, 10},
        {"null data, growing count", QSS_NORMAL, nullptr, 4000},
        {"zero count", QSS_POSITION, big.data(), 0},
        {"slot 0", static_cast<QuickStreamSemantic>(0), big.data(), 10},
        {"slot 17", static_cast<QuickStreamSemantic>(17), big.data(), 10},
        {"slot 17, growing count", static_cast<QuickStreamSemantic>(17), big.data(), 4000},
        {"slot -1", static_cast<QuickStreamSemantic>(-1), big.data(), 10},
    };
    for (const auto& c : vertexCases) {
        SCOPED_TRACE(c.what);
        // Calls the object directly: add() would look up slots 0, 17 and -1 outside the table, and
        // it cannot pass null with a non-zero count.
        EXPECT_FALSE(quick.AddNewStream(c.slot, c.data, c.count));
    }
    const struct {
        const char* what;
        HardwareIndexBuffer::IndexType type;
        void* data;
        unsigned int count;
    } indexCases[] = {
        {"null indexes", HardwareIndexBuffer::IT_16BIT, nullptr, 3},
        {"null indexes of another type", HardwareIndexBuffer::IT_32BIT, nullptr, 3},
        {"null indexes, growing count", HardwareIndexBuffer::IT_16BIT, nullptr, 4000},
        {"zero indexes", HardwareIndexBuffer::IT_16BIT, big.data(), 0},
        {"zero indexes of another type", HardwareIndexBuffer::IT_32BIT, big.data(), 0},
    };
    for (const auto& c : indexCases) {
        SCOPED_TRACE(c.what);
        // The current index buffer is 16-bit with 1500 indexes, so a 32-bit type or a count of
        // 4000 would ask for a new one. The refusal has to come before that.
        EXPECT_FALSE(quick.AddIndexStream(c.type, c.data, c.count));
    }

    EXPECT_TRUE(state() == before);
    EXPECT_EQ(bytesOf(bound(0)), positionBytes);
    EXPECT_EQ(bytesOf(*op.indexData->indexBuffer), indexBytes);
    // A buffer made and dropped again would leave the state equal; the creation count gives it
    // away.
    EXPECT_EQ(buffers().getBuffersCreated(), created);
}

TEST_F(QuickStreamTest, GrowthRemakesAllSixteenBuffersWithExactlyTheNewCount)
{
    // One vertex more than the buffers hold already grows them.
    for (unsigned int count : {1501u, 2000u}) {
        SCOPED_TRACE(std::to_string(count) + " vertices");
        // Each round prepares afresh after the release at the end of the last, so both counts are
        // tried against 1500 and not against a capacity already grown.
        prepare();
        const std::size_t created = buffers().getBuffersCreated();
        Bytes exact = streamData(QSS_POSITION, 1500, 7);
        // The boundary case: growth needs a count above the vertex count, so 1500 against 1500
        // reuses the buffer.
        ASSERT_TRUE(quick.StartStream());
        ASSERT_TRUE(add(QSS_POSITION, exact));
        EXPECT_EQ(buffers().getBuffersCreated(), created) << "a count equal to the vertex count fits";
        const String oldPositions = bound(0).getName();

        // Unbinds the old position buffer before the growth. That is why 17 buffers are alive
        // afterwards; one still bound would be kept alive by the binding.
        ASSERT_TRUE(quick.StartStream());
        Bytes grown = streamData(QSS_POSITION, count, 8);
        ASSERT_TRUE(add(QSS_POSITION, grown));
        // The new capacity is the count asked for, without rounding or reserve. Adding one vertex
        // at a time would therefore remake all sixteen buffers on each call.
        EXPECT_EQ(op.vertexData->vertexCount, count);
        EXPECT_EQ(buffers().getBuffersCreated() - created, 16u);
        EXPECT_EQ(buffers().getBuffersAlive(), 17u) << "the sixteen replaced buffers are given back";
        // A new buffer may be placed at the address of a destroyed one, so the name is compared
        // and not the address.
        EXPECT_NE(bound(0).getName(), oldPositions);
        EXPECT_EQ(bound(0).getNumVertices(), count);
        EXPECT_EQ(bytesOf(bound(0)), grown);

        // Every other slot now has as many vertices too, and takes them without another buffer.
        for (const SlotRow& row : slotRows) {
            SCOPED_TRACE("slot " + std::to_string(row.slot));
            Bytes data = streamData(row.slot, count, static_cast<unsigned char>(row.slot));
            ASSERT_TRUE(quick.StartStream());
            ASSERT_TRUE(add(row.slot, data));
            EXPECT_EQ(bound(0).getNumVertices(), count);
            // For 2000 vertices this is 24000 bytes for QSS_POSITION and 8000 for QSS_DIFFUSE: the
            // growth kept each slot's own vertex size.
            EXPECT_EQ(bound(0).getSizeInBytes(), count * row.bytesPerVertex);
            EXPECT_EQ(bytesOf(bound(0)), data);
            // The loop writes the position slot again, so grown has to follow it. Otherwise the
            // later check of the older vertices would compare against data that have been
            // overwritten.
            if (row.slot == QSS_POSITION)
                grown = data;
        }
        EXPECT_EQ(buffers().getBuffersCreated() - created, 16u);

        // A smaller set keeps the count and the older vertices behind the new ones.
        Bytes small = streamData(QSS_POSITION, 100, 9);
        ASSERT_TRUE(quick.StartStream());
        ASSERT_TRUE(add(QSS_POSITION, small));
        // Capacity does not shrink, and the vertex count stays with it. After 100 vertices into a
        // buffer of 2000, the operation still counts 2000, the last 1900 of them from earlier.
        EXPECT_EQ(op.vertexData->vertexCount, count);
        Bytes expected = small;
        expected.insert(expected.end(), grown.begin() + small.size(), grown.end());
        EXPECT_EQ(bytesOf(bound(0)), expected);
        EXPECT_EQ(buffers().getBuffersCreated() - created, 16u);
        ASSERT_TRUE(quick.ReleaseForDevice());
    }
}

TEST_F(QuickStreamTest, OnlyTheSlotsAStreamWritesHoldStorageAndUnwrittenVerticesReadAsZeros)
{
    // Subtracted below, so storage held by anything else before the test does not matter.
    const std::size_t held0 = buffers().getBytesHeld();
    const auto held = [&] { return buffers().getBytesHeld() - held0; };
    const std::size_t position = rowOf(QSS_POSITION).bytesPerVertex;
    const std::size_t normal = rowOf(QSS_NORMAL).bytesPerVertex;
    prepare();
    EXPECT_EQ(held(), 0u) << "seventeen buffers, none written";

    Bytes positions = streamData(QSS_POSITION, 100, 30);
    std::vector<std::uint16_t> indexes(300, 2);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes.data(), 300));
    // One write gives a buffer storage for its full capacity: 1500 * 12 + 1500 * 2 = 21000 bytes,
    // though only 100 vertices and 300 indexes were passed.
    EXPECT_EQ(held(), 1500 * position + 1500 * 2);

    // A set that grows all sixteen buffers: the two it writes hold storage, the replaced ones give theirs back.
    Bytes normals = streamData(QSS_NORMAL, 4000, 31);
    Bytes fewer = streamData(QSS_POSITION, 2500, 32);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_NORMAL, normals));
    // 4000 * 12 + 3000 = 51000. The 18000 bytes of the former position buffer are gone, because
    // growing for the normals replaced that buffer too and its successor has not been written yet.
    EXPECT_EQ(held(), 4000 * normal + 1500 * 2);
    // Uses the 48000 bytes that the next call makes the position buffer take. The zeros checked
    // below should come from the buffer clearing its storage, not from memory that happened to be
    // zero.
    TarnTest::dirtyTheHeap(4000 * position);
    ASSERT_TRUE(add(QSS_POSITION, fewer));
    // Now both written slots have storage for 4000 vertices: 48000 + 48000 + 3000 = 99000 bytes.
    // The second stream fits the grown capacity, so no buffer is replaced.
    EXPECT_EQ(held(), 4000 * normal + 4000 * position + 1500 * 2);
    EXPECT_EQ(buffers().getBuffersAlive(), 17u);

    // The vertices past the 2500 written are drawn (the vertex count is 4000) and read as zeros.
    ASSERT_EQ(op.vertexData->vertexCount, 4000u);
    // Starts from ones, so the zeros expected afterwards must have been read.
    float last[3] = {1, 1, 1};
    VertexElementReader(*op.vertexData, VES_POSITION, 0, false, "test").read(3999, last);
    EXPECT_EQ(std::vector<float>(last, last + 3), std::vector<float>(3, 0.0f));
    Bytes expected = fewer;
    // Lengthens the 2500 * 12 = 30000 written bytes to 48000 with zeros, which is what the whole
    // buffer should contain.
    expected.resize(4000 * position, 0);
    // Positions are at index 1 here because the normals were added first.
    EXPECT_EQ(bytesOf(bound(1)), expected);
}

// Growing in the middle of a set replaces the slot buffers but does not rebind streams already
// added. Those keep their data and their smaller size, so a caller who wants one size throughout
// should add the largest stream first.
TEST_F(QuickStreamTest, GrowthInsideASetLeavesEarlierStreamsOnTheirFormerBuffers)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 100, 10);
    // 1600 is above the 1500 of the prepared buffers, so this second stream triggers the growth
    // while the positions are already bound.
    Bytes normals = streamData(QSS_NORMAL, 1600, 11);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    ASSERT_TRUE(add(QSS_NORMAL, normals));

    EXPECT_EQ(op.vertexData->vertexCount, 1600u);
    EXPECT_EQ(bound(0).getNumVertices(), 1500u);
    EXPECT_EQ(bytesOf(bound(0), 0, positions.size()), positions);
    EXPECT_EQ(bound(1).getNumVertices(), 1600u);
    EXPECT_EQ(bytesOf(bound(1)), normals);
    EXPECT_EQ(buffers().getBuffersAlive(), 18u) << "the binding keeps the former position buffer";
    // A renderer draws only the vertices every bound stream holds.
    EXPECT_EQ(getDrawableRange(op).vertexCount, 1500u);

    // The binding was the last holder of the former position buffer, so emptying it brings the
    // number back from 18 to 17.
    ASSERT_TRUE(quick.StartStream());
    EXPECT_EQ(buffers().getBuffersAlive(), 17u);
}

// A new index buffer is made when the type differs or the count exceeds the current index count;
// otherwise the data go into the existing one. Type alone is enough, so a switch to 32-bit can
// even leave a smaller buffer, and nothing of the former contents is carried over.
TEST_F(QuickStreamTest, IndexStreamFollowsTheGrowthAndTypeRules)
{
    using IT = HardwareIndexBuffer::IndexType;
    struct Step {
        IT type;
        unsigned int count;
        // Whether this step must replace the buffer the previous step left, or the prepared one of
        // 1500 16-bit indexes for the first step.
        bool newBuffer;
        std::size_t capacity; // indexes in the buffer, and the index count
    };
    // The steps of a case build on each other: after 3000 indexes, 2999 fit and the capacity stays
    // 3000, while 1700 after 1600 needs another buffer.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"16-bit, exactly the count", {{IT::IT_16BIT, 1500, false, 1500}}},
        {"16-bit, fewer", {{IT::IT_16BIT, 100, false, 1500}}},
        {"16-bit, one more", {{IT::IT_16BIT, 1501, true, 1501}}},
        {"32-bit, fewer: smaller buffer", {{IT::IT_32BIT, 10, true, 10}}},
        {"32-bit, as many", {{IT::IT_32BIT, 1500, true, 1500}}},
        {"32-bit, then fewer 32-bit", {{IT::IT_32BIT, 10, true, 10}, {IT::IT_32BIT, 5, false, 10}}},
        {"32-bit, then 16-bit", {{IT::IT_32BIT, 10, true, 10}, {IT::IT_16BIT, 10, true, 10}}},
        {"grown, then fewer", {{IT::IT_16BIT, 3000, true, 3000}, {IT::IT_16BIT, 2999, false, 3000}}},
        {"grown, then grown again", {{IT::IT_16BIT, 1600, true, 1600}, {IT::IT_16BIT, 1700, true, 1700}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        unsigned char seed = 1;
        for (const Step& step : c.steps) {
            const std::size_t indexSize = step.type == IT::IT_16BIT ? 2 : 4;
            const String before = op.indexData->indexBuffer->getName();
            // Read before the call, since the old buffer may be gone afterwards. It is used only
            // if the step reuses the buffer.
            const Bytes old = bytesOf(*op.indexData->indexBuffer);
            const std::size_t created = buffers().getBuffersCreated();
            // The seed moves on with each step, so leftovers of an earlier step cannot pass for
            // the new data.
            Bytes data = pattern(step.count * indexSize, seed++);

            ASSERT_TRUE(quick.AddIndexStream(step.type, data.data(), step.count));
            const HardwareIndexBuffer& buffer = *op.indexData->indexBuffer;
            // Names rather than addresses, for a new buffer could be given the address of the one
            // it replaced.
            EXPECT_EQ(buffer.getName() != before, step.newBuffer);
            EXPECT_EQ(buffers().getBuffersCreated() - created, step.newBuffer ? 1u : 0u);
            EXPECT_EQ(buffer.getType(), step.type);
            EXPECT_EQ(buffer.getNumIndexes(), step.capacity);
            EXPECT_EQ(buffer.getUsage(), HardwareBuffer::HBU_WRITE_ONLY);
            EXPECT_FALSE(buffer.hasShadowBuffer());
            // The count is the capacity, not the number passed in: 100 indexes into the prepared
            // buffer leave it at 1500. What the buffer held behind them remains part of the index
            // range.
            EXPECT_EQ(op.indexData->indexCount, step.capacity);
            EXPECT_EQ(op.indexData->indexStart, 0u);
            EXPECT_EQ(bytesOf(buffer, 0, data.size()), data);
            // Only a reused buffer has older contents to keep. For 100 indexes, 200 bytes are new
            // and the remaining 2800 must match; for 1500 the remainder is empty.
            if (!step.newBuffer) {
                EXPECT_EQ(bytesOf(buffer, data.size(), old.size() - data.size()),
                          Bytes(old.begin() + data.size(), old.end()));
            }
        }
        EXPECT_EQ(buffers().getBuffersAlive(), 17u) << "a replaced index buffer is given back";
        ASSERT_TRUE(quick.ReleaseForDevice());
    }
}

// The object keeps no capacity of its own beside these counts. Lowering them through the operation
// makes it grow from the lowered value, although the buffers still hold 1500.
TEST_F(QuickStreamTest, CountsChangedThroughTheRenderOperationAreTheObjectsOwn)
{
    prepare();
    op.vertexData->vertexCount = 10;
    op.indexData->indexCount = 10;
    Bytes positions = streamData(QSS_POSITION, 20, 12);
    std::vector<std::uint16_t> indexes(20, 1);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes.data(), 20));
    // 20 is above the claimed 10, so the buffers are remade for 20 and end up smaller than before.
    EXPECT_EQ(op.vertexData->vertexCount, 20u);
    EXPECT_EQ(bound(0).getNumVertices(), 20u);
    EXPECT_EQ(op.indexData->indexCount, 20u);
    EXPECT_EQ(op.indexData->indexBuffer->getNumIndexes(), 20u);
    // 17 prepared buffers, 16 remade for the vertices and one for the indexes, 34 in total.
    EXPECT_EQ(createdSinceStart(), 17u + 16u + 1u);
}

TEST_F(QuickStreamTest, AWriteBeyondABufferRaisedByTheCallerIsAnEngineErrorNotAnOverrun)
{
    prepare();
    // The caller claims more vertices than the buffers hold, so no growth happens for 2000.
    op.vertexData->vertexCount = 3000;
    // 2000 * 12 = 24000 bytes are to go into a buffer of 18000. The claimed 3000 lets the count
    // pass the growth check, so the buffer's own range check has to stop the write.
    Bytes positions = streamData(QSS_POSITION, 2000, 13);
    ASSERT_TRUE(quick.StartStream());
    // Taken after StartStream, so the binding and declaration are empty and the raised count of
    // 3000 is part of the expected state.
    const VertexState before = state();
    try {
        add(QSS_POSITION, positions);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), Exception::ERR_INVALIDPARAMS);
        EXPECT_NE(e.getDescription().find("vertex buffer"), std::string::npos) << e.getDescription();
    }
    // This holds because the data are written before the stream is bound and declared; with the
    // order reversed, a failed write would leave a stream without valid data.
    EXPECT_TRUE(state() == before) << "nothing bound or declared after the failed write";
}

// A copy shares the source's vertex and index data instead of duplicating them. Whatever one
// object starts or adds is seen by the others and by render operations filled earlier.
TEST_F(QuickStreamTest, ACopyBuildsIntoItsSourcesRenderOperation)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 8, 14);
    Bytes colours = streamData(QSS_DIFFUSE, 8, 15);
    {
        QuickStreamOperation copy(quick);
        RenderOperation copied;
        copy.MakeRenderOperation(copied);
        EXPECT_EQ(copied.vertexData, op.vertexData);
        EXPECT_EQ(copied.indexData, op.indexData);

        // Called on the copy, but it empties the declaration and binding of the source as well,
        // since they are the same ones.
        ASSERT_TRUE(copy.StartStream());
        ASSERT_TRUE(copy.AddNewStream(QSS_POSITION, positions.data(), 8));
        ASSERT_TRUE(copy.EndStram());
        ASSERT_EQ(declaration().getElementCount(), 1u);
        expectElement(declaration().getElement(0), 0, rowOf(QSS_POSITION));
        EXPECT_EQ(bytesOf(bound(0), 0, positions.size()), positions);

        QuickStreamOperation assigned;
        assigned = quick;
        // No StartStream before it, so the stream joins the set begun by the copy. It gets index 1
        // because the next index comes from the shared binding and not from the object that adds.
        ASSERT_TRUE(assigned.AddNewStream(QSS_DIFFUSE, colours.data(), 8));
        ASSERT_EQ(declaration().getElementCount(), 2u);
        expectElement(declaration().getElement(1), 1, rowOf(QSS_DIFFUSE));
        EXPECT_EQ(bytesOf(bound(1), 0, colours.size()), colours);
        EXPECT_EQ(createdSinceStart(), 17u) << "copies share the buffers";
    }
    // The copies are gone; the source still holds everything.
    EXPECT_EQ(buffers().getBuffersAlive(), 17u);
    EXPECT_EQ(bytesOf(bound(0), 0, positions.size()), positions);
}

// Three holders of one object's data (the object, a copy of it and an object assigned from the copy) let
// go in turn, each in the same way: only the last one's going gives the data and the buffers back.
TEST_F(QuickStreamTest, CopiesShareTheDataUntilTheLastHolderLetsGo)
{
    using Holder = std::unique_ptr<QuickStreamOperation>;
    // The four ways an object can give up its share. They take the holder by reference so that one
    // of them can destroy the object; the second argument matters only to the last.
    const struct {
        const char* what;
        std::function<void(Holder&, const QuickStreamOperation& other)> letGo;
    } ways[] = {
        {"released", [](Holder& h, const QuickStreamOperation&) { EXPECT_TRUE(h->ReleaseForDevice()); }},
        {"destroyed", [](Holder& h, const QuickStreamOperation&) { h.reset(); }},
        {"assigned an unprepared object", [](Holder& h, const QuickStreamOperation&) { *h = QuickStreamOperation(); }},
        {"assigned another prepared object", [](Holder& h, const QuickStreamOperation& other) { *h = other; }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        QuickStreamOperation other;
        ASSERT_TRUE(other.PrepareForDevice());
        // The other object's buffers, 17, are the floor for the counts below: 34 alive while the
        // shared data exist, 17 once they are gone.
        const std::size_t othersAlive = buffers().getBuffersAlive();

        Holder source = std::make_unique<QuickStreamOperation>();
        ASSERT_TRUE(source->PrepareForDevice());
        RenderOperation shared;
        // Keeps the addresses of the shared data for comparison with what the holders show later.
        // It does not keep the data alive.
        source->MakeRenderOperation(shared);
        Bytes positions = streamData(QSS_POSITION, 8, 23);
        ASSERT_TRUE(source->StartStream());
        ASSERT_TRUE(source->AddNewStream(QSS_POSITION, positions.data(), 8));
        Holder copy = std::make_unique<QuickStreamOperation>(*source);
        Holder assigned = std::make_unique<QuickStreamOperation>();
        *assigned = *copy;

        // Only the first two let go here, the original owner first. The data must not depend on
        // the object that prepared them.
        for (Holder* holder : {&source, &copy}) {
            way.letGo(*holder, other);
            EXPECT_EQ(buffers().getBuffersAlive(), othersAlive + 17u);
            // Empty only after "destroyed"; the other ways leave an object that can still be
            // asked.
            if (*holder) {
                // Its own share ended, and nothing else.
                RenderOperation own;
                (*holder)->MakeRenderOperation(own);
                // Null after a release or after taking an unprepared object, and the other
                // object's data after the last way; in no case the shared data.
                EXPECT_NE(own.vertexData, shared.vertexData);
                EXPECT_NE(own.indexData, shared.indexData);
            }
        }

        // The one left holds the same data, with what was written before, and builds on into it.
        RenderOperation held;
        assigned->MakeRenderOperation(held);
        // Fatal, because the lines below follow these pointers.
        ASSERT_EQ(held.vertexData, shared.vertexData);
        ASSERT_EQ(held.indexData, shared.indexData);
        EXPECT_EQ(bytesOf(*held.vertexData->vertexBufferBinding->getBuffer(0), 0, positions.size()), positions);
        Bytes normals = streamData(QSS_NORMAL, 8, 24);
        std::uint16_t indexes[] = {0, 1, 2};
        // Added without StartStream, so it continues the set that the source began before it let
        // go and is placed at index 1.
        ASSERT_TRUE(assigned->AddNewStream(QSS_NORMAL, normals.data(), 8));
        ASSERT_TRUE(assigned->AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes, 3));
        ASSERT_EQ(held.vertexData->vertexDeclaration->getElementCount(), 2u);
        expectElement(held.vertexData->vertexDeclaration->getElement(1), 1, rowOf(QSS_NORMAL));
        EXPECT_EQ(bytesOf(*held.vertexData->vertexBufferBinding->getBuffer(1), 0, normals.size()), normals);
        EXPECT_EQ(bytesOf(*held.indexData->indexBuffer, 0, sizeof indexes),
                  Bytes(reinterpret_cast<unsigned char*>(indexes), reinterpret_cast<unsigned char*>(indexes + 3)));

        way.letGo(assigned, other);
        EXPECT_EQ(buffers().getBuffersAlive(), othersAlive) << "the last holder gives everything back";
        // Those that took the other object's data hold it now, with the other object itself.
        source.reset();
        // Holders that took the other object's data only add shares to it, so dropping them
        // changes no count while that object still has its own.
        copy.reset();
        assigned.reset();
        EXPECT_EQ(buffers().getBuffersAlive(), othersAlive);
        ASSERT_TRUE(other.ReleaseForDevice());
        EXPECT_EQ(buffers().getBuffersAlive(), 0u);
    }
}

TEST_F(QuickStreamTest, SelfAssignmentKeepsTheShare)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 8, 25);
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    // The assignment goes through a reference because some compilers warn about assigning a
    // variable to itself by name.
    QuickStreamOperation& alias = quick;
    quick = alias;

    RenderOperation after;
    quick.MakeRenderOperation(after);
    // This object is the only holder here. An assignment that gave up its share before taking the
    // new one would have destroyed the data it was about to keep.
    EXPECT_EQ(after.vertexData, op.vertexData);
    EXPECT_EQ(after.indexData, op.indexData);
    EXPECT_EQ(buffers().getBuffersAlive(), 17u);
    // Normals have the same 12 bytes per vertex as positions, so the same 96 bytes serve for both.
    ASSERT_TRUE(quick.AddNewStream(QSS_NORMAL, positions.data(), 8));
    EXPECT_EQ(bytesOf(bound(1), 0, positions.size()), positions);
    ASSERT_TRUE(quick.ReleaseForDevice());
    // One release is enough to free everything, so the self-assignment did not add a share either.
    EXPECT_EQ(buffers().getBuffersAlive(), 0u);
}

// Preparing after a release must bring back the initial state, with nothing left of an earlier
// index type, binding or capacity.
TEST_F(QuickStreamTest, ReleaseGivesEverythingBackAndPreparingAgainStartsAfresh)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 5, 16);
    Bytes normals = streamData(QSS_NORMAL, 5, 17);
    std::uint32_t indexes[] = {0, 1, 2};
    ASSERT_TRUE(quick.StartStream());
    ASSERT_TRUE(add(QSS_POSITION, positions));
    ASSERT_TRUE(add(QSS_NORMAL, normals));
    // Another type than the prepared 16-bit, so three indexes are enough to replace the index
    // buffer. That is the extra creation counted further down.
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_32BIT, indexes, 3));

    ASSERT_TRUE(quick.ReleaseForDevice());
    EXPECT_EQ(buffers().getBuffersAlive(), 0u);
    RenderOperation released;
    EXPECT_EQ(quick.MakeRenderOperation(released), 1);
    EXPECT_EQ(released.vertexData, nullptr);
    EXPECT_EQ(released.indexData, nullptr);
    EXPECT_TRUE(quick.ReleaseForDevice());

    prepare();
    // 17 at first, one 32-bit index buffer and 17 for the second prepare: 35 creations, of which
    // 17 are alive.
    EXPECT_EQ(createdSinceStart(), 2u * 17u + 1u);
    EXPECT_EQ(buffers().getBuffersAlive(), 17u);
    EXPECT_EQ(op.vertexData->vertexCount, 1500u);
    // The type falls back to 16-bit; the 32-bit choice went away with the released data.
    EXPECT_EQ(op.indexData->indexBuffer->getType(), HardwareIndexBuffer::IT_16BIT);
    checkEverySlot(quick, op);
    EXPECT_EQ(createdSinceStart(), 2u * 17u + 1u);
}

// The manager fails its n-th buffer from now on; the call must throw and leave the object usable.
void expectEngineFailure(std::size_t n, const std::function<void()>& call)
{
    // Armed just before the call, so n counts the buffers of this call alone.
    failCreateCall(HardwareBufferManager::getSingleton(), n);
    EXPECT_THROW(call(), Exception);
    // Disarms the failure for the calls that follow. EXPECT_THROW catches what the call throws and
    // does not leave the function, so this line is reached even if the expectation fails.
    failCreateCall(HardwareBufferManager::getSingleton(), 0);
}

TEST_F(QuickStreamTest, AFailedPrepareLeavesTheObjectUnpreparedAndNothingBehind)
{
    // The first, a middle and the last stream buffer, then the index buffer; fresh and after a release.
    for (bool released : {false, true}) {
        for (std::size_t n : {1u, 9u, 16u, 17u}) {
            SCOPED_TRACE((released ? "released, buffer " : "fresh, buffer ") + std::to_string(n));
            if (released) {
                ASSERT_TRUE(quick.PrepareForDevice());
                ASSERT_TRUE(quick.ReleaseForDevice());
            }
            // For n = 9, eight buffers have already been created when the ninth fails. They must
            // be given back, as the next check shows, and the object must not keep a half-filled
            // set.
            expectEngineFailure(n, [&] { quick.PrepareForDevice(); });
            EXPECT_EQ(buffers().getBuffersAlive(), 0u);
            RenderOperation none;
            quick.MakeRenderOperation(none);
            EXPECT_EQ(none.vertexData, nullptr);
            EXPECT_EQ(none.indexData, nullptr);
            EXPECT_FALSE(quick.StartStream());
            EXPECT_TRUE(quick.ReleaseForDevice());

            // The failure leaves nothing in the way of a later attempt: the same object prepares
            // completely and all its slots work.
            prepare();
            checkEverySlot(quick, op);
            ASSERT_TRUE(quick.ReleaseForDevice());
        }
    }
}

// Growth makes the new buffers before it gives up any old one, so a failure at any of the tried
// places leaves the old set and its count in use. Replacing slot by slot would leave some buffers
// with 2000 vertices and others with 1500.
TEST_F(QuickStreamTest, AFailedGrowthKeepsEverySlotsBufferAndTheCount)
{
    for (std::size_t n : {1u, 8u, 16u}) {
        SCOPED_TRACE("buffer " + std::to_string(n) + " of the growth fails");
        prepare();
        Bytes positions = streamData(QSS_POSITION, 10, 21);
        ASSERT_TRUE(quick.StartStream());
        ASSERT_TRUE(add(QSS_POSITION, positions));
        const VertexState before = state();

        Bytes grown = streamData(QSS_NORMAL, 2000, 22);
        // The snapshot was taken with positions bound; the failing stream would have become index
        // 1. If n is 8, seven new buffers exist when the exception comes, and the live count of 17
        // shows that they were dropped.
        expectEngineFailure(n, [&] { add(QSS_NORMAL, grown); });
        EXPECT_TRUE(state() == before);
        EXPECT_EQ(buffers().getBuffersAlive(), 17u);
        // Writes to all slots in turn and compares their buffers with the vertex count, so it
        // would find a single slot that had already been switched. It leaves the last slot bound,
        // hence the StartStream below.
        checkEverySlot(quick, op);

        // The growth succeeds once the engine does.
        ASSERT_TRUE(quick.StartStream());
        ASSERT_TRUE(add(QSS_NORMAL, grown));
        EXPECT_EQ(op.vertexData->vertexCount, 2000u);
        EXPECT_EQ(bytesOf(bound(0)), grown);
        ASSERT_TRUE(quick.ReleaseForDevice());
    }
}

TEST_F(QuickStreamTest, AFailedIndexBufferKeepsTheFormerOne)
{
    prepare();
    std::vector<std::uint16_t> few = {3, 1, 4, 1, 5};
    // Fits the prepared 16-bit buffer, so this creates nothing and only puts known contents into
    // it.
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, few.data(), 5));
    const String name = op.indexData->indexBuffer->getName();

    std::vector<std::uint32_t> wide(2000, 9);
    // Type and count both call for a new buffer, and it is the only one the call creates, so
    // failing the first covers the whole call.
    expectEngineFailure(1, [&] { quick.AddIndexStream(HardwareIndexBuffer::IT_32BIT, wide.data(), 2000); });
    ASSERT_NE(op.indexData->indexBuffer, nullptr);
    EXPECT_EQ(op.indexData->indexBuffer->getName(), name);
    EXPECT_EQ(op.indexData->indexCount, 1500u);
    std::vector<std::uint16_t> read(5);
    // Five 16-bit indexes take 10 bytes. Reading them back shows that the former contents
    // survived, not just the buffer.
    op.indexData->indexBuffer->readData(0, 10, read.data());
    EXPECT_EQ(read, few);

    // The same arguments work once the manager does, and only now do type and count change.
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_32BIT, wide.data(), 2000));
    EXPECT_EQ(op.indexData->indexBuffer->getType(), HardwareIndexBuffer::IT_32BIT);
    EXPECT_EQ(op.indexData->indexCount, 2000u);
}

TEST_F(QuickStreamTest, AnIndexedMeshOfFourAttributesDrawsFromItsStreams)
{
    prepare();
    // A unit square of four corners, drawn as two triangles that share the edge between corners 0
    // and 2.
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::uint32_t colours[] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::uint16_t indexes[] = {0, 1, 2, 0, 2, 3};

    ASSERT_TRUE(quick.StartStream());
    // The cast is needed because the parameter is a pointer to non-const data.
    ASSERT_TRUE(quick.AddNewStream(QSS_POSITION, const_cast<float*>(positions), 4));
    ASSERT_TRUE(quick.AddNewStream(QSS_NORMAL, const_cast<float*>(normals), 4));
    ASSERT_TRUE(quick.AddNewStream(QSS_DIFFUSE, const_cast<std::uint32_t*>(colours), 4));
    ASSERT_TRUE(quick.AddNewStream(QSS_TEXCOORD0, const_cast<float*>(uvs), 4));
    ASSERT_TRUE(quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, const_cast<std::uint16_t*>(indexes), 6));
    ASSERT_TRUE(quick.EndStram());

    // Looks the elements up by semantic, so the reads below use the declared source and do not
    // assume the order in which the streams were added.
    const VertexElement* position = declaration().findElementBySemantic(VES_POSITION);
    const VertexElement* colour = declaration().findElementBySemantic(VES_DIFFUSE);
    const VertexElement* uv = declaration().findElementBySemantic(VES_TEXTURE_COORDINATES, 0);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(uv, nullptr);

    // Vertex 2 as a renderer reads it, attribute by attribute.
    float p[3];
    // Offset and length are in bytes: vertex 2 starts at 2 * 12 = 24. Its position is (1, 1, 0).
    bound(position->getSource()).readData(2 * 12, 12, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 1.0f);
    std::uint32_t c;
    // Read as one 32-bit value, as it was written, so the check does not depend on the order of
    // the channels.
    bound(colour->getSource()).readData(2 * 4, 4, &c);
    EXPECT_EQ(c, colours[2]);
    float t[2];
    bound(uv->getSource()).readData(2 * 8, 8, t);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], 1.0f);
    std::uint16_t third;
    // The sixth index, at byte 10, is the last corner of the second triangle and names vertex 3.
    op.indexData->indexBuffer->readData(5 * 2, 2, &third);
    EXPECT_EQ(third, 3u);
}

// Refilling streams of unchanged size must cost no heap allocation, since that is what happens
// frame after frame. The sizes stay within the prepared capacity: 1000 vertices, and 1500 indexes,
// which is just the limit.
TEST_F(QuickStreamTest, ASteadyStreamSetAllocatesNothing)
{
    prepare();
    Bytes positions = streamData(QSS_POSITION, 1000, 18);
    Bytes normals = streamData(QSS_NORMAL, 1000, 19);
    Bytes uvs = streamData(QSS_TEXCOORD0, 1000, 20);
    std::vector<std::uint16_t> indexes(1500, 7);

    // Results are gathered in a flag and checked after the loop, which keeps the test framework's
    // own allocations out of the measured span.
    bool ok = true;
    std::size_t allocations = 0;
    for (int set = 0; set < 3; ++set) {
        const std::size_t before = TarnTest::allocationCount();
        // Once a call has failed, the remaining ones are skipped; the count would then mean
        // little, but the check of the flag reports the failure.
        ok = ok && quick.StartStream();
        ok = ok && add(QSS_POSITION, positions);
        ok = ok && add(QSS_NORMAL, normals);
        ok = ok && add(QSS_TEXCOORD0, uvs);
        ok = ok && quick.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes.data(), 1500);
        ok = ok && quick.EndStram();
        // The first set may size the declaration's and the binding's storage.
        if (set > 0)
            allocations += TarnTest::allocationCount() - before;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(allocations, 0u);
    // Three and not nine: each set began by emptying the declaration, so repeated sets do not pile
    // up elements.
    EXPECT_EQ(declaration().getElementCount(), 3u);
}

} // namespace
