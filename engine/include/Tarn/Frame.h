// Frame call-backs and the engine's clock.
#pragma once

#include <Tarn/Fwd.h>

#include <chrono>

namespace Tarn {

struct TARN_ENGINE_EXPORT FrameEvent {
    Real timeSinceLastEvent = 0;
    Real timeSinceLastFrame = 0;
};

class TARN_ENGINE_EXPORT FrameListener {
public:
    virtual ~FrameListener();
    // Before rendering; false asks the engine to stop.
    virtual bool frameStarted(const FrameEvent&) { return true; }
    // After rendering.
    virtual bool frameEnded(const FrameEvent&) { return true; }
};

class TARN_ENGINE_EXPORT Timer {
public:
    Timer() { reset(); }
    void reset() { start = std::chrono::steady_clock::now(); }
    unsigned long getMilliseconds() const;
    unsigned long getMicroseconds() const;

private:
    std::chrono::steady_clock::time_point start;
};

} // namespace Tarn
