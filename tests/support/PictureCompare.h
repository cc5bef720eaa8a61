// Comparison of two RGBA8 pictures of the same size by the largest and the mean channel difference.
#pragma once

#include <gtest/gtest.h>

#include <string>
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
    // How many pixels may still differ by more than maxChannel after that excuse: a line's pixel that the
    // two place apart over a surface shaded too steeply for a neighbour to match.
    int strayPixels = 0;
};

// How far the OpenGL render system's picture may stray from the software one of the same scene; see its
// definition for the measurements behind it.
extern const PictureTolerance PARITY;

struct PictureDifference {
    // The largest channel difference of a pixel that the shift does not excuse, and how many such pixels
    // differ by more than maxChannel.
    int largest = 0;
    int strays = 0;
    double mean = 0;
    // Per channel, amplified eight times so that small differences show; alpha opaque.
    std::vector<unsigned char> diff;

    bool within(const PictureTolerance& t) const { return strays <= t.strayPixels && mean <= t.meanChannel; }
};

// Both pictures hold width * height * 4 bytes.
PictureDifference comparePictures(const unsigned char* actual, const unsigned char* expected, int width, int height,
                                  const PictureTolerance& tolerance);

// Holds the OpenGL render system's picture against the software one of the same scene within the tolerance;
// on a mismatch, leaves both and their difference to look at in <base>.gl.png, .software.png and .diff.png.
::testing::AssertionResult glMatchesSoftware(const unsigned char* gl, const unsigned char* software, int width,
                                             int height, const PictureTolerance& tolerance, const std::string& base);

} // namespace TarnTest
