// The complex-script engine on ICU (bidi levels, run order, scripts) and HarfBuzz (shaping
// and placement in the conversion font).
#pragma once

#include <memory>

#include "ScriptEngine.h"

namespace tazu {

// The unique_ptr member makes the engine impossible to copy. LayoutConversion takes it by
// reference as a ScriptEngine and still calls it in its destructor, so the engine must outlive
// that object.
class HarfBuzzScriptEngine final : public ScriptEngine {
  public:
    HarfBuzzScriptEngine();
    // Has to be defined where Impl is complete, because destroying the unique_ptr deletes the
    // Impl; a default written here would not compile in files that only see the declaration.
    ~HarfBuzzScriptEngine() override;

    ScriptStatus Itemize(std::u16string_view text, int maxItems, const ScriptControl& control,
                         const ScriptState& state, std::span<ScriptItem> items,
                         int& itemCount) override;
    bool IsComplex(ScriptId script) const override;
    std::string ScriptName(ScriptId script) const override;
    void Layout(std::span<const std::uint8_t> levels, std::span<int> visualOrder) override;
    ScriptStatus Shape(LayoutFont& font, std::u16string_view line, int firstChar, int charCount,
                       const ScriptAnalysis& analysis, const ShapeOutput& out,
                       int& glyphCount) override;
    ScriptStatus Place(LayoutFont& font, std::span<const GlyphId> glyphs,
                       std::span<const GlyphAttr> attrs, const ScriptAnalysis& analysis,
                       std::span<std::int32_t> advances, std::span<GlyphOffset> offsets) override;
    ScriptStatus Justify(LayoutFont& font, std::span<const GlyphAttr> attrs,
                         std::span<const std::int32_t> advances, std::int32_t delta, int minKashida,
                         std::span<std::int32_t> justified) override;

    // Our number for an ICU script code (UScriptCode) and back.
    static ScriptId FromIcuScript(int code) { return ScriptId(code + 1); }
    // The cast comes before the subtraction, so script 0 gives -1, ICU's invalid code; ICU's
    // Arabic, 2, is our 3.
    static int ToIcuScript(ScriptId script) { return int(script) - 1; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tazu
