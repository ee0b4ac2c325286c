// A long line a part at a time: its runs in the order of the text, a few at a time, and a
// run too long for a part in pieces cut where HarfBuzz says shaping may break there, so
// that no array holds the whole line.
#include <algorithm>

#include "JoinedForms.h"
#include "LineLayout.h"

namespace tazu {

namespace {

constexpr int kMinItems = 16;
constexpr int kMaxShapeTries = 16;

// Code units shaped on either side of a place where a long run is cut, so that each of the
// two windows shapes the glyphs there as the whole run does and can tell whether the run
// may be cut there.
constexpr int kCutMargin = 32;
// Places to cut at tried in one window before a wider one is shaped.
constexpr int kMaxCutTries = 4;

// Whether the run may be cut before the cluster that begins at `at`: a glyph has it, and
// none of its glyphs says that shaping the two sides apart could change them.
bool MayCutAt(std::span<const Glyph> glyphs, int at) {
    bool found = false;
    for (const Glyph& glyph : glyphs) {
        if (glyph.cluster == at) {
            if (glyph.unsafeToBreak) {
                return false;
            }
            found = true;
        }
    }
    return found;
}

// Whether a letter stands near `at` on either side, that joining does not look through: a
// letter joins its neighbours through marks, so where marks run on past the context either
// window gives the shaper, the two sides could join otherwise than in the whole run.
bool JoinsNearby(std::u16string_view text, int at) {
    constexpr int kNear = kCutMargin / 2;
    auto letterAt = [&](int i) {
        char32_t c = text[std::size_t(i)];
        if ((c & 0xFC00) == 0xD800 && std::size_t(i) + 1 < text.size() &&
            (text[std::size_t(i) + 1] & 0xFC00) == 0xDC00) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[std::size_t(i) + 1] - 0xDC00);
        }
        return (c & 0xFC00) != 0xDC00 && !IsTransparentToJoining(c);
    };
    bool before = at == 0;
    for (int i = at - 1; i >= 0 && i >= at - kNear && !before; --i) {
        before = letterAt(i);
    }
    bool after = std::size_t(at) >= text.size();
    for (int i = at; std::size_t(i) < text.size() && i < at + kNear && !after; ++i) {
        after = letterAt(i);
    }
    return before && after;
}

}  // namespace

ScriptStatus ScriptEngine::ItemizeRange(std::u16string_view text, const LineFlags& flags, int from,
                                        int to, std::span<Run> runs, int& runCount) {
    runCount = 0;
    if (from < 0 || from >= to || std::size_t(to) > text.size()) {
        return ScriptStatus::Failure;
    }
    std::vector<Run> all(std::max<std::size_t>(runs.size(), kMinItems));
    int count = 0;
    for (;;) {
        const ScriptStatus status = Itemize(text, flags, all, count);
        if (status == ScriptStatus::Success) {
            break;
        }
        if (status != ScriptStatus::BufferTooSmall || all.size() > text.size() + 1) {
            return status;
        }
        all.resize(count > int(all.size()) ? std::size_t(count) : 2 * all.size());
    }
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const Run& run = all[std::size_t(i)];
        const int start = std::max(run.start, from);
        const int end = std::min(run.start + run.length, to);
        if (start >= end) {
            continue;
        }
        if (n < int(runs.size())) {
            Run& part = runs[std::size_t(n)];
            part = run;
            part.start = start;
            part.length = end - start;
            part.joinBefore = run.joinBefore && start == run.start;
            part.joinAfter = run.joinAfter && end == run.start + run.length;
        }
        ++n;
    }
    runCount = n;
    return n > int(runs.size()) ? ScriptStatus::BufferTooSmall : ScriptStatus::Success;
}

void LineLayout::BeginParts(LayoutFont& font, std::u16string_view text,
                            const ConversionOptions& options, bool lastToFirst) {
    runCount_ = 0;
    glyphsUsed_ = 0;
    textLength_ = 0;
    justified_ = false;
    layoutFont_ = &font;
    flags_ = MakeLineFlags(options);
    flags_.findKashidas = false;
    parts_.text = text;
    parts_.lastToFirst = lastToFirst;
    parts_.failed = false;
    parts_.from = 0;
    parts_.inRun = false;
    parts_.haveAhead = false;
}

bool LineLayout::NextPart(int units) {
    runCount_ = 0;
    glyphsUsed_ = 0;
    units = std::max(units, 1);
    const std::u16string_view text = parts_.text;
    const int length = int(text.size());
    if (parts_.failed) {
        return false;
    }
    if (parts_.inRun) {
        parts_.failed = !NextRunPiece(units);
        return !parts_.failed;
    }
    if (parts_.from >= length) {
        return false;
    }
    // Whole runs from `from`. The last run of a range may go on past it, so it is left for
    // the next part; a range of a single run is widened until that run's end is seen.
    const int from = parts_.from;
    int to = std::min(length, from + units);
    int count = 0;
    for (;;) {
        if (!ItemizeRange(text, from, to, count)) {
            parts_.failed = true;
            return false;
        }
        count = MergeSimpleRuns(engine_, {items_.data(), std::size_t(count)}, count);
        if (to == length) {
            break;
        }
        if (count >= 2) {
            --count;
            break;
        }
        to = int(std::min<std::int64_t>(length, from + 2 * std::int64_t(to - from)));
    }
    // As many whole runs as make a part; a first run longer than a part goes in pieces.
    int kept = 1;
    int size = items_[0].length;
    while (kept < count && size + items_[std::size_t(kept)].length <= units) {
        size += items_[std::size_t(kept)].length;
        ++kept;
    }
    if (kept == 1 && size > units && MayCut(items_[0])) {
        Run& run = parts_.run;
        run = items_[0];
        // A run whose script the font lacks is shaped straight from its character map, as
        // the whole run would be; its pieces are not asked again.
        if (engine_.IsComplex(run.script) && engine_.LacksScript(*layoutFont_, text, run)) {
            run.script = kUndefinedScript;
        }
        parts_.inRun = true;
        parts_.haveAhead = false;
        parts_.fromEnd = run.Rtl() && parts_.lastToFirst;
        parts_.at = parts_.fromEnd ? run.start + run.length : run.start;
        parts_.failed = !NextRunPiece(units);
        return !parts_.failed;
    }

    GrowRuns(kept);
    for (int i = 0; i < kept; ++i) {
        LayoutRun& run = runs_[std::size_t(i)];
        run = LayoutRun{};
        static_cast<Run&>(run) = items_[std::size_t(i)];
        runLevels_[std::size_t(i)] = run.level;
    }
    runCount_ = kept;
    engine_.OrderRuns({runLevels_.data(), std::size_t(runCount_)},
                      {visualOrder_.data(), std::size_t(runCount_)});
    if (charGlyphs_.size() < std::size_t(size)) {
        charGlyphs_.resize(std::size_t(size));
    }
    charBase_ = from;
    bool shaped = true;
    for (int v = 0; v < runCount_; ++v) {
        shaped = ShapeRun(runs_[std::size_t(visualOrder_[std::size_t(v)])], text) && shaped;
    }
    charBase_ = 0;
    parts_.from = from + size;
    parts_.failed = !shaped;
    return shaped;
}

bool LineLayout::ItemizeRange(std::u16string_view text, int from, int to, int& itemCount) {
    int maxItems = std::max(itemCapacity_, kMinItems);
    for (;;) {
        if (itemCapacity_ < maxItems) {
            items_.resize(std::size_t(maxItems));
            itemCapacity_ = maxItems;
        }
        const ScriptStatus status = engine_.ItemizeRange(
            text, flags_, from, to, {items_.data(), std::size_t(maxItems)}, itemCount);
        if (status == ScriptStatus::Success) {
            return itemCount > 0;
        }
        if (status != ScriptStatus::BufferTooSmall || maxItems > to - from + 1) {
            itemCount = 0;
            return false;
        }
        maxItems = itemCount > maxItems && itemCount <= to - from + 1 ? itemCount : maxItems * 2;
    }
}

bool LineLayout::MayCut(const Run& run) const {
    // A left-to-right run of a right-to-left script is shaped in the direction its whole
    // text asks for (digits without letters left to right), which no piece of it can tell.
    return run.Rtl() || !engine_.IsRightToLeftScript(run.script);
}

bool LineLayout::ShapeWindow(const Run& window, std::vector<Glyph>& glyphs, int& count) {
    count = 0;
    int extra = 0;
    for (int tries = 0; tries < kMaxShapeTries; ++tries) {
        extra += window.length * 3 / 2 + 1;
        if (glyphs.size() < std::size_t(extra)) {
            glyphs.resize(std::size_t(extra));
        }
        if (parts_.charGlyphs.size() < std::size_t(window.length)) {
            parts_.charGlyphs.resize(std::size_t(window.length));
        }
        const ShapeOutput out{{glyphs.data(), glyphs.size()},
                              {parts_.charGlyphs.data(), std::size_t(window.length)}};
        const ScriptStatus status =
            engine_.Shape(*layoutFont_, parts_.text, window, flags_, out, count);
        if (status == ScriptStatus::Success) {
            return engine_.Place(*layoutFont_, window, {glyphs.data(), std::size_t(count)}) ==
                   ScriptStatus::Success;
        }
        if (status != ScriptStatus::BufferTooSmall) {
            return false;
        }
    }
    return false;
}

bool LineLayout::NextRunPiece(int units) {
    const Run& run = parts_.run;
    const int runStart = run.start;
    const int runEnd = run.start + run.length;
    const bool fromEnd = parts_.fromEnd;
    const int at = parts_.at;
    // The run's code units [start, end), shaped alone with the line as their context; the
    // run's joins only where they reach its ends.
    auto windowOf = [&](int start, int end) {
        Run window = run;
        window.start = std::max(runStart, start);
        window.length = std::min(runEnd, end) - window.start;
        window.joinBefore = run.joinBefore && window.start == runStart;
        window.joinAfter = run.joinAfter && window.start + window.length == runEnd;
        window.scriptChecked = true;
        return window;
    };
    for (int size = units;; size = size > runEnd - runStart ? size : 2 * size) {
        const Run window = fromEnd ? windowOf(at - size - kCutMargin, at + kCutMargin)
                                   : windowOf(at - kCutMargin, at + size + kCutMargin);
        if (parts_.haveAhead && parts_.aheadWindow.start == window.start &&
            parts_.aheadWindow.length == window.length) {
            std::swap(parts_.window, parts_.ahead);
            parts_.windowCount = parts_.aheadCount;
        } else if (!ShapeWindow(window, parts_.window, parts_.windowCount)) {
            return false;
        }
        parts_.haveAhead = false;
        const std::span<const Glyph> glyphs(parts_.window.data(), std::size_t(parts_.windowCount));
        const bool reachesEnd =
            fromEnd ? window.start == runStart : window.start + window.length == runEnd;
        int cut = fromEnd ? runStart : runEnd;
        if (!reachesEnd) {
            // The places the window allows a cut at, the farthest first; one is taken when
            // the window after it allows it too. A cluster's glyphs lie together.
            std::vector<std::pair<int, bool>>& cuts = parts_.cuts;
            cuts.clear();
            const int nearest = fromEnd ? window.start + kCutMargin : at + 1;
            const int farthest = fromEnd ? at - 1 : window.start + window.length - kCutMargin;
            for (const Glyph& glyph : glyphs) {
                if (!cuts.empty() && cuts.back().first == glyph.cluster) {
                    cuts.back().second = cuts.back().second && !glyph.unsafeToBreak;
                } else if (glyph.cluster >= nearest && glyph.cluster <= farthest) {
                    cuts.emplace_back(glyph.cluster, !glyph.unsafeToBreak);
                } else {
                    cuts.emplace_back(glyph.cluster, false);
                }
            }
            std::sort(cuts.begin(), cuts.end(), [fromEnd](const auto& a, const auto& b) {
                return fromEnd ? a.first < b.first : a.first > b.first;
            });
            cut = -1;
            int tries = 0;
            for (const auto& [x, safe] : cuts) {
                if (!safe || !JoinsNearby(parts_.text, x)) {
                    continue;
                }
                if (++tries > kMaxCutTries) {
                    break;
                }
                const Run next = fromEnd ? windowOf(x - units - kCutMargin, x + kCutMargin)
                                         : windowOf(x - kCutMargin, x + units + kCutMargin);
                if (!ShapeWindow(next, parts_.ahead, parts_.aheadCount)) {
                    return false;
                }
                if (MayCutAt({parts_.ahead.data(), std::size_t(parts_.aheadCount)}, x)) {
                    parts_.haveAhead = true;
                    parts_.aheadWindow = next;
                    cut = x;
                    break;
                }
            }
            if (cut < 0) {
                continue;  // nowhere to cut: a wider window
            }
        }
        // The piece: the window's glyphs of [first, last), which lie together.
        const int first = fromEnd ? cut : at;
        const int last = fromEnd ? at : cut;
        int count = 0;
        for (const Glyph& glyph : glyphs) {
            count += glyph.cluster >= first && glyph.cluster < last ? 1 : 0;
        }
        if (glyphCapacity_ < count) {
            GrowGlyphs(count);
        }
        for (const Glyph& glyph : glyphs) {
            if (glyph.cluster >= first && glyph.cluster < last) {
                glyphs_[std::size_t(glyphsUsed_++)] = glyph;
            }
        }
        GrowRuns(1);
        LayoutRun& piece = runs_[0];
        piece = LayoutRun{};
        static_cast<Run&>(piece) = windowOf(first, last);
        piece.scriptChecked = false;
        piece.firstGlyph = 0;
        piece.glyphCount = glyphsUsed_;
        runLevels_[0] = piece.level;
        visualOrder_[0] = 0;
        runCount_ = 1;
        parts_.at = cut;
        if (cut == (fromEnd ? runStart : runEnd)) {
            parts_.inRun = false;
            parts_.from = runEnd;
        }
        return true;
    }
}

}  // namespace tazu
