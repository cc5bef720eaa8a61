/*
 * Keeps images by name, draws the font that the registry starts with, and reads filtered colours
 * out of images. The font atlas is made when a registry is constructed, by joining the dots of a 5
 * x 7 glyph table with soft round strokes. Lookups return pointers into the registry's own
 * entries, or null for an unknown name, and such a pointer must not be used once its entry is
 * removed. Sampling needs no registry: it takes an image and a cell size, where zero reads the
 * nearest texel and another value blends four texels without leaving the cell.
 */
#include <Tarn/Texture.h>

#include <Tarn/Exception.h>

#include <algorithm>
#include <cmath>

namespace Tarn {

namespace {

// The table is indexed by code - 32, so its rows must stay in ASCII order without gaps: 'A' is 65
// and sits at index 33.
constexpr int FIRST_GLYPH = 32;
constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 7;

// A 5 x 7 dot font for printable ASCII, one row of the glyph per string, '#' for ink.
constexpr const char* GLYPHS[95][GLYPH_HEIGHT] = {
    {".....", ".....", ".....", ".....", ".....", ".....", "....."}, // ' '
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}, // '!'
    {".#.#.", ".#.#.", ".#.#.", ".....", ".....", ".....", "....."}, // '"'
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}, // '#'
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}, // '$'
    {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}, // '%'
    {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}, // '&'
    {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}, // '\''
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}, // '('
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}, // ')'
    {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}, // '*'
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}, // '+'
    {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}, // ','
    {".....", ".....", ".....", "#####", ".....", ".....", "....."}, // '-'
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}, // '.'
    {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}, // '/'
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}, // '0'
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}, // '1'
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}, // '2'
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}, // '3'
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}, // '4'
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}, // '5'
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}, // '6'
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}, // '7'
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}, // '8'
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}, // '9'
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}, // ':'
    {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}, // ';'
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}, // '<'
    {".....", ".....", "#####", ".....", "#####", ".....", "....."}, // '='
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}, // '>'
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}, // '?'
    {".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."}, // '@'
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, // 'A'
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}, // 'B'
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}, // 'C'
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}, // 'D'
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}, // 'E'
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}, // 'F'
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}, // 'G'
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, // 'H'
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}, // 'I'
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}, // 'J'
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}, // 'K'
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}, // 'L'
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}, // 'M'
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}, // 'N'
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // 'O'
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}, // 'P'
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}, // 'Q'
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}, // 'R'
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."}, // 'S'
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // 'T'
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // 'U'
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}, // 'V'
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}, // 'W'
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}, // 'X'
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}, // 'Y'
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}, // 'Z'
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}, // '['
    {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."}, // '\\'
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}, // ']'
    {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}, // '^'
    {".....", ".....", ".....", ".....", ".....", ".....", "#####"}, // '_'
    {".#...", "..#..", "...#.", ".....", ".....", ".....", "....."}, // '`'
    {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}, // 'a'
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}, // 'b'
    {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}, // 'c'
    {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}, // 'd'
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}, // 'e'
    {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}, // 'f'
    {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}, // 'g'
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}, // 'h'
    {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}, // 'i'
    {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."}, // 'j'
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}, // 'k'
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}, // 'l'
    {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}, // 'm'
    {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}, // 'n'
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}, // 'o'
    {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}, // 'p'
    {".....", ".....", ".##.#", "#..##", ".####", "....#", "....#"}, // 'q'
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}, // 'r'
    {".....", ".....", ".###.", "#....", ".###.", "....#", "####."}, // 's'
    {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}, // 't'
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}, // 'u'
    {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}, // 'v'
    {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}, // 'w'
    {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}, // 'x'
    {".....", ".....", "#...#", "#...#", ".####", "....#", ".###."}, // 'y'
    {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}, // 'z'
    {"...#.", "..#..", "..#..", ".#...", "..#..", "..#..", "...#."}, // '{'
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // '|'
    {".#...", "..#..", "..#..", "...#.", "..#..", "..#..", ".#..."}, // '}'
    {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}, // '~'
};

// Raises the atlas's alpha to the coverage of a round-capped stroke from a to b (pixel coordinates, a
// pixel's centre at + 0.5), estimated from the distance of each pixel's centre to the stroke's spine.
void stroke(Image& atlas, float ax, float ay, float bx, float by)
{
    // The stroke reaches this far on each side of its spine, and as far beyond both ends.
    const float half = TextureRegistry::FONT_STROKE_WIDTH / 2.0f;
    const float dx = bx - ax, dy = by - ay;
    // Kept squared, as the projection below divides by just that. It is zero when a dot is joined
    // to itself.
    const float length2 = dx * dx + dy * dy;
    // The box loses no coverage: the centre of the next pixel outside it is at least half + 0.5
    // away, where the coverage has fallen to zero. The stroke with its width must lie inside the
    // atlas, since the bounds become unsigned and pixels are written without a further range test.
    const auto x0 = static_cast<unsigned int>(std::floor(std::min(ax, bx) - half));
    const auto y0 = static_cast<unsigned int>(std::floor(std::min(ay, by) - half));
    const auto x1 = static_cast<unsigned int>(std::ceil(std::max(ax, bx) + half));
    const auto y1 = static_cast<unsigned int>(std::ceil(std::max(ay, by) + half));
    for (unsigned int y = y0; y < y1; ++y)
        for (unsigned int x = x0; x < x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f - ax, py = static_cast<float>(y) + 0.5f - ay;
            // t is the place on the spine nearest to the pixel's centre, 0 at a and 1 at b.
            // Clamping it makes the distance beyond an end count from that end, which rounds the
            // caps. For a spine of no length t stays 0, which avoids dividing by zero and gives a
            // round dot.
            const float t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f) : 0.0f;
            // A ramp one pixel wide across the stroke's edge: a centre at distance half gets 0.5,
            // one half a pixel further in gets 1, and one half a pixel further out gets 0.
            const float coverage = std::clamp(0.5f + half - std::hypot(px - t * dx, py - t * dy), 0.0f, 1.0f);
            unsigned char& alpha = atlas.pixel(x, y)[3];
            // The larger value is kept, not the sum, because strokes overlap at the dots they
            // share. Two strokes that each give a pixel 128 leave it at 128, so the soft edges do
            // not thicken at joints, and the order of the strokes does not matter.
            alpha = std::max(alpha, static_cast<unsigned char>(std::lround(coverage * 255)));
        }
}

// Builds an atlas of 16 x 8 cells, one for each code from 0 to 127, and strokes the printable
// glyphs into it. Codes with no glyph keep an empty cell, so a code's cell follows from the code
// alone.
Image makeTextFont()
{
    constexpr unsigned int cell = TextureRegistry::FONT_CELL_SIZE;
    constexpr float pitch = TextureRegistry::FONT_DOT_PITCH;
    // The first dot's centre, so that the dots' grid is centred in the cell.
    constexpr float firstX = (cell - (GLYPH_WIDTH - 1) * pitch) / 2, firstY = (cell - (GLYPH_HEIGHT - 1) * pitch) / 2;
    // A dot joins its neighbours to the right and below (those to the left and above join it), and itself,
    // so that a dot alone is a round dot.
    constexpr int joins[][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // The strokes change only alpha, so the colour filled in here is the colour of the whole
    // atlas, inside the glyphs and around them.
    Image atlas(16 * cell, 8 * cell, 0x00FFFFFFu);
    for (int code = FIRST_GLYPH; code < FIRST_GLYPH + 95; ++code) {
        // A join can ask for a column just outside the glyph on either side or for the row below
        // the last, and these count as blank. No join goes upwards, so row needs no test against
        // zero.
        const auto ink = [code](int column, int row) {
            return column >= 0 && column < GLYPH_WIDTH && row < GLYPH_HEIGHT &&
                   GLYPHS[code - FIRST_GLYPH][row][column] == '#';
        };
        // The column is the code's remainder by 16 and the row its quotient: 'A', 65, is in column
        // 1 of row 4. Text drawing has to find its cells by the same rule.
        const unsigned int cellLeft = code % 16 * cell, cellTop = code / 16 * cell;
        const float left = static_cast<float>(cellLeft) + firstX, top = static_cast<float>(cellTop) + firstY;
        // Both ends of a join must be ink. The self join holds for each inked dot, so one without
        // neighbours is still drawn.
        for (int row = 0; row < GLYPH_HEIGHT; ++row)
            for (int column = 0; column < GLYPH_WIDTH; ++column)
                for (const auto& join : joins)
                    if (ink(column, row) && ink(column + join[0], row + join[1]))
                        stroke(atlas, left + pitch * column, top + pitch * row, left + pitch * (column + join[0]),
                               top + pitch * (row + join[1]));
    }
    return atlas;
}

} // namespace

TextureRegistry::TextureRegistry()
{
    // The font's cell size is stored with it, so that sampling can keep the glyphs of neighbouring
    // cells apart.
    textures.emplace(TEXT_FONT, Entry{makeTextFont(), FONT_CELL_SIZE, nullptr});
}

// Takes over the image and stores it under the name. The checks come first, so a rejected image
// leaves the registry as it was.
void TextureRegistry::add(const String& name, Image image, unsigned int cellSize)
{
    // Sampling relies on this: it takes size - 1 as the last texel, which would wrap round for a
    // size of zero, and reads pixels without looking at the buffer's length. A 2 x 3 image needs
    // exactly 24 bytes. The cast comes before the multiplication so that the product is worked out
    // in size_t and not in the narrower type of the sides.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Texture '" + name +
                                           "' needs a picture of at least one pixel and 4 bytes a pixel; it is " +
                                           std::to_string(image.width) + " x " + std::to_string(image.height) +
                                           " pixels with " + std::to_string(image.pixels.size()) + " bytes");
    // A name already in use has its whole entry replaced: picture, cell size and the last member,
    // which goes back to null.
    textures[name] = Entry{std::move(image), cellSize, nullptr};
}

// The registry keeps ownership of the image; null means there is no such name.
const Image* TextureRegistry::find(const String& name) const
{
    const auto found = textures.find(name);
    return found == textures.end() ? nullptr : &found->second.image;
}

// Gives the whole entry, for changing in place; the const overload does the same for reading.
TextureRegistry::Entry* TextureRegistry::findEntry(const String& name)
{
    const auto found = textures.find(name);
    return found == textures.end() ? nullptr : &found->second;
}

const TextureRegistry::Entry* TextureRegistry::findEntry(const String& name) const
{
    const auto found = textures.find(name);
    return found == textures.end() ? nullptr : &found->second;
}

// An unknown name is ignored. Pointers handed out earlier for this entry are dangling afterwards.
void TextureRegistry::remove(const String& name)
{
    textures.erase(name);
}

// Writes r, g, b and a to out, each from 0 to 1. Coordinates outside 0 to 1 repeat the image.
void sampleTexture(const Image& image, unsigned int cellSize, float u, float v, float out[4])
{
    // Keeps the fraction: 1.25 becomes 0.25 and -0.25 becomes 0.75. A tiny negative value can
    // round to exactly 1 after the subtraction, and a NaN stays one; both are turned into 0, so
    // the index arithmetic below gets a value from 0 up to but not including 1.
    const auto wrap = [](float t) {
        t -= std::floor(t);
        return t >= 0 && t < 1 ? t : 0.0f;
    };
    u = wrap(u);
    v = wrap(v);
    if (cellSize == 0) {
        // With a size of 4, 0.6 gives 2.4 and so texel 2. The minimum guards against the product
        // rounding up to the size itself.
        const auto nearest = [](float t, unsigned int size) {
            return std::min(static_cast<unsigned int>(t * static_cast<float>(size)), size - 1);
        };
        const unsigned char* texel = image.pixel(nearest(u, image.width), nearest(v, image.height));
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<float>(texel[i]) / 255.0f;
        return;
    }
    // Along one axis: the two texels read and the weight of the second.
    struct Taps {
        unsigned int first, second;
        float weight;
    };
    // The cell size is not zero here, so the division is sound. For a size of 64, cells of 16 and
    // t = 0.3, p is 19.2 and the cell runs from 16 to 32; s is 18.7, so texels 18 and 19 are read,
    // the second with weight 0.7.
    const auto taps = [cellSize](float t, unsigned int size) {
        const float p = t * static_cast<float>(size);
        const unsigned int low = std::min(static_cast<unsigned int>(p), size - 1) / cellSize * cellSize;
        // The last cell is cut short when the size is not a multiple of the cell size. A cell size
        // no smaller than the image makes the whole image one cell, whose opposite edges are then
        // not blended together.
        const unsigned int high = std::min(low + cellSize, size);
        // Texel centres are at + 0.5, so p is held between the centres of the cell's first and
        // last texels. In the cell from 16 to 32, p = 16.2 is raised to 16.5 and reads texel 16
        // alone, with none of texel 15 from the neighbouring cell. s is never negative, so the
        // cast below rounds down.
        const float s = std::clamp(p, static_cast<float>(low) + 0.5f, static_cast<float>(high) - 0.5f) - 0.5f;
        const auto first = static_cast<unsigned int>(s);
        // At the far border first is already the last texel; the minimum keeps second inside the
        // cell and the image, and its weight is 0 there.
        return Taps{first, std::min(first + 1, high - 1), s - static_cast<float>(first)};
    };
    const Taps x = taps(u, image.width), y = taps(v, image.height);
    // In the order upper left, upper right, lower left, lower right, which the blending below
    // relies on.
    const unsigned char* corners[4] = {image.pixel(x.first, y.first), image.pixel(x.second, y.first),
                                       image.pixel(x.first, y.second), image.pixel(x.second, y.second)};
    // Blends along x in both rows, then between the rows. The work is done in byte units and
    // scaled to 0 to 1 once at the end.
    for (int i = 0; i < 4; ++i) {
        const float top =
            static_cast<float>(corners[0][i]) * (1 - x.weight) + static_cast<float>(corners[1][i]) * x.weight;
        const float bottom =
            static_cast<float>(corners[2][i]) * (1 - x.weight) + static_cast<float>(corners[3][i]) * x.weight;
        out[i] = (top * (1 - y.weight) + bottom * y.weight) / 255.0f;
    }
}

} // namespace Tarn
