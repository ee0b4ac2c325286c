// Glyphs back to characters: one laid-out line, walked run by run in logical order, becomes
// the code points of its font that are drawn with the same glyphs, with blank or kashida
// fill where justification widened a glyph. Neither ICU nor HarfBuzz is needed here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FontServices.h"
#include "ScriptEngine.h"

namespace tazu {

struct MappedRun {
    bool rightToLeft = false;
    int firstChar = 0;
    int charCount = 0;
    int firstGlyph = 0;
    int glyphCount = 0;
};

// A read-only view of one laid-out line; glyph arrays left to right on screen.
struct MappedLine {
    std::span<const MappedRun> runs;  // in the order they are written
    std::span<const GlyphId> glyphs;
    std::span<const GlyphAttr> attrs;  // the justification class in the low four bits
    std::span<const int> advances;
    std::span<const int> justifiedAdvances;  // read only when justifying
    std::span<const int> clusters;           // per glyph: its cluster's first code unit
    // The line was shaped as if a joining letter stood before / after it.
    bool joinBefore = false;
    bool joinAfter = false;
    bool ligatures = true;  // the line was shaped with ligatures
    // Set when the shaper mirrored right-to-left runs: what such a run falls back to is
    // mirrored too, as its glyphs are, since the characters are drawn left to right.
    char32_t (*mirror)(char32_t) = nullptr;
};

struct FillCharacters {
    std::optional<char32_t> blank;
    int blankWidth = 0;
    std::optional<char32_t> kashida;
    int kashidaWidth = 0;
};

// The justification delta lowered to a multiple of the kashida width (whole kashidas), so
// that the line never grows past the width asked for; a kashida width of 0 or less leaves
// it as it is.
int RoundedJustifyDelta(int delta, int kashidaWidth);

// How many fill characters of width `width` stand for `extra`: the whole times, plus one
// when the remainder reaches 75 % of the width. None for a width of 0 or less.
int FillCount(int extra, int width);

// Whether a glyph of this justification class is widened with blanks (else kashidas).
inline bool FillsWithBlanks(std::uint8_t justificationClass) {
    return justificationClass >= 1 && justificationClass <= 6;
}

// Where the fill of one glyph of a justified line goes: before text[at], its walk having
// put the glyph's characters before or after that point.
struct FillSlot {
    std::size_t at = 0;
    int glyph = 0;  // in the line's glyph arrays
};

// Whole fill characters for the slots of a justified line, `room` wide at most. Slot s
// takes characters `widths[s]` wide (none when 0 or less) and was given `extras[s]` by
// justification: first the whole times its width fits that, then, while what is left of
// the room holds one more character of some slot, one more to the slot that fits with the
// most of its extra left (the first of equals). So the counts leave less of the room than the
// narrowest character that a slot takes, and never go past it.
void FillCounts(std::span<const int> extras, std::span<const int> widths, int room,
                std::vector<int>& counts);

struct AssembledLine {
    std::u16string text;
    // A shaped glyph without a code point (not the missing glyph 0) was written as its
    // cluster's characters: as their presentation forms, or as the plain letters where the
    // font lacks those forms.
    bool usedPresentationForms = false;
    bool usedPlainLetters = false;
    // Every glyph was written as a code point that the font draws with that very glyph, so
    // the text is drawn as wide as the glyphs' advances add up (fill aside).
    bool glyphForGlyph = true;
};

// `lineText` is the line as the user gave it (spaces, not the tabs handed to the layout).
// A cluster (the code units from one glyph cluster's first to the next cluster's first, in
// the run) with a glyph that no code point of `font` maps to is written as its characters
// instead, once, as the presentation forms they take in the line when `font` has them all,
// else as they are; so is the missing glyph 0 of a character the font lacks, and a glyph that
// comes back as a control character the cluster does not hold. Characters that draw nothing
// are left out. Without clusters a glyph without a code point is left out.
// With `fillSlots`, no fill is written: each glyph written that has a justification class
// gets a slot there instead, in the order of the text, for the caller to fill.
AssembledLine AssembleLine(const MappedLine& line, std::u16string_view lineText, const Font& font,
                           bool reverseLetters, bool justify, const FillCharacters& fill,
                           std::vector<FillSlot>* fillSlots = nullptr);

}  // namespace tazu
