// How well a font serves a program that does not shape: the share of the Arabic letters'
// joined forms whose glyphs can be reached back through the font's character map.
#pragma once

#include "FontServices.h"

namespace tazu {

struct FormCoverage {
    int reachable = 0;
    int total = 0;

    double Share() const { return total == 0 ? 0.0 : double(reachable) / total; }
};

// Each letter U+0621..U+064A that has presentation forms, and the lam-alef ligatures,, in every
// joining form the letter has, shaped with HarfBuzz between zero width joiners; a form counts when
// its glyph maps back to a code point.
FormCoverage ArabicFormCoverage(const Font& font);

}  // namespace tazu
