// The colour of a fragment: lighting, vertex colours, texture units and their operations, textures,
// billboards and the font atlas.
#include "RasterFixture.h"

#include "ExpectTarnException.h"

#include <Tarn/Billboard.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

using namespace Tarn;
using namespace TarnTest;

namespace {

class RasterShadingTest : public RasterFixture {
protected:
    static int byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

    void expectColour(int x, int y, const ColourValue& expected, int tolerance = 1)
    {
        const std::array<int, 4> got = pixel(x, y);
        EXPECT_NEAR(got[0], byte(expected.r), tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(got[1], byte(expected.g), tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(got[2], byte(expected.b), tolerance) << "blue at " << x << "," << y;
    }

    // A w x h texture from packed colours, rows top to bottom.
    void addTexture(const String& name, unsigned int w, unsigned int h, const std::vector<ColourValue>& texels)
    {
        Image image(w, h);
        for (unsigned int i = 0; i < w * h; ++i) {
            const std::uint32_t packed = texels[i].getAsRGBA();
            std::memcpy(&image.pixels[i * 4], &packed, 4);
        }
        root->getTextures().add(name, std::move(image));
    }
};

const ColourValue RED(1, 0, 0), GREEN(0, 1, 0), BLUE(0, 0, 1), WHITE(1, 1, 1);

} // namespace

TEST_F(RasterShadingTest, LightingIsAmbientPlusDiffuseByTheAngleToTheLight)
{
    pass->setLightingEnabled(true);
    pass->setAmbient(ColourValue(0.2f, 0.4f, 0.6f));
    pass->setDiffuse(ColourValue(0.5f, 0.5f, 1.0f));
    SceneLighting light;
    light.ambient = ColourValue(0.5f, 0.5f, 0.5f);
    light.hasDirectionalLight = true;
    light.lightDirection = Vector3(0, 0, -3); // travels down -z: lights faces whose normals point to +z
    light.lightColour = ColourValue(1, 0.5f, 1);
    const ColourValue ambient(0.1f, 0.2f, 0.3f); // pass ambient times scene ambient
    const ColourValue lit(0.5f, 0.25f, 1.0f);    // pass diffuse times light colour

    struct Case {
        const char* name;
        Vector3 normal;
        float facing;
    };
    const float s = std::sqrt(0.75f);
    const Case cases[] = {
        {"facing the light", Vector3::UNIT_Z, 1},
        {"facing away", Vector3::NEGATIVE_UNIT_Z, 0},
        {"edge on", Vector3::UNIT_X, 0},
        {"sixty degrees off", Vector3(s, 0, 0.5f), 0.5f},
        {"not of unit length", Vector3(0, 0, 5), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin(Matrix4::IDENTITY, pixelsToDevice(), light);
        RasterVertex v[3] = {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}};
        for (RasterVertex& vertex : v)
            vertex.normal = c.normal;
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {v[0], v[1], v[2]}));
        expectColour(3, 3, ambient + lit * c.facing);
    }

    // Without normals a surface faces the light; without a light only the ambient part is left; unlit,
    // the diffuse colour shows; self-illumination adds to the lit colour.
    begin(Matrix4::IDENTITY, pixelsToDevice(), light);
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}}, {}, false,
                      RASTER_POSITION));
    expectColour(3, 3, ambient + lit);
    SceneLighting dark = light;
    dark.hasDirectionalLight = false;
    begin(Matrix4::IDENTITY, pixelsToDevice(), dark);
    draw(makeRectangle(0, 0, 16, 16));
    expectColour(3, 3, ambient);
    pass->setSelfIllumination(ColourValue(0.25f, 0, 0));
    draw(makeRectangle(0, 0, 16, 16));
    expectColour(3, 3, ambient + ColourValue(0.25f, 0, 0));
    pass->setLightingEnabled(false);
    draw(makeRectangle(0, 0, 16, 16));
    expectColour(3, 3, ColourValue(0.5f, 0.5f, 1.0f));
}

// Normals follow the inverse transpose of the world matrix: under a stretch along x a slanted normal
// turns towards the axis that was not stretched.
TEST_F(RasterShadingTest, NormalsStayPerpendicularUnderNonUniformScale)
{
    pass->setLightingEnabled(true);
    pass->setAmbient(ColourValue::Black);
    pass->setDiffuse(WHITE);
    SceneLighting light;
    light.hasDirectionalLight = true;
    Matrix4 stretch;
    stretch[0][0] = 2;
    begin(Matrix4::IDENTITY, pixelsToDevice(), light);
    RasterVertex v[3] = {{0, 0, 0}, {8, 0, 0}, {0, 16, 0}};
    for (RasterVertex& vertex : v)
        vertex.normal = Vector3(1, 0, 1).normalisedCopy();
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {v[0], v[1], v[2]}), stretch);
    // (1, 0, 1) becomes (1/2, 0, 1): its angle to z has a cosine of 1 / sqrt(1.25).
    const float facing = 1 / std::sqrt(1.25f);
    expectColour(3, 3, ColourValue(facing, facing, facing));
}

TEST_F(RasterShadingTest, VertexColoursModulateAndInterpolate)
{
    pass->setDiffuse(ColourValue(1, 0.5f, 1));
    begin();
    draw(makeRectangle(0, 0, 16, 16, 0, ColourValue(0.5f, 1, 0.25f)));
    expectColour(5, 5, ColourValue(0.5f, 0.5f, 0.25f));

    // Corners red, green and blue: the colour at a pixel centre is the mix by its barycentric weights.
    pass->setDiffuse(WHITE);
    begin();
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{0, 0, 0, RED}, {16, 0, 0, GREEN}, {0, 16, 0, BLUE}}));
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {4, 7}, {10, 2}, {7, 7}}) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        expectColour(x, y, ColourValue(1 - (cx + cy) / 16, cx / 16, cy / 16));
    }
}

TEST_F(RasterShadingTest, TextureUnitColourOperationsAndSources)
{
    addTexture("texel", 1, 1, {ColourValue(0.2f, 0.4f, 0.6f, 0.5f)});
    pass->setDiffuse(ColourValue(0.5f, 1.0f, 0.25f));
    pass->setSpecular(ColourValue(0, 0.5f, 0));
    const ColourValue tex(0.2f, 0.4f, 0.6f), cur(0.5f, 1.0f, 0.25f);
    struct Case {
        const char* name;
        LayerBlendOperationEx op;
        LayerBlendSource s1, s2;
        ColourValue expected;
    };
    const Case cases[] = {
        {"modulate", LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, tex * cur},
        {"first", LBX_SOURCE1, LBS_TEXTURE, LBS_CURRENT, tex},
        {"second", LBX_SOURCE2, LBS_TEXTURE, LBS_CURRENT, cur},
        {"add, clamped", LBX_ADD, LBS_TEXTURE, LBS_CURRENT, ColourValue(0.7f, 1.0f, 0.85f)},
        {"subtract, clamped", LBX_SUBTRACT, LBS_TEXTURE, LBS_CURRENT, ColourValue(0, 0, 0.35f)},
        {"blend by the factor", LBX_BLEND_MANUAL, LBS_TEXTURE, LBS_CURRENT, tex * 0.25f + cur * 0.75f},
        {"manual arguments", LBX_MODULATE, LBS_MANUAL, LBS_MANUAL, ColourValue(0.5f, 0, 0)},
        {"diffuse", LBX_SOURCE1, LBS_DIFFUSE, LBS_TEXTURE, cur},
        {"specular", LBX_SOURCE2, LBS_TEXTURE, LBS_SPECULAR, ColourValue(0, 0.5f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pass->removeAllTextureUnitStates();
        pass->createTextureUnitState("texel")->setColourOperationEx(c.op, c.s1, c.s2, ColourValue(1, 0, 1),
                                                                    ColourValue(0.5f, 0.5f, 0), 0.25f);
        begin();
        draw(makeRectangle(0, 0, 16, 16));
        expectColour(8, 8, c.expected);
    }

    // Units chain: the second works on what the first produced.
    pass->removeAllTextureUnitStates();
    pass->createTextureUnitState("texel");
    pass->createTextureUnitState()->setColourOperationEx(LBX_ADD, LBS_MANUAL, LBS_CURRENT,
                                                         ColourValue(0.1f, 0.1f, 0.1f));
    begin();
    draw(makeRectangle(0, 0, 16, 16));
    expectColour(8, 8, tex * cur + ColourValue(0.1f, 0.1f, 0.1f));
}

// Manual alpha as a transparency switch uses it: the colour passes on, the alpha is the manual value, and
// blending by source alpha mixes the pass into the scene by it.
TEST_F(RasterShadingTest, ManualAlphaMixesThePassIntoTheScene)
{
    rasterViewport->setBackgroundColour(ColourValue(0, 0, 1));
    pass->setDiffuse(ColourValue(1, 1, 0));
    pass->setSceneBlending(SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA);
    TextureUnitState* unit = pass->createTextureUnitState();
    unit->setColourOperationEx(LBX_SOURCE1, LBS_CURRENT, LBS_CURRENT, ColourValue::White, ColourValue::White, 0);
    for (float alpha : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha);
        unit->setAlphaOperation(LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, alpha, 1.0f, 0.0f);
        begin();
        draw(makeRectangle(0, 0, 16, 16));
        expectColour(8, 8, ColourValue(alpha, alpha, 1 - alpha));
    }

    // The alpha operations, seen through a transparent background where the stored alpha is the pass's.
    rasterViewport->setBackgroundColour(ColourValue(0, 0, 0, 0));
    pass->setSceneBlending(SBF_ONE, SBF_ZERO);
    pass->setDiffuse(ColourValue(1, 1, 1, 0.8f));
    addTexture("half", 1, 1, {ColourValue(1, 1, 1, 0.5f)});
    struct Case {
        const char* name;
        LayerBlendOperationEx op;
        LayerBlendSource s1, s2;
        float expected;
    };
    const Case cases[] = {
        {"modulate", LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, 0.4f},
        {"manual", LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, 0.3f},
        {"current", LBX_SOURCE1, LBS_CURRENT, LBS_MANUAL, 0.8f},
        {"add", LBX_ADD, LBS_MANUAL, LBS_TEXTURE, 0.8f},
        {"subtract", LBX_SUBTRACT, LBS_CURRENT, LBS_TEXTURE, 0.3f},
        {"blend", LBX_BLEND_MANUAL, LBS_TEXTURE, LBS_MANUAL, 0.5f * 0.25f + 0.6f * 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pass->removeAllTextureUnitStates();
        pass->createTextureUnitState("half")->setAlphaOperation(c.op, c.s1, c.s2, 0.3f, 0.6f, 0.25f);
        begin();
        draw(makeRectangle(0, 0, 16, 16));
        EXPECT_NEAR(pixel(8, 8)[3], byte(c.expected), 1);
    }
}

TEST_F(RasterShadingTest, TexturesAreSampledNearestAndRepeat)
{
    addTexture("quads", 2, 2, {RED, GREEN, BLUE, WHITE});
    pass->createTextureUnitState("quads");
    const auto quad = [](float u1, float v1) {
        return makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{4, 4, 0, WHITE, Vector3::UNIT_Z, 0, 0},
                                                                {12, 4, 0, WHITE, Vector3::UNIT_Z, u1, 0},
                                                                {12, 12, 0, WHITE, Vector3::UNIT_Z, u1, v1},
                                                                {4, 4, 0, WHITE, Vector3::UNIT_Z, 0, 0},
                                                                {12, 12, 0, WHITE, Vector3::UNIT_Z, u1, v1},
                                                                {4, 12, 0, WHITE, Vector3::UNIT_Z, 0, v1}});
    };
    begin();
    draw(quad(1, 1));
    expectColour(4, 4, RED);
    expectColour(7, 7, RED);
    expectColour(8, 4, GREEN);
    expectColour(4, 11, BLUE);
    expectColour(11, 11, WHITE);

    // Twice round in each direction: four texels a side.
    begin();
    draw(quad(2, 2));
    expectColour(4, 4, RED);
    expectColour(6, 4, GREEN);
    expectColour(8, 4, RED);
    expectColour(10, 10, WHITE);
    expectColour(11, 9, GREEN);

    // A unit whose texture nobody registered samples white: the vertex colour shows.
    pass->removeAllTextureUnitStates();
    pass->createTextureUnitState("nobody registered this");
    pass->setDiffuse(ColourValue(0.5f, 0.25f, 1));
    begin();
    draw(quad(1, 1));
    expectColour(8, 8, ColourValue(0.5f, 0.25f, 1));
}

// Texture coordinates are interpolated in perspective: on a floor running away from the camera the
// texture's middle lies where the floor's middle is seen, not half way down its picture.
TEST_F(RasterShadingTest, TextureCoordinatesFollowPerspective)
{
    addTexture("halves", 1, 2, {RED, GREEN});
    pass->createTextureUnitState("halves");
    camera->setFOVy(Radian(Math::HALF_PI));
    camera->setAspectRatio(1);
    camera->setNearClipDistance(1);
    camera->setFarClipDistance(100);
    begin(Matrix4::IDENTITY, camera->getProjectionMatrix());
    const Vector3 n = Vector3::UNIT_Y;
    // At y = -1 from z = -4 (v = 0, red; seen at row 10) to z = -1.2 (v = 1, green; row 14.67). The middle,
    // z = -2.6, is seen at row 11.08; half way down the picture of the floor would be row 12.33.
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{-4, -1, -4, WHITE, n, 0, 0},
                                                          {4, -1, -4, WHITE, n, 1, 0},
                                                          {4, -1, -1.2f, WHITE, n, 1, 1},
                                                          {-4, -1, -4, WHITE, n, 0, 0},
                                                          {4, -1, -1.2f, WHITE, n, 1, 1},
                                                          {-4, -1, -1.2f, WHITE, n, 0, 1}}));
    expectColour(8, 9, ColourValue::Black);
    expectColour(8, 10, RED);
    expectColour(8, 11, GREEN);
    expectColour(8, 13, GREEN);
}

// A billboard is a quad of its width and height in world units, facing the camera however its node is
// turned, showing its texture rectangle in its colour.
TEST_F(RasterShadingTest, BillboardsAreCameraFacingTexturedQuads)
{
    addTexture("quads", 2, 2, {RED, GREEN, BLUE, WHITE});
    pass->createTextureUnitState("quads");
    BillboardSet* set = scene->createBillboardSet("signs");
    set->setDefaultDimensions(1, 0.5f);
    Billboard* sign = set->createBillboard(Vector3(0, 0, 0), ColourValue(1, 1, 0.5f));
    const Real rect[4] = {0.5f, 0, 1, 0.5f}; // the top right texel
    std::copy(rect, rect + 4, sign->texcoords);
    RenderOperation op;
    set->getRenderOperation(op);

    struct Case {
        const char* name;
        Matrix4 world;
        int left, top; // the quad's first pixel; it is 8 x 4 pixels
    };
    Matrix4 turned(Matrix3(0.6f, -0.8f, 0, 0.8f, 0.6f, 0, 0, 0, 1) * Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0));
    Matrix4 moved;
    moved.makeTransform(Vector3(0.25f, -0.5f, 0), Vector3(3, 3, 3), Quaternion::IDENTITY);
    const Case cases[] = {
        {"in place", Matrix4::IDENTITY, 4, 6},
        {"turned", turned, 4, 6},
        {"moved, and scaled without growing", moved, 6, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Identity view and projection: view space is device space, 16 pixels to 2 units.
        begin(Matrix4::IDENTITY, Matrix4::IDENTITY);
        renderer()._render(*set, op, *pass, c.world);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const bool inside = x >= c.left && x < c.left + 8 && y >= c.top && y < c.top + 4;
                expectColour(x, y, inside ? ColourValue(0, 1, 0) : ColourValue::Black, 0);
            }
    }
}

TEST_F(RasterShadingTest, FontAtlasHasADistinctGlyphForEveryPrintableCharacter)
{
    const Image* font = root->getTextures().find(TextureRegistry::TEXT_FONT);
    ASSERT_NE(font, nullptr);
    constexpr unsigned int cell = TextureRegistry::FONT_CELL_SIZE;
    ASSERT_EQ(font->width, 16 * cell);
    ASSERT_EQ(font->height, 8 * cell);
    const auto alpha = [&](int code, unsigned int x, unsigned int y) {
        return font->pixel((code % 16) * cell + x, (code / 16) * cell + y)[3];
    };
    // Where the glyph is at least half covered.
    const auto glyph = [&](int code) {
        std::string ink;
        for (unsigned int y = 0; y < cell; ++y)
            for (unsigned int x = 0; x < cell; ++x)
                ink += alpha(code, x, y) >= 128 ? '#' : '.';
        return ink;
    };
    std::set<std::string> glyphs;
    for (int code = 33; code < 127; ++code) {
        const std::string ink = glyph(code);
        EXPECT_NE(ink.find('#'), std::string::npos) << "character " << char(code) << " has no ink";
        EXPECT_TRUE(glyphs.insert(ink).second) << "character " << char(code) << " looks like another";
    }
    for (int code : {0, 10, 31, 32, 127})
        EXPECT_EQ(glyph(code).find('#'), std::string::npos) << "code " << code;
    // The compass's letters stand upright, their dots' grid centred in the cell: the texel just below and
    // right of each dot's centre is ink exactly where the dot font has a dot.
    constexpr unsigned int pitch = TextureRegistry::FONT_DOT_PITCH;
    const auto dots = [&](int code) {
        std::string ink;
        for (unsigned int row = 0; row < 7; ++row)
            for (unsigned int column = 0; column < 5; ++column)
                ink += alpha(code, (cell - 4 * pitch) / 2 + column * pitch, (cell - 6 * pitch) / 2 + row * pitch) >= 128
                           ? '#'
                           : '.';
        return ink;
    };
    EXPECT_EQ(dots('X'), "#...#"
                         "#...#"
                         ".#.#."
                         "..#.."
                         ".#.#."
                         "#...#"
                         "#...#");
    EXPECT_EQ(dots('Y'), "#...#"
                         "#...#"
                         ".#.#."
                         "..#.."
                         "..#.."
                         "..#.."
                         "..#..");
    EXPECT_EQ(dots('Z'), "#####"
                         "....#"
                         "...#."
                         "..#.."
                         ".#..."
                         "#...."
                         "#####");
}

TEST_F(RasterShadingTest, FontGlyphsAreSmoothStrokesOfTheirWidthInsideTheirCells)
{
    const Image& font = *root->getTextures().find(TextureRegistry::TEXT_FONT);
    constexpr unsigned int cell = TextureRegistry::FONT_CELL_SIZE;
    const auto alpha = [&](int code, unsigned int x, unsigned int y) {
        return font.pixel((code % 16) * cell + x, (code / 16) * cell + y)[3];
    };
    // The diagonals of 'X' are antialiased: many partly covered texels, at more than one level.
    std::set<int> partial;
    int partialCount = 0;
    for (unsigned int y = 0; y < cell; ++y)
        for (unsigned int x = 0; x < cell; ++x)
            if (const int a = alpha('X', x, y); a > 0 && a < 255) {
                partial.insert(a);
                ++partialCount;
            }
    EXPECT_GE(partial.size(), 2u);
    EXPECT_GE(partialCount, 40);
    // Across the stem of 'Y' (the bottom three dots) and the bar of '-' (whose edges fall on texel
    // boundaries) the stroke is as wide as intended, in full texels.
    constexpr unsigned int width = TextureRegistry::FONT_STROKE_WIDTH;
    const auto run = [&](int code, unsigned int x, unsigned int y, bool across) {
        unsigned int inked = 0, partly = 0;
        for (unsigned int t = 0; t < cell; ++t) {
            const int a = across ? alpha(code, t, y) : alpha(code, x, t);
            inked += a == 255;
            partly += a > 0 && a < 255;
        }
        return std::pair{inked, partly};
    };
    EXPECT_EQ(run('Y', 0, cell - 6, true), std::pair(width, 0u));
    EXPECT_EQ(run('Y', 0, cell - 10, true), std::pair(width, 0u));
    EXPECT_EQ(run('-', cell / 2, 0, false), std::pair(width, 0u));
    // No glyph reaches its cell's outermost texels, so that no neighbour's ink is ever read with it.
    for (int code = 0; code < 128; ++code)
        for (unsigned int t = 0; t < cell; ++t)
            for (const auto& [x, y] : {std::pair{t, 0u}, {t, cell - 1}, {0u, t}, {cell - 1, t}})
                ASSERT_EQ(alpha(code, x, y), 0) << "code " << code << " at " << x << ", " << y;
}

// sampleTexture, as both render systems and the compass picker read textures.
TEST_F(RasterShadingTest, SamplingIsNearestForAPictureAndBilinearWithinTheCellsOfAnAtlas)
{
    // Four cells of 2 x 2: the top left one black and white by columns (red) and without and with blue by
    // rows, the other three all grey.
    Image atlas(4, 4, 0xFF646464u);
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 2; ++x) {
            unsigned char* texel = atlas.pixel(x, y);
            texel[0] = texel[1] = x == 1 ? 255 : 0;
            texel[2] = y == 1 ? 255 : 0;
        }
    constexpr float grey = 100 / 255.0f;
    const struct {
        unsigned int cellSize;
        float u, v, red, blue;
    } cases[] = {
        {0, 0.30f, 0.30f, 1, 1},             // nearest: column 1, row 1
        {0, 0.45f, 0.20f, 1, 0},             // nearest: still column 1, however close to column 2; row 0
        {0, -0.70f, 1.30f, 1, 1},            // repeating
        {2, 0.25f, 0.125f, 0.5f, 0},         // between the top left cell's columns, at row 0's centre
        {2, 0.1875f, 0.1875f, 0.25f, 0.25f}, // a quarter of the way from the centre of texel 0, 0 both ways
        {2, 0.05f, 0.25f, 0, 0.5f},          // held at column 0's centre: the right cell is not read
        {2, 0.49f, 0.49f, 1, 1},             // held at the centre of texel 1, 1: the grey cells do not bleed in
        {2, 0.25f, 0.01f, 0.5f, 0},          // held at row 0's centre: row 3 does not repeat into it
        {2, 0.51f, 0.25f, grey, grey},       // the grey cell on the right, held within it
        {2, 0.25f, 0.51f, grey, grey},       // and the one below
        {2, 0.99f, 0.99f, grey, grey},       // and at the far corner, which would repeat into the top left cell
        {4, 0.5f, 0.5f, (255 + 3 * 100) / 4.0f / 255, (255 + 3 * 100) / 4.0f / 255}, // one cell: plain bilinear
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.cellSize << " at " << c.u << ", " << c.v);
        float texel[4] = {};
        sampleTexture(atlas, c.cellSize, c.u, c.v, texel);
        EXPECT_NEAR(texel[0], c.red, 1e-4f);
        EXPECT_NEAR(texel[2], c.blue, 1e-4f);
        EXPECT_NEAR(texel[3], 1, 1e-6f);
    }
}

// The rasteriser reads a texture by its registry entry's cells: the font is an atlas, an added picture is
// plain unless given cells.
TEST_F(RasterShadingTest, AnAtlasIsDrawnBilinearlyWithinItsCells)
{
    EXPECT_EQ(root->getTextures().findEntry(TextureRegistry::TEXT_FONT)->cellSize, TextureRegistry::FONT_CELL_SIZE);
    const auto quad = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{4, 4, 0, WHITE, Vector3::UNIT_Z, 0, 0},
                                                                       {12, 4, 0, WHITE, Vector3::UNIT_Z, 1, 0},
                                                                       {12, 5, 0, WHITE, Vector3::UNIT_Z, 1, 1},
                                                                       {4, 4, 0, WHITE, Vector3::UNIT_Z, 0, 0},
                                                                       {12, 5, 0, WHITE, Vector3::UNIT_Z, 1, 1},
                                                                       {4, 5, 0, WHITE, Vector3::UNIT_Z, 0, 1}});
    Image redGreen(2, 1);
    const std::uint32_t red = RED.getAsRGBA(), green = GREEN.getAsRGBA();
    std::memcpy(redGreen.pixel(0, 0), &red, 4);
    std::memcpy(redGreen.pixel(1, 0), &green, 4);
    pass->createTextureUnitState("redGreen");
    // Pixel centres at u = 1/16, 3/16, ... 15/16: the texels' centres are at 1/4 and 3/4.
    const struct {
        unsigned int cellSize;
        float greenAt[8];
    } cases[] = {
        {0, {0, 0, 0, 0, 1, 1, 1, 1}},
        {2, {0, 0, 0.125f, 0.375f, 0.625f, 0.875f, 1, 1}},
        {1, {0, 0, 0, 0, 1, 1, 1, 1}}, // a cell a texel: nothing to blend with
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cells of " << c.cellSize);
        root->getTextures().add("redGreen", redGreen, c.cellSize);
        begin();
        draw(quad);
        for (int x = 0; x < 8; ++x)
            expectColour(4 + x, 4, ColourValue(1 - c.greenAt[x], c.greenAt[x], 0));
    }
}

TEST_F(RasterShadingTest, TexturesMustHoldTheirPixels)
{
    TextureRegistry& textures = root->getTextures();
    Image wrong(2, 2);
    wrong.pixels.pop_back();
    EXPECT_TRUE(throwsTarn([&] { textures.add("wrong", wrong); }, Exception::ERR_INVALIDPARAMS, {"wrong"}));
    EXPECT_TRUE(throwsTarn([&] { textures.add("empty", Image()); }, Exception::ERR_INVALIDPARAMS, {"empty"}));
    EXPECT_EQ(textures.find("wrong"), nullptr);

    textures.add("fine", Image(1, 1, 0xFFFFFFFFu));
    ASSERT_NE(textures.find("fine"), nullptr);
    textures.add("fine", Image(2, 1));
    EXPECT_EQ(textures.find("fine")->width, 2u);
    textures.remove("fine");
    textures.remove("fine");
    EXPECT_EQ(textures.find("fine"), nullptr);
}
