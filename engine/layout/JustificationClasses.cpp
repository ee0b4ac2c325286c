// What shaping marks on a run's glyphs besides the glyphs themselves: where each code
// unit's cluster starts, the justification class of blanks and tatweels, and, in a
// right-to-left Arabic run of a line to be justified, the kashida points with their class
// by the joining groups of the letters around them.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

void HarfBuzzScriptEngine::Impl::SetJustification(std::u16string_view line, const Run& run,
                                                  const LineFlags& flags,
                                                  const std::uint8_t* tatweel, int glyphCount,
                                                  const ShapeOutput& out, bool arabic) {
    const std::size_t count = std::size_t(glyphCount);
    const int firstChar = run.start;
    const int charCount = run.length;
    const int runEnd = firstChar + charCount;
    const bool kashidas = arabic && run.Rtl() && tatweel != nullptr && flags.findKashidas;
    if (clusterInfo.size() < count) {
        clusterInfo.resize(count);
    }
    std::size_t clusterCount = 0;

    // Cluster starts, blanks and the cluster map, one cluster at a time.
    constexpr std::uint16_t kUnset = 0xFFFF;
    std::fill(out.charGlyphs.begin(), out.charGlyphs.begin() + charCount, kUnset);
    for (std::size_t g = 0; g < count;) {
        const int start = out.glyphs[g].cluster;
        std::size_t end = g;
        bool safeBefore = false;
        std::size_t widest = g;
        for (; end < count && out.glyphs[end].cluster == start; ++end) {
            out.glyphs[end].justification = kJustifyNone;
            if (kashidas) {
                safeBefore = safeBefore || tatweel[end] != 0;
                if (lastAdvances[end] > lastAdvances[widest]) {
                    widest = end;
                }
            }
        }
        const char16_t c = line[std::size_t(start)];
        if (IsBlank(c)) {
            out.glyphs[g].justification = arabic ? kJustifyArabicBlank : kJustifyBlank;
        } else if (arabic && c == kTatweel) {
            out.glyphs[g].justification = kJustifyArabicKashida;
        }
        out.charGlyphs[std::size_t(start - firstChar)] = std::uint16_t(run.Rtl() ? end - 1 : g);
        if (kashidas) {
            RunCluster& cluster = clusterInfo[clusterCount];
            cluster.widestGlyph = widest;
            cluster.start = start;
            cluster.end = clusterCount > 0 ? clusterInfo[clusterCount - 1].start : runEnd;
            cluster.firstBase = 0;
            cluster.lastBase = 0;
            for (int i = start; i < cluster.end; ++i) {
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
            cluster.safeBefore = safeBefore;
            cluster.joinsNext = false;
            ++clusterCount;
        }
        g = end;
    }
    std::uint16_t previous = 0;
    for (int i = 0; i < charCount; ++i) {
        std::uint16_t& glyph = out.charGlyphs[std::size_t(i)];
        if (glyph == kUnset) {
            glyph = previous;
        }
        previous = glyph;
    }
    if (clusterCount < 2) {
        return;
    }

    // Kashida points. The glyphs run left to right, so a cluster's logical successor is
    // the cluster to its left. A kashida after cluster p (drawn to its left) needs p to
    // join forward, its successor to join backward, and HarfBuzz to call the place safe.
    const std::span<RunCluster> runClusters(clusterInfo.data(), clusterCount);
    // Cluster k joins its successor, cluster k - 1.
    for (std::size_t k = 1; k < runClusters.size(); ++k) {
        const RunCluster& next = runClusters[k - 1];
        const char32_t p = runClusters[k].lastBase;
        runClusters[k].joinsNext = next.safeBefore && p != 0 && next.firstBase != 0 &&
                                   JoinsForward(p) && JoinsBackward(next.firstBase);
    }
    for (std::size_t k = 1; k < runClusters.size(); ++k) {
        const RunCluster& current = runClusters[k];
        if (!current.joinsNext) {
            continue;
        }
        const RunCluster& next = runClusters[k - 1];
        const bool nextFinal = !next.joinsNext;
        const bool medial = k + 1 < runClusters.size() && runClusters[k + 1].joinsNext;
        const int p = JoiningGroup(current.lastBase);
        const int c = JoiningGroup(next.firstBase);
        std::uint8_t justification = kJustifyArabicNormal;
        if (p == U_JG_SEEN || p == U_JG_SAD) {
            justification = medial ? kJustifyArabicSeenMedial : kJustifyArabicSeen;
        } else if (nextFinal && (c == U_JG_HEH || c == U_JG_TEH_MARBUTA || c == U_JG_HEH_GOAL ||
                                 c == U_JG_TEH_MARBUTA_GOAL || c == U_JG_KNOTTED_HEH)) {
            justification = kJustifyArabicHa;
        } else if (nextFinal && (c == U_JG_ALEF || c == U_JG_LAM)) {
            justification = kJustifyArabicAlef;
        } else if (medial &&
                   (p == U_JG_BEH || p == U_JG_NOON || p == U_JG_YEH || p == U_JG_FARSI_YEH)) {
            justification = nextFinal && (c == U_JG_REH || c == U_JG_YEH || c == U_JG_FARSI_YEH)
                                ? kJustifyArabicBaRa
                                : kJustifyArabicBa;
        } else if (c == U_JG_REH || c == U_JG_DAL) {
            justification = kJustifyArabicRa;
        }
        // The point goes on the cluster's widest glyph.
        Glyph& glyph = out.glyphs[current.widestGlyph];
        if (glyph.justification == kJustifyNone) {
            glyph.justification = justification;
        }
    }
}

}  // namespace tazu
