// QuickStreamOperation while the buffer manager fails on purpose: each buffer that a whole life of the
// object asks for (preparing, a stream set that grows, an index buffer of another type) fails in turn, also
// through a copy. The engine's exception reaches the caller, the object keeps what was done before that
// point, the same call succeeds once the engine does, and one release gives every buffer back. Leaks
// show under LeakSanitizer.
#include <TarnExtension/QuickStreamOperation.h>

#include "EngineFaults.h"
#include "SceneFixture.h"

#include <Tarn/Exception.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace Tarn;
using Bytes = std::vector<unsigned char>;

Bytes pattern(std::size_t size, unsigned char seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + 13 * i);
    return bytes;
}

Bytes bytesOf(const HardwareBuffer& buffer, std::size_t length)
{
    Bytes bytes(length);
    buffer.readData(0, length, bytes.data());
    return bytes;
}

class QuickStreamFailureTest : public TarnTest::SceneFixture {
protected:
    static HardwareBufferManager& buffers() { return HardwareBufferManager::getSingleton(); }

    Bytes positions = pattern(10 * 12, 1);
    Bytes normals = pattern(10 * 12, 2);
    Bytes grown = pattern(2000 * 8, 3);
    std::vector<std::uint32_t> indexes = std::vector<std::uint32_t>(1600, 7);
};

// One life, step by step, through `writer` (the object or a copy of it) into `source`'s render operation.
struct Step {
    const char* what;
    std::function<bool(QuickStreamOperation& writer)> call;
};

TEST_F(QuickStreamFailureTest, EachBufferFailingInTurnLeavesWhatWasDoneBefore)
{
    for (bool throughCopy : {false, true}) {
        int failures = 0;
        for (std::size_t n = 1;; ++n) {
            SCOPED_TRACE((throughCopy ? "through a copy, buffer " : "buffer ") + std::to_string(n));
            ASSERT_LT(n, 100u) << "the life never succeeds";
            QuickStreamOperation quick;
            QuickStreamOperation copy;
            const std::vector<Step> steps = {
                {"prepare",
                 [&](QuickStreamOperation&) {
                     const bool prepared = quick.PrepareForDevice();
                     copy = quick;
                     return prepared;
                 }},
                {"start", [&](QuickStreamOperation& w) { return w.StartStream(); }},
                {"positions",
                 [&](QuickStreamOperation& w) { return w.AddNewStream(QSS_POSITION, positions.data(), 10); }},
                {"normals", [&](QuickStreamOperation& w) { return w.AddNewStream(QSS_NORMAL, normals.data(), 10); }},
                {"growth", [&](QuickStreamOperation& w) { return w.AddNewStream(QSS_TEXCOORD0, grown.data(), 2000); }},
                {"indexes",
                 [&](QuickStreamOperation& w) {
                     return w.AddIndexStream(HardwareIndexBuffer::IT_32BIT, indexes.data(), 1600);
                 }},
                {"end", [&](QuickStreamOperation& w) { return w.EndStram(); }},
            };
            QuickStreamOperation& writer = throughCopy ? copy : quick;

            failCreateCall(buffers(), n);
            std::size_t failedAt = steps.size();
            for (std::size_t s = 0; s < steps.size() && failedAt == steps.size(); ++s) {
                try {
                    EXPECT_TRUE(steps[s].call(writer)) << steps[s].what;
                } catch (const Exception& e) {
                    EXPECT_EQ(e.getNumber(), Exception::ERR_INTERNAL_ERROR) << e.what();
                    EXPECT_NE(String(e.what()).find("buffer #"), String::npos) << e.what();
                    failedAt = s;
                }
            }
            failCreateCall(buffers(), 0);
            RenderOperation op;
            quick.MakeRenderOperation(op);
            if (failedAt == 0) {
                // A failed preparation leaves nothing.
                EXPECT_EQ(op.vertexData, nullptr);
                EXPECT_EQ(op.indexData, nullptr);
                EXPECT_EQ(buffers().getBuffersAlive(), 0u);
                ++failures;
                continue;
            }
            if (failedAt < steps.size()) {
                ++failures;
                // What the steps before the failing one did is there, seen through the source.
                const VertexBufferBinding& binding = *op.vertexData->vertexBufferBinding;
                const bool grew = failedAt > 4;
                EXPECT_EQ(binding.getBufferCount(), grew ? 3u : 2u);
                EXPECT_EQ(op.vertexData->vertexDeclaration->getElementCount(), binding.getBufferCount());
                EXPECT_EQ(bytesOf(*binding.getBuffer(0), positions.size()), positions);
                EXPECT_EQ(bytesOf(*binding.getBuffer(1), normals.size()), normals);
                EXPECT_EQ(op.vertexData->vertexCount, grew ? 2000u : 1500u);
                EXPECT_EQ(op.indexData->indexCount, 1500u);
                EXPECT_EQ(op.indexData->indexBuffer->getType(), HardwareIndexBuffer::IT_16BIT);

                // The failed step and the rest succeed once the engine does.
                for (std::size_t s = failedAt; s < steps.size(); ++s)
                    EXPECT_TRUE(steps[s].call(writer)) << steps[s].what;
            }
            const VertexBufferBinding& binding = *op.vertexData->vertexBufferBinding;
            ASSERT_EQ(binding.getBufferCount(), 3u);
            EXPECT_EQ(bytesOf(*binding.getBuffer(2), grown.size()), grown);
            ASSERT_EQ(op.indexData->indexCount, 1600u);
            Bytes indexBytes(1600 * 4);
            std::memcpy(indexBytes.data(), indexes.data(), indexBytes.size());
            EXPECT_EQ(bytesOf(*op.indexData->indexBuffer, indexBytes.size()), indexBytes);

            // The object releases its share and the copy lets go of its own: nothing is left.
            EXPECT_TRUE(quick.ReleaseForDevice());
            copy = QuickStreamOperation();
            EXPECT_EQ(buffers().getBuffersAlive(), 0u);
            if (failedAt == steps.size())
                break;
        }
        // 17 buffers to prepare, 16 to grow, 1 for the indexes.
        EXPECT_EQ(failures, 34);
    }
}

} // namespace
