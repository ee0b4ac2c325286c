// The canonical text form of one line's layout, for the converter's --trace and for golden
// tests: a `run` line per run in logical order, each followed by a `glyph` line per glyph of
// the run, left to right.
//
//   run 0 first=0 length=4 level=1 rtl script=Arab
//   glyph id=312 cluster=3 advance=9 justified=9 class=0 char=U+FEE1
//
// `justified` is "-" when the line was not justified; `char` (the code point the
// conversion writes for the glyph, "-" for none) appears only when a mapping is given.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "LineLayout.h"

namespace tazu {

using GlyphCharFunction = std::function<std::optional<char32_t>(GlyphId glyph)>;

std::string TraceLineLayout(const LineLayout& layout, const GlyphCharFunction& glyphToChar = {});

}  // namespace tazu
