// The demo's frames go to their PNG files on a thread of their own, so that drawing the next frame does not
// wait for the last one's file. At most a few frames are held at once (a copy of each picture, in buffers
// that are reused), and a write that failed is not lost: the next call throws what it threw.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Demo {

class FrameWriter {
public:
    // Writes one picture, width * height RGBA8 pixels rows top to bottom, to its path; throws what went wrong.
    using Write = std::function<void(const std::string& path, unsigned int width, unsigned int height,
                                     const unsigned char* rgba)>;

    // Holds at most `depth` (1 or more) frames not yet written.
    explicit FrameWriter(Write write, std::size_t depth = 3);
    // Writes the frames still held unless a write has failed; what a later one throws is dropped.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Copies the picture and returns, once a frame is written where `depth` are held. Throws what a
    // write before it threw (after that no frame is written), or std::invalid_argument where the picture
    // is not of width * height pixels.
    void write(const std::string& path, unsigned int width, unsigned int height,
               const std::vector<unsigned char>& rgba);
    // Returns once every frame held is written; throws what a write threw.
    void finish();

private:
    struct Frame {
        std::string path;
        unsigned int width = 0, height = 0;
        std::vector<unsigned char> pixels;
    };

    void run();
    void throwFailure();

    Write writeFile;
    std::vector<Frame> frames; // a ring: `held` frames end before `next`, the first of them being written
    std::size_t next = 0, held = 0;
    bool stopping = false;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread writer; // last, so that it starts once the rest is made
};

} // namespace Demo
