// Font services over font files handed over as bytes rather than found on the system: the
// browser edition's fonts (picked, dropped or read through the browser), and tests that
// bring their own fonts.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "FontServices.h"
#include "MemoryFont.h"

namespace tazu {

class MemoryFontServices final : public FontServices {
  public:
    // Adds every face of the font file in `data` under its family name, or under `family`
    // when one is given (a single-face file only). A family keeps the face nearest its
    // regular style; a face as regular as the one held replaces it. Gives
    // the families added; none when the bytes are not a font, or with `arabicOnly` when no
    // face writes Arabic. `path` is the file the bytes were read from, if any (FilePath()).
    std::vector<std::u16string> AddFont(FontData data, std::u16string family = {},
                                        bool arabicOnly = false, std::string path = {});

    // The families added whose character map holds the Arabic letters, sorted by face.
    std::vector<FontFamily> ArabicFamilies() override;

    FontResult MakeFont(std::u16string_view face, int cellHeight, FontQuality quality) override;

    // The first Arabic family added.
    std::optional<std::u16string> DefaultArabicFamily() override;

  private:
    struct Entry {
        std::u16string family;
        FontData data;
        unsigned index = 0;
        std::string path;
        bool arabic = false;
        bool trueType = false;
        std::tuple<bool, int, int> distance;  // from the regular style: italic, width, weight
    };
    std::vector<Entry> entries_;  // in the order added
};

}  // namespace tazu
