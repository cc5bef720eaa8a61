/*
 * Turns numbers into text and strips blanks from the ends of strings. The numeric overloads share
 * one local template, which writes the value through a string stream with the caller's width, fill
 * and flags. Trimming works in place on the caller's string.
 */
#include <Tarn/String.h>

#include <locale>
#include <sstream>

namespace Tarn {

namespace {

template <typename T>
String format(T value, std::streamsize precision, unsigned short width, char fill, std::ios::fmtflags flags)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic()); // the same text whatever the host's locale
    stream.precision(precision);
    // The width is a minimum: with width 3 and fill '0', 7 becomes "007" but 1234 keeps all its
    // digits.
    stream.width(width);
    stream.fill(fill);
    stream.setf(flags);
    stream << value;
    return stream.str();
}

} // namespace

const String StringUtil::BLANK;

String StringConverter::toString(Real value, unsigned short precision, unsigned short width, char fill,
                                 std::ios::fmtflags flags)
{
    return format(value, precision, width, fill, flags);
}

String StringConverter::toString(long value, unsigned short width, char fill, std::ios::fmtflags flags)
{
    // The precision has no effect on integers; 6 is the stream's own default.
    return format(value, 6, width, fill, flags);
}

String StringConverter::toString(int value, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return format(value, 6, width, fill, flags);
}

String StringConverter::toString(unsigned long value, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return format(value, 6, width, fill, flags);
}

void StringUtil::trim(String& str, bool left, bool right)
{
    static const char* const whitespace = " \t\r\n";
    if (right) {
        str.erase(str.find_last_not_of(whitespace) + 1); // npos + 1 == 0 empties an all-blank string
    }
    // An all-blank string gives npos here, and erasing npos characters empties it.
    if (left) {
        str.erase(0, str.find_first_not_of(whitespace));
    }
}

} // namespace Tarn
