#include "PngFile.h"

#include <png.h>

#include <cstring>

namespace tazu::cli {

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height * 3) {
        error = "the picture is empty";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(),
                                           image.width * 3, nullptr);
    if (ok == 0) {
        error = png.message[0] != '\0' ? png.message : "cannot write the file";
    }
    png_image_free(&png);
    return ok != 0;
}

}  // namespace tazu::cli
