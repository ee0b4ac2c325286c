// What shaping marks on a run's glyphs besides the glyphs themselves: where each code
// unit's cluster starts, the justification class of blanks and tatweels, and, in a
// right-to-left Arabic run of a line to be justified, the kashida points with their class
// by the joining groups of the letters around them.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

namespace {

// A cluster's first and last characters that are not transparent (0 for none), with
// their joining types.
struct ClusterBases {
    char32_t first = 0;
    char32_t last = 0;
    int firstType = U_JT_NON_JOINING;
    int lastType = U_JT_NON_JOINING;
};

// The bases of the cluster whose code units are [start, end).
ClusterBases BasesOf(std::u16string_view line, int start, int end) {
    ClusterBases bases;
    if (end == start + 1 && !U16_IS_SURROGATE(line[std::size_t(start)])) {
        const char32_t ch = line[std::size_t(start)];
        const int type = JoiningType(ch);
        if (type != U_JT_TRANSPARENT) {
            bases = {ch, ch, type, type};
        }
        return bases;
    }
    for (int i = start; i < end; ++i) {
        if (U16_IS_TRAIL(line[std::size_t(i)])) {
            continue;
        }
        const char32_t ch = CodePointAt(line, std::size_t(i));
        const int type = JoiningType(ch);
        if (type != U_JT_TRANSPARENT) {
            if (bases.first == 0) {
                bases.first = ch;
                bases.firstType = type;
            }
            bases.last = ch;
            bases.lastType = type;
        }
    }
    return bases;
}

// The kashida class of the place after a cluster whose last base is `p`, before its
// successor, whose first base is `c`: `nextFinal`, no kashida may follow the successor;
// `medial`, one may come before the cluster.
std::uint8_t KashidaClass(char32_t p, char32_t c, bool nextFinal, bool medial) {
    const int pg = JoiningGroup(p);
    const int cg = JoiningGroup(c);
    if (pg == U_JG_SEEN || pg == U_JG_SAD) {
        return medial ? kJustifyArabicSeenMedial : kJustifyArabicSeen;
    }
    if (nextFinal && (cg == U_JG_HEH || cg == U_JG_TEH_MARBUTA || cg == U_JG_HEH_GOAL ||
                      cg == U_JG_TEH_MARBUTA_GOAL || cg == U_JG_KNOTTED_HEH)) {
        return kJustifyArabicHa;
    }
    if (nextFinal && (cg == U_JG_ALEF || cg == U_JG_LAM)) {
        return kJustifyArabicAlef;
    }
    if (medial && (pg == U_JG_BEH || pg == U_JG_NOON || pg == U_JG_YEH || pg == U_JG_FARSI_YEH)) {
        return nextFinal && (cg == U_JG_REH || cg == U_JG_YEH || cg == U_JG_FARSI_YEH)
                   ? kJustifyArabicBaRa
                   : kJustifyArabicBa;
    }
    if (cg == U_JG_REH || cg == U_JG_DAL) {
        return kJustifyArabicRa;
    }
    return kJustifyArabicNormal;
}

}  // namespace

void HarfBuzzScriptEngine::Impl::SetJustification(std::u16string_view line, const Run& run,
                                                  const LineFlags& flags,
                                                  const std::uint8_t* tatweel, int glyphCount,
                                                  const ShapeOutput& out, bool arabic) {
    const std::size_t count = std::size_t(glyphCount);
    const int firstChar = run.start;
    const int charCount = run.length;
    const int runEnd = firstChar + charCount;
    const bool kashidas = arabic && run.Rtl() && tatweel != nullptr && flags.findKashidas;

    // Kashida points. The glyphs run left to right, so a cluster's logical successor is
    // the cluster to its left. A kashida after cluster p (drawn to its left) needs p to
    // join forward, its successor to join backward, and HarfBuzz to call the place safe.
    // The clusters go by in glyph order; a cluster's class waits for the one after it in
    // glyph order (its logical predecessor), which says whether it is medial. Held: the
    // cluster before the current one in glyph order (its successor); and the successor's
    // successor, as far as the held cluster's class needs it.
    std::size_t clusters = 0;
    ClusterBases held;
    std::size_t heldFirstGlyph = 0;
    std::size_t heldEndGlyph = 0;
    bool heldSafeBefore = false;
    bool heldJoinsNext = false;
    char32_t heldNextFirst = 0;
    bool heldNextJoinsNext = false;
    auto placeHeldPoint = [&](bool medial) {
        // The point goes on the cluster's widest glyph, the first of equals.
        std::size_t widest = heldFirstGlyph;
        for (std::size_t g = heldFirstGlyph + 1; g < heldEndGlyph; ++g) {
            if (lastAdvances[g] > lastAdvances[widest]) {
                widest = g;
            }
        }
        Glyph& glyph = out.glyphs[widest];
        if (glyph.justification == kJustifyNone) {
            glyph.justification =
                KashidaClass(held.last, heldNextFirst, !heldNextJoinsNext, medial);
        }
    };

    // Cluster starts, blanks and the cluster map, one cluster at a time.
    constexpr std::uint16_t kUnset = 0xFFFF;
    std::fill(out.charGlyphs.begin(), out.charGlyphs.begin() + charCount, kUnset);
    int successorStart = runEnd;
    for (std::size_t g = 0; g < count;) {
        const int start = out.glyphs[g].cluster;
        std::size_t end = g;
        for (; end < count && out.glyphs[end].cluster == start; ++end) {
            out.glyphs[end].justification = kJustifyNone;
        }
        const char16_t c = line[std::size_t(start)];
        if (IsBlank(c)) {
            out.glyphs[g].justification = arabic ? kJustifyArabicBlank : kJustifyBlank;
        } else if (arabic && c == kTatweel) {
            out.glyphs[g].justification = kJustifyArabicKashida;
        }
        out.charGlyphs[std::size_t(start - firstChar)] = std::uint16_t(run.Rtl() ? end - 1 : g);
        if (kashidas) {
            bool safeBefore = false;
            for (std::size_t k = g; k < end; ++k) {
                safeBefore = safeBefore || tatweel[k] != 0;
            }
            const ClusterBases bases = BasesOf(line, start, successorStart);
            // This cluster joins its successor, the held one.
            // (Without a base, a cluster's types are non-joining.)
            const bool joinsNext = heldSafeBefore && JoinsForward(UJoiningType(bases.lastType)) &&
                                   JoinsBackward(UJoiningType(held.firstType));
            if (clusters >= 2 && heldJoinsNext) {
                placeHeldPoint(joinsNext);
            }
            heldNextFirst = held.first;
            heldNextJoinsNext = heldJoinsNext;
            held = bases;
            heldFirstGlyph = g;
            heldEndGlyph = end;
            heldSafeBefore = safeBefore;
            heldJoinsNext = joinsNext;
            ++clusters;
            successorStart = start;
        }
        g = end;
    }
    if (clusters >= 2 && heldJoinsNext) {
        placeHeldPoint(false);
    }
    std::uint16_t previous = 0;
    for (int i = 0; i < charCount; ++i) {
        std::uint16_t& glyph = out.charGlyphs[std::size_t(i)];
        if (glyph == kUnset) {
            glyph = previous;
        }
        previous = glyph;
    }
}

}  // namespace tazu
