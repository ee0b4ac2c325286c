// Pictures written as PNG files, with libpng.
#pragma once

#include <string>

#include "TargetPreview.h"

namespace tazu::cli {

// False with the reason in `error` when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace tazu::cli
