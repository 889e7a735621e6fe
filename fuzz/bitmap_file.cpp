// A bitmap file's bytes: a refused file gives no image; an image read has a pixel per place,
// and saved as a bitmap it reads back as the same image.
#include "FuzzInput.h"
#include "biometrics/engine/BitmapFile.h"

using namespace biometrics::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int Resolution = 500;
    const BitmapRead read = parseBitmap(fuzz::bytes(data, size), Resolution);
    if (read.code != 0) {
        fuzz::require(!read.image.hasPixels() && !read.refusal.isEmpty(), "a refused file gives no image");
        return 0;
    }
    const FingerImage &image = read.image;
    fuzz::require(image.pixels.size() == qsizetype(image.width) * image.height, "a pixel per place");
    const BitmapRead again = parseBitmap(encodeBitmap(image), Resolution);
    fuzz::require(again.code == 0 && again.image.width == image.width && again.image.height == image.height
                      && again.image.pixels == image.pixels,
                  "a saved image reads back the same");
    return 0;
}
