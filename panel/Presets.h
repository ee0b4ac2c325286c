// The seven built-in settings sets of the presets box, in box order.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "SettingsWord.h"

namespace tazu {

struct Preset {
    std::u16string_view name;  // as the presets box shows it
    SettingsWord word;
    std::string_view alias;  // ASCII, for the command line
};

std::span<const Preset> Presets();

// The preset whose settings the word holds (the context-digit mark and bits no option
// uses aside), or none: a custom word.
std::optional<std::size_t> PresetOfWord(SettingsWord word);

// The preset's index by its number ("0".."6"), its name (UTF-8) or its alias (any case).
std::optional<std::size_t> FindPreset(std::string_view key);

}  // namespace tazu
