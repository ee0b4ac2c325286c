// Pictures written as PNG files, with libpng.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// Writes the preview picture of `pairs` (DrawPreviewPicture) as WritePng writes an image, row
// band by row band as it is drawn, so that the whole picture is never held. `linesShown` is
// how many lines the picture shows, also when the file cannot be written.
bool WritePreviewPng(const std::string& path, LineDrawer& drawer,
                     const std::vector<PreviewPair>& pairs, const ConversionOptions& options,
                     TargetModel model, LineDrawer* labelDrawer, int scale, ListFileOutput& output,
                     std::size_t& linesShown, std::string& error);
bool WritePreviewPng(const std::string& path, LineDrawer& drawer,
                     const std::vector<PreviewPair>& pairs, const ConversionOptions& options,
                     TargetModel model, LineDrawer* labelDrawer, int scale, std::size_t& linesShown,
                     std::string& error);

}  // namespace tazu::cli
