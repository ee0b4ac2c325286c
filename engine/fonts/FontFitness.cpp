/*
 * Measures how many of the Arabic letters' joined shapes a font lets a caller turn back into
 * characters. Each form is shaped alone, with joiners standing in for its neighbours, the
 * resulting glyphs are looked up in the font's reverse map, and the outcome is tallied. One
 * HarfBuzz buffer serves the whole count, so its glyphs have to be read before the next form is
 * shaped.
 */
#include "FontFitness.h"

#include <hb.h>
#include <unicode/uchar.h>

#include <memory>
#include <string>

#include "JoinedForms.h"

namespace tazu {

namespace {

struct BufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

enum class Reach { None, Character, PrivateUse };

// Whether every glyph HarfBuzz gives `text` maps back to a code point, and whether one of
// them only to a Private Use one.
Reach Reachable(const Font& font, hb_buffer_t* buffer, const std::u16string& text) {
    ShapeArabicAlone(font.HarfBuzzFont(), buffer, text);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    // A form that leaves no glyphs at all is not reachable. One glyph without a code point fails
    // the whole form, and one Private Use glyph marks it as such whatever the other glyphs map to.
    Reach reach = count > 0 ? Reach::Character : Reach::None;
    for (unsigned i = 0; i < count; ++i) {  // the joiners are gone: only the letters' glyphs
        if (infos[i].codepoint == 0 || infos[i].codepoint > 0xFFFF) {
            return Reach::None;
        }
        const std::optional<char32_t> ch =
            font.GlyphToChar(static_cast<GlyphId>(infos[i].codepoint));
        if (!ch) {
            return Reach::None;
        }
        if (IsPrivateUse(*ch)) {
            reach = Reach::PrivateUse;
        }
    }
    return reach;
}

}  // namespace

void ShapeArabicAlone(hb_font_t* font, hb_buffer_t* buffer, std::u16string_view text) {
    // Clearing also resets direction, script and language, so they are set again for every text.
    // This lets callers pass the same buffer repeatedly.
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buffer, hb_language_from_string("ar", -1));
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape(font, buffer, nullptr, 0);
}

FormCoverage ArabicFormCoverage(const Font& font) {
    FormCoverage coverage;
    // With nothing to shape with, the total stays 0 and Share() gives 0.
    if (font.HarfBuzzFont() == nullptr) {
        return coverage;
    }
    std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    const std::u16string zwj(1, u'\u200D');
    // Shapes one form and tallies it. A Private Use form counts under both `reachable` and
    // `privateUse`, so the latter is a subset and not a separate share.
    auto count = [&](const std::u16string& letters, bool joinedToPrevious, bool joinedToNext) {
        const std::u16string text =
            (joinedToPrevious ? zwj : u"") + letters + (joinedToNext ? zwj : u"");
        ++coverage.total;
        const Reach reach = Reachable(font, buffer.get(), text);
        if (reach != Reach::None) {
            ++coverage.reachable;
        }
        if (reach == Reach::PrivateUse) {
            ++coverage.privateUse;
        }
    };
    for (char16_t c = u'\u0621'; c <= u'\u064A'; ++c) {
        if (c >= u'\u063B' && c <= u'\u0640') {
            continue;  // later letters without presentation forms, and the tatweel
        }
        // The joining type decides how many forms are counted: hamza (U+0621) joins nothing and
        // has one, alef (U+0627) joins only to the letter before and has two, beh (U+0628) joins
        // both ways and has four.
        const auto type = static_cast<UJoiningType>(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
        const std::u16string letter(1, c);
        count(letter, false, false);  // isolated
        if (type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING) {
            count(letter, true, false);  // final
        }
        if (type == U_JT_DUAL_JOINING) {
            count(letter, false, true);  // initial
            count(letter, true, true);   // medial
        }
    }
    // Lam-alef ends in an alef, which does not join to what follows, so it has just the isolated
    // and final forms.
    for (const char16_t alef : LamAlefAlefs()) {
        const std::u16string lamAlef{u'\u0644', alef};
        count(lamAlef, false, false);
        count(lamAlef, true, false);
    }
    return coverage;
}

}  // namespace tazu
