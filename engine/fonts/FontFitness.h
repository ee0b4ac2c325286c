// How well a font serves a program that does not shape: the share of the Arabic letters'
// joined forms whose glyphs can be reached back through the font's character map.
#pragma once

#include <string_view>

#include "FontServices.h"

struct hb_font_t;
struct hb_buffer_t;

namespace tazu {

struct FormCoverage {
    int reachable = 0;
    int total = 0;
    int privateUse = 0;  // of the reachable forms, those reached only through Private Use

    double Share() const { return total == 0 ? 0.0 : double(reachable) / total; }
};

// Each letter U+0621..U+064A that has presentation forms, and the lam-alef ligatures, in every
// joining form the letter has, shaped with HarfBuzz between zero width joiners; a form counts when
// its glyph maps back to a code point, a Private Use one (as a companion font has) included.
FormCoverage ArabicFormCoverage(const Font& font);

// `text` shaped alone by HarfBuzz as Arabic, right to left, with the default ignorables (the
// joiners around a form) dropped; the glyphs are left in `buffer`.
void ShapeArabicAlone(hb_font_t* font, hb_buffer_t* buffer, std::u16string_view text);

}  // namespace tazu
