// What the command lines of tarn-demo and tarn-viewer share: whole numbers and picture sizes read strictly,
// with the same limits, and the folder the pictures go into. Each reader returns what is wrong with its
// text, quoting it, or an empty string when the text is good.
#pragma once

#include <string>

namespace Demo {

// Each side of a picture or a window, in pixels.
constexpr unsigned int MIN_SIDE = 16;
constexpr unsigned int MAX_SIDE = 8192;

// A whole number from min to max written as decimal digits alone: no sign, no blanks, nothing after.
std::string readWhole(const std::string& text, unsigned long min, unsigned long max, unsigned long& out);

// WIDTHxHEIGHT, each side a whole number from MIN_SIDE to MAX_SIDE; leaves width and height alone when
// the text is refused.
std::string readSize(const std::string& text, unsigned int& width, unsigned int& height);

// "each side 16 to 8192", for a usage.
std::string sizeLimits();

// Makes the folder when missing; an empty string when files can be written into it, else why not, naming
// the folder by its role ("shot folder").
std::string prepareFolder(const std::string& folder, const std::string& role);

} // namespace Demo
