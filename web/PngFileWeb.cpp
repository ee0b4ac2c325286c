// The browser edition writes no files: its preview is drawn on the page.
#include "PngFile.h"

namespace tazu::cli {

bool WritePng(const std::string&, const PaletteImage&, int, std::string& error) {
    error = "the browser edition writes no picture files";
    return false;
}

bool WritePreviewPng(const std::string&, LineDrawer&, const std::vector<PreviewPair>&,
                     const ConversionOptions&, TargetModel, LineDrawer*, int,
                     std::size_t& linesShown, std::string& error) {
    linesShown = 0;
    error = "the browser edition writes no picture files";
    return false;
}

}  // namespace tazu::cli
