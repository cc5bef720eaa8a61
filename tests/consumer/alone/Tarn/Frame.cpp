/*
 * A listener judges a default-made frame event, and its answer chooses between a timer reading and
 * 0.
 */
#include <Tarn/Frame.h>

namespace {

class Counter : public Tarn::FrameListener {
public:
    // An elapsed time of exactly 0 passes.
    bool frameStarted(const Tarn::FrameEvent& event) override { return event.timeSinceLastFrame >= 0; }
};

} // namespace

unsigned long useTarnFrame()
{
    Counter counter;
    Tarn::Timer timer;
    return counter.frameStarted(Tarn::FrameEvent()) ? timer.getMicroseconds() : 0;
}
