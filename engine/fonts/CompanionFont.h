// A companion font: a copy of an installed font whose character map reaches every glyph that
// Arabic shaping can give in it, so that a program which does not shape draws the layout
// conversion's output glyph for glyph. Only the cmap and name tables are new (CmapTable,
// CompanionNames); every other table is the font's own, and HarfBuzz's face builder assembles
// the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CmapTable.h"
#include "FontServices.h"
#include "Message.h"

namespace tazu {

inline constexpr char32_t kFirstPrivateUse = 0xE000;
inline constexpr char32_t kLastPrivateUse = 0xF8FF;

enum class CompanionFontError {
    None,
    NotInstalled,       // the face is not installed or its file cannot be read
    RestrictedLicence,  // OS/2 fsType forbids embedding the outlines
    BitmapOnly,         // no outlines to copy
    TooManyGlyphs,      // more unreached glyphs than free Private Use code points
    InvalidName,        // empty after trimming, a control character, or the font's own family
    CannotBuild,        // the font's tables cannot be read or the new ones cannot be written
};

struct CompanionFont {
    std::string bytes;      // the font file; empty when it could not be made
    std::u16string family;  // the new family name
    std::string postScriptName;
    std::string fileName;       // the PostScript name and ".ttf" (".otf" for CFF outlines)
    int presentationForms = 0;  // joined forms given their presentation-form code point
    int privateUseGlyphs = 0;   // glyphs given a Private Use code point
    CompanionFontError error = CompanionFontError::None;
    Messages messages;  // why not, as one error
};

// "<family> Tazu".
std::u16string DefaultCompanionName(std::u16string_view family);

// The family name the font's name table gives (typographic family first), in English where
// there is one; the face it was made from when the table has none.
std::u16string FontFamilyName(const Font& font);

// `name` empty: DefaultCompanionName of the font's family.
CompanionFont MakeCompanionFont(const Font& font, std::u16string_view name);

// The regular style of the installed `face`.
CompanionFont MakeCompanionFont(FontServices& fonts, std::u16string_view face,
                                std::u16string_view name);

}  // namespace tazu
