/*
 * Moves pictures of four bytes per pixel between memory and PNG files through libpng. Reading,
 * encoding and plain writing use libpng's simplified interface, while writing at a chosen
 * compression level drives the row-by-row interface, whose errors come back by a long jump.
 * Failures surface as engine exceptions. Built without libpng, the same functions exist but throw,
 * so callers such as RenderTarget::writeContentsToFile need no build switch of their own.
 */
#include <Tarn/Image.h>

#include <Tarn/Exception.h>
#include <Tarn/Render.h>

#if TARN_WITH_PNG
#include <png.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace Tarn {

// The value's bytes are copied in memory order, so on a little-endian machine 0x11223344 is stored
// as 44 33 22 11. Width is widened before multiplying, since 65536 x 65536 x 4 does not fit in 32
// bits.
Image::Image(unsigned int width, unsigned int height, std::uint32_t rgba)
    : width(width), height(height), pixels(std::size_t(width) * height * 4)
{
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy(&pixels[i], &rgba, 4);
}

#if TARN_WITH_PNG
Image readPng(const String& path)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Cannot read PNG file '" + path + "': " + png.message);
    // Set between the begin and finish calls, this makes libpng convert whatever the file holds to
    // 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = png.width;
    image.height = png.height;
    // Four bytes per pixel without row padding: a 2x3 picture takes 24 bytes. The row stride of 0
    // below asks for the same tight layout.
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        const String reason = png.message;
        png_image_free(&png);
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Cannot read PNG file '" + path + "': " + reason);
    }
    return image;
}

namespace {

png_image describe(unsigned int width, unsigned int height)
{
    png_image png;
    // libpng requires the structure to be zeroed, its opaque pointer above all, before first use.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGBA;
    return png;
}

} // namespace

std::vector<unsigned char> encodePng(unsigned int width, unsigned int height, const unsigned char* rgba)
{
    png_image png = describe(width, height);
    // The final size is unknown before encoding, so the buffer starts at libpng's upper bound. The
    // write call puts the true length in size, and the buffer is then cut to it.
    std::vector<unsigned char> encoded(PNG_IMAGE_PNG_SIZE_MAX(png));
    png_alloc_size_t size = encoded.size();
    if (!png_image_write_to_memory(&png, encoded.data(), &size, 0, rgba, 0, nullptr))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Cannot encode a PNG picture of " + std::to_string(width) + "x" +
                                           std::to_string(height) + " pixels: " + png.message);
    encoded.resize(size);
    return encoded;
}

void writePng(const String& path, unsigned int width, unsigned int height, const unsigned char* rgba)
{
    png_image png = describe(width, height);
    // libpng removes a partly written file itself when it fails.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba, 0, nullptr))
        TARN_EXCEPT(ERR_CANNOT_WRITE_TO_FILE, "Cannot write PNG file '" + path + "': " + png.message);
}

namespace {

// What a failed write leaves for the caller once libpng has jumped back: setjmp's frame holds nothing that
// needs destroying.
struct PngWrite {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Stays empty when libpng reported nothing, which tells writePng to use errno instead. Longer
    // texts are cut to 255 characters.
    char message[256] = "";
};

// libpng does not allow an error handler to return, so this jumps back to the setjmp in writeRows.
// The text is copied first, into a structure that outlives the jump.
void keepMessage(png_structp png, png_const_charp message)
{
    PngWrite& write = *static_cast<PngWrite*>(png_get_error_ptr(png));
    std::snprintf(write.message, sizeof write.message, "%s", message);
    png_longjmp(png, 1);
}

// Without a handler libpng would print warnings to stderr; they do not stop the write.
void ignoreWarning(png_structp, png_const_charp) {}

// Writes the rows, true when the whole file is written; on false the message says why.
bool writeRows(PngWrite& write, unsigned int width, unsigned int height, const unsigned char* rgba, int level)
{
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, keepMessage, ignoreWarning);
    if (!write.png)
        return false;
    write.info = png_create_info_struct(write.png);
    if (!write.info)
        return false;
    // Any libpng error below lands here a second time with a nonzero value. Nothing is released on
    // this path; writePng does that for success and failure alike.
    if (setjmp(png_jmpbuf(write.png)))
        return false;
    png_init_io(write.png, write.file);
    png_set_IHDR(write.png, write.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(write.png, level);
    // Levels 0 to 3 use one fixed row filter, which spares libpng from choosing among filters for
    // each row.
    if (level <= 3)
        png_set_filter(write.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(write.png, write.info);
    const std::size_t stride = std::size_t(width) * 4;
    for (unsigned int y = 0; y < height; ++y)
        png_write_row(write.png, rgba + stride * y);
    png_write_end(write.png, write.info);
    return true;
}

} // namespace

void writePng(const String& path, unsigned int width, unsigned int height, const unsigned char* rgba,
              int compressionLevel)
{
    // Checked before the file is opened, because opening it for writing would already empty an
    // existing one.
    if (compressionLevel < 0 || compressionLevel > 9)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Cannot write PNG file '" + path + "' at compression level " +
                                           std::to_string(compressionLevel) + ": the levels are 0 to 9");
    PngWrite write;
    write.file = std::fopen(path.c_str(), "wb");
    if (!write.file)
        TARN_EXCEPT(ERR_CANNOT_WRITE_TO_FILE, "Cannot write PNG file '" + path + "': " + std::strerror(errno));
    bool written = writeRows(write, width, height, rgba, compressionLevel);
    // Also runs after a failed creation, when either pointer may still be null; libpng accepts
    // that.
    png_destroy_write_struct(&write.png, &write.info);
    // A full disk shows only once the buffered bytes go out.
    written = std::fclose(write.file) == 0 && written;
    if (!written) {
        // The reason is taken before the file is removed, since that call may change errno.
        const String reason = write.message[0] != 0 ? String(write.message) : String(std::strerror(errno));
        std::remove(path.c_str());
        TARN_EXCEPT(ERR_CANNOT_WRITE_TO_FILE, "Cannot write PNG file '" + path + "': " + reason);
    }
}
#else
// A build without libpng (the web page, which shows its pictures instead of writing them).
Image readPng(const String& path)
{
    TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Cannot read PNG file '" + path + "': this engine was built without PNG support");
}

std::vector<unsigned char> encodePng(unsigned int width, unsigned int height, const unsigned char*)
{
    TARN_EXCEPT(ERR_INVALIDPARAMS, "Cannot encode a PNG picture of " + std::to_string(width) + "x" +
                                       std::to_string(height) + " pixels: this engine was built without PNG support");
}

void writePng(const String& path, unsigned int, unsigned int, const unsigned char*)
{
    TARN_EXCEPT(ERR_CANNOT_WRITE_TO_FILE,
                "Cannot write PNG file '" + path + "': this engine was built without PNG support");
}

// The level is ignored here, as the call it forwards to throws.
void writePng(const String& path, unsigned int width, unsigned int height, const unsigned char* rgba, int)
{
    writePng(path, width, height, rgba);
}
#endif

void RenderTarget::writeContentsToFile(const String& path) const
{
    // Keeps the writer from reading past the buffer: a 640x480 target must hold 1228800 bytes.
    if (colour.size() != std::size_t(width) * height * 4)
        TARN_EXCEPT(ERR_CANNOT_WRITE_TO_FILE,
                    "Cannot write PNG file '" + path + "': render target '" + name +
                        "' holds no picture of its size (has a pixel render system drawn it?)");
    writePng(path, width, height, colour.data());
}

} // namespace Tarn
