// The layout of one line: runs of one script and direction, put into visual order, shaped
// and placed into one glyph array, and justified to a width when asked. One LineLayout
// lives for the whole program; its arrays are reused line after line and only grow.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ConversionOptions.h"
#include "ScriptEngine.h"

namespace tazu {

// A run of the line and where its glyphs lie. Its script may become kUndefinedScript by
// merging or a retry.
struct LayoutRun : Run {
    int firstGlyph = 0;  // index of the run's first glyph in the line's glyph array
    int glyphCount = 0;  // 0 when shaping failed
};

// The line flags the options ask for.
LineFlags MakeLineFlags(const ConversionOptions& options);

// Joins neighbouring runs of one level whose scripts are both simple, pairwise: of three
// simple neighbours the first two become one run of the undefined script and the third
// stays. Returns the new count.
int MergeSimpleRuns(const ScriptEngine& engine, std::span<Run> runs, int count);

class LineLayout {
  public:
    explicit LineLayout(ScriptEngine& engine) : engine_(engine) {}

    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;

    // Lays `text` out in `font`, replacing the previous line. `justifyDelta` is the signed
    // width to add to the line; it is used only when options.justify is on. False when the
    // line could not be itemised (it then has no runs), when a run could not be shaped or
    // placed (that run has no glyphs; the others are shaped all the same), or when the
    // justification failed.
    bool LayoutLine(LayoutFont& font, std::u16string_view text, const ConversionOptions& options,
                    std::int32_t justifyDelta);

    // A long line a part at a time, so that no array holds the whole of it: BeginParts
    // starts the line, each NextPart lays out its next part of about `units` code units
    // into Runs() and Glyphs(), and is false once the line is done or a part failed
    // (PartFailed). A part is a few whole runs, or a piece of a run too long for one, cut
    // where the shaper says the two sides shape as in the whole run, and taken from the
    // run's end first when it is right to left and `lastToFirst`. The runs and glyphs are
    // those LayoutLine gives the line; there is no justification.
    void BeginParts(LayoutFont& font, std::u16string_view text, const ConversionOptions& options,
                    bool lastToFirst);
    bool NextPart(int units);
    bool PartFailed() const { return parts_.failed; }

    // Frees every array.
    void ReleaseLineLayout();

    // The current line. Runs are in logical order; glyphs run after run in visual order,
    // each run's glyphs left to right.
    std::span<const LayoutRun> Runs() const { return {runs_.data(), std::size_t(runCount_)}; }
    int RunCount() const { return runCount_; }
    std::span<const int> VisualOrder() const {
        return {visualOrder_.data(), std::size_t(runCount_)};
    }
    int GlyphsUsed() const { return glyphsUsed_; }
    // Blanks always have their justification class; the Arabic kashida classes are given
    // only to lines laid out with justify on.
    std::span<const Glyph> Glyphs() const { return {glyphs_.data(), std::size_t(glyphsUsed_)}; }
    std::uint8_t JustificationClass(int glyph) const {
        return glyphs_[std::size_t(glyph)].justification & 0x0F;
    }
    // Valid only when the line was laid out with justify on.
    std::span<const std::int32_t> JustifiedAdvances() const {
        return {justifiedAdvances_.data(), std::size_t(glyphsUsed_)};
    }
    bool Justified() const { return justified_; }
    // Per code unit of the line: its cluster's first glyph, counted from its run's first.
    std::span<const std::uint16_t> CharGlyphs() const { return {charGlyphs_.data(), textLength_}; }

    const ScriptEngine& Engine() const { return engine_; }
    const LayoutFont* UsedFont() const { return layoutFont_; }

    // Room the arrays have; they only grow.
    int GlyphCapacity() const { return glyphCapacity_; }
    int RunCapacity() const { return int(runs_.size()); }
    int ItemCapacity() const { return itemCapacity_; }
    std::size_t CharGlyphCapacity() const { return charGlyphs_.size(); }

  private:
    bool ShapeRun(LayoutRun& run, std::u16string_view text);
    bool ItemizeRange(std::u16string_view text, int from, int to, int& itemCount);
    bool MayCut(const Run& run) const;
    bool NextRunPiece(int units);
    bool ShapeWindow(const Run& window, std::vector<Glyph>& glyphs, int& count);
    bool Itemize(std::u16string_view text, int& itemCount);
    void GrowRuns(int count);
    void GrowGlyphs(int capacity);

    ScriptEngine& engine_;
    LayoutFont* layoutFont_ = nullptr;

    std::vector<LayoutRun> runs_;
    int runCount_ = 0;
    std::vector<std::uint8_t> runLevels_;
    std::vector<int> visualOrder_;

    LineFlags flags_;
    std::vector<Run> items_;  // the itemisation, before merging
    int itemCapacity_ = 0;

    std::vector<std::uint16_t> charGlyphs_;
    int charBase_ = 0;  // the code unit charGlyphs_ starts at
    std::size_t textLength_ = 0;

    std::vector<Glyph> glyphs_;
    std::vector<std::int32_t> justifiedAdvances_;
    int glyphsUsed_ = 0;
    int glyphCapacity_ = 0;
    bool justified_ = false;

    // The line laid out in parts.
    struct Parts {
        std::u16string_view text;
        bool lastToFirst = true;
        bool failed = false;
        int from = 0;  // where the next part of whole runs begins
        // A run too long for a part, in pieces: where the next one begins (or, from the
        // end, ends), and the window shaped after the last cut, which allows that cut.
        bool inRun = false;
        Run run;
        bool fromEnd = false;
        int at = 0;
        std::vector<Glyph> window;
        int windowCount = 0;
        std::vector<Glyph> ahead;
        int aheadCount = 0;
        Run aheadWindow;
        bool haveAhead = false;
        std::vector<std::uint16_t> charGlyphs;
        std::vector<std::pair<int, bool>> cuts;
    } parts_;
};

}  // namespace tazu
