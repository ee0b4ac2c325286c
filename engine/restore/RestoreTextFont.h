// Text written in a companion font, read back through the font: each Private Use code point
// of the font stands for a glyph that only shaping reaches, and becomes the characters whose
// shaping gives that glyph, in the forms the glyph shows.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "FontServices.h"

struct hb_glyph_info_t;

namespace tazu {

class PrivateUseReader {
  public:
    explicit PrivateUseReader(const Font& font) : font_(font) {}

    // The characters the glyph of `c` stands for, in logical order, each letter as the
    // presentation form it takes where Unicode has one; none when the font has no glyph for
    // `c` or no shaping tried reaches it.
    std::optional<std::u16string> Read(char32_t c);

    // Collects the glyphs of the Private Use code points of `text`, so that one search
    // finds them all.
    void Want(std::u16string_view text);

  private:
    void Search();
    std::u16string MarksOf(const hb_glyph_info_t* infos, unsigned count, unsigned g,
                           std::u16string_view cluster) const;

    const Font& font_;
    std::map<GlyphId, std::u16string> found_;
    std::set<GlyphId> wanted_;
    bool searched_ = false;
};

// Every Private Use code point of `text` that `reader` reads (none when it is null), as
// the characters it stands for, written in the order the conversion wrote its run:
// right to left unless `logicalOrder`. `unread` counts the Private Use code points left.
std::u16string ReadPrivateUse(std::u16string_view text, PrivateUseReader* reader, bool logicalOrder,
                              int& unread);

}  // namespace tazu
