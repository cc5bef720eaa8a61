// The colours picture tests look for and how a pixel is judged to show one, named in pixel-colours.json
// beside this file; CMake turns it into PixelColourTable.h, a constant a colour (compass-x is COMPASS_X).
#pragma once

#include <array>

namespace TarnTest {

struct PixelColour {
    int key;                    // the channel that must be bright: 0 red, 1 green, 2 blue
    int above;                  // the key channel's byte is above this
    std::array<int, 3> below;   // each channel's byte is below this
    std::array<float, 3> over;  // each channel is above this fraction of the key channel
    std::array<float, 3> under; // and below this one

    constexpr bool matches(int r, int g, int b) const
    {
        const int c[3] = {r, g, b};
        if (c[key] <= above)
            return false;
        const auto k = static_cast<float>(c[key]);
        for (int i = 0; i < 3; ++i)
            if (c[i] >= below[i] || !(static_cast<float>(c[i]) > over[i] * k) ||
                !(static_cast<float>(c[i]) < under[i] * k))
                return false;
        return true;
    }
    // A pixel as its bytes, or as the channels a test read of it: r, g, b, ...
    bool matches(const unsigned char* rgb) const { return matches(rgb[0], rgb[1], rgb[2]); }
    bool matches(const std::array<int, 4>& rgba) const { return matches(rgba[0], rgba[1], rgba[2]); }
};

} // namespace TarnTest

#include "PixelColourTable.h"

namespace TarnTest {

// Whether a pixel of a small picture shows the compass's axis of that channel: red X, green Y, blue Z.
inline const PixelColour& compassAxisSmall(int channel)
{
    constexpr const PixelColour* axes[3] = {&Colour::COMPASS_X_SMALL, &Colour::COMPASS_Y_SMALL,
                                            &Colour::COMPASS_Z_SMALL};
    return *axes[channel];
}
inline bool isMostly(const unsigned char* rgb, int channel)
{
    return compassAxisSmall(channel).matches(rgb);
}
inline bool isMostly(const std::array<int, 4>& rgba, int channel)
{
    return compassAxisSmall(channel).matches(rgba);
}

} // namespace TarnTest
