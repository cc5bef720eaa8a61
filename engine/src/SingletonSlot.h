// The one live instance of an engine singleton. Each singleton class keeps a slot in its source file,
// claims it in its constructor and releases it in its destructor.
#pragma once

#include <Tarn/Exception.h>

namespace Tarn {

template <class T>
class SingletonSlot {
public:
    explicit constexpr SingletonSlot(const char* className) : className(className) {}

    // Throws ERR_INVALID_STATE naming the class when an instance lives already.
    void checkFree() const
    {
        if (instance)
            TARN_EXCEPT(ERR_INVALID_STATE, String("A ") + className + " exists already; there is one per process");
    }
    void claim(T* object)
    {
        checkFree();
        instance = object;
    }
    void release() { instance = nullptr; }

    // Throws ERR_INVALID_STATE naming the class when none lives.
    T& get() const
    {
        if (!instance)
            TARN_EXCEPT(ERR_INVALID_STATE, String("No ") + className + " exists");
        return *instance;
    }
    T* getPtr() const { return instance; }

private:
    const char* className;
    T* instance = nullptr;
};

} // namespace Tarn
