// How much fill stands for what justification added: blank or kashida characters, whole
// ones, for the glyphs that justification widened. Takes widths in pixels; gives counts.
// The back-mapping writes the fill where a glyph's characters go, the layout conversion
// spreads it again over what a written line really lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tazu {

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

}  // namespace tazu
