#include <Tarn/Image.h>

#include <Tarn/Exception.h>
#include <Tarn/Render.h>

#if TARN_WITH_PNG
#include <png.h>
#endif

#include <cstring>
#include <string>

namespace Tarn {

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
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = png.width;
    image.height = png.height;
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
#endif

void RenderTarget::writeContentsToFile(const String& path) const
{
    if (colour.size() != std::size_t(width) * height * 4)
        TARN_EXCEPT(ERR_CANNOT_WRITE_TO_FILE,
                    "Cannot write PNG file '" + path + "': render target '" + name +
                        "' holds no picture of its size (has a pixel render system drawn it?)");
    writePng(path, width, height, colour.data());
}

} // namespace Tarn
