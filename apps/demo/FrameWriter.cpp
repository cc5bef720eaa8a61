/*
 * Hands pictures from the drawing thread to one writer thread through a fixed ring of reused
 * buffers. write fills the slot at next and then counts it in held; run takes the oldest held
 * slot, writes it with the mutex released and then uncounts it. The mutex guards the counters and
 * flags, and one condition variable wakes both sides. Only one thread may call write, since it
 * fills its slot before claiming it.
 */
#include "FrameWriter.h"

#include <stdexcept>
#include <utility>

namespace Demo {

namespace {

std::size_t atLeastOne(std::size_t depth)
{
    // With no slots, write would wait for ever. The check runs while frames is initialised, before
    // the thread starts.
    if (depth == 0)
        throw std::invalid_argument("a frame writer holds at least one frame");
    return depth;
}

} // namespace

FrameWriter::FrameWriter(Write write, std::size_t depth)
    : writeFile(std::move(write)), frames(atLeastOne(depth)), writer(&FrameWriter::run, this)
{
}

FrameWriter::~FrameWriter()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (writer.joinable())
        writer.join();
}

void FrameWriter::write(const std::string& path, unsigned int width, unsigned int height,
                        const std::vector<unsigned char>& rgba)
{
    if (rgba.size() != std::size_t(width) * height * 4)
        throw std::invalid_argument("the picture for '" + path + "' is not of " + std::to_string(width) + "x" +
                                    std::to_string(height) + " pixels");
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return held < frames.size() || failure; });
    throwFailure();
    // The writer reads only the frames held, and this one is not among them until it is counted.
    lock.unlock();
    Frame& frame = frames[next];
    frame.path = path;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(rgba.begin(), rgba.end());
    lock.lock();
    next = (next + 1) % frames.size();
    ++held;
    lock.unlock();
    changed.notify_all();
}

void FrameWriter::finish()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return held == 0 || failure; });
    throwFailure();
}

void FrameWriter::throwFailure()
{
    // The failure is not cleared, so later calls throw it again.
    if (failure)
        std::rethrow_exception(failure);
}

void FrameWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return held > 0 || stopping; });
        // Stopping alone does not end the loop: held frames are written first.
        if (held == 0 || failure)
            return;
        // With 3 slots, next 1 and held 2, this is (1 + 3 - 2) % 3 = 2, the oldest. Adding the
        // size first keeps the unsigned difference from wrapping.
        const Frame& frame = frames[(next + frames.size() - held) % frames.size()];
        lock.unlock();
        std::exception_ptr failed;
        try {
            writeFile(frame.path, frame.width, frame.height, frame.pixels.data());
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over to the caller's thread.
            failed = std::current_exception();
        }
        lock.lock();
        --held;
        failure = failed;
        changed.notify_all();
    }
}

} // namespace Demo
