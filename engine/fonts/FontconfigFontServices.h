// Font services on fontconfig (which families exist, where their files are) and HarfBuzz
// (metrics, character map and shaping of a font file).
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "FontServices.h"

namespace tazu {

// The fonts fontconfig's current configuration knows: what MakeSystemFontServices gives.
std::unique_ptr<FontServices> MakeFontconfigFontServices();

// The same, keeping the faces fontconfig resolves and its default Arabic family in `file`
// (none when empty) for later runs: while fontconfig's configuration files, font folders
// and environment are as they were, a later run finds them there without loading
// fontconfig's configuration. For a program that resolves a few faces and ends; a program
// that adds fonts to fontconfig's configuration as it runs must not use it. The font made
// last is given again while the same face and size are asked for.
std::unique_ptr<FontServices> MakeFontconfigFontServicesKeepingResolved(std::string file);

// Where the converter keeps them: $XDG_CACHE_HOME/tazu/resolved-fonts, else
// ~/.cache/tazu/resolved-fonts; empty without either.
std::string ResolvedFontsFile();

// Only the font files in `directories` (and their subfolders), through a configuration of
// their own; for tests that need a fixed set of fonts.
std::unique_ptr<FontServices> MakeFontconfigFontServices(
    const std::vector<std::string>& directories);

// fontconfig lets several threads read its current configuration at once, but not change
// it (add or drop fonts, as Qt does for application fonts) while another thread reads it.
// The font services read under this lock shared; whoever changes the configuration holds
// it exclusively for as long as the change takes.
std::shared_mutex& FontconfigConfigurationLock();

}  // namespace tazu
