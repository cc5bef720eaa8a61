// Named pictures that texture units refer to by their texture name.
#pragma once

#include <Tarn/Buffer.h>
#include <Tarn/Image.h>

#include <map>
#include <memory>

namespace Tarn {

class TARN_ENGINE_EXPORT TextureRegistry {
public:
    // The built-in font atlas: printable ASCII in 16 columns by 8 rows of 8 x 8 pixel cells, code c at
    // column c % 16 and row c / 16. Glyphs are white; alpha is 255 on a glyph's strokes and 0 elsewhere.
    static constexpr const char* TEXT_FONT = "TarnTextFont";
    static constexpr unsigned int FONT_CELL_SIZE = 8;

    // Holds the font atlas from the start.
    TextureRegistry();

    // Adds a texture or replaces the one of that name. Throws ERR_INVALIDPARAMS naming the texture when
    // the image is empty or its pixels do not match its size.
    void add(const String& name, Image image);
    // The texture of that name, or null.
    const Image* find(const String& name) const;
    // An unknown name does nothing.
    void remove(const String& name);

    // A picture with what a render system keeps for it (a copy on a device), which goes when the picture is
    // replaced or removed.
    struct Entry {
        Image image;
        std::unique_ptr<RenderSystemData> renderData;
    };
    // The entry of that name, or null.
    Entry* findEntry(const String& name);

private:
    std::map<String, Entry, std::less<>> textures;
};

} // namespace Tarn
