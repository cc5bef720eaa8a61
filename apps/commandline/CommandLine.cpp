/*
 * Turns command-line text into checked numbers and sizes and readies the output folder, reporting
 * a refusal as a phrase to print. readSize cuts its text in two and passes the halves to
 * readWhole, so a side of a picture obeys the same digit rules as a plain count. Out parameters
 * are written only after the checks have passed, so a caller's defaults survive a refused text.
 */
#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace Demo {

std::string readWhole(const std::string& text, unsigned long min, unsigned long max, unsigned long& out)
{
    const std::string allowed = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    unsigned long value = 0;
    const char* last = text.data() + text.size();
    // from_chars takes no sign and no blank, unlike strtoul and sscanf, which wrap "-1" round to a large number.
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error == std::errc::result_out_of_range)
        return "'" + text + "' is too large: it must be " + allowed;
    // "12a" parses as 12 but stops before the end, so end is compared too; an empty text fails
    // with an error of its own.
    if (error != std::errc() || end != last)
        return "'" + text + "' is not " + allowed;
    if (value < min || value > max)
        return "'" + text + "' is out of range: it must be " + allowed;
    out = value;
    return {};
}

std::string readSize(const std::string& text, unsigned int& width, unsigned int& height)
{
    // The first x splits the text: "640x480x2" leaves "480x2" as the height, which readWhole
    // refuses.
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return "'" + text + "' is not WIDTHxHEIGHT, such as 640x480";
    unsigned long w = 0;
    unsigned long h = 0;
    std::string problem = readWhole(text.substr(0, x), MIN_SIDE, MAX_SIDE, w);
    if (problem.empty())
        problem = readWhole(text.substr(x + 1), MIN_SIDE, MAX_SIDE, h);
    if (!problem.empty())
        return "in '" + text + "', " + problem;
    width = static_cast<unsigned int>(w);
    height = static_cast<unsigned int>(h);
    return {};
}

std::string sizeLimits()
{
    return "each side " + std::to_string(MIN_SIDE) + " to " + std::to_string(MAX_SIDE);
}

std::string prepareFolder(const std::string& folder, const std::string& role)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    // A second code keeps these lookups from overwriting the error of create_directories, which is
    // reported below when the path is not simply a file.
    std::error_code ignored;
    if (fs::exists(folder, ignored) && !fs::is_directory(folder, ignored))
        return "the " + role + " '" + folder + "' is not a folder";
    if (error)
        return "cannot make the " + role + " '" + folder + "': " + error.message();
    // Making a file in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the " + role + " '" + folder + "': " + std::generic_category().message(errno);
    return {};
}

} // namespace Demo
