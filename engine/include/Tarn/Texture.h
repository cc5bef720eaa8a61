// Named pictures that texture units refer to by their texture name.
#pragma once

#include <Tarn/Buffer.h>
#include <Tarn/Image.h>

#include <map>
#include <memory>

namespace Tarn {

class TARN_ENGINE_EXPORT TextureRegistry {
public:
    // The built-in font atlas: printable ASCII in 16 columns by 8 rows of 32 x 32 pixel cells, code c at
    // column c % 16 and row c / 16, sampled within its cells. Glyphs are white; alpha is the coverage of
    // antialiased round-capped strokes FONT_STROKE_WIDTH pixels wide that join the ink dots of a 5 x 7 dot
    // font, FONT_DOT_PITCH pixels apart, to their ink neighbours (diagonal ones too). The ink is centred in
    // its cell and leaves its outermost pixels clear.
    static constexpr const char* TEXT_FONT = "TarnTextFont";
    static constexpr unsigned int FONT_CELL_SIZE = 32;
    static constexpr unsigned int FONT_DOT_PITCH = 4;
    static constexpr unsigned int FONT_STROKE_WIDTH = 4;

    // Holds the font atlas from the start.
    TextureRegistry();

    // Adds a texture or replaces the one of that name, an atlas of square cells that many pixels wide (see
    // sampleTexture) or, for 0, a plain picture. Throws ERR_INVALIDPARAMS naming the texture when the image
    // is empty or its pixels do not match its size.
    void add(const String& name, Image image, unsigned int cellSize = 0);
    // The texture of that name, or null.
    const Image* find(const String& name) const;
    // An unknown name does nothing.
    void remove(const String& name);

    // A picture with what a render system keeps for it (a copy on a device), which goes when the picture is
    // replaced or removed.
    struct Entry {
        Image image;
        unsigned int cellSize = 0;
        std::unique_ptr<RenderSystemData> renderData;
    };
    // The entry of that name, or null.
    Entry* findEntry(const String& name);
    const Entry* findEntry(const String& name) const;

private:
    std::map<String, Entry, std::less<>> textures;
};

// The colour a render system reads from a picture at (u, v), each channel 0 to 1, v = 0 the top row; the
// picture repeats outside 0 to 1, and a NaN, or a value that rounds up to 1, reads at 0. With a cell size of
// 0 that is the nearest texel. Otherwise the picture is an atlas of square cells that many pixels wide
// (those of the right and bottom edges cut short by it): the colour is bilinear between the four nearest
// texels, the point held at least half a texel inside the cell it falls in, so that a cell never takes
// colour from its neighbours.
TARN_ENGINE_EXPORT void sampleTexture(const Image& image, unsigned int cellSize, float u, float v, float out[4]);

} // namespace Tarn
