/*
 * Builds the character map of a companion font, so that the glyphs Arabic shaping yields can be
 * named by code points. The font's own mappings come first, then joined forms that shape to a
 * single glyph take their presentation code points, and what the script's substitutions can still
 * produce goes to free Private Use code points. The stages share one ordered map and a set of
 * glyphs already reached. They must run in this order, since each later stage leaves alone what an
 * earlier one covered.
 */
#include "CompanionGlyphs.h"

#include <hb-ot.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CompanionFont.h"
#include "FontFitness.h"
#include "JoinedForms.h"

namespace tazu {

namespace {

struct SetDeleter {
    void operator()(hb_set_t* s) const { hb_set_destroy(s); }
};
struct BufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using SetPtr = std::unique_ptr<hb_set_t, SetDeleter>;
using BufferPtr = std::unique_ptr<hb_buffer_t, BufferDeleter>;

// The one glyph HarfBuzz gives `text` (joiners dropped), or none.
std::optional<GlyphId> ShapedGlyph(hb_font_t* font, hb_buffer_t* buffer, std::u16string_view text) {
    ShapeArabicAlone(font, buffer, text);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    // A form that shapes to several glyphs, such as a base and a separate mark, cannot stand
    // behind one code point. Glyph 0 means the font lacks the character, and an id above 0xFFFF
    // would be cut short by the 16-bit GlyphId.
    if (count != 1 || infos[0].codepoint == 0 || infos[0].codepoint > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<GlyphId>(infos[0].codepoint);
}

// Common and inherited characters (digits, punctuation, combining marks) take on the script of the
// text around them, so Arabic lookups can apply to them too. A failed script query counts as no.
bool ShapedInArabicRuns(char32_t cp) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
    return U_SUCCESS(status) &&
           (script == USCRIPT_ARABIC || script == USCRIPT_COMMON || script == USCRIPT_INHERITED);
}

// The glyphs that the Arabic script's substitutions can make from the characters shaped in
// Arabic runs, whatever the feature or language.
SetPtr ArabicClosure(hb_face_t* face, const CharacterMap& own) {
    SetPtr glyphs(hb_set_create());
    for (const auto& [cp, glyph] : own) {
        if (ShapedInArabicRuns(cp)) {
            hb_set_add(glyphs.get(), glyph);
        }
    }
    hb_tag_t arabic[] = {HB_TAG('a', 'r', 'a', 'b')};
    unsigned scriptIndex = 0;
    hb_tag_t chosen = HB_TAG_NONE;
    // The return value is ignored on purpose of the test on `chosen`: a font without an 'arab'
    // script may still get a fallback script here, whose lookups are then the ones used. With no
    // script at all the closure is just the starting glyphs.
    hb_ot_layout_table_select_script(face, HB_OT_TAG_GSUB, 1, arabic, &scriptIndex, &chosen);
    if (chosen != HB_TAG_NONE) {
        const hb_tag_t scripts[] = {chosen, HB_TAG_NONE};
        SetPtr lookups(hb_set_create());
        hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, scripts, nullptr, nullptr,
                                     lookups.get());
        // Grows the set in place: the mapped glyphs stay in it, and whatever the lookups can make
        // of them is added.
        hb_ot_layout_lookups_substitute_closure(face, lookups.get(), glyphs.get());
    }
    return glyphs;
}

// The font's own mappings, those to the missing glyph aside.
CharacterMap OwnMappings(hb_face_t* face, hb_font_t* font) {
    CharacterMap own;
    SetPtr unicodes(hb_set_create());
    hb_face_collect_unicodes(face, unicodes.get());
    // HB_SET_VALUE_INVALID is the starting value that makes hb_set_next give the first member;
    // each later call moves on from `cp`.
    for (hb_codepoint_t cp = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &cp);) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, cp, &glyph) && glyph != 0 && glyph <= 0xFFFF) {
            own.emplace_back(static_cast<char32_t>(cp), static_cast<GlyphId>(glyph));
        }
    }
    return own;
}

// Maps the presentation form of each joined form the font shapes as one glyph, where the
// font lacks that code point; returns how many.
int AddPresentationForms(hb_font_t* font, std::map<char32_t, GlyphId>& map, hb_set_t* reached) {
    int added = 0;
    BufferPtr buffer(hb_buffer_create());
    const std::u16string zwj(1, u'\u200D');
    for (const PresentationFormEntry& form : PresentationForms()) {
        if (form.kind == FormKind::Other || map.count(form.presentation) != 0 ||
            !std::all_of(form.letters.begin(), form.letters.end(),
                         [&](char16_t c) { return map.count(c) != 0; })) {
            continue;
        }
        const bool joinedToPrevious =
            form.form == JoiningForm::Final || form.form == JoiningForm::Medial;
        const bool joinedToNext =
            form.form == JoiningForm::Initial || form.form == JoiningForm::Medial;
        // A joiner stands in for the neighbour on each joined side: a final form is shaped as
        // joiner + letter, an initial one as letter + joiner, a medial one with both, an isolated
        // one with none.
        const std::u16string text = (joinedToPrevious ? zwj : u"") + std::u16string(form.letters) +
                                    (joinedToNext ? zwj : u"");
        if (const std::optional<GlyphId> glyph = ShapedGlyph(font, buffer.get(), text)) {
            map.emplace(form.presentation, *glyph);
            hb_set_add(reached, *glyph);
            ++added;
        }
    }
    return added;
}

}  // namespace

CompanionMapping CompanionCharacterMap(hb_face_t* face, hb_font_t* font) {
    CompanionMapping result;
    const CharacterMap own = OwnMappings(face, font);
    // From here on the map is ordered by code point and holds each one once; emplace leaves an
    // existing entry as it is, so the font's own mappings win.
    std::map<char32_t, GlyphId> map(own.begin(), own.end());
    SetPtr reached(hb_set_create());
    for (const auto& entry : own) {
        hb_set_add(reached.get(), entry.second);
    }
    result.presentationForms = AddPresentationForms(font, map, reached.get());

    // Every other glyph that Arabic shaping can give, under a free Private Use code point.
    SetPtr unreached = ArabicClosure(face, own);
    // Besides the reached glyphs, the missing glyph and ids past the end of the font are taken
    // out, as a substitution table may name glyphs the font does not hold. The range ends at
    // INVALID - 1 because INVALID itself cannot be a set member.
    hb_set_subtract(unreached.get(), reached.get());
    hb_set_del(unreached.get(), 0);
    hb_set_del_range(unreached.get(), hb_face_get_glyph_count(face), HB_SET_VALUE_INVALID - 1);
    std::vector<char32_t> freeCodePoints;
    for (char32_t cp = kFirstPrivateUse; cp <= kLastPrivateUse; ++cp) {
        if (map.count(cp) == 0) {
            freeCodePoints.push_back(cp);
        }
    }
    result.privateUseGlyphs = hb_set_get_population(unreached.get());
    result.freePrivateUse = freeCodePoints.size();
    // When the glyphs outnumber the free code points the map is returned empty, with the counts
    // filled in to tell by how much. The test also keeps `next` within freeCodePoints below.
    if (!result.Fits()) {
        return result;
    }
    std::size_t next = 0;
    // Both sequences ascend: with glyphs 7 and 12 left over and U+E000 and U+E002 the first free
    // code points, 7 gets U+E000 and 12 gets U+E002.
    for (hb_codepoint_t glyph = HB_SET_VALUE_INVALID; hb_set_next(unreached.get(), &glyph);) {
        map.emplace(freeCodePoints[next++], static_cast<GlyphId>(glyph));
    }
    result.map.assign(map.begin(), map.end());
    return result;
}

}  // namespace tazu
