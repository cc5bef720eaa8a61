// Comparison of two RGBA8 pictures of the same size by the largest and the mean channel difference.
#pragma once

#include <cstddef>
#include <vector>

namespace TarnTest {

// How far a picture may stray from another: the largest difference of one channel of one pixel, and the
// mean difference over every channel of every pixel, both in 8-bit steps.
struct PictureTolerance {
    int maxChannel = 3;
    double meanChannel = 0.05;
    // A channel difference does not count towards the largest when each picture's pixel matches, within
    // maxChannel on every channel, a pixel of the other picture at most this many pixels away (an edge
    // that falls a pixel apart). It still counts towards the mean.
    int shift = 0;
};

// How far the OpenGL render system's picture may stray from the software one of the same scene; see its
// definition for the measurements behind it.
extern const PictureTolerance PARITY;

struct PictureDifference {
    int largest = 0;
    double mean = 0;
    // Per channel, amplified eight times so that small differences show; alpha opaque.
    std::vector<unsigned char> diff;

    bool within(const PictureTolerance& t) const { return largest <= t.maxChannel && mean <= t.meanChannel; }
};

// Both pictures hold width * height * 4 bytes.
PictureDifference comparePictures(const unsigned char* actual, const unsigned char* expected, int width, int height,
                                  const PictureTolerance& tolerance);

} // namespace TarnTest
