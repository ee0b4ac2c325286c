// The system's fonts for the engine's tests under node: the font files the tests shape
// with, read as bytes (there is no fontconfig in WebAssembly).
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FontconfigFontServices.h"
#include "MemoryFontServices.h"

namespace tazu {

namespace {

// Reads the whole file into shared bytes; a file that cannot be opened gives an empty string. The
// `false` keeps fonts that do not write Arabic as well.
void AddFile(MemoryFontServices& fonts, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    fonts.AddFont(std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>()),
                  {}, false, path.string());
}

}  // namespace

std::unique_ptr<FontServices> MakeSystemFontServices() {
    auto fonts = std::make_unique<MemoryFontServices>();
    for (const char* dir :
         {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/fonts-hosny-amiri",
          "/usr/share/fonts/opentype/lateef", "/usr/share/fonts/truetype/kacst-one",
          "/usr/share/fonts/truetype/noto", "/usr/share/fonts/truetype/scheherazade",
          "/usr/share/fonts/truetype/harmattan"}) {
        // With an error code, a directory that is not installed gives an empty range instead of
        // throwing, so its fonts are merely absent.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            // A name without a hyphen names no style and counts as regular: DejaVuSans.ttf is
            // kept, DejaVuSans-Bold.ttf is not.
            const bool regular =
                name.find("Regular") != std::string::npos || name.find('-') == std::string::npos;
            // Of the names beginning with Noto, only those with Arabic in them are read:
            // NotoNaskhArabic-Regular.ttf passes, NotoSans-Regular.ttf does not.
            if (!regular || (name.find("Noto") == 0 && name.find("Arabic") == std::string::npos)) {
                continue;
            }
            AddFile(*fonts, entry.path());
        }
    }
    return fonts;
}

std::unique_ptr<FontServices> MakeFontconfigFontServices() {
    return MakeSystemFontServices();
}

// Takes the files of the given directories and those below them, with no choice by name, so bold
// faces are added too. A directory that cannot be opened adds nothing.
std::unique_ptr<FontServices> MakeFontconfigFontServices(
    const std::vector<std::string>& directories) {
    auto fonts = std::make_unique<MemoryFontServices>();
    for (const std::string& dir : directories) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
            // The recursive walk yields the subdirectories themselves as well, which have no bytes
            // to read.
            if (entry.is_regular_file()) {
                AddFile(*fonts, entry.path());
            }
        }
    }
    return fonts;
}

}  // namespace tazu
