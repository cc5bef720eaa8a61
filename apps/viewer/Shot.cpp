#include "Shot.h"

#include <Tarn/Exception.h>
#include <Tarn/Image.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Viewer {

namespace {

// 0 when every byte went into the file, else the error that stopped it (a full disk, a size limit).
int writeAll(int fd, const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno != EINTR)
            return errno;
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    return 0;
}

} // namespace

ShotResult writeShot(const std::string& folder, unsigned int width, unsigned int height, const unsigned char* rgba)
{
    // Encoded in memory first: the engine's writer opens the file by name, which would follow a link and
    // overwrite what is there.
    std::vector<unsigned char> encoded;
    try {
        encoded = Tarn::encodePng(width, height, rgba);
    } catch (const Tarn::Exception& e) {
        return {{}, e.getDescription()};
    }

    for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%04d.png", number);
        const std::string path = (std::filesystem::path(folder) / name).string();
        // O_EXCL makes the name ours alone or refuses it, a link included: no check that another viewer
        // could overtake before the file is made.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        int failure = fd < 0 ? errno : writeAll(fd, encoded.data(), encoded.size());
        if (fd >= 0 && ::close(fd) != 0 && failure == 0)
            failure = errno;
        if (failure == 0)
            return {path, {}};
        if (fd >= 0)
            ::unlink(path.c_str());
        return {{}, "cannot write the shot '" + path + "': " + std::generic_category().message(failure)};
    }
}

} // namespace Viewer
