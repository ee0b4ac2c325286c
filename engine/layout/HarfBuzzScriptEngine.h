// The complex-script engine on ICU (bidi levels, run order, scripts) and HarfBuzz (shaping
// and placement in the conversion font).
//
// - Runs of one resolved bidi level and one script; Common and Inherited characters take
//   the script of the run of one level they stand in; control characters (a tab that
//   stands for a space) are runs of their own. The override flags act through ICU's bidi
//   class callback.
// - Runs of complex scripts are shaped with HarfBuzz, the rest of the line as context; runs
//   of simple scripts (Latin, Common...) and of the undefined script come straight from the
//   character map, without ligatures or kerning, so their letters map back one to one; a
//   control character shapes as the blank glyph.
// - When `line` is the text itemised last, runs of one script and level that only control
//   characters separate are shaped as one span and handed out run by run, with the same
//   glyphs as each alone; Place gives the advances of the run shaped last.
#pragma once

#include <memory>

#include "ScriptEngine.h"

namespace tazu {

class HarfBuzzScriptEngine final : public ScriptEngine {
  public:
    HarfBuzzScriptEngine();
    ~HarfBuzzScriptEngine() override;

    ScriptStatus Itemize(std::u16string_view text, const LineFlags& flags, std::span<Run> runs,
                         int& runCount) override;
    ScriptStatus ItemizeRange(std::u16string_view text, const LineFlags& flags, int from, int to,
                              std::span<Run> runs, int& runCount) override;
    // Itemize with the bidi levels of `text` given, one per code unit: the levels ICU finds
    // for it under `flags`, found by the caller in a cheaper way. The bidi pass is left out.
    ScriptStatus ItemizeWithLevels(std::u16string_view text, const LineFlags& flags,
                                   std::span<const std::uint8_t> levels, std::span<Run> runs,
                                   int& runCount);
    bool IsComplex(ScriptId script) const override;
    bool IsRightToLeftScript(ScriptId script) const override;
    bool LacksScript(LayoutFont& font, std::u16string_view line, const Run& run) override;
    std::string ScriptName(ScriptId script) const override;
    void OrderRuns(std::span<const std::uint8_t> levels, std::span<int> visualOrder) override;
    ScriptStatus Shape(LayoutFont& font, std::u16string_view line, const Run& run,
                       const LineFlags& flags, const ShapeOutput& out, int& glyphCount) override;
    ScriptStatus Place(LayoutFont& font, const Run& run, std::span<Glyph> glyphs) override;
    ScriptStatus Justify(LayoutFont& font, std::span<const Glyph> glyphs, std::int32_t delta,
                         int minKashida, std::span<std::int32_t> justified) override;
    void FreeCache(LayoutFont& font) override;

    // Our number for an ICU script code (UScriptCode) and back.
    static ScriptId FromIcuScript(int code) { return ScriptId(code + 1); }
    static int ToIcuScript(ScriptId script) { return int(script) - 1; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tazu
