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

struct LayoutRun {
    ScriptAnalysis analysis;  // script may become kUndefinedScript by merging or a retry
    int firstChar = 0;        // index of the run's first code unit in the line
    int charCount = 0;
    int firstGlyph = 0;  // index of the run's first glyph in the line's glyph arrays
    int glyphCount = 0;  // 0 when shaping failed
};

struct ScriptFlags {
    ScriptControl control;
    ScriptState state;
};

// The itemisation flags the options ask for.
ScriptFlags MakeScriptFlags(const ConversionOptions& options, const ScriptEngine& engine);

// Joins neighbouring items of one level whose scripts are both simple, pairwise: of three
// simple neighbours the first two become one item of the undefined script and the third
// stays.
// `items` holds count + 1 entries (the closing one included); returns the new count.
int MergeSimpleItems(const ScriptEngine& engine, std::span<ScriptItem> items, int count);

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
    std::span<const GlyphId> Glyphs() const { return Used(glyphs_); }
    // Blanks always have their justification class; the Arabic kashida classes are given
    // only to lines laid out with justify on.
    std::span<const GlyphAttr> VisAttrs() const { return Used(visAttrs_); }
    std::uint8_t JustificationClass(int glyph) const {
        return visAttrs_[std::size_t(glyph)].justification & 0x0F;
    }
    std::span<const std::int32_t> Advances() const { return Used(advances_); }
    // Valid only when the line was laid out with justify on.
    std::span<const std::int32_t> JustifiedAdvances() const { return Used(justifiedAdvances_); }
    bool Justified() const { return justified_; }
    // Per glyph: the index in the line of the first code unit it came from.
    std::span<const std::int32_t> GlyphClusters() const { return Used(clusters_); }
    std::span<const GlyphOffset> GlyphOffsets() const { return Used(glyphOffsets_); }
    // Per code unit of the line: its cluster's first glyph, counted from its run's first.
    std::span<const std::uint16_t> LogClusters() const {
        return {logClusters_.data(), textLength_};
    }

    const ScriptEngine& Engine() const { return engine_; }
    const LayoutFont* UsedFont() const { return layoutFont_; }

    // Room the arrays have; they only grow.
    int GlyphCapacity() const { return glyphCapacity_; }
    int RunCapacity() const { return int(runs_.size()); }
    int ItemCapacity() const { return itemCapacity_; }
    std::size_t LogClusterCapacity() const { return logClusters_.size(); }

  private:
    bool ShapeRun(LayoutRun& run, std::u16string_view text);
    bool Itemize(std::u16string_view text, const ScriptFlags& flags, int& itemCount);
    void GrowRuns(int count);
    void GrowGlyphs(int capacity);

    template <typename T>
    std::span<const T> Used(const std::vector<T>& array) const {
        return {array.data(), std::size_t(glyphsUsed_)};
    }

    ScriptEngine& engine_;
    LayoutFont* layoutFont_ = nullptr;

    std::vector<LayoutRun> runs_;
    int runCount_ = 0;
    std::vector<std::uint8_t> runLevels_;
    std::vector<int> visualOrder_;

    std::vector<ScriptItem> items_;  // itemCapacity_ + 1 entries once used
    int itemCapacity_ = 0;

    std::vector<std::uint16_t> logClusters_;
    std::size_t textLength_ = 0;

    std::vector<GlyphId> glyphs_;
    std::vector<GlyphAttr> visAttrs_;
    std::vector<std::int32_t> advances_;
    std::vector<std::int32_t> justifiedAdvances_;
    std::vector<GlyphOffset> glyphOffsets_;
    std::vector<std::int32_t> clusters_;
    int glyphsUsed_ = 0;
    int glyphCapacity_ = 0;
    bool justified_ = false;
};

}  // namespace tazu
