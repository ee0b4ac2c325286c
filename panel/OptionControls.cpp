#include "OptionControls.h"

#include <algorithm>
#include <limits>

#include "ControlIds.h"

namespace tazu {

namespace {

using Options = ConversionOptions;

constexpr void SetMode(Options& o, bool ticked, ConversionMode mode) {
    o.conversionMode = ticked ? mode : ConversionMode::LayoutOnly;
}

// clang-format off
constexpr OptionControl kOptionControls[] = {
    {ctl::ReverseLetters, false, [](Options& o, bool t) { o.reverseLetters = t; }},
    {ctl::ReverseWords, false, [](Options& o, bool t) { o.reverseWords = t; }},
    {ctl::BidiVisualOrder, false, [](Options& o, bool t) { o.bidiVisualOrder = t; }},
    {ctl::Justify, false, [](Options& o, bool t) { o.justify = t; }, {}, nullptr, true},
    {ctl::ArabicDigits, true, [](Options& o, bool) { o.digitMode = DigitMode::ArabicDigits; }},
    {ctl::EnglishDigits, true, [](Options& o, bool) { o.digitMode = DigitMode::EnglishDigits; }},
    {ctl::ContextDigits, true, [](Options& o, bool) { o.digitMode = DigitMode::ContextDigits; }},
    {ctl::PreserveSpaces, false, [](Options& o, bool t) { o.preserveSpaces = t; }},
    {ctl::KeepJoinedLetters, false, [](Options& o, bool t) { o.keepJoinedLetters = t; }},
    {ctl::JoinFirstToPrevious, false, [](Options& o, bool t) { o.joinFirstToPrevious = t; }},
    {ctl::JoinLastToNext, false, [](Options& o, bool t) { o.joinLastToNext = t; }},
    {ctl::IgnoreRightLeftOrder, false, [](Options& o, bool t) { o.ignoreRightLeftOrder = t; }},
    {ctl::LogicalEmbedding, true, [](Options& o, bool) { o.embedding = 1; }},
    {ctl::VisualEmbedding, true, [](Options& o, bool) { o.embedding = 0; }},
    {ctl::KeepBracketDirection, false, [](Options& o, bool t) { o.keepBracketDirection = t; }},
    {ctl::IgnoreSymbolOrder, false, [](Options& o, bool t) { o.ignoreSymbolOrder = t; }},
    {ctl::IgnoreDigitOrder, false, [](Options& o, bool t) { o.ignoreDigitOrder = t; }},
    {ctl::EscapeFor3dsMax, false, [](Options& o, bool t) { o.escapeFor3dsMax = t; },
     {ctl::EscapeForAutoCad, 0}, [](Options& o) { o.escapeForAutoCad = false; }},
    {ctl::EscapeForAutoCad, false, [](Options& o, bool t) { o.escapeForAutoCad = t; },
     {ctl::EscapeFor3dsMax, 0}, [](Options& o) { o.escapeFor3dsMax = false; }},
    {ctl::PartialLetterReversal, false, [](Options& o, bool t) { o.partialLetterReversal = t; }},
    {ctl::EscapeLineFeed, false,
     [](Options& o, bool t) { o.escapedLineEnd = t ? EscapedLineEnd::Lf : EscapedLineEnd::CrLf; }},
    {ctl::TableOnly, false,
     [](Options& o, bool t) { SetMode(o, t, ConversionMode::TableOnly); },
     {ctl::LayoutThenTable, ctl::TableThenLayout}},
    {ctl::TableThenLayout, false,
     [](Options& o, bool t) { SetMode(o, t, ConversionMode::TableThenLayout); },
     {ctl::TableOnly, ctl::LayoutThenTable}},
    {ctl::LayoutThenTable, false,
     [](Options& o, bool t) { SetMode(o, t, ConversionMode::LayoutThenTable); },
     {ctl::TableOnly, ctl::TableThenLayout}},
    {ctl::SpacingHarakat, false, [](Options& o, bool t) { o.spacingHarakat = t; }},
};
// clang-format on

}  // namespace

std::span<const OptionControl> OptionControls() {
    return kOptionControls;
}

const OptionControl* FindOptionControl(int control) {
    auto it = std::find_if(std::begin(kOptionControls), std::end(kOptionControls),
                           [control](const OptionControl& c) { return c.control == control; });
    return it == std::end(kOptionControls) ? nullptr : &*it;
}

bool HandleOptionClick(int control, ConversionOptions& options, OptionPanel& panel) {
    const OptionControl* row = FindOptionControl(control);
    if (row == nullptr) {
        return false;
    }
    const bool ticked = row->radio || panel.IsTicked(control);
    row->store(options, ticked);
    if (control == ctl::Justify) {
        options.justifyWidth = ReadBoxNumber(panel.BoxText(ctl::JustifyWidth));
    }
    if (ticked && !row->radio) {
        for (int other : row->clearWhenTicked) {
            if (other != 0) {
                panel.SetTicked(other, false);
            }
        }
        if (row->clearFieldWhenTicked != nullptr) {
            row->clearFieldWhenTicked(options);
        }
    }
    if (options.autoConvert && (!row->convertsOnlyWithWidth || options.justifyWidth > 0)) {
        panel.RunConvert();
    }
    return true;
}

int ReadBoxNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) {
        return 0;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return 0;
        }
        value = value * 10 + (text[i] - u'0');
        if (value > std::numeric_limits<int>::max()) {
            return 0;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

std::vector<std::pair<int, bool>> SettingsWordTicks(SettingsWord word) {
    auto bit = [word](SettingsWord mask) { return (word & mask) != 0; };
    const bool arabic = bit(0x4);
    const bool english = !arabic && bit(0x8);
    return {
        {ctl::TableOnly, bit(0x8000)},
        {ctl::TableThenLayout, bit(0x10000)},
        {ctl::LayoutThenTable, bit(0x20000)},
        {ctl::EscapeFor3dsMax, bit(0x40000)},
        {ctl::EscapeForAutoCad, bit(0x80000)},
        {ctl::PartialLetterReversal, bit(0x100000)},
        {ctl::ReverseLetters, bit(0x1)},
        {ctl::ReverseWords, bit(0x2)},
        {ctl::BidiVisualOrder, bit(0x200000)},
        {ctl::SpacingHarakat, bit(0x400000)},
        {ctl::Justify, bit(0x4000)},
        {ctl::ArabicDigits, arabic},
        {ctl::EnglishDigits, english},
        {ctl::ContextDigits, !arabic && !english},
        {ctl::PreserveSpaces, bit(0x20)},
        {ctl::KeepJoinedLetters, bit(0x40)},
        {ctl::JoinFirstToPrevious, bit(0x80)},
        {ctl::JoinLastToNext, bit(0x100)},
        {ctl::IgnoreRightLeftOrder, bit(0x200)},
        {ctl::IgnoreDigitOrder, bit(0x400)},
        {ctl::IgnoreSymbolOrder, bit(0x800)},
        {ctl::KeepBracketDirection, bit(0x1000)},
        {ctl::LogicalEmbedding, bit(0x2000)},
        {ctl::VisualEmbedding, !bit(0x2000)},
    };
}

void ApplySettings(SettingsWord word, ConversionOptions& options, OptionPanel& panel) {
    ApplySettingsWord(word, options);
    for (const auto& [control, ticked] : SettingsWordTicks(word)) {
        panel.SetTicked(control, ticked);
    }
}

}  // namespace tazu
