// What every fuzz target shares: the fuzzer's bytes read as calls and their arguments, a check that stops
// the run with a message when a promise is broken, and a fresh engine for each input.
#pragma once

#include <Tarn/Tarn.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace TarnFuzz {

[[noreturn]] inline void broken(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

// Aborts, which libFuzzer reports as a crash with the input that caused it.
#define FUZZ_CHECK(condition) ((condition) ? void(0) : ::TarnFuzz::broken(#condition, __FILE__, __LINE__))

// Floats equal bit for bit, so that a NaN stored is a NaN read back.
inline bool sameBits(float a, float b)
{
    std::uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Equal as values, or both NaN.
inline bool sameValue(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline bool sameValue(const Tarn::Vector3& a, const Tarn::Vector3& b)
{
    return sameValue(a.x, b.x) && sameValue(a.y, b.y) && sameValue(a.z, b.z);
}

// The fuzzer's bytes, read front to back; once they are used up every read gives 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool more() const { return position < size; }

    std::uint8_t byte() { return position < size ? data[position++] : 0; }

    bool flag() { return (byte() & 1) != 0; }

    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }

    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }

    // A number below n (n > 0), from one byte when n fits in one.
    unsigned below(unsigned n) { return (n <= 256 ? byte() : u16()) % n; }

    // Mostly small plain values; sometimes the edges (zeros of both signs, infinities, NaN, denormals,
    // the extremes); sometimes raw bits.
    float real()
    {
        static const float edges[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.5f,
                                      2.0f,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      -std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::lowest(),
                                      1e-7f,
                                      1.0f + 1e-7f,
                                      -1e-30f};
        const std::uint8_t kind = byte();
        switch (kind % 4) {
        case 0:
        case 1:
            return static_cast<float>(static_cast<std::int8_t>(byte())) / 16.0f;
        case 2:
            return edges[byte() % (sizeof edges / sizeof edges[0])];
        default: {
            const std::uint32_t bits = u32();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        }
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// One engine per input, so that every input starts from the same state and runs alone. The random
// numbers are seeded from the input, and the root draws nothing unless given a render system.
struct Engine {
    explicit Engine(std::uint32_t seed, std::unique_ptr<Tarn::RenderSystem> renderSystem = nullptr,
                    unsigned int width = 80, unsigned int height = 60)
    {
        Tarn::Math::SeedRandom(seed);
        root = std::make_unique<Tarn::Root>(std::move(renderSystem));
        scene = root->createSceneManager("scene");
        camera = scene->createCamera("eye");
        camera->setNearClipDistance(1);
        camera->setFarClipDistance(1000);
        camera->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
        camera->setPosition(Tarn::Vector3(0, 0, 50));
        root->createRenderTarget("main", width, height)->addViewport(camera);
    }

    std::unique_ptr<Tarn::Root> root;
    Tarn::SceneManager* scene = nullptr;
    Tarn::Camera* camera = nullptr;
};

// The engine failure a call raised, if any.
using Failure = std::optional<Tarn::Exception::ExceptionCodes>;

// Runs the class's call, then the model's, which says what failure the call should have raised; the two
// must agree.
template <typename Call, typename Model>
void both(Call&& call, Model&& model)
{
    Failure actual;
    try {
        call();
    } catch (const Tarn::Exception& e) {
        actual = e.getNumber();
    }
    const Failure expected = model();
    FUZZ_CHECK(actual == expected);
}

} // namespace TarnFuzz
