// ICU gives the bidi levels, the scripts and the run order; HarfBuzz shapes each run of a
// complex script in the conversion font, runs of simple scripts come straight from its
// character map. Advances are whole pixels: each glyph's advance is rounded once.
//
// Shape reads as its pipeline: a run of control characters becomes blanks; a complex run
// whose script the font lacks is sent back; a simple run comes from the character map
// (CmapShaping.cpp); a complex run is cut out of the span shaped around it
// (ShapingSpan.cpp), and its clusters and justification classes are marked
// (JustificationClasses.cpp). Itemisation is in Itemization.cpp, justification in
// Justification.cpp.
#include "HarfBuzzScriptEngine.h"

#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

namespace harfbuzz_engine {

HarfBuzzCache::HarfBuzzCache(hb_font_t* font)
    : font(hb_font_reference(font)), reference(this->font) {
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(font, kTatweel, &glyph)) {
        kashidaWidth = ToPixels(hb_font_get_glyph_h_advance(font, glyph));
    }
    if (!hb_font_get_nominal_glyph(font, u' ', &glyph)) {
        glyph = 0;
    }
    blankGlyph = GlyphId(std::min<hb_codepoint_t>(glyph, 0xFFFF));
    blankWidth = ToPixels(hb_font_get_glyph_h_advance(font, glyph));
}

hb_shape_plan_t* HarfBuzzCache::PlanFor(const hb_segment_properties_t& props, bool noLigatures,
                                        std::span<const hb_feature_t> features) {
    for (const Plan& plan : plans) {
        if (plan.noLigatures == noLigatures && hb_segment_properties_equal(&plan.props, &props)) {
            return plan.plan.get();
        }
    }
    hb_shape_plan_t* plan =
        hb_shape_plan_create_cached2(hb_font_get_face(font), &props, features.data(),
                                     unsigned(features.size()), nullptr, 0, nullptr);
    plans.push_back({props, noLigatures, Owned<hb_shape_plan_t>(plan)});
    return plan;
}

HarfBuzzCache& FindCache(LayoutFont& font, HarfBuzzCache*& known) {
    auto* cache = dynamic_cast<HarfBuzzCache*>(font.cache.get());
    if (cache == nullptr || cache->font != font.handle) {
        font.cache = std::make_unique<HarfBuzzCache>(font.handle);
        cache = static_cast<HarfBuzzCache*>(font.cache.get());
    }
    known = cache;
    return *cache;
}

}  // namespace harfbuzz_engine

using namespace harfbuzz_engine;

namespace {

bool IsComplexIcuScript(int code) {
    switch (code) {
        case USCRIPT_ARABIC:
        case USCRIPT_SYRIAC:
        case USCRIPT_HEBREW:
        case USCRIPT_THAANA:
        case USCRIPT_NKO:
        case USCRIPT_MANDAIC:
        case USCRIPT_ADLAM:
        case USCRIPT_HANIFI_ROHINGYA:
        case USCRIPT_MONGOLIAN:
        case USCRIPT_DEVANAGARI:
        case USCRIPT_BENGALI:
        case USCRIPT_GURMUKHI:
        case USCRIPT_GUJARATI:
        case USCRIPT_ORIYA:
        case USCRIPT_TAMIL:
        case USCRIPT_TELUGU:
        case USCRIPT_KANNADA:
        case USCRIPT_MALAYALAM:
        case USCRIPT_SINHALA:
        case USCRIPT_THAI:
        case USCRIPT_LAO:
        case USCRIPT_TIBETAN:
        case USCRIPT_MYANMAR:
        case USCRIPT_KHMER:
        case USCRIPT_JAVANESE:
        case USCRIPT_BALINESE:
            return true;
        default:
            return code > USCRIPT_INHERITED && code < USCRIPT_CODE_LIMIT &&
                   uscript_isRightToLeft(UScriptCode(code));
    }
}

hb_codepoint_t NoMirroring(hb_unicode_funcs_t*, hb_codepoint_t c, void*) {
    return c;
}

}  // namespace

HarfBuzzScriptEngine::Impl::Impl() {
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_create(hb_unicode_funcs_get_default());
    hb_unicode_funcs_set_mirroring_func(funcs, NoMirroring, nullptr, nullptr);
    hb_unicode_funcs_make_immutable(funcs);
    noMirroring.reset(funcs);
    for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
        const char* name = uscript_getShortName(UScriptCode(code));
        hbScripts[std::size_t(code)] =
            name != nullptr ? hb_script_from_string(name, -1) : HB_SCRIPT_UNKNOWN;
        complexScripts[std::size_t(code)] = IsComplexIcuScript(code);
    }
}

HarfBuzzScriptEngine::HarfBuzzScriptEngine() : impl_(std::make_unique<Impl>()) {}
HarfBuzzScriptEngine::~HarfBuzzScriptEngine() = default;

bool HarfBuzzScriptEngine::IsComplex(ScriptId script) const {
    const int code = ToIcuScript(script);
    return script != kUndefinedScript && code >= 0 && code < USCRIPT_CODE_LIMIT &&
           impl_->complexScripts[std::size_t(code)];
}

bool HarfBuzzScriptEngine::IsRightToLeftScript(ScriptId script) const {
    return hb_script_get_horizontal_direction(impl_->HarfBuzzScript(script)) == HB_DIRECTION_RTL;
}

bool HarfBuzzScriptEngine::LacksScript(LayoutFont& font, std::u16string_view line, const Run& run) {
    // The font lacks the script when it has none of the run's own letters.
    if (font.handle == nullptr || !IsComplex(run.script) || run.start < 0 || run.length <= 0 ||
        std::size_t(run.start) + std::size_t(run.length) > line.size()) {
        return false;
    }
    HarfBuzzCache& cache = CacheFor(font, impl_->knownCache);
    const int icuScript = ToIcuScript(run.script);
    bool anyOwn = false;
    for (int i = run.start; i < run.start + run.length; ++i) {
        const char32_t c = CodePointAt(line, std::size_t(i));
        if (ScriptOf(c) == icuScript) {
            anyOwn = true;
            if (cache.HasGlyph(c)) {
                return false;
            }
        }
        if (c > 0xFFFF) {
            ++i;
        }
    }
    return anyOwn;
}

std::string HarfBuzzScriptEngine::ScriptName(ScriptId script) const {
    if (script == kUndefinedScript) {
        return "undefined";
    }
    const int code = ToIcuScript(script);
    const char* name =
        code < USCRIPT_CODE_LIMIT ? uscript_getShortName(UScriptCode(code)) : nullptr;
    return name != nullptr ? name : "unknown";
}

void HarfBuzzScriptEngine::OrderRuns(std::span<const std::uint8_t> levels,
                                     std::span<int> visualOrder) {
    if (levels.empty()) {
        return;
    }
    ubidi_reorderVisual(levels.data(), std::int32_t(levels.size()), visualOrder.data());
}

ScriptStatus HarfBuzzScriptEngine::Shape(LayoutFont& font, std::u16string_view line, const Run& run,
                                         const LineFlags& flags, const ShapeOutput& out,
                                         int& glyphCount) {
    glyphCount = 0;
    const int firstChar = run.start;
    const int charCount = run.length;
    if (font.handle == nullptr || firstChar < 0 || charCount <= 0 ||
        std::size_t(firstChar) + std::size_t(charCount) > line.size() ||
        out.charGlyphs.size() < std::size_t(charCount)) {
        return ScriptStatus::Failure;
    }
    HarfBuzzCache& cache = CacheFor(font, impl_->knownCache);
    const int icuScript = ToIcuScript(run.script);

    // A run of control characters (tabs that stand for spaces): one blank each.
    bool controls = true;
    for (int i = firstChar; i < firstChar + charCount && controls; ++i) {
        controls = IsControl(line[std::size_t(i)]);
    }
    if (controls) {
        const std::size_t count = std::size_t(charCount);
        if (count > out.glyphs.size()) {
            return ScriptStatus::BufferTooSmall;
        }
        if (impl_->lastAdvances.size() < count) {
            impl_->lastAdvances.resize(count);
            impl_->lastOffsets.resize(count);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t g = run.Rtl() ? count - 1 - k : k;
            Glyph& glyph = out.glyphs[g];
            glyph.id = cache.blankGlyph;
            glyph.cluster = firstChar + int(k);
            glyph.justification = kJustifyBlank;
            glyph.unsafeToBreak = false;
            out.charGlyphs[k] = std::uint16_t(g);
            impl_->lastAdvances[g] = cache.blankWidth;
            impl_->lastOffsets[g] = {};
        }
        impl_->lastCache = &cache;
        impl_->lastCount = count;
        glyphCount = charCount;
        return ScriptStatus::Success;
    }

    if (!run.scriptChecked && LacksScript(font, line, run)) {
        return ScriptStatus::ScriptNotInFont;
    }

    // Simple scripts take their glyphs straight from the character map, as the undefined
    // one does: no ligatures or kerning, so Latin letters and digits map back one to one.
    if (!IsComplex(run.script)) {
        const int workStart = impl_->PrepareText(line, firstChar, charCount, run, flags);
        return impl_->ShapeFromCmap(cache, line, run, workStart, flags, out, glyphCount);
    }

    Impl::Span& span = impl_->span;
    const int end = firstChar + charCount;
    auto sameSpan = [&] {
        const Run& a = span.run;
        const LineFlags& x = span.flags;
        const LineFlags& y = flags;
        return span.cache == &cache && span.generation == impl_->itemGeneration &&
               span.start <= firstChar && end <= span.end && a.script == run.script &&
               a.level == run.level && a.joinBefore == run.joinBefore &&
               a.joinAfter == run.joinAfter && (x.level & 1) == (y.level & 1) &&
               x.contextDigits == y.contextDigits && x.keepMirrored == y.keepMirrored &&
               x.noLigatures == y.noLigatures && x.nationalDigits == y.nationalDigits &&
               x.ignoreDirections == y.ignoreDirections;
    };
    const bool itemised = impl_->IsItemisedLine(line);
    if (!itemised || !sameSpan()) {
        int start = firstChar;
        int spanEnd = end;
        // A left-to-right run of a right-to-left script is shaped as its own text asks
        // (HarfBuzz writes digits without letters left to right), so it is shaped alone.
        if (itemised && (run.Rtl() || !IsRightToLeftScript(run.script))) {
            impl_->WidenSpan(start, spanEnd, run.Rtl());
        }
        bool shaped = impl_->ShapeSpan(cache, line, start, spanEnd, run, flags);
        // A font may draw a character over the blank before it (a comma over a space) and
        // merge the two clusters; the blank's run, laid out apart, would take that glyph
        // with it and the character would be lost. Such a run is shaped alone.
        if (shaped && !impl_->span.blanksApart) {
            shaped = impl_->ShapeSpan(cache, line, firstChar, end, run, flags);
        }
        if (!shaped) {
            return ScriptStatus::Failure;
        }
        span.generation = itemised ? impl_->itemGeneration : 0;
    }

    // The run's glyphs: clusters run monotonically, so they lie together. The runs of a
    // span mostly come one after the other, so the search starts where the last one ended.
    const auto clusters = std::span<const std::int32_t>(span.clusters.data(), span.count);
    const bool rtl = run.Rtl();
    auto before = [&](std::size_t g) {  // the glyph lies before the run in the span
        return rtl ? clusters[g] >= end : clusters[g] < firstChar;
    };
    auto inside = [&](std::size_t g) {  // the glyph, not before the run, lies in it
        return rtl ? clusters[g] >= firstChar : clusters[g] < end;
    };
    // (A blank's glyph shaped with the span, but handed out by a run of its own, may lie
    // between.)
    std::size_t from = span.cursor;
    bool found = from <= clusters.size() && (from == 0 || before(from - 1));
    for (int skipped = 0; found && from < clusters.size() && before(from); ++skipped) {
        found = skipped < 4;
        ++from;
    }
    if (!found) {
        std::size_t low = 0;
        std::size_t high = clusters.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before(middle)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        from = low;
    }
    std::size_t to = from;
    while (to < clusters.size() && inside(to)) {
        ++to;
    }
    span.cursor = to;
    const std::size_t count = to - from;
    if (count > out.glyphs.size()) {
        return ScriptStatus::BufferTooSmall;
    }
    if (impl_->lastAdvances.size() < count) {
        impl_->lastAdvances.resize(count);
        impl_->lastOffsets.resize(count);
    }
    for (std::size_t g = 0; g < count; ++g) {
        out.glyphs[g].id = span.glyphs[from + g];
        out.glyphs[g].cluster = span.clusters[from + g];
        out.glyphs[g].unsafeToBreak = span.unsafe[from + g] != 0;
    }
    std::copy_n(span.advances.begin() + std::ptrdiff_t(from), count, impl_->lastAdvances.begin());
    std::copy_n(span.offsets.begin() + std::ptrdiff_t(from), count, impl_->lastOffsets.begin());
    impl_->lastCache = &cache;
    impl_->lastCount = count;
    const bool arabic = icuScript == USCRIPT_ARABIC;
    impl_->SetJustification(line, run, flags, span.tatweel.data() + from, int(count), out, arabic);
    glyphCount = int(count);
    return ScriptStatus::Success;
}

ScriptStatus HarfBuzzScriptEngine::Place(LayoutFont& font, const Run&, std::span<Glyph> glyphs) {
    if (font.handle == nullptr) {
        return ScriptStatus::Failure;
    }
    const HarfBuzzCache& cache = CacheFor(font, impl_->knownCache);
    if (impl_->lastCache == &cache && impl_->lastCount == glyphs.size()) {
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            glyphs[g].advance = impl_->lastAdvances[g];
            glyphs[g].offset = impl_->lastOffsets[g];
        }
        return ScriptStatus::Success;
    }
    for (Glyph& glyph : glyphs) {
        glyph.advance = ToPixels(hb_font_get_glyph_h_advance(font.handle, glyph.id));
        glyph.offset = {};
    }
    return ScriptStatus::Success;
}

void HarfBuzzScriptEngine::FreeCache(LayoutFont& font) {
    // Nothing shaped with the cache may be handed out after it, even if another cache
    // comes to lie where it lay.
    if (impl_->span.cache == font.cache.get()) {
        impl_->span.cache = nullptr;
    }
    if (impl_->lastCache == font.cache.get()) {
        impl_->lastCache = nullptr;
    }
    if (impl_->knownCache == font.cache.get()) {
        impl_->knownCache = nullptr;
    }
    font.cache.reset();
}

}  // namespace tazu
