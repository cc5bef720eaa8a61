/*
 * Adds and removes a one-pixel texture, then looks for the font texture, which nothing here adds.
 */
#include <Tarn/Texture.h>

bool useTarnTexture()
{
    Tarn::TextureRegistry textures;
    textures.add("white", Tarn::Image(1, 1, 0xffffffffu));
    textures.remove("white");
    return textures.find(Tarn::TextureRegistry::TEXT_FONT) != nullptr;
}
