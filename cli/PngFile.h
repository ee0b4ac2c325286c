// Pictures written as PNG files, with libpng.
#pragma once

#include <string>

#include "ListFile.h"
#include "TargetPreview.h"

namespace tazu::cli {

// Writes `image` enlarged `scale` times (each pixel a square of scale × scale) as a PNG of
// its palette, through `output`: the file at `path` is only replaced once the whole picture
// is written, so a failed write leaves what was there; only a regular file is replaced.
// False with the reason in `error` when the file cannot be written.
bool WritePng(const std::string& path, const PaletteImage& image, int scale, ListFileOutput& output,
              std::string& error);
bool WritePng(const std::string& path, const PaletteImage& image, int scale, std::string& error);

}  // namespace tazu::cli
