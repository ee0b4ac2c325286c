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

struct hb_font_t;

namespace tazu {

enum class ScriptStatus {
    Success,
    BufferTooSmall,   // the room given is too small; call again with more
    ScriptNotInFont,  // the font lacks the run's script; shape it as the undefined script
    Failure,
};

// A script as the engine numbers it. The undefined script is shaped straight from the
// font's character map, with no script-specific processing.
using ScriptId = std::uint16_t;
inline constexpr ScriptId kUndefinedScript = 0;

using GlyphId = std::uint16_t;

// How a line is itemised and shaped, as the options ask.
struct LineFlags {
    std::uint8_t level = 0;          // the paragraph's bidi level
    bool joinBefore = false;         // the first character joins as if a letter preceded it
    bool joinAfter = false;          // the last character joins as if a letter followed it
    bool ignoreDirections = false;   // every character takes the direction of the level
    bool digitsTakeLevel = false;    // digits take the direction of the level
    bool neutralsTakeLevel = false;  // neutrals take the direction of the level
    bool contextDigits = false;      // digits are written as the script before them asks
    bool nationalDigits = false;     // European digits are shaped as Arabic-Indic digits
    bool keepMirrored = false;       // mirrored characters keep their own glyphs
    bool noLigatures = false;
    bool findKashidas = false;  // the line is to be justified: shaping marks kashida points

    bool operator==(const LineFlags&) const = default;
};

// Code units of a line of one resolved bidi level and one script.
struct Run {
    int start = 0;  // index of the run's first code unit in the line
    int length = 0;
    std::uint8_t level = 0;
    ScriptId script = kUndefinedScript;
    bool joinBefore = false;  // the line's joinBefore, on its first run
    bool joinAfter = false;   // the line's joinAfter, on its last run

    bool Rtl() const { return (level & 1) != 0; }
};

// Justification classes, in the low four bits of Glyph::justification. The Arabic kashida
// classes (7 and up) are given only when LineFlags::findKashidas is on; blanks always have
// theirs.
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

// Where a glyph is drawn from its pen position, in pixels.
struct GlyphOffset {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Glyph {
    GlyphId id = 0;
    std::int32_t cluster = 0;  // line index of its cluster's first code unit
    std::int32_t advance = 0;  // whole pixels
    GlyphOffset offset;
    std::uint8_t justification = kJustifyNone;  // a JustificationClass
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
    std::span<Glyph> glyphs;  // in visual order, left to right; advances and offsets to come
    std::span<std::uint16_t> charGlyphs;  // per code unit of the run: its cluster's glyph
};

class ScriptEngine {
  public:
    virtual ~ScriptEngine() = default;

    // Cuts `text` into runs, as many as `runs` has room for. BufferTooSmall when more are
    // needed; runCount is then the number needed, or 0 when the engine cannot tell.
    virtual ScriptStatus Itemize(std::u16string_view text, const LineFlags& flags,
                                 std::span<Run> runs, int& runCount) = 0;

    // Whether the script needs complex shaping.
    virtual bool IsComplex(ScriptId script) const = 0;

    // The script's four-letter code, for traces.
    virtual std::string ScriptName(ScriptId script) const = 0;

    // visualOrder[v] = index of the run shown at visual position v, counted from the left.
    virtual void OrderRuns(std::span<const std::uint8_t> levels, std::span<int> visualOrder) = 0;

    // Shapes the run's code units of `line`; the rest of the line is context. Writes each
    // glyph's id, cluster and justification class. BufferTooSmall when the glyphs do not fit.
    virtual ScriptStatus Shape(LayoutFont& font, std::u16string_view line, const Run& run,
                               const LineFlags& flags, const ShapeOutput& out, int& glyphCount) = 0;

    // The advances and offsets of the glyphs of the run that was shaped last with `font`.
    virtual ScriptStatus Place(LayoutFont& font, const Run& run, std::span<Glyph> glyphs) = 0;

    // Spreads `delta` over the glyphs' advances by justification class into `justified`.
    virtual ScriptStatus Justify(LayoutFont& font, std::span<const Glyph> glyphs,
                                 std::int32_t delta, int minKashida,
                                 std::span<std::int32_t> justified) = 0;

    // Releases the font's shaping cache.
    virtual void FreeCache(LayoutFont& font) { font.cache.reset(); }
};

}  // namespace tazu
