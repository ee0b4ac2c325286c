// The font and glyph services the engine and the font boxes lean on: the families that
// support Arabic, and a font made from face + cell height + quality with its metrics, its
// character map in both directions and the HarfBuzz font that the line layout shapes with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Message.h"

struct hb_font_t;

namespace tazu {

// The Private Use Area of the BMP and the two supplementary ones.
inline bool IsPrivateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD);
}

// The font-type bit of TrueType and OpenType fonts with TrueType outlines.
inline constexpr unsigned kTrueTypeFontType = 4;

struct FontFamily {
    std::u16string face;
    unsigned fontType = 0;  // kTrueTypeFontType or 0

    friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

enum class FontQuality {
    Default,
    Antialiased,
};

// A run of consecutive code points the font's character map covers.
struct UnicodeRange {
    char32_t first = 0;
    std::uint32_t count = 0;

    friend bool operator==(const UnicodeRange&, const UnicodeRange&) = default;
};

using GlyphId = std::uint16_t;

// What GlyphIndices gives a code unit the font lacks when asked to mark it.
inline constexpr GlyphId kMissingGlyph = 0xFFFF;

// A HarfBuzz position (64 units per pixel) as whole pixels, halves rounded up. Every width
// of the engine is built from glyph advances rounded this way, once each.
inline int RoundedPixels(std::int32_t position) {
    return static_cast<int>((static_cast<std::int64_t>(position) + 32) >> 6);
}

// One font at one size. Every width is in whole device pixels.
class Font {
  public:
    virtual ~Font() = default;

    virtual const std::u16string& Face() const = 0;
    virtual const std::string& FilePath() const = 0;
    virtual int CellHeight() const = 0;  // the height the font was made with
    virtual double PixelsPerEm() const = 0;
    virtual int Ascent() const = 0;
    virtual int Descent() const = 0;
    virtual int AverageWidth() const = 0;

    // The character map as ascending runs of consecutive code points.
    virtual const std::vector<UnicodeRange>& UnicodeRanges() const = 0;

    // One glyph per code unit of `text` (both units of a surrogate pair get the pair's
    // glyph). A code unit the font lacks gives kMissingGlyph with `markMissing`, else the
    // default glyph 0. False when the indices cannot be given; `out` is then unspecified.
    virtual bool GlyphIndices(std::u16string_view text, bool markMissing,
                              std::vector<GlyphId>& out) const = 0;

    // The glyph the character map gives `ch`; none when it has none.
    virtual std::optional<GlyphId> CharToGlyph(char32_t ch) const = 0;

    // The lowest code point the character map gives `glyph`, outside the Private Use Areas
    // when one is, a C0 or C1 control character only when no other code point maps to it;
    // none when no code point maps to it. The reverse map is built on first use and kept
    // with the font.
    virtual std::optional<char32_t> GlyphToChar(GlyphId glyph) const = 0;

    // Whether more than one code point of the character map gives `glyph`, so that another
    // than GlyphToChar's may be the one to write. True where it is not known.
    virtual bool SharesGlyph(GlyphId) const { return true; }

    virtual std::optional<GlyphId> BlankGlyph() const = 0;    // glyph of U+0020
    virtual std::optional<GlyphId> KashidaGlyph() const = 0;  // glyph of U+0640

    // Width of `text` shaped as one plain run (for previews; the layout conversion measures
    // with the line layout engine instead). Each glyph advance is rounded once.
    virtual int TextWidth(std::u16string_view text) const = 0;

    // The HarfBuzz font to shape with, owned by this font. Its scale is 64 units per pixel
    // at PixelsPerEm(), so an advance in pixels is the shaped advance / 64, rounded.
    virtual hb_font_t* HarfBuzzFont() const = 0;
};

struct FontResult {
    std::shared_ptr<const Font> font;  // null when the font could not be made
    Messages messages;                 // why not, as an error
};

class FontServices {
  public:
    virtual ~FontServices() = default;

    // The installed families whose language set holds Arabic, sorted by face, each once.
    virtual std::vector<FontFamily> ArabicFamilies() = 0;

    // The regular style of `face` with the given cell height in pixels. A face that is not
    // installed is an error, never a substitute; so is a font file that cannot be read.
    virtual FontResult MakeFont(std::u16string_view face, int cellHeight, FontQuality quality) = 0;

    // The family other programs fall back to for Arabic sans-serif text; none when the
    // machine has no Arabic font.
    virtual std::optional<std::u16string> DefaultArabicFamily() = 0;
};

// The fontconfig + FreeType + HarfBuzz implementation.
std::unique_ptr<FontServices> MakeSystemFontServices();

}  // namespace tazu
