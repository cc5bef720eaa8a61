// Checks that a picture shows a lit scene rather than a blank or a black one: a good part of it is not the
// background colour (the top-left pixel's), and what is not includes bright colours.
//
//   tarn-picture-check PICTURE.png
#include <Tarn/Exception.h>
#include <Tarn/Image.h>

#include <algorithm>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tarn-picture-check PICTURE.png\n";
        return 2;
    }
    try {
        const Tarn::Image picture = Tarn::readPng(argv[1]);
        const std::size_t pixels = std::size_t(picture.width) * picture.height;
        if (pixels == 0) {
            std::cerr << argv[1] << ": no pixels\n";
            return 1;
        }
        const unsigned char* background = picture.pixel(0, 0);
        std::size_t scene = 0;
        int brightest = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned char* p = picture.pixels.data() + i * 4;
            if (std::memcmp(p, background, 3) != 0) {
                ++scene;
                brightest = std::max({brightest, int(p[0]), int(p[1]), int(p[2])});
            }
        }
        std::cout << argv[1] << ": " << picture.width << " x " << picture.height << ", " << scene
                  << " pixels of the scene, the brightest channel " << brightest << '\n';
        if (scene < pixels / 10) {
            std::cerr << argv[1] << ": less than a tenth of the picture shows anything but the background\n";
            return 1;
        }
        if (brightest < 128) {
            std::cerr << argv[1] << ": the scene is dark; is it lit?\n";
            return 1;
        }
    } catch (const Tarn::Exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
