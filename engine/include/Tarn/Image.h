// Pictures in memory and in PNG files: RGBA, 8 bits a channel, rows top to bottom.
#pragma once

#include <Tarn/Fwd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn {

struct TARN_ENGINE_EXPORT Image {
    unsigned int width = 0;
    unsigned int height = 0;
    // width * height * 4 bytes: R, G, B, A of each pixel, rows top to bottom.
    std::vector<unsigned char> pixels;

    Image() = default;
    // A picture of that size with every pixel set to the packed colour (bytes R, G, B, A in memory order).
    Image(unsigned int width, unsigned int height, std::uint32_t rgba = 0);

    unsigned char* pixel(unsigned int x, unsigned int y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const unsigned char* pixel(unsigned int x, unsigned int y) const
    {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }
};

// Reads a PNG file of any colour type, converted to RGBA8. Throws ERR_ITEM_NOT_FOUND naming the path
// when the file is missing or is no PNG picture.
TARN_ENGINE_EXPORT Image readPng(const String& path);

// The bytes of a PNG file of width * height RGBA8 pixels, rows top to bottom, for a caller that writes the
// file its own way. Throws ERR_INVALIDPARAMS saying why when they cannot be encoded.
TARN_ENGINE_EXPORT std::vector<unsigned char> encodePng(unsigned int width, unsigned int height,
                                                        const unsigned char* rgba);

// Writes width * height RGBA8 pixels, rows top to bottom, as a PNG file. Throws ERR_CANNOT_WRITE_TO_FILE
// naming the path when the file cannot be written; a failed write leaves no file behind.
TARN_ENGINE_EXPORT void writePng(const String& path, unsigned int width, unsigned int height,
                                 const unsigned char* rgba);

// As writePng above, at zlib's compression level, 0 (stored) to 9 (smallest). Levels up to 3 filter each
// row by the one above it alone, which keeps rendered pictures small at a fraction of the time; level 1
// writes a 1920 x 1080 frame several times as fast as the default, in a file a few times larger. Throws
// ERR_INVALIDPARAMS naming the level outside 0 to 9.
TARN_ENGINE_EXPORT void writePng(const String& path, unsigned int width, unsigned int height, const unsigned char* rgba,
                                 int compressionLevel);

} // namespace Tarn
