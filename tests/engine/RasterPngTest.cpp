// Pictures in PNG files: what a render target writes, what reading gives back, and the failures.
#include "RasterFixture.h"

#include "ExpectTarnException.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

// Writes small pictures to PNG files in the temporary directory and checks that reading them back
// gives the same size and bytes. The pixels come either from a hand-made Image through writePng or
// from a rendered target through writeContentsToFile, and readPng closes the circle. Failing calls
// must throw with the right error code and with the path, size or level in the message, and a
// refused write must leave no file. The tests delete the files they create, so a check for absence
// is not fooled by an earlier run.
class RasterPngTest : public RasterFixture {
protected:
    // Only joins strings and creates nothing, so a name with a folder in it gives a path that
    // cannot be opened for writing.
    static String temporary(const String& name) { return testing::TempDir() + "tarn-raster-" + name; }

    static bool exists(const String& path) { return std::ifstream(path).good(); }
};

} // namespace

TEST_F(RasterPngTest, RenderTargetWritesWhatItHoldsByteForByte)
{
    rasterViewport->setBackgroundColour(ColourValue(0.2f, 0.4f, 0.6f, 1));
    // Blending with vertex alphas of 0.5, 1 and 0.25 gives varied bytes, so a swapped channel or
    // flipped row in the file would show.
    pass->setSceneBlending(SBT_TRANSPARENT_ALPHA);
    begin();
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{0, 0, 0, ColourValue(1, 0, 0, 0.5f)},
                                                          {16, 0, 0, ColourValue(0, 1, 0, 1)},
                                                          {0, 16, 0, ColourValue(0, 0, 1, 0.25f)}}));
    // The frame is ended before the target is written.
    renderer()._endViewport(*rasterViewport);

    const String path = temporary("target.png");
    rasterTarget->writeContentsToFile(path);
    const Image read = readPng(path);
    EXPECT_EQ(read.width, static_cast<unsigned>(SIZE));
    EXPECT_EQ(read.height, static_cast<unsigned>(SIZE));
    EXPECT_EQ(read.pixels, rasterTarget->getColourBuffer());
    std::remove(path.c_str());
}

TEST_F(RasterPngTest, PicturesRoundTripThroughFiles)
{
    Image picture(3, 2, 0x80402010u);
    // The changed pixels are the last one and the first of the second row. In a 3 x 2 picture,
    // mixing up width and height or the row order would move them.
    picture.pixel(2, 1)[0] = 255;
    // Fully transparent, yet its colour must survive: multiplying colour by alpha on the way would
    // lose it.
    picture.pixel(0, 1)[3] = 0;
    const String path = temporary("round.png");
    writePng(path, picture.width, picture.height, picture.pixels.data());
    const Image read = readPng(path);
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.pixels, picture.pixels);
    // Bytes are stored red first: 0x80402010 has red 0x10 in its lowest byte and alpha 0x80 in its
    // highest.
    EXPECT_EQ(read.pixel(0, 0)[0], 0x10);
    EXPECT_EQ(read.pixel(0, 0)[3], 0x80);
    std::remove(path.c_str());
}

// The bytes encodePng gives are the file writePng writes, to the byte.
TEST_F(RasterPngTest, EncodedBytesAreTheFileWritten)
{
    Image picture(5, 3, 0x11223344u);
    picture.pixel(4, 2)[1] = 0xEE;
    const String path = temporary("encoded.png");
    writePng(path, picture.width, picture.height, picture.pixels.data());
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(encodePng(picture.width, picture.height, picture.pixels.data()), written);
    std::remove(path.c_str());
    const unsigned char none[4] = {};
    // There is no path to name here, so the message must give the size, 0x1, instead.
    EXPECT_TRUE(throwsTarn([&] { encodePng(0, 1, none); }, Exception::ERR_INVALIDPARAMS, {"0x1"}));
}

TEST_F(RasterPngTest, FailuresNameThePath)
{
    const String nowhere = temporary("no-such-folder/picture.png");
    const unsigned char one[4] = {1, 2, 3, 4};
    EXPECT_TRUE(throwsTarn([&] { writePng(nowhere, 1, 1, one); }, Exception::ERR_CANNOT_WRITE_TO_FILE, {nowhere}));
    EXPECT_FALSE(exists(nowhere));

    // A target that no pixel render system has drawn holds no picture to write.
    const String unwritten = temporary("unwritten.png");
    EXPECT_TRUE(throwsTarn([&] { target->writeContentsToFile(unwritten); }, Exception::ERR_CANNOT_WRITE_TO_FILE,
                           {unwritten, "main"}));
    EXPECT_FALSE(exists(unwritten));
    // An empty frame gives the target a picture to write, so the failure below can only come from
    // the path.
    begin();
    renderer()._endViewport(*rasterViewport);
    EXPECT_TRUE(throwsTarn([&] { rasterTarget->writeContentsToFile(nowhere); }, Exception::ERR_CANNOT_WRITE_TO_FILE,
                           {nowhere}));

    EXPECT_TRUE(throwsTarn([&] { readPng(temporary("missing.png")); }, Exception::ERR_ITEM_NOT_FOUND, {"missing.png"}));
    const String notPng = temporary("not.png");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before readPng opens it.
    std::ofstream(notPng) << "this is no picture";
    EXPECT_TRUE(throwsTarn([&] { readPng(notPng); }, Exception::ERR_ITEM_NOT_FOUND, {notPng}));
    std::remove(notPng.c_str());
}

// Every compression level gives back the pixels to the byte, and a higher level a smaller file of a
// picture with runs and gradients in it, as a rendered frame has.
TEST_F(RasterPngTest, CompressionLevelsKeepThePixels)
{
    Image picture(97, 61);
    for (unsigned int y = 0; y < picture.height; ++y)
        for (unsigned int x = 0; x < picture.width; ++x) {
            unsigned char* p = picture.pixel(x, y);
            p[0] = static_cast<unsigned char>(x * 2);
            // The top 30 rows are one long run in this channel; below them x ^ y varies from pixel
            // to pixel and stays under 128.
            p[1] = static_cast<unsigned char>(y < 30 ? 40 : x ^ y);
            p[2] = static_cast<unsigned char>((x / 8) * 20);
            p[3] = static_cast<unsigned char>(255 - y);
        }
    // Opening at the end makes the read position the file's size in bytes.
    const auto fileSize = [](const String& path) {
        return static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
    };
    long previous = 0;
    // The levels must stay in ascending order, since each size is compared with the one before it.
    for (const int level : {0, 1, 3, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const String path = temporary("level.png");
        writePng(path, picture.width, picture.height, picture.pixels.data(), level);
        const Image read = readPng(path);
        EXPECT_EQ(read.width, picture.width);
        EXPECT_EQ(read.height, picture.height);
        EXPECT_EQ(read.pixels, picture.pixels);
        const long size = fileSize(path);
        // Level 0 stores without compressing, so the file is larger than the 97 * 61 * 4 = 23668
        // bytes of pixels. It also sets the size that level 1 has to beat.
        if (level == 0)
            EXPECT_GT(size, static_cast<long>(picture.pixels.size()));
        else
            EXPECT_LT(size, previous);
        previous = size;
        std::remove(path.c_str());
    }
}

TEST_F(RasterPngTest, CompressionLevelFailuresNameThePathOrTheLevel)
{
    const unsigned char one[4] = {1, 2, 3, 4};
    const String nowhere = temporary("no-such-folder/level.png");
    EXPECT_TRUE(throwsTarn([&] { writePng(nowhere, 1, 1, one, 1); }, Exception::ERR_CANNOT_WRITE_TO_FILE, {nowhere}));
    EXPECT_FALSE(exists(nowhere));
    // libpng refuses a picture without pixels once it has opened the file: nothing is left behind.
    const String empty = temporary("empty.png");
    EXPECT_TRUE(throwsTarn([&] { writePng(empty, 0, 1, one, 1); }, Exception::ERR_CANNOT_WRITE_TO_FILE, {empty}));
    EXPECT_FALSE(exists(empty));
    // The nearest values outside 0 to 9. zlib itself takes -1 as its default level, but here it is
    // refused.
    for (const int level : {-1, 10}) {
        const String path = temporary("bad-level.png");
        EXPECT_TRUE(throwsTarn([&] { writePng(path, 1, 1, one, level); }, Exception::ERR_INVALIDPARAMS,
                               {path, std::to_string(level)}));
        EXPECT_FALSE(exists(path));
    }
}
