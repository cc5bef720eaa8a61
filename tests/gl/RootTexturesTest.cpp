// Both render systems draw the textures of the root's registry: one added before the first frame, one added
// once frames have been drawn, and a picture replaced between frames.
#include "GLContext.h"
#include "GLScene.h"

#include <array>

using namespace Tarn;
using namespace TarnTest;

namespace {

// The parameter picks the render system, so both must give the same exact pixel values.
class RootTexturesTest : public ::testing::TestWithParam<Renderer> {};

TEST_P(RootTexturesTest, TexturesAddedToTheRootsRegistryAreDrawn)
{
    TARN_REQUIRE_GL();
    GLScene world(GetParam());
    MaterialPtr flat = MaterialManager::getSingleton().create("flat");
    Pass* pass = flat->getTechnique(0)->getPass(0);
    // Without lighting and with white vertices, the pixel shows the texture's own value.
    pass->setLightingEnabled(false);
    TextureUnitState* unit = pass->createTextureUnitState("early");
    const std::uint32_t white = 0xFFFFFFFFu;
    world.add(std::make_unique<Shape>(std::vector<ShapeVertex>{{-10, -10, 0, 0, 0, 1, white, 0, 1},
                                                               {10, -10, 0, 0, 0, 1, white, 1, 1},
                                                               {10, 10, 0, 0, 0, 1, white, 1, 0},
                                                               {-10, 10, 0, 0, 0, 1, white, 0, 0}},
                                      RenderOperation::OT_TRIANGLE_FAN),
              "flat");
    // Each call draws a new frame, so a texture change takes effect in the next call. The middle
    // pixel is row 24, column 32: (24 * 64 + 32) * 4 = byte 6272.
    const auto centre = [&] {
        const std::vector<unsigned char> picture = world.render();
        const unsigned char* p = &picture[(std::size_t(GLScene::HEIGHT / 2) * GLScene::WIDTH + GLScene::WIDTH / 2) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    TextureRegistry& textures = world.root->getTextures();

    // Bytes of 0x80 read back as 128 and the alpha 0xFF as 255. The greys have equal channels, so
    // channel order plays no part.
    textures.add("early", Image(2, 2, 0xFF808080u));
    EXPECT_EQ(centre(), (std::array<int, 4>{128, 128, 128, 255})) << "added before the first frame";

    // The material now names a texture the registry does not hold; drawing must still work.
    unit->setTextureName("late");
    EXPECT_EQ(centre(), (std::array<int, 4>{255, 255, 255, 255})) << "not there yet: opaque white";
    textures.add("late", Image(2, 2, 0xFF404040u));
    EXPECT_EQ(centre(), (std::array<int, 4>{64, 64, 64, 255})) << "added after frames were drawn";

    // Same name, new size and value: a render system that kept its earlier copy would still show
    // 64 instead of 32.
    textures.add("late", Image(1, 1, 0xFF202020u));
    EXPECT_EQ(centre(), (std::array<int, 4>{32, 32, 32, 255})) << "replaced";
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, RootTexturesTest, ::testing::Values(Renderer::SOFTWARE, Renderer::GL),
                         [](const ::testing::TestParamInfo<Renderer>& info) {
                             return info.param == Renderer::GL ? "GL" : "Software";
                         });

} // namespace
