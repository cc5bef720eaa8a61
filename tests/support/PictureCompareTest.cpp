// The comparator every golden picture and every GL parity check rests on, on pictures made to differ by
// known amounts.
#include "PictureCompare.h"

#include <array>
#include <functional>
#include <vector>

namespace {

using TarnTest::comparePictures;
using TarnTest::PictureDifference;
using TarnTest::PictureTolerance;

using Colour = std::array<unsigned char, 4>;
const Colour GROUND{40, 80, 120, 255};
const Colour LEFT{200, 0, 0, 255};
const Colour RIGHT{0, 0, 200, 255};
const Colour SPOT{250, 250, 250, 255};

struct Picture {
    int width, height;
    std::vector<unsigned char> bytes;

    Picture(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w * h) * 4)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, GROUND);
    }
    unsigned char* at(int x, int y) { return &bytes[(static_cast<std::size_t>(y) * width + x) * 4]; }
    void set(int x, int y, const Colour& c)
    {
        for (int i = 0; i < 4; ++i)
            at(x, y)[i] = c[i];
    }
    void redEverywhere(unsigned char red)
    {
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            bytes[i] = red;
    }
    // Left of column `edge` one colour, from it on another.
    void edgeAt(int edge)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, x < edge ? LEFT : RIGHT);
    }
};

// The channel difference of LEFT and RIGHT summed over a pixel's channels.
constexpr int EDGE_STEP = 400;

struct Case {
    const char* name;
    // Makes the two pictures differ; both start as GROUND.
    std::function<void(Picture& actual, Picture& expected)> make;
    PictureTolerance tolerance;
    int largest;
    // Pixels the shift does not excuse: so many, and so many more in each row.
    int strays;
    int straysPerRow;
    // The sum of every channel's difference, for a picture of that size: the mean is it over w * h * 4.
    std::function<int(int w, int h)> total;
    bool within;
};

void twoStrays(Picture& actual, Picture&)
{
    actual.at(1, 1)[1] = 130;
    actual.at(3, 2)[1] = 130;
}

void edgeOnePixelApart(Picture& actual, Picture& expected)
{
    expected.edgeAt(expected.width / 2);
    actual.edgeAt(actual.width / 2 + 1);
}

const Case CASES[] = {
    {"identical pictures", [](Picture&, Picture&) {}, {}, 0, 0, 0, [](int, int) { return 0; }, true},
    {"an edge a pixel apart, excused by a shift of one",
     edgeOnePixelApart,
     {3, 100, 1, 0},
     0,
     0,
     0,
     [](int, int h) { return EDGE_STEP * h; },
     true},
    {"an edge a pixel apart where no shift is allowed",
     edgeOnePixelApart,
     {3, 100, 0, 0},
     200,
     0,
     1,
     [](int, int h) { return EDGE_STEP * h; },
     false},
    {"an edge two pixels apart is not excused by a shift of one",
     [](Picture& a, Picture& e) {
         e.edgeAt(e.width / 2);
         a.edgeAt(a.width / 2 + 2);
     },
     {3, 100, 1, 0},
     200,
     0,
     2,
     [](int, int h) { return 2 * EDGE_STEP * h; },
     false},
    {"two stray pixels where two may stray", twoStrays, {3, 100, 1, 2}, 50, 2, 0, [](int, int) { return 100; }, true},
    {"two stray pixels where one may", twoStrays, {3, 100, 1, 1}, 50, 2, 0, [](int, int) { return 100; }, false},
    {"a pixel off by the largest difference allowed",
     [](Picture& a, Picture&) { a.at(2, 3)[0] = 43; },
     {3, 100, 0, 0},
     3,
     0,
     0,
     [](int, int) { return 3; },
     true},
    {"a pixel off by one more than allowed",
     [](Picture& a, Picture&) { a.at(2, 3)[0] = 44; },
     {3, 100, 0, 0},
     4,
     1,
     0,
     [](int, int) { return 4; },
     false},
    {"every pixel a step apart in one channel: a mean of a quarter, at its limit",
     [](Picture& a, Picture&) { a.redEverywhere(41); },
     {3, 0.25, 0, 0},
     1,
     0,
     0,
     [](int w, int h) { return w * h; },
     true},
    {"a step more in one pixel: the mean just over its limit",
     [](Picture& a, Picture&) {
         a.redEverywhere(41);
         a.at(0, 0)[1] = 81;
     },
     {3, 0.25, 0, 0},
     1,
     0,
     0,
     [](int w, int h) { return w * h + 1; },
     false},
    {"a step less in one pixel: the mean just under its limit",
     [](Picture& a, Picture&) {
         a.redEverywhere(41);
         a.at(0, 0)[0] = 40;
     },
     {3, 0.25, 0, 0},
     1,
     0,
     0,
     [](int w, int h) { return w * h - 1; },
     true},
    {"a pixel at the end of a row is not excused by the first of the next",
     [](Picture& a, Picture& e) {
         a.set(a.width - 1, 0, SPOT);
         e.set(0, 1, SPOT);
     },
     {3, 100, 1, 0},
     210,
     2,
     0,
     [](int, int) { return 2 * (210 + 170 + 130); },
     false},
};

// Wide and tall, so that rows and columns cannot be mistaken for each other.
const std::array<int, 2> SIZES[] = {{7, 5}, {5, 7}};

TEST(PictureCompareTest, MeasuresWhatCraftedPicturesDifferBy)
{
    for (const auto& [w, h] : SIZES)
        for (const Case& c : CASES) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << w << " x " << h);
            Picture actual(w, h), expected(w, h);
            c.make(actual, expected);
            const PictureDifference d = comparePictures(actual.bytes.data(), expected.bytes.data(), w, h, c.tolerance);
            EXPECT_EQ(d.largest, c.largest);
            EXPECT_EQ(d.strays, c.strays + c.straysPerRow * h);
            EXPECT_DOUBLE_EQ(d.mean, c.total(w, h) / (w * h * 4.0));
            EXPECT_EQ(d.within(c.tolerance), c.within);
        }
}

// The difference picture shows each channel's difference eight times over, clamped, on opaque alpha.
TEST(PictureCompareTest, DifferencePictureAmplifiesEachChannel)
{
    Picture actual(3, 2), expected(3, 2);
    actual.at(1, 0)[0] = 44;  // 4 apart: 32
    actual.at(2, 1)[2] = 160; // 40 apart: clamped to 255
    actual.at(0, 1)[3] = 0;   // alpha apart, shown opaque
    const PictureDifference d = comparePictures(actual.bytes.data(), expected.bytes.data(), 3, 2, {});
    ASSERT_EQ(d.diff.size(), 3u * 2 * 4);
    const auto diff = [&d](int x, int y) {
        const unsigned char* p = &d.diff[static_cast<std::size_t>(y * 3 + x) * 4];
        return Colour{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(diff(0, 0), (Colour{0, 0, 0, 255}));
    EXPECT_EQ(diff(1, 0), (Colour{32, 0, 0, 255}));
    EXPECT_EQ(diff(2, 1), (Colour{0, 0, 255, 255}));
    EXPECT_EQ(diff(0, 1), (Colour{0, 0, 0, 255}));
    EXPECT_EQ(d.strays, 3);
}

} // namespace
