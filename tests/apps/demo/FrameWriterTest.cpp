// The demo's frame writer: each frame written as it was handed over, in order, at most a few held at once,
// and a failed write thrown rather than lost.
#include "FrameWriter.h"

#include "ExpectTarnException.h"

#include <Tarn/Image.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Demo::FrameWriter;

namespace {

struct Written {
    std::string path;
    unsigned int width, height;
    std::vector<unsigned char> pixels;
};

// What a write function was given; read once the writer has finished or gone.
struct Record {
    std::vector<Written> written;
    FrameWriter::Write writer(const std::string& failing = "")
    {
        return [this, failing](const std::string& path, unsigned int width, unsigned int height,
                               const unsigned char* rgba) {
            if (path == failing)
                throw Tarn::Exception(Tarn::Exception::ERR_CANNOT_WRITE_TO_FILE, "Cannot write PNG file '" + path + "'",
                                      "the test's writer");
            written.push_back({path, width, height, std::vector<unsigned char>(rgba, rgba + width * height * 4)});
        };
    }
};

std::vector<unsigned char> picture(unsigned int width, unsigned int height, unsigned char value)
{
    return std::vector<unsigned char>(std::size_t(width) * height * 4, value);
}

} // namespace

// The caller draws the next frame into the same buffer while the last one waits for its file.
TEST(DemoFrameWriter, WritesEachFrameAsItWasHandedOverInOrder)
{
    Record record;
    std::vector<unsigned char> buffer = picture(3, 2, 0);
    {
        FrameWriter writer(record.writer(), 2);
        for (unsigned char frame = 0; frame < 6; ++frame) {
            const unsigned int width = frame < 4 ? 3 : 2; // the picture changes its size, as the demo's does
            buffer.assign(std::size_t(width) * 2 * 4, static_cast<unsigned char>(10 * frame));
            buffer[frame] = 255;
            writer.write("frame-" + std::to_string(frame), width, 2, buffer);
        }
        writer.finish();
    }
    ASSERT_EQ(record.written.size(), 6u);
    for (unsigned char frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(static_cast<int>(frame));
        const Written& w = record.written[frame];
        EXPECT_EQ(w.path, "frame-" + std::to_string(frame));
        EXPECT_EQ(w.width, frame < 4 ? 3u : 2u);
        EXPECT_EQ(w.height, 2u);
        std::vector<unsigned char> expected = picture(w.width, 2, static_cast<unsigned char>(10 * frame));
        expected[frame] = 255;
        EXPECT_EQ(w.pixels, expected);
    }
}

// While the file of the first frame is being written, a depth of two takes one more frame and then waits.
TEST(DemoFrameWriter, HoldsAtMostItsDepthOfFrames)
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> written{0};
    FrameWriter writer(
        [&](const std::string&, unsigned int, unsigned int, const unsigned char*) {
            std::unique_lock<std::mutex> lock(mutex);
            opened.wait(lock, [&] { return open; });
            ++written;
        },
        2);
    std::atomic<int> handedOver{0};
    const std::vector<unsigned char> frame = picture(1, 1, 7);
    std::thread drawing([&] {
        for (int i = 0; i < 4; ++i) {
            writer.write("frame", 1, 1, frame);
            ++handedOver;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handedOver < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time enough for a third to get through
    EXPECT_EQ(handedOver, 2);
    EXPECT_EQ(written, 0);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    drawing.join();
    writer.finish();
    EXPECT_EQ(handedOver, 4);
    EXPECT_EQ(written, 4);
}

TEST(DemoFrameWriter, AFailedWriteIsThrownByTheNextCallAndEndsTheWriting)
{
    Record record;
    FrameWriter writer(record.writer("b"), 3);
    const std::vector<unsigned char> frame = picture(2, 2, 1);
    writer.write("a", 2, 2, frame);
    writer.write("b", 2, 2, frame);
    // c follows b: refused at once where b's failure is known by then, else held and never written.
    try {
        writer.write("c", 2, 2, frame);
    } catch (const Tarn::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("'b'"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(TarnTest::throwsTarn([&] { writer.finish(); }, Tarn::Exception::ERR_CANNOT_WRITE_TO_FILE, {"'b'"}));
    EXPECT_TRUE(TarnTest::throwsTarn([&] { writer.write("d", 2, 2, frame); }, Tarn::Exception::ERR_CANNOT_WRITE_TO_FILE,
                                     {"'b'"}));
    ASSERT_EQ(record.written.size(), 1u);
    EXPECT_EQ(record.written[0].path, "a");
}

// The demo's own writing: a PNG file that gives the pixels back, and a file it cannot make named.
TEST(DemoFrameWriter, EnginePngFilesAndTheirFailures)
{
    const std::string folder = testing::TempDir() + "tarn-frame-writer";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::vector<unsigned char> pixels = picture(4, 3, 90);
    pixels[5] = 200;
    const std::string path = folder + "/frame.png", nowhere = folder + "/missing/frame.png";
    FrameWriter writer([](const std::string& p, unsigned int width, unsigned int height, const unsigned char* rgba) {
        Tarn::writePng(p, width, height, rgba, 1);
    });
    writer.write(path, 4, 3, pixels);
    writer.finish();
    EXPECT_EQ(Tarn::readPng(path).pixels, pixels);
    writer.write(nowhere, 4, 3, pixels);
    EXPECT_TRUE(TarnTest::throwsTarn([&] { writer.finish(); }, Tarn::Exception::ERR_CANNOT_WRITE_TO_FILE, {nowhere}));
    std::filesystem::remove_all(folder);
}

TEST(DemoFrameWriter, GoingWritesTheFramesStillHeld)
{
    Record record;
    {
        FrameWriter writer(record.writer(), 3);
        for (int i = 0; i < 3; ++i)
            writer.write(std::to_string(i), 1, 1, picture(1, 1, static_cast<unsigned char>(i)));
    }
    ASSERT_EQ(record.written.size(), 3u);
    EXPECT_EQ(record.written[2].path, "2");
}

TEST(DemoFrameWriter, RefusesAPictureOfAnotherSizeAndNoDepth)
{
    Record record;
    FrameWriter writer(record.writer(), 1);
    EXPECT_THROW(writer.write("short", 2, 2, picture(2, 1, 0)), std::invalid_argument);
    writer.finish();
    EXPECT_TRUE(record.written.empty());
    EXPECT_THROW(FrameWriter(record.writer(), 0), std::invalid_argument);
}
