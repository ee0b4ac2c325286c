// A font of a few glyphs for tests that need a character map and nothing else.
#pragma once

#include <map>

#include "FontServices.h"

namespace tazu {

// Answers lookups from two maps in memory and gives constants for the metrics. HarfBuzzFont is
// null, so code that shapes text cannot use this font.
class FakeFont : public Font {
  public:
    // glyph → the code point it comes back as; every listed code point maps to its glyph.
    explicit FakeFont(std::map<GlyphId, char32_t> reverse, std::map<char32_t, GlyphId> extra = {})
        : reverse_(std::move(reverse)) {
        for (const auto& [glyph, cp] : reverse_) {
            // When two glyphs list the same code point, the later one in the map's order wins.
            cmap_[cp] = glyph;
        }
        // These come last, so an entry here replaces the glyph a listed code point had. They are
        // not added to reverse_, so GlyphToChar does not learn of them.
        for (const auto& [cp, glyph] : extra) {
            cmap_[cp] = glyph;
        }
    }

    const std::u16string& Face() const override { return face_; }
    const std::string& FilePath() const override { return path_; }
    int CellHeight() const override { return 30; }
    double PixelsPerEm() const override { return 30; }
    int Ascent() const override { return 24; }
    int Descent() const override { return 6; }
    int AverageWidth() const override { return 10; }
    const std::vector<UnicodeRange>& UnicodeRanges() const override { return ranges_; }
    bool GlyphIndices(std::u16string_view text, bool markMissing,
                      std::vector<GlyphId>& out) const override {
        out.clear();
        for (const char16_t c : text) {
            auto glyph = CharToGlyph(c);
            // One entry per UTF-16 code unit: a surrogate pair is looked up as two halves and
            // gives two entries.
            out.push_back(glyph ? *glyph : markMissing ? kMissingGlyph : 0);
        }
        return true;
    }
    std::optional<GlyphId> CharToGlyph(char32_t ch) const override {
        auto it = cmap_.find(ch);
        return it == cmap_.end() ? std::nullopt : std::optional<GlyphId>(it->second);
    }
    std::optional<char32_t> GlyphToChar(GlyphId glyph) const override {
        auto it = reverse_.find(glyph);
        return it == reverse_.end() ? std::nullopt : std::optional<char32_t>(it->second);
    }
    // Unset when the maps given to the constructor hold no space; the kashida glyph likewise needs
    // U+0640.
    std::optional<GlyphId> BlankGlyph() const override { return CharToGlyph(U' '); }
    std::optional<GlyphId> KashidaGlyph() const override { return CharToGlyph(U'\u0640'); }
    int TextWidth(std::u16string_view text) const override {
        // Counts code units, not characters, at the average width: four units give 40.
        return static_cast<int>(text.size()) * 10;
    }
    hb_font_t* HarfBuzzFont() const override { return nullptr; }

  private:
    std::u16string face_ = u"Fake";
    std::string path_;
    std::vector<UnicodeRange> ranges_;
    std::map<GlyphId, char32_t> reverse_;
    std::map<char32_t, GlyphId> cmap_;
};

}  // namespace tazu
