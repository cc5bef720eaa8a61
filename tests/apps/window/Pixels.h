// What a person looks for in a picture of the viewer: the pixels of a colour within a rectangle, where
// they lie, and how much of a region two pictures share.
#pragma once

#include "PixelColour.h"

#include <Tarn/Image.h>

#include <cmath>
#include <functional>

namespace ViewerTest {

struct Rect {
    int left, top, width, height;
    bool contains(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
};

inline Rect whole(const Tarn::Image& image)
{
    return {0, 0, int(image.width), int(image.height)};
}

using ColourTest = std::function<bool(int r, int g, int b)>;

// The pixels of one colour in a rectangle: how many, their centre, and the one nearest that centre.
struct Blob {
    int count = 0;
    float x = 0, y = 0;
    int nearestX = -1, nearestY = -1;
};

inline Blob findColour(const Tarn::Image& image, const Rect& area, const ColourTest& test)
{
    Blob blob;
    double sumX = 0, sumY = 0;
    for (int y = std::max(area.top, 0); y < std::min(area.top + area.height, int(image.height)); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.left + area.width, int(image.width)); ++x) {
            const unsigned char* p = image.pixel(unsigned(x), unsigned(y));
            if (test(p[0], p[1], p[2])) {
                ++blob.count;
                sumX += x;
                sumY += y;
            }
        }
    if (blob.count == 0)
        return blob;
    blob.x = float(sumX / blob.count);
    blob.y = float(sumY / blob.count);
    float best = 1e30f;
    for (int y = std::max(area.top, 0); y < std::min(area.top + area.height, int(image.height)); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.left + area.width, int(image.width)); ++x) {
            const unsigned char* p = image.pixel(unsigned(x), unsigned(y));
            const float d = (float(x) - blob.x) * (float(x) - blob.x) + (float(y) - blob.y) * (float(y) - blob.y);
            if (test(p[0], p[1], p[2]) && d < best) {
                best = d;
                blob.nearestX = x;
                blob.nearestY = y;
            }
        }
    return blob;
}

// Of the pixels of picture a that pass the test within the area, how many picture b shows otherwise.
struct Change {
    int pixels = 0;  // that pass the test in a
    int changed = 0; // of those, differing in b
};

inline Change compareColour(const Tarn::Image& a, const Tarn::Image& b, const Rect& area, const ColourTest& test)
{
    Change change;
    for (int y = std::max(area.top, 0); y < std::min(area.top + area.height, int(a.height)); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.left + area.width, int(a.width)); ++x) {
            const unsigned char* p = a.pixel(unsigned(x), unsigned(y));
            if (!test(p[0], p[1], p[2]))
                continue;
            ++change.pixels;
            const unsigned char* q = b.pixel(unsigned(x), unsigned(y));
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
                ++change.changed;
        }
    return change;
}

// The compass's arrows and letters, unlit: pure red, green and blue, which nothing else in the scene shows.
inline bool isRed(int r, int g, int b)
{
    return TarnTest::Colour::COMPASS_X.matches(r, g, b);
}
inline bool isGreen(int r, int g, int b)
{
    return TarnTest::Colour::COMPASS_Y.matches(r, g, b);
}
inline bool isBlue(int r, int g, int b)
{
    return TarnTest::Colour::COMPASS_Z.matches(r, g, b);
}
inline bool isAnyArrow(int r, int g, int b)
{
    return isRed(r, g, b) || isGreen(r, g, b) || isBlue(r, g, b);
}
// The crates' orange in any light: the light is white, so the channels keep their ratios.
inline bool isCrate(int r, int g, int b)
{
    return TarnTest::Colour::CRATE.matches(r, g, b);
}
// The pillars' glass blue.
inline bool isGlass(int r, int g, int b)
{
    return TarnTest::Colour::GLASS.matches(r, g, b);
}

} // namespace ViewerTest
