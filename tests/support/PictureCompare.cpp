#include "PictureCompare.h"

#include <Tarn/Image.h>

#include <algorithm>
#include <cstdlib>

namespace TarnTest {

// Both render systems rasterise by the same rules (pixel centres, top-left fill, 8 bits of subpixel
// precision), yet sample, round and end lines a little differently. Measured on every picture test
// (llvmpipe, Mesa 22.3): once an edge or a glyph's texel that falls one pixel apart is excused, no channel
// differs by more than 1; the mean is at most 0.313 (manual alpha 0.5, where the two round a blend's halves
// apart), and 0.016 elsewhere. A fault in a pass's meaning changes whole surfaces, by far more than both.
const PictureTolerance PARITY{3, 0.4, 1};

namespace {

// Whether a pixel of one picture matches, within maxChannel on every channel, some pixel of the other
// within `shift` pixels of the same place.
bool matchesNearby(const unsigned char* picture, const unsigned char* other, int x, int y, const PictureTolerance& t,
                   int width, int height)
{
    const unsigned char* p = picture + (static_cast<std::size_t>(y) * width + x) * 4;
    for (int dy = -t.shift; dy <= t.shift; ++dy)
        for (int dx = -t.shift; dx <= t.shift; ++dx) {
            const int ox = x + dx, oy = y + dy;
            if (ox < 0 || oy < 0 || ox >= width || oy >= height)
                continue;
            const unsigned char* o = other + (static_cast<std::size_t>(oy) * width + ox) * 4;
            bool same = true;
            for (int c = 0; c < 4; ++c)
                same = same && std::abs(int(p[c]) - int(o[c])) <= t.maxChannel;
            if (same)
                return true;
        }
    return false;
}

} // namespace

PictureDifference comparePictures(const unsigned char* actual, const unsigned char* expected, int width, int height,
                                  const PictureTolerance& tolerance)
{
    PictureDifference result;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    result.diff.resize(pixels * 4);
    double total = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            const int channel = std::abs(int(actual[i * 4 + c]) - int(expected[i * 4 + c]));
            total += channel;
            result.diff[i * 4 + c] = c == 3 ? 255 : static_cast<unsigned char>(std::min(255, channel * 8));
            d = std::max(d, channel);
        }
        if (d <= tolerance.maxChannel) {
            result.largest = std::max(result.largest, d);
            continue;
        }
        const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        const bool shifted = tolerance.shift > 0 && matchesNearby(actual, expected, x, y, tolerance, width, height) &&
                             matchesNearby(expected, actual, x, y, tolerance, width, height);
        if (!shifted) {
            result.largest = std::max(result.largest, d);
            ++result.strays;
        }
    }
    result.mean = pixels ? total / static_cast<double>(pixels * 4) : 0;
    return result;
}

::testing::AssertionResult glMatchesSoftware(const unsigned char* gl, const unsigned char* software, int width,
                                             int height, const PictureTolerance& tolerance, const std::string& base)
{
    const PictureDifference d = comparePictures(gl, software, width, height, tolerance);
    if (d.within(tolerance))
        return ::testing::AssertionSuccess();
    const auto w = static_cast<unsigned int>(width), h = static_cast<unsigned int>(height);
    Tarn::writePng(base + ".software.png", w, h, software);
    Tarn::writePng(base + ".gl.png", w, h, gl);
    Tarn::writePng(base + ".diff.png", w, h, d.diff.data());
    return ::testing::AssertionFailure() << "GL differs from software by up to " << d.largest << ", by more than "
                                         << tolerance.maxChannel << " in " << d.strays << " pixels (allowed "
                                         << tolerance.strayPixels << "), mean " << d.mean << " (allowed "
                                         << tolerance.meanChannel << "); pictures in " << base << ".*.png";
}

} // namespace TarnTest
