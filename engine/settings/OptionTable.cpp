/*
 * Builds a constant table with one row for each conversion option and answers lookups on it. Small
 * templates turn a pointer to a field of the options into a pair of plain functions, so code
 * holding just a row can read and write a bool, an enum or a number as a 32-bit integer. Builders
 * fill in what each kind of row needs, and wrappers add the rarer facts. The lookups are linear
 * searches by member name, by value or by the bits of a settings word, where the order of a
 * choice's values decides which one wins.
 */
#include "OptionTable.h"

#include <algorithm>
#include <type_traits>

namespace tazu {

namespace {

using namespace settings_bits;
using Options = ConversionOptions;

// The field is a template argument, not a parameter, so each field gets its own function with the
// plain signature that OptionRow::get holds. A bool reads as 0 or 1, an enum as its underlying
// number.
template <auto Field>
std::int32_t Get(const Options& options) {
    return static_cast<std::int32_t>(options.*Field);
}

// The counterpart of Get. The value is cast without being compared with the row's values or range,
// so it must already be one the field can take.
template <auto Field>
void Set(Options& options, std::int32_t value) {
    using T = std::remove_reference_t<decltype(options.*Field)>;
    // Any nonzero value switches a bool on: after Set with 5, Get returns 1.
    if constexpr (std::is_same_v<T, bool>) {
        options.*Field = value != 0;
    } else {
        options.*Field = static_cast<T>(value);
    }
}

// What every row has: its kind, its field, its flag and help.
template <auto Field>
constexpr OptionRow Row(OptionKind kind, std::string_view member, std::string_view flag,
                        std::string_view help) {
    // Fields not assigned here keep the defaults of OptionRow, such as bit 0, no values and no
    // exclusion; the builders below override just those their kind uses.
    OptionRow row;
    row.kind = kind;
    row.member = member;
    row.get = &Get<Field>;
    row.set = &Set<Field>;
    row.flag = flag;
    row.help = help;
    return row;
}

// The bit must not be 0 for an option kept in the settings word, since InSettingsWord judges a
// switch by it alone.
template <auto Field>
constexpr OptionRow Switch(std::string_view member, SettingsWord bit, std::string_view flag,
                           std::string_view help) {
    OptionRow row = Row<Field>(OptionKind::Switch, member, flag, help);
    row.bit = bit;
    return row;
}

// The row keeps a view of `values`, not a copy, so the array must live as long as the table; the
// ones used here are constants at namespace scope. Their order matters to ValueInWord.
template <auto Field>
constexpr OptionRow Choice(std::string_view member, std::span<const OptionValue> values, bool radio,
                           std::string_view flag, std::string_view help) {
    OptionRow row = Row<Field>(OptionKind::Choice, member, flag, help);
    row.values = values;
    row.radio = radio;
    return row;
}

// Leaves the bit at 0 and the values empty, which is how InSettingsWord knows that a number is not
// in the settings word.
template <auto Field>
constexpr OptionRow Number(std::string_view member, std::int32_t min, std::int32_t max,
                           std::string_view flag, std::string_view help,
                           std::string_view helpAfterRange) {
    OptionRow row = Row<Field>(OptionKind::Number, member, flag, help);
    row.min = min;
    row.max = max;
    row.helpAfterRange = helpAfterRange;
    return row;
}

// Works one way only: for two switches that shut each other out, both rows must be wrapped, each
// naming the other, as the two escape switches are.
constexpr OptionRow Excluding(OptionRow row, std::string_view other) {
    row.excludes = other;
    return row;
}

// `width` is the member name of a Number row, here "justifyWidth", and has to match that row's
// spelling.
constexpr OptionRow WithWidth(OptionRow row, std::string_view width) {
    row.width = width;
    return row;
}

// For a choice of exactly two values, in the order that the flag and its negation expect: the
// negation's value first, the flag's second.
constexpr OptionRow ValuesAreFlags(OptionRow row) {
    row.valuesAreFlags = true;
    return row;
}

// Any embedding but 0 is the logical one.
std::int32_t GetEmbedding(const Options& options) {
    // FindValue compares exactly, so an embedding of 3 read as it stands would match no entry of
    // kEmbeddings; folded to 1 it finds the logical one.
    return options.embedding != 0 ? 1 : 0;
}

// The visual entry has no bit and stands last, so a word without kLogicalEmbedding reads as 0.
constexpr OptionValue kEmbeddings[] = {
    {1, kLogicalEmbedding, "logical-embedding", "logicalEmbedding"},
    {0, 0, "visual-embedding", "visualEmbedding"},
};

// If a word holds both the Arabic and the English bit, Arabic wins because it comes first. Context
// has to stay last to be the fallback.
constexpr OptionValue kDigits[] = {
    {static_cast<std::int32_t>(DigitMode::ArabicDigits), kArabicDigits, "arabic", "arabicDigits"},
    {static_cast<std::int32_t>(DigitMode::EnglishDigits), kEnglishDigits, "english",
     "englishDigits"},
    // The word holds this bit for context digits, but any word without the other two
    // means them.
    {static_cast<std::int32_t>(DigitMode::ContextDigits), kContextDigits, "context",
     "contextDigits"},
};

// Of several mode bits the highest wins.
constexpr OptionValue kModes[] = {
    {static_cast<std::int32_t>(ConversionMode::LayoutThenTable), kLayoutThenTable, "layout-table",
     "layoutThenTable"},
    {static_cast<std::int32_t>(ConversionMode::TableThenLayout), kTableThenLayout, "table-layout",
     "tableThenLayout"},
    {static_cast<std::int32_t>(ConversionMode::TableOnly), kTableOnly, "table", "tableOnly"},
    {static_cast<std::int32_t>(ConversionMode::LayoutOnly), 0, "layout", ""},
};

// Not in the settings word; the converter sets it with --line-end, apart from the options.
constexpr OptionValue kEscapedLineEnds[] = {
    {static_cast<std::int32_t>(EscapedLineEnd::Lf), 0, "lf", "escapeLineFeed"},
    {static_cast<std::int32_t>(EscapedLineEnd::CrLf), 0, "crlf", ""},
};

// A function rather than a plain entry, because the getter is replaced after the row is built, and
// the table's initializer needs a single constant expression.
constexpr OptionRow EmbeddingRow() {
    OptionRow row = ValuesAreFlags(Choice<&Options::embedding>(
        "embedding", kEmbeddings, true, "", "Visual base embedding (default: logical)"));
    // Only reading is special; the setter from Row stays and stores the 1 or 0 it is given.
    row.get = &GetEmbedding;
    return row;
}

// The choices first, then the switches by their bits, as --list names them; the numbers
// last.
constexpr OptionRow kOptionTable[] = {
    EmbeddingRow(),
    Choice<&Options::digitMode>("digitMode", kDigits, true, "digits",
                                "Digit shapes: context (the default), english, arabic"),
    Choice<&Options::conversionMode>(
        "conversionMode", kModes, false, "mode",
        "Conversions to run: layout (the default), table, layout-table, table-layout"),
    Choice<&Options::escapedLineEnd>("escapedLineEnd", kEscapedLineEnds, false, "", ""),

    Switch<&Options::reverseLetters>("reverseLetters", kReverseLetters, "reverse-letters",
                                     "Reverse the letters"),
    Switch<&Options::reverseWords>("reverseWords", kReverseWords, "reverse-words",
                                   "Reverse the word order of each line"),
    Switch<&Options::preserveSpaces>("preserveSpaces", kPreserveSpaces, "preserve-spaces",
                                     "Keep every space (on by default; --no-preserve-spaces)"),
    Switch<&Options::keepJoinedLetters>("keepJoinedLetters", kKeepJoinedLetters,
                                        "keep-joined-letters", "Use no ligatures"),
    Switch<&Options::joinFirstToPrevious>(
        "joinFirstToPrevious", kJoinFirstToPrevious, "join-first-to-previous",
        "Shape each line's first letter as joined to a letter before it"),
    Switch<&Options::joinLastToNext>(
        "joinLastToNext", kJoinLastToNext, "join-last-to-next",
        "Shape each line's last letter as joined to a letter after it"),
    Switch<&Options::ignoreRightLeftOrder>("ignoreRightLeftOrder", kIgnoreRightLeftOrder,
                                           "ignore-right-left-order",
                                           "Every character takes the base direction"),
    Switch<&Options::ignoreDigitOrder>("ignoreDigitOrder", kIgnoreDigitOrder, "ignore-digit-order",
                                       "Digits take the base direction"),
    Switch<&Options::ignoreSymbolOrder>("ignoreSymbolOrder", kIgnoreSymbolOrder,
                                        "ignore-symbol-order",
                                        "Neutral characters take the base direction"),
    Switch<&Options::keepBracketDirection>("keepBracketDirection", kKeepBracketDirection,
                                           "keep-bracket-direction", "Do not mirror brackets"),
    WithWidth(
        Switch<&Options::justify>("justify", kJustify, "justify", "Justify lines to WIDTH pixels"),
        "justifyWidth"),
    Excluding(
        Switch<&Options::escapeFor3dsMax>("escapeFor3dsMax", kEscapeFor3dsMax, "escape-3dsmax",
                                          "Write every code unit as \\U+xxxx (for 3DS Max)"),
        "escapeForAutoCad"),
    Excluding(
        Switch<&Options::escapeForAutoCad>("escapeForAutoCad", kEscapeForAutoCad, "escape-autocad",
                                           "Write every code unit as \\U+xxxx (for AutoCAD)"),
        "escapeFor3dsMax"),
    Switch<&Options::partialLetterReversal>(
        "partialLetterReversal", kPartialLetterReversal, "partial-letter-reversal",
        "Reverse the runs of Arabic letters and spaces in the result"),
    Switch<&Options::bidiVisualOrder>(
        "bidiVisualOrder", kBidiVisualOrder, "visual-order",
        "Write each line in the order the bidi algorithm shows it, left to right (word "
        "reversal and preserved spaces then leave the order alone)"),
    Switch<&Options::spacingHarakat>("spacingHarakat", kSpacingHarakat, "spacing-harakat",
                                     "Table conversion: write harakat as their spacing forms "
                                     "(default: combining, after their letter)"),

    // The justification width comes with --justify.
    Number<&Options::justifyWidth>("justifyWidth", kMinJustifyWidth, kMaxJustifyWidth, "", "",
                                   " (0: the widest word)"),
    Number<&Options::tabWidth>("tabWidth", kMinTabWidth, kMaxTabWidth, "tab",
                               "Tab stops every N average character widths",
                               " (default 8; 0 deletes tabs, 1 makes each a space)"),
};

}  // namespace

// The span views the constant table itself, so it and pointers to its rows stay valid for the
// whole run.
std::span<const OptionRow> OptionTable() {
    return kOptionTable;
}

// The name must match exactly, case included; an unknown one gives null. The result points into
// the table and is not the caller's to free.
const OptionRow* FindOption(std::string_view member) {
    const auto it = std::find_if(std::begin(kOptionTable), std::end(kOptionTable),
                                 [member](const OptionRow& row) { return row.member == member; });
    return it == std::end(kOptionTable) ? nullptr : &*it;
}

// For a switch or a number the bit decides, and Number rows never get one.
bool InSettingsWord(const OptionRow& row) {
    if (row.kind != OptionKind::Choice) {
        return row.bit != 0;
    }
    // One value with a bit is enough: "layout" has none, yet conversionMode is in the word through
    // its other modes. Both values of escapedLineEnd have bit 0, so that option is not.
    return std::any_of(row.values.begin(), row.values.end(),
                       [](const OptionValue& v) { return v.bit != 0; });
}

// Ask InSettingsWord first. For escapedLineEnd this would return CrLf whatever the word holds, and
// a Number row has no values for back() to return.
std::int32_t ValueInWord(const OptionRow& row, SettingsWord word) {
    if (row.kind == OptionKind::Switch) {
        return (word & row.bit) != 0 ? 1 : 0;
    }
    // The first match wins, so the order of the array is the priority: with the bits of both
    // layout-table and table set, the result is layout-table. A value with bit 0 can never match
    // here and is reached only as the fallback below.
    for (const OptionValue& value : row.values) {
        if ((word & value.bit) != 0) {
            return value.value;
        }
    }
    return row.values.back().value;
}

// Null for a value outside the list, and for switches and numbers, whose list is empty.
const OptionValue* FindValue(const OptionRow& row, std::int32_t value) {
    const auto it = std::find_if(row.values.begin(), row.values.end(),
                                 [value](const OptionValue& v) { return v.value == value; });
    return it == row.values.end() ? nullptr : &*it;
}

}  // namespace tazu
