// QuickStreamOperation driven by the fuzzer: objects made, copied, assigned and destroyed; prepared and
// released; stream sets with slots valid and not, null data, counts of 0, equal to, below and above the
// current ones, both index types; counts changed through the render operation; the buffer manager made
// to fail on a chosen call. A model of what the class promises (the slot table, the growth and index
// rules, copies sharing vertex and index data but each keeping its own list of stream buffers, the data
// living while any holder keeps its share) is compared after every call with what the engine holds:
// counts, declaration, binding, buffer sizes and bytes, and the number of buffers alive. Shares end by
// release through any holder, by assignment over it and by destruction; every input ends with the
// objects destroyed, unreleased, in an order it picks, after which no buffer may be left.
#include "EngineFaults.h"
#include "FuzzSupport.h"

#include <TarnExtension/QuickStreamOperation.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace Tarn;
using TarnFuzz::Input;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned slotCount = 16;
constexpr std::size_t initialCount = 1500;
constexpr unsigned maxCount = 4000;
constexpr unsigned objectCount = 4;
constexpr unsigned maxCalls = 64;

struct Slot {
    VertexElementType type;
    std::size_t bytesPerVertex;
    VertexElementSemantic semantic;
    unsigned short index;
};

const Slot slots[slotCount] = {
    {VET_FLOAT3, 12, VES_POSITION, 0},
    {VET_FLOAT1, 4, VES_BLEND_WEIGHTS, 0},
    {VET_UBYTE4, 4, VES_BLEND_INDICES, 0},
    {VET_FLOAT3, 12, VES_NORMAL, 0},
    {VET_COLOUR, 4, VES_DIFFUSE, 0},
    {VET_COLOUR, 4, VES_SPECULAR, 0},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 0},
    {VET_FLOAT3, 12, VES_BINORMAL, 0},
    {VET_FLOAT3, 12, VES_TANGENT, 0},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 1},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 2},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 3},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 4},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 5},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 6},
    {VET_FLOAT2, 8, VES_TEXTURE_COORDINATES, 7},
};

std::size_t indexSize(HardwareIndexBuffer::IndexType type)
{
    return type == HardwareIndexBuffer::IT_16BIT ? 2 : 4;
}

// One engine buffer as the model knows it: how many elements it holds, and the bytes known at its start.
struct BufferModel {
    std::size_t count;
    Bytes known;

    void write(const Bytes& data)
    {
        if (data.size() >= known.size())
            known = data;
        else
            std::copy(data.begin(), data.end(), known.begin());
    }
};
using BufferRef = std::shared_ptr<BufferModel>;

// The vertex data and index data that one PrepareForDevice made, shared by the copies of that object;
// it lives while one of them holds it.
struct Group {
    VertexData* vertexData = nullptr;
    IndexData* indexData = nullptr;
    std::size_t vertexCount = initialCount;
    std::size_t indexCount = initialCount;
    struct Binding {
        unsigned slot;
        BufferRef buffer;
    };
    std::vector<Binding> bindings;
    HardwareIndexBuffer::IndexType indexType = HardwareIndexBuffer::IT_16BIT;
    BufferRef indexBuffer;
};

// An object of the class and the model beside it: its group (none while unprepared) and its own
// list of stream buffers, which a copy copies.
struct Object {
    std::unique_ptr<QuickStreamOperation> quick;
    std::shared_ptr<Group> group;
    BufferRef streams[slotCount];

    bool exists() const { return quick != nullptr; }
    bool prepared() const { return group != nullptr; }
};

class Run {
public:
    explicit Run(Input& in) : in(in) {}

    void operator()()
    {
        for (unsigned call = 0; call < maxCalls && in.more(); ++call) {
            step();
            verify();
        }
        finish();
    }

private:
    HardwareBufferManager& buffers() const { return HardwareBufferManager::getSingleton(); }

    Object& pick() { return objects[in.below(objectCount)]; }

    // Whether the next buffer the class asks for is the one armed to fail.
    bool nextCreateFails()
    {
        if (failIn == 0)
            return false;
        return --failIn == 0;
    }

    template <typename F>
    void expectEngineFailure(Exception::ExceptionCodes code, F&& call)
    {
        bool thrown = false;
        try {
            call();
        } catch (const Exception& e) {
            FUZZ_CHECK(e.getNumber() == code);
            thrown = true;
        }
        FUZZ_CHECK(thrown);
    }

    Bytes pattern(std::size_t size)
    {
        const std::uint8_t seed = in.byte();
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(seed + 31 * i + i / 253);
        return bytes;
    }

    unsigned count(std::size_t current)
    {
        const unsigned near = static_cast<unsigned>(std::min<std::size_t>(current, maxCount));
        switch (in.byte() % 6) {
        case 0:
            return 0;
        case 1:
            return 1 + in.below(64);
        case 2:
            return near;
        case 3:
            return near + 1 + in.below(16);
        case 4:
            return near > 0 ? near - 1 : 0;
        default:
            return 1 + in.below(maxCount);
        }
    }

    void step()
    {
        Object& o = pick();
        switch (in.byte() % 13) {
        case 0:
            make(o);
            break;
        case 1:
            copy(o, pick());
            break;
        case 2:
            assign(o, pick());
            break;
        case 3:
            destroy(o);
            break;
        case 4:
            prepare(o);
            break;
        case 5:
            startStream(o);
            break;
        case 6:
        case 7:
            addStream(o);
            break;
        case 8:
            addIndexes(o);
            break;
        case 9:
            if (o.exists())
                FUZZ_CHECK(o.quick->EndStram());
            break;
        case 10:
            release(o);
            break;
        case 11:
            changeCounts(o);
            break;
        default:
            failIn = 1 + in.below(40);
            failCreateCall(buffers(), failIn);
            break;
        }
    }

    void make(Object& o)
    {
        if (o.exists())
            return;
        o.quick = std::make_unique<QuickStreamOperation>();
        o.group.reset();
        std::fill(std::begin(o.streams), std::end(o.streams), nullptr);
    }

    void copy(Object& o, const Object& source)
    {
        if (o.exists() || !source.exists())
            return;
        o.quick = std::make_unique<QuickStreamOperation>(*source.quick);
        o.group = source.group;
        std::copy(std::begin(source.streams), std::end(source.streams), std::begin(o.streams));
    }

    // The target's share ends (freeing its data when it was the last holder), and it takes the source's.
    void assign(Object& o, const Object& source)
    {
        if (!o.exists() || !source.exists())
            return;
        *o.quick = *source.quick;
        o.group = source.group;
        std::copy(std::begin(source.streams), std::end(source.streams), std::begin(o.streams));
    }

    // Unreleased: the destructor ends the share as a release would.
    void destroy(Object& o)
    {
        if (!o.exists())
            return;
        o.quick.reset();
        o.group.reset();
        std::fill(std::begin(o.streams), std::end(o.streams), nullptr);
    }

    void prepare(Object& o)
    {
        if (!o.exists())
            return;
        if (o.prepared()) {
            FUZZ_CHECK(o.quick->PrepareForDevice());
            return;
        }
        for (unsigned k = 0; k <= slotCount; ++k) {
            if (nextCreateFails()) {
                // A failed preparation leaves the object unprepared, holding nothing.
                expectEngineFailure(Exception::ERR_INTERNAL_ERROR, [&] { o.quick->PrepareForDevice(); });
                return;
            }
        }
        FUZZ_CHECK(o.quick->PrepareForDevice());
        RenderOperation op;
        FUZZ_CHECK(o.quick->MakeRenderOperation(op) == 1);
        FUZZ_CHECK(op.vertexData != nullptr && op.indexData != nullptr);
        o.group = std::make_shared<Group>();
        o.group->vertexData = op.vertexData;
        o.group->indexData = op.indexData;
        o.group->indexBuffer = std::make_shared<BufferModel>(BufferModel{initialCount, {}});
        for (unsigned s = 0; s < slotCount; ++s)
            o.streams[s] = std::make_shared<BufferModel>(BufferModel{initialCount, {}});
    }

    void startStream(Object& o)
    {
        if (!o.exists())
            return;
        FUZZ_CHECK(o.quick->StartStream() == o.prepared());
        if (o.prepared())
            o.group->bindings.clear();
    }

    void addStream(Object& o)
    {
        if (!o.exists())
            return;
        const int value = static_cast<int>(in.byte() % 20) - 1;
        const bool null = in.byte() % 8 == 0;
        const unsigned n = count(o.prepared() ? o.group->vertexCount : initialCount);
        const bool validSlot = value >= 1 && value <= static_cast<int>(slotCount);
        const auto semantic = static_cast<QuickStreamSemantic>(value);
        Bytes data = pattern(validSlot ? n * slots[value - 1].bytesPerVertex : 1);
        void* pointer = null ? nullptr : data.data();
        if (null || n == 0 || !validSlot || !o.prepared()) {
            FUZZ_CHECK(!o.quick->AddNewStream(semantic, pointer, n));
            return;
        }
        Group& g = *o.group;
        const Slot& slot = slots[value - 1];
        if (n > g.vertexCount) {
            for (unsigned s = 0; s < slotCount; ++s) {
                if (nextCreateFails()) {
                    // All 16 are made before any is replaced: the object stays as it was.
                    expectEngineFailure(Exception::ERR_INTERNAL_ERROR,
                                        [&] { o.quick->AddNewStream(semantic, pointer, n); });
                    return;
                }
            }
            for (BufferRef& stream : o.streams)
                stream = std::make_shared<BufferModel>(BufferModel{n, {}});
            g.vertexCount = n;
        }
        const BufferRef& buffer = o.streams[value - 1];
        if (n > buffer->count) {
            // A buffer smaller than the count (a copy's stale list, or a count changed by the caller):
            // the engine refuses the write, and nothing is bound or declared.
            expectEngineFailure(Exception::ERR_INVALIDPARAMS, [&] { o.quick->AddNewStream(semantic, pointer, n); });
            return;
        }
        FUZZ_CHECK(o.quick->AddNewStream(semantic, pointer, n));
        FUZZ_CHECK(data.size() == n * slot.bytesPerVertex);
        buffer->write(data);
        g.bindings.push_back({static_cast<unsigned>(value - 1), buffer});
    }

    void addIndexes(Object& o)
    {
        if (!o.exists())
            return;
        const auto type = in.flag() ? HardwareIndexBuffer::IT_32BIT : HardwareIndexBuffer::IT_16BIT;
        const bool null = in.byte() % 8 == 0;
        const unsigned n = count(o.prepared() ? o.group->indexCount : initialCount);
        Bytes data = pattern(n * indexSize(type) + 1);
        data.pop_back();
        void* pointer = null ? nullptr : data.data();
        if (null || n == 0 || !o.prepared()) {
            FUZZ_CHECK(!o.quick->AddIndexStream(type, pointer, n));
            return;
        }
        Group& g = *o.group;
        if (n > g.indexCount || type != g.indexType) {
            if (nextCreateFails()) {
                // The former index buffer and count stay.
                expectEngineFailure(Exception::ERR_INTERNAL_ERROR, [&] { o.quick->AddIndexStream(type, pointer, n); });
                return;
            }
            g.indexBuffer = std::make_shared<BufferModel>(BufferModel{n, {}});
            g.indexType = type;
            g.indexCount = n;
        }
        if (n > g.indexBuffer->count) {
            expectEngineFailure(Exception::ERR_INVALIDPARAMS, [&] { o.quick->AddIndexStream(type, pointer, n); });
            return;
        }
        FUZZ_CHECK(o.quick->AddIndexStream(type, pointer, n));
        g.indexBuffer->write(data);
    }

    // Ends this holder's share only; the other holders go on with the same data.
    void release(Object& o)
    {
        if (!o.exists())
            return;
        FUZZ_CHECK(o.quick->ReleaseForDevice());
        o.group.reset();
        std::fill(std::begin(o.streams), std::end(o.streams), nullptr);
        FUZZ_CHECK(o.quick->ReleaseForDevice());
    }

    // The render operation hands out the object's own counts: changing them there changes the object.
    void changeCounts(Object& o)
    {
        if (!o.prepared())
            return;
        RenderOperation op;
        o.quick->MakeRenderOperation(op);
        const std::size_t value = in.below(maxCount + 1);
        if (in.flag()) {
            op.vertexData->vertexCount = value;
            o.group->vertexCount = value;
        } else {
            op.indexData->indexCount = value;
            o.group->indexCount = value;
        }
    }

    static void expectBytes(const HardwareBuffer& buffer, const Bytes& known)
    {
        Bytes actual(known.size());
        buffer.readData(0, actual.size(), actual.data());
        FUZZ_CHECK(actual == known);
    }

    void verify()
    {
        std::set<const BufferModel*> alive;
        for (const Object& o : objects) {
            if (!o.exists())
                continue;
            for (const BufferRef& stream : o.streams) {
                if (stream)
                    alive.insert(stream.get());
            }
            RenderOperation op;
            op.operationType = RenderOperation::OT_POINT_LIST;
            op.useIndexes = false;
            FUZZ_CHECK(o.quick->MakeRenderOperation(op) == 1);
            FUZZ_CHECK(op.operationType == RenderOperation::OT_POINT_LIST && !op.useIndexes);
            if (!o.prepared()) {
                FUZZ_CHECK(op.vertexData == nullptr && op.indexData == nullptr);
                continue;
            }
            const Group& g = *o.group;
            FUZZ_CHECK(op.vertexData == g.vertexData && op.indexData == g.indexData);
            verifyGroup(g);
            for (const Group::Binding& b : g.bindings)
                alive.insert(b.buffer.get());
            alive.insert(g.indexBuffer.get());
        }
        FUZZ_CHECK(buffers().getBuffersAlive() == alive.size());
    }

    static void verifyGroup(const Group& g)
    {
        const VertexData& vd = *g.vertexData;
        FUZZ_CHECK(vd.vertexCount == g.vertexCount && vd.vertexStart == 0);
        const VertexDeclaration::VertexElementList& elements = vd.vertexDeclaration->getElements();
        const VertexBufferBinding& binding = *vd.vertexBufferBinding;
        FUZZ_CHECK(elements.size() == g.bindings.size());
        FUZZ_CHECK(binding.getNextIndex() == g.bindings.size() && binding.getBufferCount() == g.bindings.size());
        for (std::size_t i = 0; i < g.bindings.size(); ++i) {
            const Group::Binding& b = g.bindings[i];
            const Slot& slot = slots[b.slot];
            const auto source = static_cast<unsigned short>(i);
            FUZZ_CHECK(elements[i] == VertexElement(source, 0, slot.type, slot.semantic, slot.index));
            const HardwareVertexBuffer& buffer = *binding.getBuffer(source);
            FUZZ_CHECK(buffer.getVertexSize() == slot.bytesPerVertex && buffer.getNumVertices() == b.buffer->count);
            FUZZ_CHECK(!buffer.isLocked());
            expectBytes(buffer, b.buffer->known);
            // One model buffer is one engine buffer: the same slot bound twice shares it, others do not.
            for (std::size_t k = 0; k < i; ++k) {
                const bool sameModel = g.bindings[k].buffer == b.buffer;
                FUZZ_CHECK(sameModel == (binding.getBuffer(static_cast<unsigned short>(k)).get() == &buffer));
            }
        }
        const IndexData& id = *g.indexData;
        FUZZ_CHECK(id.indexCount == g.indexCount && id.indexStart == 0);
        FUZZ_CHECK(id.indexBuffer != nullptr);
        FUZZ_CHECK(id.indexBuffer->getType() == g.indexType && id.indexBuffer->getNumIndexes() == g.indexBuffer->count);
        expectBytes(*id.indexBuffer, g.indexBuffer->known);
    }

    // Every object destroyed without a release, from one the input picks, onwards or backwards; the
    // buffers alive follow the model at each step.
    void finish()
    {
        failCreateCall(buffers(), 0);
        const unsigned first = in.below(objectCount);
        const bool backwards = in.flag();
        for (unsigned k = 0; k < objectCount; ++k) {
            destroy(objects[(first + (backwards ? objectCount - k : k)) % objectCount]);
            verify();
        }
        FUZZ_CHECK(buffers().getBuffersAlive() == 0);
    }

    Input& in;
    Object objects[objectCount];
    std::size_t failIn = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    TarnFuzz::Engine engine(in.u16());
    Run run(in);
    run();
    return 0;
}
