// Font services on fontconfig (which families exist, where their files are) and HarfBuzz
// (metrics, character map and shaping of a font file).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FontServices.h"

namespace tazu {

// The fonts fontconfig's current configuration knows: what MakeSystemFontServices gives.
std::unique_ptr<FontServices> MakeFontconfigFontServices();

// Only the font files in `directories` (and their subfolders), through a configuration of
// their own; for tests that need a fixed set of fonts.
std::unique_ptr<FontServices> MakeFontconfigFontServices(
    const std::vector<std::string>& directories);

}  // namespace tazu
