// Writing an OpenType cmap table from a map of code points to glyphs, and reading the
// variation sequences (format 14) of a font's own cmap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FontServices.h"

namespace tazu {

// Unicode code points and their glyphs, ascending by code point, each code point once.
using CharacterMap = std::vector<std::pair<char32_t, GlyphId>>;

// A cmap table: format 4 for the BMP under (0,3) and (3,1), format 12 for everything under
// (0,4) and (3,10) when some code point lies above the BMP, and `variationSubtable` (a whole
// format 14 subtable, or empty) under (0,5). None when format 4 cannot hold the BMP part.
std::optional<std::string> CmapTable(const CharacterMap& map, std::string_view variationSubtable);

// The format 14 subtable (variation sequences) of the cmap table `cmap` as it stands, or
// empty.
std::string_view VariationSubtable(std::string_view cmap);

}  // namespace tazu
