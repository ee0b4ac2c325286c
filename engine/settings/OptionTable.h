// The conversion options as one table. Each row holds an option's facts: its field of
// ConversionOptions, its bits in the settings word, the converter's flag, the panel's
// control and the names --list prints. The settings word, the panel's option controls,
// the converter's flags and the list file's redo all read it, so an option is added by
// adding its row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ConversionOptions.h"
#include "SettingsWord.h"

namespace tazu {

enum class OptionKind {
    Switch,  // on or off: one bit, one check box, --flag and --no-flag
    Choice,  // one of a few values, each with its bit, its control and its name
    Number,  // a width: a number box of its name, a range, no bit
};

// One value of a choice.
struct OptionValue {
    std::int32_t value = 0;
    SettingsWord bit = 0;      // the bit a word holds for it; 0: none
    std::string_view name;     // the converter's name of the value, as --list prints it too
    std::string_view control;  // the panel's control that selects it; empty: none
};

struct OptionRow {
    OptionKind kind = OptionKind::Switch;
    std::string_view member;  // the field of ConversionOptions
    std::int32_t (*get)(const ConversionOptions& options) = nullptr;  // a switch: 0 or 1
    void (*set)(ConversionOptions& options, std::int32_t value) = nullptr;

    // Switch: its bit in the settings word.
    SettingsWord bit = 0;
    // The converter's flag: a switch's --flag and --no-flag; a choice's --flag VALUE.
    // Empty: no flag of its own; see valuesAreFlags.
    std::string_view flag;
    std::string_view help;  // the flag's help line
    // A choice of two values whose names are the converter's flags: one flag sets the
    // second value, its negation the first (--visual-embedding, --logical-embedding).
    bool valuesAreFlags = false;

    // Choice: the values in the order a settings word is read. The first whose bit is set
    // is the option's value; the last is its value when none is. A choice of check boxes
    // (not radio buttons) may have none ticked: its value is then the one without a control.
    std::span<const OptionValue> values;
    bool radio = false;

    // Switch: the switch that ticking this one turns off, and its box.
    std::string_view excludes;
    // Switch: the width its check box reads from its number box, and converts only when
    // that is above 0; the converter's flag takes the width as its value.
    std::string_view width;

    // Number: its range, and what its help says after the range.
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::string_view helpAfterRange;
};

std::span<const OptionRow> OptionTable();
const OptionRow* FindOption(std::string_view member);

// Whether the settings word holds the option: a switch with a bit, a choice whose values
// have bits.
bool InSettingsWord(const OptionRow& row);

// The option's value that the word holds (every value for an option in the word).
std::int32_t ValueInWord(const OptionRow& row, SettingsWord word);

// The entry of a choice's value; null when the choice has no such value.
const OptionValue* FindValue(const OptionRow& row, std::int32_t value);

// The control a switch or a number is shown by: its member's name.
inline std::string_view OwnControl(const OptionRow& row) {
    return row.member;
}

}  // namespace tazu
