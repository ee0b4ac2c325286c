// The packed form of the on/off and choice options that presets and history rows carry.
// Bits 23 to 31 are 0 in every word written here and ignored when a word is applied.
#pragma once

#include <cstdint>

#include "ConversionOptions.h"

namespace tazu {

using SettingsWord = std::uint32_t;

namespace settings_bits {
inline constexpr SettingsWord kReverseLetters = 0x1;
inline constexpr SettingsWord kReverseWords = 0x2;
inline constexpr SettingsWord kArabicDigits = 0x4;  // wins over kEnglishDigits
inline constexpr SettingsWord kEnglishDigits = 0x8;
inline constexpr SettingsWord kContextDigits = 0x10;  // written, ignored when applied
inline constexpr SettingsWord kPreserveSpaces = 0x20;
inline constexpr SettingsWord kKeepJoinedLetters = 0x40;
inline constexpr SettingsWord kJoinFirstToPrevious = 0x80;
inline constexpr SettingsWord kJoinLastToNext = 0x100;
inline constexpr SettingsWord kIgnoreRightLeftOrder = 0x200;
inline constexpr SettingsWord kIgnoreDigitOrder = 0x400;
inline constexpr SettingsWord kIgnoreSymbolOrder = 0x800;
inline constexpr SettingsWord kKeepBracketDirection = 0x1000;
inline constexpr SettingsWord kLogicalEmbedding = 0x2000;
inline constexpr SettingsWord kJustify = 0x4000;
inline constexpr SettingsWord kTableOnly = 0x8000;
inline constexpr SettingsWord kTableThenLayout = 0x10000;
inline constexpr SettingsWord kLayoutThenTable = 0x20000;
inline constexpr SettingsWord kEscapeFor3dsMax = 0x40000;
inline constexpr SettingsWord kEscapeForAutoCad = 0x80000;
inline constexpr SettingsWord kPartialLetterReversal = 0x100000;
inline constexpr SettingsWord kBidiVisualOrder = 0x200000;
inline constexpr SettingsWord kSpacingHarakat = 0x400000;
inline constexpr SettingsWord kUsedBits = 0x7FFFFF;
}  // namespace settings_bits

// The word the history stores for the current options: exactly one digit bit
// (0x4, 0x8 or 0x10) and nothing above bit 22.
SettingsWord ToSettingsWord(const ConversionOptions& options);

// Sets every field the word holds. Of the mode bits the last of 0x8000, 0x10000, 0x20000
// wins; both escape bits may be on together. The font, the size, the two widths and
// autoConvert are left as they are.
void ApplySettingsWord(SettingsWord word, ConversionOptions& options);

}  // namespace tazu
