/*
 * Fills a 4 by 2 image with one colour and writes it to the working directory.
 */
#include <Tarn/Image.h>

void useTarnImage()
{
    Tarn::Image image(4, 2, 0xff0000ffu);
    Tarn::writePng("image.png", image.width, image.height, image.pixels.data());
}
