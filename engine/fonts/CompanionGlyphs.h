// The glyphs a companion font gives code points to: the font's own mappings, the
// presentation form of each joined form the font shapes as one glyph, and a Private Use
// code point for every other glyph that the Arabic script's substitutions can give.
#pragma once

#include <hb.h>

#include <cstddef>

#include "CmapTable.h"

namespace tazu {

struct CompanionMapping {
    CharacterMap map;
    int presentationForms = 0;         // joined forms given their presentation form
    std::size_t privateUseGlyphs = 0;  // glyphs that need a Private Use code point
    std::size_t freePrivateUse = 0;    // Private Use code points the font leaves free
    bool Fits() const { return privateUseGlyphs <= freePrivateUse; }  // else `map` is not whole
};

CompanionMapping CompanionCharacterMap(hb_face_t* face, hb_font_t* font);

}  // namespace tazu
