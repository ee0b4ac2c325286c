// What the files of the ICU + HarfBuzz engine share: the engine's state between calls, the
// per-font shaping cache, and small helpers. Not for use outside the engine.
#pragma once

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BidiClasses.h"
#include "Handles.h"
#include "HarfBuzzScriptEngine.h"
#include "Utf8.h"

namespace tazu::harfbuzz_engine {

inline constexpr char16_t kZeroWidthJoiner = 0x200D;
inline constexpr char16_t kTatweel = 0x0640;
inline constexpr char16_t kArabicIndicZero = 0x0660;
// What HarfBuzz is to write for a character that draws nothing: no glyph of any font.
inline constexpr hb_codepoint_t kHiddenGlyph = 0x10000;

// HarfBuzz looks at no more than five characters of context on either side; a few code
// units more leave room for surrogate pairs.
inline constexpr int kContextUnits = 8;

// Nearest whole pixel, halves up.
inline std::int32_t ToPixels(hb_position_t position) {
    return std::int32_t((position + 32) >> 6);
}

// General category Cc.
inline bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

inline bool IsBlank(char32_t c) {
    return c == u' ' || c == 0x00A0 || IsControl(c);
}

// The shaping cache of one font: what the engine reads of it once per conversion.
class HarfBuzzCache final : public ShapingCache {
  public:
    // Holds a reference to the font, so that another font cannot take its address while
    // the cache lives and be mistaken for it.
    explicit HarfBuzzCache(hb_font_t* font);

    HarfBuzzCache(const HarfBuzzCache&) = delete;
    HarfBuzzCache& operator=(const HarfBuzzCache&) = delete;

    // The shaping plan of a script and direction, made once per conversion.
    hb_shape_plan_t* PlanFor(const hb_segment_properties_t& props, bool noLigatures,
                             std::span<const hb_feature_t> features);

    // Whether the font maps `c` to a glyph; the code points of the first plane found
    // mapped are remembered.
    bool HasGlyph(char32_t c) {
        if (c < mapped.size() && mapped[c]) {
            return true;
        }
        hb_codepoint_t glyph = 0;
        const bool has = hb_font_get_nominal_glyph(font, c, &glyph);
        if (has && c < mapped.size()) {
            mapped[c] = true;
        }
        return has;
    }

    hb_font_t* font;  // held by `reference`
    std::int32_t kashidaWidth = 0;
    GlyphId blankGlyph = 0;  // what a control character shapes as
    std::int32_t blankWidth = 0;

  private:
    Owned<hb_font_t> reference;
    struct Plan {
        hb_segment_properties_t props;
        bool noLigatures;
        Owned<hb_shape_plan_t> plan;
    };
    std::vector<Plan> plans;
    std::bitset<0x10000> mapped;
};

// The font's cache, made when it has none of ours or one of another font. `known` is the
// cache found last, to spare the type check on every run.
HarfBuzzCache& FindCache(LayoutFont& font, HarfBuzzCache*& known);
inline HarfBuzzCache& CacheFor(LayoutFont& font, HarfBuzzCache*& known) {
    if (known != nullptr && font.cache.get() == known && known->font == font.handle) {
        return *known;
    }
    return FindCache(font, known);
}

}  // namespace tazu::harfbuzz_engine

namespace tazu {

struct HarfBuzzScriptEngine::Impl {
    using HarfBuzzCache = harfbuzz_engine::HarfBuzzCache;

    Owned<UBiDi> bidi{ubidi_open()};
    Owned<hb_buffer_t> buffer{hb_buffer_create()};
    Owned<hb_unicode_funcs_t> noMirroring;
    std::vector<std::uint8_t> scripts;  // per code unit, ICU codes (all below 256)
    std::u16string work;                // the text handed to HarfBuzz
    std::vector<std::int32_t> lastAdvances;
    std::vector<GlyphOffset> lastOffsets;
    HarfBuzzCache* knownCache = nullptr;
    const HarfBuzzCache* lastCache = nullptr;  // the placement of the run shaped last
    std::size_t lastCount = 0;
    std::vector<std::array<int, 2>> points;  // justification: priority, glyph
    std::vector<int> blanks;
    std::array<hb_script_t, USCRIPT_CODE_LIMIT> hbScripts{};
    std::array<bool, USCRIPT_CODE_LIMIT> complexScripts{};  // shaped by HarfBuzz, not the cmap

    // The line last itemised (the caller's text, and a hash of what it held), its levels
    // (ICU's own, valid until the next line is itemised) and whether it may be shaped in
    // spans.
    std::u16string_view itemText;
    std::uint64_t itemHash = 0;
    const UBiDiLevel* itemLevels = nullptr;
    std::vector<UBiDiLevel> ownLevels;    // the levels of a line found without ICU
    std::vector<UBiDiLevel> givenLevels;  // the levels ItemizeWithLevels was given
    LineFlags itemFlags;
    std::uint64_t itemGeneration = 0;
    bool itemLinked = false;
    const char16_t* verifiedText = nullptr;  // a line found equal to itemText
    // The line last itemised needed more runs than there was room for; the flags it had.
    bool itemsPending = false;
    LineFlags pendingFlags;

    // The glyphs of the span shaped last. Runs of one script and level that only control
    // characters (tabs standing for spaces) separate are shaped as one span and handed out
    // run by run: each HarfBuzz call has a cost of its own, and a line whose spaces are tabs
    // has a run per word.
    struct Span {
        const HarfBuzzCache* cache = nullptr;
        std::uint64_t generation = 0;
        Run run;
        LineFlags flags;
        int start = 0;
        int end = 0;
        std::size_t count = 0;
        std::size_t cursor = 0;  // where the glyphs of the run handed out last end
        std::vector<GlyphId> glyphs;
        std::vector<std::int32_t> clusters;  // line indices
        std::vector<std::int32_t> advances;
        std::vector<GlyphOffset> offsets;
        std::vector<std::uint8_t> tatweel;  // HarfBuzz allows a tatweel before the glyph
        std::vector<std::uint8_t> unsafe;   // HarfBuzz says it is unsafe to break before it
        // Each control character of the span kept a cluster of its own, one glyph alone,
        // and the character after it began a cluster.
        bool blanksApart = true;
    } span;
    std::vector<std::uint8_t> clusterGlyphs;  // glyphs per character of a span, at most 2

    Impl();

    hb_script_t HarfBuzzScript(ScriptId script) const {
        const int code = ToIcuScript(script);
        if (code < 0 || code >= USCRIPT_CODE_LIMIT) {
            return HB_SCRIPT_UNKNOWN;
        }
        return hbScripts[std::size_t(code)];
    }

    // Itemisation (Itemization.cpp). Fills `scripts` for a line and its bidi levels.
    void FindScripts(std::u16string_view text, const UBiDiLevel* levels);
    // Finds the levels and scripts of `text` (or, with `again`, keeps those found for it
    // last); false when ICU fails.
    bool Analyse(std::u16string_view text, const LineFlags& flags, bool again);
    // The runs of [from, to) of the line analysed last.
    ScriptStatus RunsOf(int from, int to, std::span<Run> runs, int& runCount) const;

    // The text the shaper sees (ShapingText.cpp). Fills `work` with the code units
    // [first, first + count) of `line` and their context, digits substituted as the flags
    // ask; returns the index in `work` of the first of them.
    int PrepareText(std::u16string_view line, int first, int count, const Run& run,
                    const LineFlags& flags);
    void SubstituteDigits(std::u16string_view line, int first, int count, int workStart,
                          const LineFlags& flags);

    // Runs of simple scripts, glyph for character from the character map (CmapShaping.cpp).
    ScriptStatus ShapeFromCmap(const HarfBuzzCache& cache, std::u16string_view line, const Run& run,
                               int workStart, const LineFlags& flags, const ShapeOutput& out,
                               int& glyphCount);

    // Spans of complex runs shaped by HarfBuzz (ShapingSpan.cpp).
    bool IsItemisedLine(std::u16string_view line);
    // The widest span around [start, end) of the same script and level with only control
    // characters between its runs, up to a bound; first backward when `backwardFirst`.
    void WidenSpan(int& start, int& end, bool backwardFirst) const;
    bool ShapeSpan(HarfBuzzCache& cache, std::u16string_view line, int start, int end,
                   const Run& run, const LineFlags& flags);
    bool BlanksStandApart(std::u16string_view line, int start, int end,
                          const hb_glyph_info_t* infos, unsigned length, int clusterShift);

    // Cluster maps, blanks and kashida points of a shaped run (JustificationClasses.cpp).
    void SetJustification(std::u16string_view line, const Run& run, const LineFlags& flags,
                          const std::uint8_t* tatweel, int glyphCount, const ShapeOutput& out,
                          bool arabic);
};

}  // namespace tazu
