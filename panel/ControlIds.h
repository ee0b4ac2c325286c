// The conversion panel's controls. Option logic, presets, the history and the GUI tests
// address them by these names; each has its object name, which the option table uses too.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tazu {

enum class ControlId {
    OriginalText,
    ConvertedText,
    ConvertButton,
    HistoryList,
    EnglishDigits,
    ContextDigits,
    ArabicDigits,
    FontBox,
    SizeBox,
    CopyButton,
    AddButton,
    AutoCopy,
    AutoConvert,
    RedoButton,
    DeleteButton,
    EscapeFor3dsMax,
    ReverseLetters,
    ReverseWords,
    Justify,
    JustifyWidth,
    PreserveSpaces,
    KeepJoinedLetters,
    LogicalEmbedding,
    VisualEmbedding,
    JoinFirstToPrevious,
    JoinLastToNext,
    IgnoreRightLeftOrder,
    KeepBracketDirection,
    IgnoreSymbolOrder,
    IgnoreDigitOrder,
    TabWidth,
    TableOnly,
    PresetBox,
    TableThenLayout,
    EscapeForAutoCad,
    LayoutThenTable,
    PartialLetterReversal,
    WarningLine,
    BidiVisualOrder,
    SpacingHarakat,
    EscapeLineFeed,
    RestoreButton,
};

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(ControlId::RestoreButton) + 1;

// The object names, in the order of ControlId.
inline constexpr std::array<std::string_view, kControlCount> kControlNames{{
    "originalText",
    "convertedText",
    "convertButton",
    "historyList",
    "englishDigits",
    "contextDigits",
    "arabicDigits",
    "fontBox",
    "sizeBox",
    "copyButton",
    "addButton",
    "autoCopy",
    "autoConvert",
    "redoButton",
    "deleteButton",
    "escapeFor3dsMax",
    "reverseLetters",
    "reverseWords",
    "justify",
    "justifyWidth",
    "preserveSpaces",
    "keepJoinedLetters",
    "logicalEmbedding",
    "visualEmbedding",
    "joinFirstToPrevious",
    "joinLastToNext",
    "ignoreRightLeftOrder",
    "keepBracketDirection",
    "ignoreSymbolOrder",
    "ignoreDigitOrder",
    "tabWidth",
    "tableOnly",
    "presetBox",
    "tableThenLayout",
    "escapeForAutoCad",
    "layoutThenTable",
    "partialLetterReversal",
    "warningLine",
    "bidiVisualOrder",
    "spacingHarakat",
    "escapeLineFeed",
    "restoreButton",
}};

constexpr std::string_view ControlName(ControlId id) {
    return kControlNames[static_cast<std::size_t>(id)];
}

constexpr std::optional<ControlId> ControlNamed(std::string_view name) {
    for (std::size_t i = 0; i < kControlCount; ++i) {
        if (kControlNames[i] == name) {
            return static_cast<ControlId>(i);
        }
    }
    return std::nullopt;
}

// The short names the panel's code and its tests write: ctl::ReverseLetters.
namespace ctl {
using enum ControlId;
}  // namespace ctl

}  // namespace tazu
