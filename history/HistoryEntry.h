// One row of the conversion history: the original text and the settings it was converted with.
#pragma once

#include <string>

#include "SettingsWord.h"

namespace tazu {

struct HistoryEntry {
    // The five texts are shown in the list's columns in this order and kept exactly as
    // typed or read from a list file; none of them is validated.
    std::u16string text;
    std::u16string font;
    std::u16string size;
    std::u16string justifyWidth;
    std::u16string tabWidth;
    SettingsWord settings = 0;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

}  // namespace tazu
