// Glyphs back to characters: one laid-out line, walked run by run in logical order, becomes
// the code points of its font that are drawn with the same glyphs, with blank or kashida
// fill where justification widened a glyph (how much fill: JustificationFill.h). Neither
// ICU nor HarfBuzz is needed here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FontServices.h"
#include "JoinedForms.h"
#include "JustificationFill.h"
#include "ScriptEngine.h"

namespace tazu {

struct MappedRun {
    bool rightToLeft = false;
    int start = 0;  // its code units in the line
    int length = 0;
    int firstGlyph = 0;
    int glyphCount = 0;
};

// A read-only view of one laid-out line; glyph arrays left to right on screen.
struct MappedLine {
    std::span<const MappedRun> runs;  // in the order they are written
    std::span<const Glyph> glyphs;
    std::span<const int> justifiedAdvances;  // read only when justifying
    // The glyphs' clusters are known; without them a glyph without a code point is left
    // out, as no characters can stand in for it.
    bool clustered = true;
    // The line was shaped as if a joining letter stood before / after it.
    bool joinBefore = false;
    bool joinAfter = false;
    bool ligatures = true;  // the line was shaped with ligatures
    // Set when the shaper mirrored right-to-left runs: what such a run falls back to is
    // mirrored too, as its glyphs are, since the characters are drawn left to right.
    char32_t (*mirror)(char32_t) = nullptr;
};

struct AssembledLine {
    std::u16string text;
    // A shaped glyph without a code point (not the missing glyph 0) was written as its
    // cluster's characters: as their presentation forms, or as the plain letters where the
    // font lacks those forms.
    bool usedPresentationForms = false;
    bool usedPlainLetters = false;
    // Every glyph was written as a code point that the font draws with that very glyph, so
    // the text is drawn as wide as the glyphs' advances add up (fill aside).
    bool glyphForGlyph = true;
};

// What AssembleLine works in, kept by a caller that assembles line after line so that
// nothing is allocated for each one. A caller that lets go of a font and makes another
// clears the workspace, as the new one could lie where the old one lay.
struct AssemblyWorkspace {
    // What the font gives for each glyph asked so far (see GlyphBackMapping.cpp); a
    // workspace serves one font at a time, and starts again for another.
    const Font* font = nullptr;
    std::vector<std::uint32_t> glyphs;
    std::vector<std::uint8_t> flags;
    std::vector<int> clusterEnds;
    std::vector<int> owners;
    std::vector<std::optional<char32_t>> chars;
    std::vector<char32_t> own;
    std::vector<char32_t> shaped;
    std::vector<JoiningForm> forms;
};

// `lineText` is the line as the user gave it (spaces, not the tabs handed to the layout).
// A cluster (the code units from one glyph cluster's first to the next cluster's first, in
// the run) with a glyph that no code point of `font` maps to is written as its characters
// instead, once, as the presentation forms they take in the line when `font` has them all,
// else as they are; so is the missing glyph 0 of a character the font lacks, and a glyph that
// comes back as a control character the cluster does not hold. Characters that draw nothing
// are left out. Without clusters a glyph without a code point is left out.
// With `fillSlots`, no fill is written: each glyph written that has a justification class
// gets a slot there instead, in the order of the text, for the caller to fill.
// With `into`, the text is appended there (the result's own text stays empty), and the
// slots count from where it began.
AssembledLine AssembleLine(const MappedLine& line, std::u16string_view lineText, const Font& font,
                           bool reverseLetters, bool justify, const FillCharacters& fill,
                           std::vector<FillSlot>* fillSlots = nullptr,
                           std::u16string* into = nullptr, AssemblyWorkspace* workspace = nullptr);

}  // namespace tazu
