// What shaping marks on a run's glyphs besides the glyphs themselves: where each code
// unit's cluster starts, the justification class of blanks and tatweels, and, in a
// right-to-left Arabic run of a line to be justified, the kashida points with their class
// by the joining groups of the letters around them.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

namespace {

// The first and last characters of [start, end) that are not transparent, 0 for none.
void BasesOf(std::u16string_view line, int start, int end, RunCluster& cluster) {
    cluster.firstBase = 0;
    cluster.lastBase = 0;
    if (end == start + 1 && !U16_IS_SURROGATE(line[std::size_t(start)])) {
        const char32_t ch = line[std::size_t(start)];
        if (JoiningType(ch) != U_JT_TRANSPARENT) {
            cluster.firstBase = ch;
            cluster.lastBase = ch;
        }
        return;
    }
    for (int i = start; i < end; ++i) {
        if (U16_IS_TRAIL(line[std::size_t(i)])) {
            continue;
        }
        const char32_t ch = CodePointAt(line, std::size_t(i));
        if (JoiningType(ch) != U_JT_TRANSPARENT) {
            if (cluster.firstBase == 0) {
                cluster.firstBase = ch;
            }
            cluster.lastBase = ch;
        }
    }
}

// The kashida class of the place after `current` (drawn to its left), which joins its
// successor `next`; `medial`: the cluster before `current` joins it too.
std::uint8_t KashidaClass(const RunCluster& current, const RunCluster& next, bool medial) {
    const bool nextFinal = !next.joinsNext;
    const int p = JoiningGroup(current.lastBase);
    const int c = JoiningGroup(next.firstBase);
    if (p == U_JG_SEEN || p == U_JG_SAD) {
        return medial ? kJustifyArabicSeenMedial : kJustifyArabicSeen;
    }
    if (nextFinal && (c == U_JG_HEH || c == U_JG_TEH_MARBUTA || c == U_JG_HEH_GOAL ||
                      c == U_JG_TEH_MARBUTA_GOAL || c == U_JG_KNOTTED_HEH)) {
        return kJustifyArabicHa;
    }
    if (nextFinal && (c == U_JG_ALEF || c == U_JG_LAM)) {
        return kJustifyArabicAlef;
    }
    if (medial && (p == U_JG_BEH || p == U_JG_NOON || p == U_JG_YEH || p == U_JG_FARSI_YEH)) {
        return nextFinal && (c == U_JG_REH || c == U_JG_YEH || c == U_JG_FARSI_YEH)
                   ? kJustifyArabicBaRa
                   : kJustifyArabicBa;
    }
    if (c == U_JG_REH || c == U_JG_DAL) {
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
    // The clusters go by in glyph order, the last three kept: a cluster's class waits for
    // the one after it in glyph order (its logical predecessor), which says whether it is
    // medial.
    std::array<RunCluster, 3> recent;
    std::size_t clusterCount = 0;
    auto placePoint = [&](const RunCluster& current, const RunCluster& next, bool medial) {
        // The point goes on the cluster's widest glyph, the first of equals.
        std::size_t widest = current.firstGlyph;
        for (std::size_t g = current.firstGlyph + 1; g < current.endGlyph; ++g) {
            if (lastAdvances[g] > lastAdvances[widest]) {
                widest = g;
            }
        }
        Glyph& glyph = out.glyphs[widest];
        if (glyph.justification == kJustifyNone) {
            glyph.justification = KashidaClass(current, next, medial);
        }
    };

    // Cluster starts, blanks and the cluster map, one cluster at a time.
    constexpr std::uint16_t kUnset = 0xFFFF;
    std::fill(out.charGlyphs.begin(), out.charGlyphs.begin() + charCount, kUnset);
    int previousStart = runEnd;
    for (std::size_t g = 0; g < count;) {
        const int start = out.glyphs[g].cluster;
        std::size_t end = g;
        bool safeBefore = false;
        for (; end < count && out.glyphs[end].cluster == start; ++end) {
            out.glyphs[end].justification = kJustifyNone;
            safeBefore = safeBefore || (kashidas && tatweel[end] != 0);
        }
        const char16_t c = line[std::size_t(start)];
        if (IsBlank(c)) {
            out.glyphs[g].justification = arabic ? kJustifyArabicBlank : kJustifyBlank;
        } else if (arabic && c == kTatweel) {
            out.glyphs[g].justification = kJustifyArabicKashida;
        }
        out.charGlyphs[std::size_t(start - firstChar)] = std::uint16_t(run.Rtl() ? end - 1 : g);
        if (kashidas) {
            RunCluster& cluster = recent[clusterCount % 3];
            cluster.firstGlyph = g;
            cluster.endGlyph = end;
            BasesOf(line, start, previousStart, cluster);
            cluster.safeBefore = safeBefore;
            cluster.joinsNext = false;
            if (clusterCount >= 1) {
                // This cluster joins its successor, the cluster before it in glyph order.
                const RunCluster& next = recent[(clusterCount - 1) % 3];
                const char32_t p = cluster.lastBase;
                cluster.joinsNext = next.safeBefore && p != 0 && next.firstBase != 0 &&
                                    JoinsForward(p) && JoinsBackward(next.firstBase);
            }
            if (clusterCount >= 2) {
                const RunCluster& current = recent[(clusterCount - 1) % 3];
                if (current.joinsNext) {
                    placePoint(current, recent[(clusterCount - 2) % 3], cluster.joinsNext);
                }
            }
            ++clusterCount;
            previousStart = start;
        }
        g = end;
    }
    if (clusterCount >= 2) {
        const RunCluster& current = recent[(clusterCount - 1) % 3];
        if (current.joinsNext) {
            placePoint(current, recent[(clusterCount - 2) % 3], false);
        }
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
