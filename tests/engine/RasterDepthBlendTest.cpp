// What a fragment does to the pixel under it: depth check, compare function and write; scene blending.
#include "RasterFixture.h"

#include <algorithm>
#include <cmath>

using namespace Tarn;
using namespace TarnTest;

namespace {

class RasterDepthBlendTest : public RasterFixture {};

// Device depth d (-1 near .. 1 far) lands in the depth buffer as (d + 1) / 2.
constexpr float deviceDepth(float stored)
{
    return stored * 2 - 1;
}

} // namespace

TEST_F(RasterDepthBlendTest, CompareFunctionDecidesAgainstTheStoredDepth)
{
    struct Case {
        CompareFunction function;
        bool nearer, equal, farther; // whether a fragment nearer than, at, or farther than the stored depth draws
    };
    const Case cases[] = {
        {CMPF_ALWAYS_FAIL, false, false, false}, {CMPF_ALWAYS_PASS, true, true, true},
        {CMPF_LESS, true, false, false},         {CMPF_LESS_EQUAL, true, true, false},
        {CMPF_EQUAL, false, true, false},        {CMPF_NOT_EQUAL, true, false, true},
        {CMPF_GREATER_EQUAL, false, true, true}, {CMPF_GREATER, false, false, true},
    };
    const RasterGeometry first = makeRectangle(0, 0, 16, 16, deviceDepth(0.5f), ColourValue(0, 0, 1));
    for (const Case& c : cases) {
        const std::pair<float, bool> probes[] = {{0.25f, c.nearer}, {0.5f, c.equal}, {0.75f, c.farther}};
        for (const auto& [stored, draws] : probes) {
            SCOPED_TRACE(testing::Message() << "function " << c.function << ", fragment depth " << stored);
            begin();
            pass->setDepthFunction(CMPF_LESS_EQUAL);
            draw(first);
            pass->setDepthFunction(c.function);
            draw(makeRectangle(4, 4, 12, 12, deviceDepth(stored), ColourValue(1, 0, 0)));
            EXPECT_EQ(pixel(8, 8), draws ? (std::array<int, 4>{255, 0, 0, 255}) : (std::array<int, 4>{0, 0, 255, 255}));
            EXPECT_FLOAT_EQ(depth(8, 8), draws ? stored : 0.5f);
            EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{0, 0, 255, 255}));
        }
    }
}

TEST_F(RasterDepthBlendTest, DepthWriteAndCheckSwitches)
{
    const RasterGeometry nearQuad = makeRectangle(0, 0, 8, 16, deviceDepth(0.25f), ColourValue(1, 0, 0));
    const RasterGeometry farQuad = makeRectangle(0, 0, 16, 16, deviceDepth(0.75f), ColourValue(0, 1, 0));

    // Without depth writing the near quad leaves the depth at 1, so the far one still covers it.
    begin();
    pass->setDepthWriteEnabled(false);
    draw(nearQuad);
    EXPECT_FLOAT_EQ(depth(4, 4), 1.0f);
    pass->setDepthWriteEnabled(true);
    draw(farQuad);
    EXPECT_EQ(pixel(4, 4), (std::array<int, 4>{0, 255, 0, 255}));

    // With it, the far quad is hidden where the near one is.
    begin();
    draw(nearQuad);
    draw(farQuad);
    EXPECT_EQ(pixel(4, 4), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(12, 4), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_FLOAT_EQ(depth(4, 4), 0.25f);

    // Without the check the far quad draws over it, and still writes its depth.
    pass->setDepthCheckEnabled(false);
    draw(farQuad);
    EXPECT_EQ(pixel(4, 4), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_FLOAT_EQ(depth(4, 4), 0.75f);
}

TEST_F(RasterDepthBlendTest, OverlaysStartWithClearDepthAndKeepTheColours)
{
    begin();
    draw(makeRectangle(0, 0, 16, 16, deviceDepth(0.1f), ColourValue(1, 0, 0)));
    renderer()._beginOverlays();
    EXPECT_FLOAT_EQ(depth(3, 3), 1.0f);
    EXPECT_EQ(pixel(3, 3), (std::array<int, 4>{255, 0, 0, 255}));
    draw(makeRectangle(0, 0, 8, 8, deviceDepth(0.9f), ColourValue(0, 1, 0)));
    EXPECT_EQ(pixel(3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(12, 12), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(RasterDepthBlendTest, EveryPairOfBlendFactors)
{
    // A source colour over a destination whose alpha is not 1, so that every factor has its own value.
    const float src[4] = {0.8f, 0.4f, 0.2f, 0.6f};
    const float dst[4] = {0.2f, 0.6f, 1.0f, 0.5f};
    struct Factor {
        SceneBlendFactor code;
        float value[3]; // per colour channel
    };
    const Factor factors[] = {
        {SBF_ONE, {1, 1, 1}},
        {SBF_ZERO, {0, 0, 0}},
        {SBF_DEST_COLOUR, {0.2f, 0.6f, 1.0f}},
        {SBF_SOURCE_COLOUR, {0.8f, 0.4f, 0.2f}},
        {SBF_ONE_MINUS_DEST_COLOUR, {0.8f, 0.4f, 0.0f}},
        {SBF_ONE_MINUS_SOURCE_COLOUR, {0.2f, 0.6f, 0.8f}},
        {SBF_DEST_ALPHA, {0.5f, 0.5f, 0.5f}},
        {SBF_SOURCE_ALPHA, {0.6f, 0.6f, 0.6f}},
        {SBF_ONE_MINUS_DEST_ALPHA, {0.5f, 0.5f, 0.5f}},
        {SBF_ONE_MINUS_SOURCE_ALPHA, {0.4f, 0.4f, 0.4f}},
    };
    rasterViewport->setBackgroundColour(ColourValue(dst[0], dst[1], dst[2], dst[3]));
    pass->setDiffuse(ColourValue(src[0], src[1], src[2], src[3]));
    const RasterGeometry quad = makeRectangle(0, 0, 16, 16);
    const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (const Factor& s : factors)
        for (const Factor& d : factors) {
            SCOPED_TRACE(testing::Message() << "source factor " << s.code << ", destination factor " << d.code);
            pass->setSceneBlending(s.code, d.code);
            begin();
            draw(quad);
            const std::array<int, 4> got = pixel(5, 5);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], byte(src[i] * s.value[i] + dst[i] * d.value[i]), 1) << "channel " << i;
            // Alpha is coverage: the source's over the destination's, whatever the factors.
            EXPECT_NEAR(got[3], byte(src[3] + dst[3] * (1 - src[3])), 1);
        }
}

TEST_F(RasterDepthBlendTest, BlendTypesMeanTheirFactors)
{
    struct Case {
        SceneBlendType type;
        std::array<int, 3> expected; // of source (1, 0.5, 0, alpha 0.25) over destination (0, 0.5, 1)
    };
    const Case cases[] = {
        {SBT_TRANSPARENT_ALPHA, {64, 128, 191}},
        {SBT_TRANSPARENT_COLOUR, {255, 128, 255}},
        {SBT_ADD, {255, 255, 255}},
        {SBT_MODULATE, {0, 64, 0}},
        {SBT_REPLACE, {255, 128, 0}},
    };
    rasterViewport->setBackgroundColour(ColourValue(0, 0.5f, 1));
    pass->setDiffuse(ColourValue(1, 0.5f, 0, 0.25f));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend type " << c.type);
        pass->setSceneBlending(c.type);
        begin();
        draw(makeRectangle(0, 0, 16, 16));
        const std::array<int, 4> got = pixel(7, 7);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1) << "channel " << i;
    }
}
