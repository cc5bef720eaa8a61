// The shader programs of GLRenderSystem: one generated for each distinct state of a pass that matters to
// the shaders, compiled the first time it is drawn and kept.
#pragma once

#include <Tarn/GLRenderSystem.h>

#include "GLApi.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tarn {
namespace gl {

// Attribute locations, the same for every program.
enum Attribute : GLuint { ATTRIBUTE_POSITION = 0, ATTRIBUTE_NORMAL = 1, ATTRIBUTE_COLOUR = 2, ATTRIBUTE_UV = 3 };

// What selects a program: the lighting and each texture unit's operations and sources. Colours, factors
// and matrices are uniforms, so changing them compiles nothing.
struct ProgramKey {
    struct Stage {
        std::uint8_t colourOperation = 0, colourSource1 = 0, colourSource2 = 0;
        std::uint8_t alphaOperation = 0, alphaSource1 = 0, alphaSource2 = 0;
        bool operator==(const Stage& o) const;
    };
    bool lit = false;
    bool normals = false;
    std::uint8_t stageCount = 0;
    std::array<Stage, GLRenderSystem::MAX_TEXTURE_UNITS> stages{};

    bool operator==(const ProgramKey& o) const;
};

// The floats a program's uniform holds, as last given: a program keeps its uniforms, so a draw gives only
// those that differ from the last draw's with it.
template <std::size_t N>
class HeldUniform {
public:
    // Whether the first n values differ (bit for bit) from those held, which they then become.
    bool take(const float* values, std::size_t n = N)
    {
        if (known == n && std::memcmp(held.data(), values, n * sizeof(float)) == 0)
            return false;
        std::memcpy(held.data(), values, n * sizeof(float));
        known = n;
        return true;
    }

private:
    std::array<float, N> held{};
    std::size_t known = 0; // how many of them were given
};

struct Program {
    static constexpr std::size_t UNITS = GLRenderSystem::MAX_TEXTURE_UNITS;

    ProgramKey key;
    GLuint name = 0;
    GLint toClip = -1, normalMatrix = -1, towardsLight = -1;
    GLint constantColour = -1, diffuseColour = -1, unlitColour = -1, specularColour = -1;
    GLint colourArg1 = -1, colourArg2 = -1, alphaArgs = -1, factors = -1, cellSizes = -1;

    HeldUniform<3> heldTowardsLight;
    HeldUniform<4> heldConstantColour, heldDiffuseColour, heldUnlitColour, heldSpecularColour;
    HeldUniform<4 * UNITS> heldColourArg1, heldColourArg2;
    HeldUniform<2 * UNITS> heldAlphaArgs, heldFactors;
    HeldUniform<UNITS> heldCellSizes;
};

class Programs {
public:
    explicit Programs(bool desktop) : desktop(desktop) {}
    ~Programs();
    Programs(const Programs&) = delete;
    Programs& operator=(const Programs&) = delete;

    // The program of that key, compiled and linked when it is new. Throws ERR_INTERNAL_ERROR with the
    // compiler's log when a shader does not compile or link.
    Program& get(const ProgramKey& key);
    // Deletes every program (the context must be current).
    void clear();
    std::size_t size() const { return programs.size(); }
    std::size_t compiled() const { return compiledCount; }

private:
    Program build(const ProgramKey& key) const;

    bool desktop;
    std::vector<Program> programs;
    std::size_t compiledCount = 0;
};

} // namespace gl
} // namespace Tarn
