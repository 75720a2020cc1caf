#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/PixelBuffer.hpp"

namespace vistrel::PngFile {

// Writes a BGRA image as an 8-bit RGBA PNG. Returns why it failed, or
// nothing on success.
std::optional<std::string> write(const PixelBuffer& image, const std::filesystem::path& path);

}  // namespace vistrel::PngFile
