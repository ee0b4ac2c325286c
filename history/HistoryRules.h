// How a history row is made from the panel's state and how a row is brought back: the
// rules of the add and redo commands, apart from the widgets that hold the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ConversionOptions.h"
#include "HistoryEntry.h"
#include "HistoryList.h"

namespace tazu {

// What the panel's boxes show when a conversion is added.
struct PanelTexts {
    std::u16string originalText;
    std::u16string selectedFont;  // the selected entry of the font box; empty without one
    std::u16string sizeText;      // as the size box shows it
    std::u16string justifyWidthText;
    std::u16string tabWidthText;
};

// The row for the panel's state, or nothing when the original text is empty.
std::optional<HistoryEntry> MakeHistoryEntry(const PanelTexts& panel,
                                             const ConversionOptions& options);

// The add command on the model: the history is marked changed first, even when nothing is
// added, then the row goes on top. True when a row was added.
bool AddToHistory(HistoryList& history, const PanelTexts& panel, const ConversionOptions& options);

// A number box's text as a signed integer: blanks, an optional sign and digits only, within
// the 32-bit range; anything else gives 0.
std::int32_t ReadBoxInteger(std::u16string_view text);

// What the redo command puts back into the panel. The widths are within their ranges
// (ConversionOptions.h), whatever the row holds.
struct RedoPlan {
    std::optional<std::size_t> fontEntry;  // the font box entry to select; none: no selection
    std::u16string text;
    std::u16string sizeText;
    SettingsWord settings = 0;
    std::int32_t justifyWidth = 0;
    std::int32_t tabWidth = 0;
};

RedoPlan PlanRedo(const HistoryEntry& entry, std::span<const std::u16string> fontEntries);

// The entry that is `font`, ignoring case; failing that, the first entry that begins with
// `font`, ignoring case, searched from the second entry to the last and then the first. An
// empty `font` matches nothing.
std::optional<std::size_t> FindFontEntry(std::span<const std::u16string> entries,
                                         std::u16string_view font);

}  // namespace tazu
