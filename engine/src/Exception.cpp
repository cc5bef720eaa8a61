/*
 * Joins description and source into the what() text, keeping both parts and the code.
 */
#include <Tarn/Exception.h>

namespace Tarn {

Exception::Exception(ExceptionCodes code, const String& description, const String& source)
    : std::runtime_error(description + " (in " + source + ")"), code(code), description(description), source(source)
{
}

} // namespace Tarn
