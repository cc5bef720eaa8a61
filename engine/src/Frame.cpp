#include <Tarn/Frame.h>

#include <Tarn/Root.h>

namespace Tarn {

// A listener that dies while registered must not be called again.
FrameListener::~FrameListener()
{
    if (Root* root = Root::getSingletonPtr())
        root->removeFrameListener(this);
}

unsigned long Timer::getMilliseconds() const
{
    return static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

unsigned long Timer::getMicroseconds() const
{
    return static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

} // namespace Tarn
