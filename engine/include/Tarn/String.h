// String helpers: number-to-text conversion and trimming.
#pragma once

#include <Tarn/Fwd.h>

#include <ios>

namespace Tarn {

class TARN_ENGINE_EXPORT StringConverter {
public:
    // Formats as an ostream would with these settings (precision is the stream's, so 6 gives 6 digits).
    static String toString(Real value, unsigned short precision = 6, unsigned short width = 0, char fill = ' ',
                           std::ios::fmtflags flags = std::ios::fmtflags());
    static String toString(long value, unsigned short width = 0, char fill = ' ',
                           std::ios::fmtflags flags = std::ios::fmtflags());
    static String toString(int value, unsigned short width = 0, char fill = ' ',
                           std::ios::fmtflags flags = std::ios::fmtflags());
    static String toString(unsigned long value, unsigned short width = 0, char fill = ' ',
                           std::ios::fmtflags flags = std::ios::fmtflags());
};

class TARN_ENGINE_EXPORT StringUtil {
public:
    static const String BLANK;
    // Removes spaces, tabs, carriage returns and line feeds from the chosen ends, in place.
    static void trim(String& str, bool left = true, bool right = true);
};

} // namespace Tarn
