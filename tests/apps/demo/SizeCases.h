// The sizes that tarn-demo's and tarn-viewer's --size take and refuse: one reader, the same limits.
#pragma once

namespace SizeCases {

struct Accepted {
    const char* text;
    unsigned int width, height;
};

inline constexpr Accepted accepted[] = {
    {"16x16", 16, 16},     {"8192x8192", 8192, 8192}, {"16x8192", 16, 8192},
    {"8192x16", 8192, 16}, {"640x480", 640, 480},     {"0640x0480", 640, 480}, // leading zeros are still decimal
};

// The message quotes the text and says what is wrong with the piece of it.
struct Refused {
    const char* text;
    const char* problem;
};

inline constexpr Refused refused[] = {
    {"15x100", "'15' is out of range: it must be a whole number from 16 to 8192"},
    {"100x15", "'15' is out of range"},
    {"8193x100", "'8193' is out of range: it must be a whole number from 16 to 8192"},
    {"100x8193", "'8193' is out of range"},
    {"0x0", "'0' is out of range"},
    // Each of these, read with sscanf's %u, makes a window: 296x100, 100x100, 100x100, 100x100.
    {"-4294967000x100", "'-4294967000' is not a whole number from 16 to 8192"},
    {"4294967396x100", "'4294967396' is out of range"},
    {" +100x+100", "' +100' is not a whole number"},
    {"100x 100", "' 100' is not a whole number"},
    {"4294967312x100", "'4294967312' is out of range"}, // 2^32 + 16
    {"18446744073709551716x100", "'18446744073709551716' is too large"},
    {"+100x100", "'+100' is not a whole number"},
    {"100x100 ", "'100 ' is not a whole number"},
    {"100x100x100", "'100x100' is not a whole number"},
    {"1e3x100", "'1e3' is not a whole number"},
    {"100.0x100", "'100.0' is not a whole number"},
    {"x100", "'' is not a whole number"},
    {"100x", "'' is not a whole number"},
    {"100X100", "'100X100' is not WIDTHxHEIGHT"},
    {"100", "'100' is not WIDTHxHEIGHT"},
    {"", "'' is not WIDTHxHEIGHT"},
};

} // namespace SizeCases
