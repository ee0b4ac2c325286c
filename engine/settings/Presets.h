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

// The preset a first run starts with: Flash, for programs that draw each line strictly left
// to right, as most programs without Arabic support do. ConversionOptions' own initial
// values (and the converter's) stay those of the general preset.
inline constexpr std::size_t kFirstRunPreset = 1;

// What each preset is for, as its tooltip in the presets box says; in box order.
std::span<const std::u16string_view> PresetUses();

// The preset whose settings the word holds (the context-digit mark and bits no option
// uses aside), or none: a custom word.
std::optional<std::size_t> PresetOfWord(SettingsWord word);

// The preset's index by its number ("0".."6"), its name (UTF-8) or its alias (any case).
std::optional<std::size_t> FindPreset(std::string_view key);

}  // namespace tazu
