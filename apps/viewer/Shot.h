// The pictures P writes into the shot folder: each under a name of its own, never over another file, so
// that viewers sharing a folder lose none of them.
#pragma once

#include <string>

namespace Viewer {

// Where a shot went, or why it went nowhere.
struct ShotResult {
    std::string path;  // the file, written whole
    std::string error; // empty when the shot was written, else why not
};

// Writes width * height RGBA8 pixels, rows top to bottom, as a PNG file: shot-NNNN.png in the folder, with
// the lowest number whose name nothing holds. A name that is taken, by a link leading nowhere too, is
// passed over and left as it is. A shot that cannot be written leaves no file behind.
ShotResult writeShot(const std::string& folder, unsigned int width, unsigned int height, const unsigned char* rgba);

} // namespace Viewer
