/*
 * Turns the state of a pass into a linked GL program and keeps it for later draws. Programs::get
 * looks a key up and, when it is new, has build assemble the GLSL text: a fixed vertex shader
 * switched by two defines, and a fragment shader written out stage by stage from the key. Values
 * such as colours and factors stay uniforms, whose locations are stored in the Program for the
 * draw code to fill. The GL context must be current for building and for deleting.
 */
#include "GLPrograms.h"

#include "GLCheck.h"

#include <Tarn/Exception.h>

#include <algorithm>
#include <string>

namespace Tarn {
namespace gl {

// A field that changes the generated GLSL must be compared here, or two different stages would
// share one program.
bool ProgramKey::Stage::operator==(const Stage& o) const
{
    return colourOperation == o.colourOperation && colourSource1 == o.colourSource1 &&
           colourSource2 == o.colourSource2 && alphaOperation == o.alphaOperation && alphaSource1 == o.alphaSource1 &&
           alphaSource2 == o.alphaSource2;
}

// The counts are compared before the stages, so std::equal runs over the same length on both
// sides.
bool ProgramKey::operator==(const ProgramKey& o) const
{
    // Stages past the count are left as made, so they are not compared.
    return lit == o.lit && normals == o.normals && stageCount == o.stageCount &&
           std::equal(stages.begin(), stages.begin() + stageCount, o.stages.begin());
}

namespace {

// The shaders keep to what GLSL 3.30 and GLSL ES 3.00 share; only the first lines differ.
const char* header(bool desktop)
{
    // The #version line has to come first in a shader, so build puts this ahead of the defines. ES
    // has no default float precision in fragment shaders, hence the precision lines.
    return desktop ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

// LIT and NORMALS come from build. A lit vertex without a normal counts as facing the light fully.
// The sum is not clamped here; the fragment shader clamps it after interpolation.
const char* const VERTEX_BODY = R"(
in vec4 position;
in vec3 normal;
in vec4 colour;
in vec2 uv;
uniform mat4 toClip;
uniform mat3 normalMatrix;
uniform vec3 towardsLight;
uniform vec4 constantColour;
uniform vec4 diffuseColour;
uniform vec4 unlitColour;
out vec4 vertexColour;
out vec2 vertexUv;
void main()
{
    gl_Position = toClip * position;
    gl_PointSize = 1.0;
#if LIT
#if NORMALS
    float facing = max(0.0, dot(normalize(normalMatrix * normal), towardsLight));
#else
    float facing = 1.0;
#endif
    vec4 lit = constantColour + diffuseColour * facing;
#else
    vec4 lit = unlitColour;
#endif
    vertexColour = lit * colour;
    vertexUv = uv;
}
)";

// A colour or alpha source of one stage, as GLSL.
std::string source(int stage, std::uint8_t which, int argument, bool alpha)
{
    // Each result is a vec4, so the caller can append .rgb or .a whatever the source. A manual
    // alpha is one float and is widened for that: stage 2, argument 2 gives
    // "vec4(alphaArgs[2].y)".
    switch (static_cast<LayerBlendSource>(which)) {
    case LBS_CURRENT:
        return "current";
    case LBS_TEXTURE:
        return "texel";
    case LBS_DIFFUSE:
        return "diffuse";
    case LBS_SPECULAR:
        return "specularColour";
    case LBS_MANUAL:
        if (alpha)
            return "vec4(alphaArgs[" + std::to_string(stage) + "]." + (argument == 1 ? "x" : "y") + ")";
        return std::string(argument == 1 ? "colourArg1[" : "colourArg2[") + std::to_string(stage) + "]";
    }
    return "current";
}

// Builds an expression from operand texts without outer brackets, so the operands must be single
// terms and the result must stand as a whole argument, as inside clamp. A manual blend of 0.8 and
// 0.4 by factor 0.25 is 0.2 + 0.3 = 0.5.
std::string combine(std::uint8_t operation, const std::string& a, const std::string& b, const std::string& factor)
{
    switch (static_cast<LayerBlendOperationEx>(operation)) {
    case LBX_SOURCE1:
        return a;
    case LBX_SOURCE2:
        return b;
    case LBX_MODULATE:
        return a + " * " + b;
    case LBX_ADD:
        return "min(" + a + " + " + b + ", 1.0)";
    case LBX_SUBTRACT:
        return "max(" + a + " - " + b + ", 0.0)";
    case LBX_BLEND_MANUAL:
        return a + " * " + factor + " + " + b + " * (1.0 - " + factor + ")";
    }
    return a;
}

// Writes the fragment shader for the key's stages, each reading `current` from the one before. In
// withinCell, a texture 64 texels wide with cells of 16 and u = 0.25 gives p = 16 and low = 16;
// the clamp moves the read to 16.5, so filtering does not reach into the neighbouring cell.
std::string fragmentSource(const ProgramKey& key)
{
    // The arrays have the full size whatever the stage count, while samplers are declared only for
    // the stages in use.
    const int units = GLRenderSystem::MAX_TEXTURE_UNITS;
    std::string s = "in vec4 vertexColour;\nin vec2 vertexUv;\nuniform vec4 specularColour;\n";
    s += "uniform vec4 colourArg1[" + std::to_string(units) + "];\n";
    s += "uniform vec4 colourArg2[" + std::to_string(units) + "];\n";
    s += "uniform vec2 alphaArgs[" + std::to_string(units) + "];\n";
    s += "uniform vec2 factors[" + std::to_string(units) + "];\n";
    s += "uniform float cellSizes[" + std::to_string(units) + "];\n";
    for (int i = 0; i < key.stageCount; ++i)
        s += "uniform sampler2D texture" + std::to_string(i) + ";\n";
    // An atlas's bilinear reads stay half a texel inside the cell the point falls in, as sampleTexture's; a
    // coordinate that repeats to one rounding up to 1 (or a NaN) reads at 0, as there.
    s += "vec2 withinCell(vec2 uv, vec2 size, float cell)\n{\n"
         "    vec2 p = mix(vec2(0.0), fract(uv), lessThan(fract(uv), vec2(1.0))) * size;\n"
         "    vec2 low = floor(min(floor(p), size - 1.0) / cell) * cell;\n"
         "    return clamp(p, low + 0.5, min(low + cell, size) - 0.5) / size;\n}\n";
    // With no stages, `current` reaches the output unchanged, so the clamped vertex colour is the
    // result.
    s += "out vec4 fragmentColour;\nvoid main()\n{\n    vec4 diffuse = clamp(vertexColour, 0.0, 1.0);\n"
         "    vec4 current = diffuse;\n    vec4 texel;\n";
    for (int i = 0; i < key.stageCount; ++i) {
        const ProgramKey::Stage& st = key.stages[static_cast<std::size_t>(i)];
        const std::string n = std::to_string(i);
        s += "    texel = texture(texture";
        s += n;
        s += ", cellSizes[";
        s += n;
        s += "] > 0.0 ? withinCell(vertexUv, vec2(textureSize(texture";
        s += n;
        s += ", 0)), cellSizes[";
        s += n;
        s += "]) : vertexUv);\n";
        // factors holds the colour factor in x and the alpha factor in y, the order in which
        // bindTextureUnits packs them.
        const std::string c = combine(st.colourOperation, source(i, st.colourSource1, 1, false) + ".rgb",
                                      source(i, st.colourSource2, 2, false) + ".rgb", "factors[" + n + "].x");
        const std::string a = combine(st.alphaOperation, source(i, st.alphaSource1, 1, true) + ".a",
                                      source(i, st.alphaSource2, 2, true) + ".a", "factors[" + n + "].y");
        // Both from the stage's inputs before either replaces `current`.
        s += "    current = vec4(clamp(";
        s += c;
        s += ", 0.0, 1.0), clamp(";
        s += a;
        s += ", 0.0, 1.0));\n";
    }
    s += "    fragmentColour = current;\n}\n";
    return s;
}

// The caller owns the returned shader and must delete it. When compiling fails, the shader is
// deleted here and the exception carries the log and the source text.
GLuint compile(GLenum type, const std::string& text)
{
    const GLuint shader = glCreateShader(type);
    check("glCreateShader");
    const char* sources[] = {text.c_str()};
    TARN_GL(glShaderSource(shader, 1, sources, nullptr));
    TARN_GL(glCompileShader(shader));
    GLint ok = GL_FALSE;
    TARN_GL(glGetShaderiv(shader, GL_COMPILE_STATUS, &ok));
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        TARN_EXCEPT(ERR_INTERNAL_ERROR, String(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                            " shader does not compile: " + log + "\n" + text);
    }
    return shader;
}

} // namespace

// GLRenderSystem::Impl calls clear itself before this runs, so the list is normally empty by then.
Programs::~Programs()
{
    clear();
}

void Programs::clear()
{
    for (const Program& p : programs)
        glDeleteProgram(p.name);
    // compiledCount stays as it is: it counts compilations, not living programs.
    programs.clear();
}

// The reference lasts only until a later call adds a program, since the vector may then move its
// elements.
Program& Programs::get(const ProgramKey& key)
{
    const auto found = std::find_if(programs.begin(), programs.end(), [&](const Program& p) { return p.key == key; });
    if (found != programs.end())
        return *found;
    // If build throws, nothing is stored or counted, and the next call with this key tries again.
    programs.push_back(build(key));
    ++compiledCount;
    return programs.back();
}

// Leaves the new program current in the context. chooseProgram notices this by the changed
// compiled() count and calls glUseProgram again.
Program Programs::build(const ProgramKey& key) const
{
    const std::string defines =
        std::string("#define LIT ") + (key.lit ? "1" : "0") + "\n#define NORMALS " + (key.normals ? "1" : "0") + "\n";
    const GLuint vertex = compile(GL_VERTEX_SHADER, header(desktop) + defines + VERTEX_BODY);
    GLuint fragment = 0;
    // The vertex shader already exists, so it is deleted before a fragment failure passes on.
    try {
        fragment = compile(GL_FRAGMENT_SHADER, header(desktop) + fragmentSource(key));
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    Program p;
    p.key = key;
    p.name = glCreateProgram();
    check("glCreateProgram");
    TARN_GL(glAttachShader(p.name, vertex));
    TARN_GL(glAttachShader(p.name, fragment));
    // Locations take effect at linking, so they are bound before it. Being the same for each
    // program, they let attribute pointers survive a change of program.
    TARN_GL(glBindAttribLocation(p.name, ATTRIBUTE_POSITION, "position"));
    TARN_GL(glBindAttribLocation(p.name, ATTRIBUTE_NORMAL, "normal"));
    TARN_GL(glBindAttribLocation(p.name, ATTRIBUTE_COLOUR, "colour"));
    TARN_GL(glBindAttribLocation(p.name, ATTRIBUTE_UV, "uv"));
    TARN_GL(glLinkProgram(p.name));
    // The program keeps what it needs; the shaders go once it is linked.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    TARN_GL(glGetProgramiv(p.name, GL_LINK_STATUS, &ok));
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
        glDeleteProgram(p.name);
        TARN_EXCEPT(ERR_INTERNAL_ERROR, String("shader program does not link: ") + log);
    }
    // A uniform the compiler dropped, such as unlitColour in a lit program, gets location -1,
    // which glUniform calls ignore.
    const auto location = [&](const char* name) { return glGetUniformLocation(p.name, name); };
    p.toClip = location("toClip");
    p.normalMatrix = location("normalMatrix");
    p.towardsLight = location("towardsLight");
    p.constantColour = location("constantColour");
    p.diffuseColour = location("diffuseColour");
    p.unlitColour = location("unlitColour");
    p.specularColour = location("specularColour");
    p.colourArg1 = location("colourArg1");
    p.colourArg2 = location("colourArg2");
    p.alphaArgs = location("alphaArgs");
    p.factors = location("factors");
    p.cellSizes = location("cellSizes");
    // glUniform1i writes to the current program. Sampler i reads unit i for good, so this is done
    // once, and bindTextureUnits binds stage i's texture to that unit.
    TARN_GL(glUseProgram(p.name));
    for (int i = 0; i < key.stageCount; ++i)
        TARN_GL(glUniform1i(location(("texture" + std::to_string(i)).c_str()), i));
    return p;
}

} // namespace gl
} // namespace Tarn
