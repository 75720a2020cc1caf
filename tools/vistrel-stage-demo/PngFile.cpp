#include "PngFile.hpp"

#include <png.h>

#include <cstring>

namespace vistrel::PngFile {

std::optional<std::string> write(const PixelBuffer& image, const std::filesystem::path& path) {
    if (image.isEmpty()) return "the image is empty";
    // libpng's simplified interface keeps its error jumps inside itself, so
    // no longjmp crosses this C++ frame, and it reads BGRA as it stands.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_BGRA;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, image.bgra.data(), image.bytesPerRow, nullptr);
    std::optional<std::string> failure;
    if (ok == 0) failure = std::string(png.message);
    png_image_free(&png);
    return failure;
}

}  // namespace vistrel::PngFile
