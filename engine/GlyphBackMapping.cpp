/*
 * Turns the glyphs of a laid-out line back into UTF-16 text, run by run. AssembleLine asks the
 * font for the code point of each glyph; where a glyph has none, its whole cluster is written once
 * from the source characters, which ClusterFallback gives as presentation forms if the font has
 * them. When justifying, the width a glyph gained becomes a number of blanks or kashidas, counted
 * by FillCount. RoundedJustifyDelta serves an earlier step: the caller rounds the width to be
 * filled with it before the line is laid out.
 */
#include "GlyphBackMapping.h"

#include <algorithm>
#include <vector>

#include "JoinedForms.h"
#include "Utf8.h"

namespace tazu {

namespace {

void AppendCodePoint(std::u16string& text, char32_t cp) {
    if (cp < 0x10000) {
        text += static_cast<char16_t>(cp);
    } else {
        // Above U+FFFF the offset from 0x10000 is split into two 10-bit halves: U+1F600 has the
        // offset 0xF600, which gives 0xD83D and 0xDE00.
        text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

// Characters that draw nothing and that the shaper drops; they have no place in the output.
bool IsDefaultIgnorable(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

std::vector<char32_t> CodePoints(std::u16string_view text) {
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        cps.push_back(DecodeUtf16At(text, i, units));
        i += units;
    }
    return cps;
}

// Writes the glyphs of a line that have no code point as the characters of their clusters.
class ClusterFallback {
  public:
    ClusterFallback(std::u16string_view lineText, const Font& font)
        : lineText_(lineText), font_(font) {}

    // The cluster's characters in reading order, or in reverse for a walk against it.
    std::u16string ClusterText(int start, int end, bool reversed) {
        // The forms are worked out at the first fallback and kept, so a line whose glyphs all map
        // back never pays for them. The whole line is shaped, not the cluster alone, because a
        // letter's form depends on neighbours that may lie outside the cluster.
        if (forms_.empty()) {
            forms_ = JoinedForms(lineText_);
        }
        start = std::clamp(start, 0, static_cast<int>(lineText_.size()));
        // The lower bound is the clamped start, so a reversed or outlying range gives empty text.
        end = std::clamp(end, start, static_cast<int>(lineText_.size()));
        std::vector<char32_t> own;
        std::vector<char32_t> forms;
        bool fontHasForms = true;
        for (int i = start; i < end; ++i) {
            std::size_t units = 1;
            const char32_t c = DecodeUtf16At(lineText_, static_cast<std::size_t>(i), units);
            if (units == 2) {
                ++i;
            }
            // Skipped before the font is asked, so that a zero width joiner without a glyph does
            // not cost the cluster its forms.
            if (IsDefaultIgnorable(c)) {
                continue;
            }
            own.push_back(c);
            for (const char32_t form : CodePoints(forms_[static_cast<std::size_t>(i)])) {
                forms.push_back(form);
                fontHasForms = fontHasForms && font_.CharToGlyph(form).has_value();
            }
        }
        // All or nothing: a single form the font lacks sends the whole cluster back to its own
        // characters.
        std::vector<char32_t>& chosen = fontHasForms ? forms : own;
        if (reversed) {
            std::reverse(chosen.begin(), chosen.end());
        }
        std::u16string text;
        for (const char32_t c : chosen) {
            AppendCodePoint(text, c);
        }
        return text;
    }

  private:
    // The text and the font are only referred to, so both must outlive this object.
    std::u16string_view lineText_;
    const Font& font_;
    std::vector<std::u16string> forms_;
};

}  // namespace

// With a delta of 25 and a kashida 10 wide the remainder is 5, so the result is 25 + 10 - 5 = 30;
// a delta of 30 stays. A width of zero, as when the font has no kashida, leaves delta alone and
// would otherwise divide by zero.
int RoundedJustifyDelta(int delta, int kashidaWidth) {
    if (kashidaWidth <= 0) {
        return delta;
    }
    const int remainder = delta % kashidaWidth;
    return remainder == 0 ? delta : delta + kashidaWidth - remainder;
}

// One more character is added when the rest reaches three quarters of a width, rounded down: at
// width 10 the limit is 7, so an extra of 27 gives 3 and 26 gives 2.
int FillCount(int extra, int width) {
    if (width <= 0 || extra <= 0) {
        return 0;
    }
    return extra / width + (extra % width >= (75 * width) / 100 ? 1 : 0);
}

AssembledLine AssembleLine(const MappedLine& line, std::u16string_view lineText, const Font& font,
                           bool reverseLetters, bool justify, const FillCharacters& fill) {
    AssembledLine out;
    ClusterFallback fallback(lineText, font);
    // With fewer clusters than glyphs the fallback is off, and glyphs without a code point are
    // dropped.
    const bool haveClusters = line.clusters.size() >= line.glyphs.size();
    std::vector<int> fallbackClusters;  // of the current run, sorted
    std::vector<int> formClusters;      // those with a shaped glyph, not the missing glyph 0
    std::vector<int> writtenClusters;
    std::vector<int> runClusters;
    std::vector<std::optional<char32_t>> chars;  // per glyph of the current run
    out.text.reserve(line.glyphs.size());

    for (const MappedRun& run : line.runs) {
        const int first = run.firstGlyph;
        const int count = run.glyphCount;
        fallbackClusters.clear();
        formClusters.clear();
        writtenClusters.clear();
        runClusters.clear();
        chars.clear();
        for (int g = first; g < first + count; ++g) {
            const GlyphId glyph = line.glyphs[static_cast<std::size_t>(g)];
            chars.push_back(font.GlyphToChar(glyph));
            // One unmapped glyph marks its whole cluster; its mapped glyphs are then not written
            // by themselves, which would repeat characters.
            if (haveClusters && !chars.back()) {
                fallbackClusters.push_back(line.clusters[static_cast<std::size_t>(g)]);
                if (glyph != 0) {
                    formClusters.push_back(line.clusters[static_cast<std::size_t>(g)]);
                }
            }
        }
        if (!fallbackClusters.empty()) {  // where each cluster ends is needed only then
            std::sort(fallbackClusters.begin(), fallbackClusters.end());
            const auto clusters = line.clusters.subspan(static_cast<std::size_t>(first),
                                                        static_cast<std::size_t>(count));
            runClusters.assign(clusters.begin(), clusters.end());
            // The searches below need ascending order, which the clusters of a right-to-left run
            // need not have.
            std::sort(runClusters.begin(), runClusters.end());
        }

        const bool lastToFirst = reverseLetters && run.rightToLeft;
        // Fill precedes the glyph in a right-to-left run walked forwards and in a left-to-right
        // run under reverseLetters; otherwise it follows.
        const bool fillFirst = reverseLetters != run.rightToLeft;
        // Such a run is walked against its reading order, so a cluster's characters must be turned
        // round to match the glyphs beside them.
        const bool clusterReversed = run.rightToLeft && !reverseLetters;
        for (int k = 0; k < count; ++k) {
            const int r = lastToFirst ? count - 1 - k : k;  // in the run
            const auto g = static_cast<std::size_t>(first + r);
            const std::optional<char32_t>& ch = chars[static_cast<std::size_t>(r)];
            std::u16string cluster;  // stays empty for the later glyphs of a fallback cluster
            const bool fallsBack =
                haveClusters && std::binary_search(fallbackClusters.begin(), fallbackClusters.end(),
                                                   line.clusters[g]);
            if (fallsBack) {
                const int start = line.clusters[g];
                if (std::find(writtenClusters.begin(), writtenClusters.end(), start) ==
                    writtenClusters.end()) {
                    writtenClusters.push_back(start);
                    auto next = std::upper_bound(runClusters.begin(), runClusters.end(), start);
                    // A cluster ends where the next higher one in the run starts: in a run of
                    // characters 4 to 7 with clusters 4, 4 and 6, cluster 4 ends at 6 and cluster
                    // 6 at 8.
                    const int end =
                        next != runClusters.end() ? *next : run.firstChar + run.charCount;
                    cluster = fallback.ClusterText(start, end, clusterReversed);
                    // A character the font lacks is the missing-glyph case, not this one.
                    out.usedPresentationForms = out.usedPresentationForms ||
                                                std::find(formClusters.begin(), formClusters.end(),
                                                          start) != formClusters.end();
                }
            } else if (!ch) {
                continue;  // no code point and no cluster to stand in for it
            }

            char32_t fillChar = 0;
            int fillCount = 0;
            if (justify && g < line.justifiedAdvances.size() && g < line.advances.size()) {
                const int extra = line.justifiedAdvances[g] - line.advances[g];
                const std::uint8_t cls =
                    g < line.attrs.size() ? std::uint8_t(line.attrs[g].justification & 0x0F) : 0;
                const bool blanks = FillsWithBlanks(cls);
                const std::optional<char32_t> filler = blanks ? fill.blank : fill.kashida;
                if (filler && *filler != 0) {
                    fillChar = *filler;
                    // Later glyphs of a fallback cluster write no text of their own but still get
                    // the fill for their extra width.
                    fillCount = FillCount(extra, blanks ? fill.blankWidth : fill.kashidaWidth);
                }
            }
            auto writePiece = [&] {
                if (fallsBack) {
                    out.text += cluster;
                } else {
                    // There is a code point here, since a glyph with neither that nor a fallback
                    // was passed over above.
                    AppendCodePoint(out.text, *ch);
                }
            };
            auto writeFill = [&] {
                for (int n = fillCount; n > 0; --n) {
                    AppendCodePoint(out.text, fillChar);
                }
            };
            if (fillFirst) {
                writeFill();
                writePiece();
            } else {
                writePiece();
                writeFill();
            }
        }
    }
    return out;
}

}  // namespace tazu
