// Runs of simple scripts and of the undefined script: a glyph per character straight from
// the font's character map (mirrored in a right-to-left run unless mirroring is off), no
// glyph for a character that draws nothing, no ligatures or kerning.
#include <unicode/uchar.h>

#include "HarfBuzzEngineParts.h"

namespace tazu {

using namespace harfbuzz_engine;

// Expects `work` to hold the run's text from `workStart`. Glyphs are written in text order,
// reversed for a right-to-left run, then handed to SetJustification; their advances and offsets
// stay in the engine as the last run's placement.
ScriptStatus HarfBuzzScriptEngine::Impl::ShapeFromCmap(const HarfBuzzCache& cache,
                                                       std::u16string_view line, const Run& run,
                                                       int workStart, const LineFlags& flags,
                                                       const ShapeOutput& out, int& glyphCount) {
    const std::u16string_view text(work);
    const bool mirror = run.Rtl() && !flags.keepMirrored;
    std::size_t count = 0;
    for (int i = 0; i < run.length;) {
        const std::size_t at = std::size_t(workStart + i);
        const char32_t c = CodePointAt(text, at);
        const int units = c > 0xFFFF ? 2 : 1;
        // The soft hyphen, U+00AD, is the lowest default ignorable character, so anything below it
        // skips the property lookup.
        if (c < 0xAD || !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            if (count >= out.glyphs.size()) {
                return ScriptStatus::BufferTooSmall;
            }
            hb_codepoint_t glyph = 0;
            bool found = false;
            if (mirror) {
                const char32_t mirrored = u_charMirror(c);
                // The mirrored character is used only if the font maps it; otherwise the lookup
                // below falls back to `c` itself.
                found = mirrored != c && hb_font_get_nominal_glyph(cache.font, mirrored, &glyph);
            }
            if (!found && !hb_font_get_nominal_glyph(cache.font, c, &glyph)) {
                glyph = 0;
            }
            // These grow but are not shrunk here, so `lastCount` tells how many entries belong to
            // this run.
            if (lastAdvances.size() <= count) {
                lastAdvances.resize(count + 1);
                lastOffsets.resize(count + 1);
            }
            out.glyphs[count].id = GlyphId(std::min<hb_codepoint_t>(glyph, 0xFFFF));
            // Clusters are line indices, not indices into `work`; a surrogate pair gets that of
            // its first unit.
            out.glyphs[count].cluster = run.start + i;
            lastAdvances[count] = ToPixels(hb_font_get_glyph_h_advance(cache.font, glyph));
            lastOffsets[count] = {};
            ++count;
        }
        i += units;
    }
    // Puts the glyphs in visual order. The offsets are all zero, so they need no reversing.
    if (run.Rtl()) {
        std::reverse(out.glyphs.begin(), out.glyphs.begin() + std::ptrdiff_t(count));
        std::reverse(lastAdvances.begin(), lastAdvances.begin() + std::ptrdiff_t(count));
    }
    lastCache = &cache;
    lastCount = count;
    SetJustification(line, run, flags, nullptr, int(count), out, false);
    glyphCount = int(count);
    return ScriptStatus::Success;
}

}  // namespace tazu
