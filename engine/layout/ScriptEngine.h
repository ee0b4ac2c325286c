// The complex-script engine the line layout stands on: itemisation into runs of one script
// and one bidi level, run order, shaping, placement and justification. The line layout
// logic sees only these small types; the ICU + HarfBuzz engine and the tests' scripted
// engine both stand behind this one interface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ConversionOptions.h"

struct hb_font_t;

namespace tazu {

enum class ScriptStatus {
    Success,
    OutOfMemory,      // the buffer given is too small; call again with a larger one
    ScriptNotInFont,  // the font lacks the run's script; shape it as the undefined script
    Failure,
};

// A script as the engine numbers it. The undefined script is shaped straight from the
// font's character map, with no script-specific processing.
using ScriptId = std::uint16_t;
inline constexpr ScriptId kUndefinedScript = 0;

using GlyphId = std::uint16_t;

// Flags that steer itemisation as a whole.
struct ScriptControl {
    bool linkStringBefore = false;  // the first character joins as if a letter preceded it
    bool linkStringAfter = false;   // the last character joins as if a letter followed it
    bool numericOverride = false;   // digits take the direction of the embedding level
    bool neutralOverride = false;   // neutrals take the direction of the embedding level
    bool contextDigits = false;     // digits are substituted by the script before them

    bool operator==(const ScriptControl&) const = default;
};

// Flags that travel with each item into shaping.
struct ScriptState {
    std::uint8_t bidiLevel = 0;  // given: the paragraph level; in an item: its resolved level
    bool overrideDirection = false;
    bool inhibitSymSwap = false;  // mirrored characters keep their own glyphs
    bool charShape = false;
    bool digitSubstitute = false;  // European digits are shaped as national digits
    bool inhibitLigate = false;
    bool findKashidas = false;  // the line is to be justified: shaping marks kashida points

    bool operator==(const ScriptState&) const = default;
};

struct ScriptAnalysis {
    ScriptId script = kUndefinedScript;
    bool rtl = false;
    bool layoutRtl = false;  // the paragraph is right to left
    bool linkBefore = false;
    bool linkAfter = false;
    bool contextDigits = false;
    ScriptState state;
};

struct ScriptItem {
    int start = 0;  // index of the item's first code unit in the line
    ScriptAnalysis analysis;
};

// Justification classes, in the low four bits of GlyphAttr::justification. The Arabic
// kashida classes (7 and up) are given only when ScriptState::findKashidas is on; blanks
// always have theirs.
enum JustificationClass : std::uint8_t {
    kJustifyNone = 0,
    kJustifyArabicBlank = 1,
    kJustifyCharacter = 2,
    kJustifyBlank = 4,
    kJustifyArabicNormal = 7,
    kJustifyArabicKashida = 8,
    kJustifyArabicAlef = 9,
    kJustifyArabicHa = 10,
    kJustifyArabicRa = 11,
    kJustifyArabicBa = 12,
    kJustifyArabicBaRa = 13,
    kJustifyArabicSeen = 14,
    kJustifyArabicSeenMedial = 15,
};

struct GlyphAttr {
    std::uint8_t justification = kJustifyNone;
    bool clusterStart = false;  // the first glyph of its cluster in the glyph array
    bool zeroWidth = false;
};

struct GlyphOffset {
    std::int32_t du = 0;
    std::int32_t dv = 0;
};

// The digit settings of a locale.
struct DigitSubstitution {
    std::uint32_t locale = 0;
    DigitMode substitute = DigitMode::ContextDigits;
};

// Per-font state an engine keeps between the lines of one conversion.
class ShapingCache {
  public:
    virtual ~ShapingCache() = default;
};

// The font every run of a conversion is shaped in.
struct LayoutFont {
    hb_font_t* handle = nullptr;  // not owned; 64 units per pixel
    std::unique_ptr<ShapingCache> cache;
};

// Where Shape writes one run. Each span's size is the room there is.
struct ShapeOutput {
    std::span<GlyphId> glyphs;             // in visual order, left to right
    std::span<std::int32_t> clusters;      // per glyph: line index of its first code unit
    std::span<std::uint16_t> logClusters;  // per code unit of the run: its cluster's glyph
    std::span<GlyphAttr> attrs;            // per glyph
};

class ScriptEngine {
  public:
    virtual ~ScriptEngine() = default;

    // Cuts `text` into items. `items` has room for maxItems + 1 entries: after the last
    // item comes a closing one whose start is the text's length. OutOfMemory when more
    // than maxItems items are needed; itemCount is then the number needed, or 0 when the
    // engine cannot tell.
    virtual ScriptStatus Itemize(std::u16string_view text, int maxItems,
                                 const ScriptControl& control, const ScriptState& state,
                                 std::span<ScriptItem> items, int& itemCount) = 0;

    // Whether the script needs complex shaping.
    virtual bool IsComplex(ScriptId script) const = 0;

    // The script's four-letter code, for traces.
    virtual std::string ScriptName(ScriptId script) const = 0;

    // visualOrder[v] = index of the run shown at visual position v, counted from the left.
    virtual void Layout(std::span<const std::uint8_t> levels, std::span<int> visualOrder) = 0;

    // Shapes the code units [firstChar, firstChar + charCount) of `line`; the rest of the
    // line is context. OutOfMemory when the glyphs do not fit the output.
    virtual ScriptStatus Shape(LayoutFont& font, std::u16string_view line, int firstChar,
                               int charCount, const ScriptAnalysis& analysis,
                               const ShapeOutput& out, int& glyphCount) = 0;

    // One advance per glyph of the run that was shaped last with `font`.
    virtual ScriptStatus Place(LayoutFont& font, std::span<const GlyphId> glyphs,
                               std::span<const GlyphAttr> attrs, const ScriptAnalysis& analysis,
                               std::span<std::int32_t> advances,
                               std::span<GlyphOffset> offsets) = 0;

    // Spreads `delta` over the advances by justification class into `justified`.
    virtual ScriptStatus Justify(LayoutFont& font, std::span<const GlyphAttr> attrs,
                                 std::span<const std::int32_t> advances, std::int32_t delta,
                                 int minKashida, std::span<std::int32_t> justified) = 0;

    // The digit settings of a locale (0x0401: Arabic, Saudi Arabia, gives context digits).
    virtual DigitSubstitution RecordDigitSubstitution(std::uint32_t locale) const {
        return DigitSubstitution{locale, DigitMode::ContextDigits};
    }

    // Writes the digit settings into the itemisation flags.
    virtual void ApplyDigitSubstitution(const DigitSubstitution& digits, ScriptControl& control,
                                        ScriptState& state) const {
        control.contextDigits = digits.substitute == DigitMode::ContextDigits;
        state.digitSubstitute = digits.substitute != DigitMode::EnglishDigits;
    }

    // Releases the font's shaping cache.
    virtual void FreeCache(LayoutFont& font) { font.cache.reset(); }
};

}  // namespace tazu
