// The engine's one exception type: a code that says what kind of failure, and a message naming the thing.
#pragma once

#include <Tarn/Fwd.h>

#include <stdexcept>

namespace Tarn {

class TARN_ENGINE_EXPORT Exception : public std::runtime_error {
public:
    enum ExceptionCodes {
        ERR_INVALID_STATE,
        ERR_INVALIDPARAMS,
        ERR_DUPLICATE_ITEM,
        ERR_ITEM_NOT_FOUND,
        ERR_CANNOT_WRITE_TO_FILE,
        ERR_INTERNAL_ERROR,
    };

    Exception(ExceptionCodes code, const String& description, const String& source);

    ExceptionCodes getNumber() const noexcept { return code; }
    const String& getDescription() const noexcept { return description; }
    const String& getSource() const noexcept { return source; }

private:
    ExceptionCodes code;
    String description;
    String source;
};

} // namespace Tarn

// Throws a Tarn::Exception naming the function that raised it.
#define TARN_EXCEPT(code, description) throw ::Tarn::Exception(::Tarn::Exception::code, (description), __func__)
