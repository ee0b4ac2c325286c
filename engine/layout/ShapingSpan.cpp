// Complex runs are shaped by HarfBuzz in spans: when the line is the one itemised last, the
// runs of one script and level that only control characters separate are shaped as one
// span, and each run is handed its part of the span's glyphs.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

bool HarfBuzzScriptEngine::Impl::IsItemisedLine(std::u16string_view line) {
    if (itemLinked || itemLevels == nullptr || line.size() != itemText.size()) {
        return false;
    }
    if (line.data() != verifiedText) {
        // What the line held when it was itemised: its hash, as it is not kept.
        std::uint64_t hash = 14695981039346656037ull;
        for (const char16_t c : line) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        if (hash != itemHash) {
            return false;
        }
        verifiedText = line.data();
    }
    return true;
}

void HarfBuzzScriptEngine::Impl::WidenSpan(int& start, int& end, bool backwardFirst) const {
    // A span's glyphs are kept whole: past this many code units a very long line would be
    // held in them, and the runs beyond are shaped in spans of their own. So that a span
    // serves the runs shaped after the first, it grows first the way they come.
    constexpr int kMaxSpanUnits = 4096;
    const int length = int(itemText.size());
    const std::uint8_t level = itemLevels[std::size_t(start)];
    const int script = scripts[std::size_t(start)];
    auto sameKind = [&](int i) {
        return itemLevels[std::size_t(i)] == level && scripts[std::size_t(i)] == script &&
               !IsControl(itemText[std::size_t(i)]);
    };
    // A mark right after a control character would join the blank in one span, so the
    // span stops there.
    auto isMark = [&](int i) {
        return (U_GET_GC_MASK(CodePointAt(itemText, std::size_t(i))) & U_GC_M_MASK) != 0;
    };
    auto forward = [&] {
        for (;;) {
            int next = end;
            while (next < length && IsControl(itemText[std::size_t(next)])) {
                ++next;
            }
            if (next == end || next == length || !sameKind(next) || isMark(next)) {
                return;
            }
            while (next < length && sameKind(next) && next - start <= kMaxSpanUnits) {
                ++next;
            }
            if (next - start > kMaxSpanUnits) {
                return;
            }
            end = next;
        }
    };
    auto backward = [&] {
        for (;;) {
            int before = start;
            while (before > 0 && IsControl(itemText[std::size_t(before) - 1])) {
                --before;
            }
            if (before == start || before == 0 || !sameKind(before - 1) || isMark(start)) {
                return;
            }
            while (before > 0 && sameKind(before - 1) && end - before <= kMaxSpanUnits) {
                --before;
            }
            if (end - before > kMaxSpanUnits) {
                return;
            }
            start = before;
        }
    };
    if (backwardFirst) {
        backward();
        forward();
    } else {
        forward();
        backward();
    }
}

bool HarfBuzzScriptEngine::Impl::ShapeSpan(HarfBuzzCache& cache, std::u16string_view line,
                                           int start, int end, const Run& run,
                                           const LineFlags& flags) {
    span.cache = nullptr;
    span.count = 0;
    const int workStart = PrepareText(line, start, end - start, run, flags);
    hb_buffer_t* hbBuffer = buffer.get();
    hb_buffer_clear_contents(hbBuffer);
    hb_buffer_set_unicode_funcs(
        hbBuffer, flags.keepMirrored ? noMirroring.get() : hb_unicode_funcs_get_default());
    hb_buffer_set_direction(hbBuffer, run.Rtl() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(hbBuffer, HarfBuzzScript(run.script));
    // A character that draws nothing becomes a glyph of its own that is left out below:
    // removed by HarfBuzz, its cluster would fold into a neighbour's, a blank's among them.
    // A mark with no base stays alone: no dotted circle that nobody typed.
    hb_buffer_set_invisible_glyph(hbBuffer, kHiddenGlyph);
    unsigned bufferFlags =
        HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL | HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE;
    if (workStart == 0) {
        bufferFlags |= HB_BUFFER_FLAG_BOT;
    }
    if (std::size_t(workStart + end - start) == work.size()) {
        bufferFlags |= HB_BUFFER_FLAG_EOT;
    }
    hb_buffer_set_flags(hbBuffer, hb_buffer_flags_t(bufferFlags));
    hb_buffer_add_utf16(hbBuffer, reinterpret_cast<const std::uint16_t*>(work.data()),
                        int(work.size()), unsigned(workStart), end - start);

    static const hb_feature_t kNoLigatures[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    const bool noLigatures = flags.noLigatures;
    const std::span<const hb_feature_t> features =
        noLigatures ? std::span<const hb_feature_t>(kNoLigatures) : std::span<const hb_feature_t>();
    hb_segment_properties_t props;
    hb_buffer_get_segment_properties(hbBuffer, &props);
    hb_shape_plan_t* plan = cache.PlanFor(props, noLigatures, features);
    // A buffer that could not grow (out of memory) is empty and shapes "successfully" to no
    // glyphs at all; that is a failure, not an empty run.
    if (!hb_buffer_allocation_successful(hbBuffer) ||
        !hb_shape_plan_execute(plan, cache.font, hbBuffer, features.data(),
                               unsigned(features.size())) ||
        !hb_buffer_allocation_successful(hbBuffer)) {
        return false;
    }

    unsigned length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(hbBuffer, &length);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(hbBuffer, nullptr);
    if (span.glyphs.size() < length) {
        span.glyphs.resize(length);
        span.clusters.resize(length);
        span.advances.resize(length);
        span.offsets.resize(length);
        span.tatweel.resize(length);
        span.unsafe.resize(length);
    }
    const int clusterShift = start - workStart;
    span.blanksApart = BlanksStandApart(line, start, end, infos, length, clusterShift);
    std::size_t kept = 0;
    for (std::size_t g = 0; g < length; ++g) {
        if (infos[g].codepoint == kHiddenGlyph) {
            continue;
        }
        span.glyphs[kept] = GlyphId(std::min<hb_codepoint_t>(infos[g].codepoint, 0xFFFF));
        span.clusters[kept] = std::int32_t(infos[g].cluster) + clusterShift;
        span.advances[kept] = ToPixels(positions[g].x_advance);
        span.offsets[kept] = {ToPixels(positions[g].x_offset), ToPixels(positions[g].y_offset)};
        const hb_glyph_flags_t glyphFlags = hb_glyph_info_get_glyph_flags(&infos[g]);
        span.tatweel[kept] = (glyphFlags & HB_GLYPH_FLAG_SAFE_TO_INSERT_TATWEEL) != 0;
        span.unsafe[kept] = (glyphFlags & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        ++kept;
    }
    span.cache = &cache;
    span.run = run;
    span.flags = flags;
    span.start = start;
    span.end = end;
    span.count = kept;
    span.cursor = 0;
    return true;
}

bool HarfBuzzScriptEngine::Impl::BlanksStandApart(std::u16string_view line, int start, int end,
                                                  const hb_glyph_info_t* infos, unsigned length,
                                                  int clusterShift) {
    bool anyControl = false;
    for (int i = start; i < end && !anyControl; ++i) {
        anyControl = IsControl(line[std::size_t(i)]);
    }
    if (!anyControl) {
        return true;
    }
    clusterGlyphs.assign(std::size_t(end - start), 0);
    for (unsigned g = 0; g < length; ++g) {
        const int at = int(infos[g].cluster) + clusterShift;
        if (at >= start && at < end) {
            std::uint8_t& n = clusterGlyphs[std::size_t(at - start)];
            n = std::uint8_t(std::min(n + 1, 2));
        }
    }
    for (int i = start; i < end; ++i) {
        if (!IsControl(line[std::size_t(i)])) {
            continue;
        }
        if (clusterGlyphs[std::size_t(i - start)] != 1) {
            return false;
        }
        if (i + 1 < end && !IsControl(line[std::size_t(i) + 1]) &&
            clusterGlyphs[std::size_t(i + 1 - start)] == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace tazu
