// The layout of one line: runs of one script and direction, put into visual order, shaped
// and placed into one glyph array, and justified to a width when asked. One LineLayout
// lives for the whole program; its arrays are reused line after line and only grow.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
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
    std::size_t textLength_ = 0;

    std::vector<Glyph> glyphs_;
    std::vector<std::int32_t> justifiedAdvances_;
    int glyphsUsed_ = 0;
    int glyphCapacity_ = 0;
    bool justified_ = false;
};

}  // namespace tazu
