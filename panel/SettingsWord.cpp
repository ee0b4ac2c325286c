/*
 * Packs the options of a conversion into one word of bits and unpacks such a word into an existing
 * options object. The two directions mirror each other line by line, so an option added to only
 * one of them is lost on the way through. A choice takes separate bits for its values, and the
 * readers below settle what a word with none or several of them means.
 */
#include "SettingsWord.h"

namespace tazu {

namespace {

using namespace settings_bits;

SettingsWord If(bool on, SettingsWord bit) {
    return on ? bit : 0;
}

}  // namespace

SettingsWord ToSettingsWord(const ConversionOptions& o) {
    SettingsWord word = 0;
    word |= If(o.reverseLetters, kReverseLetters);
    word |= If(o.reverseWords, kReverseWords);
    switch (o.digitMode) {
        case DigitMode::ArabicDigits:
            word |= kArabicDigits;
            break;
        case DigitMode::EnglishDigits:
            word |= kEnglishDigits;
            break;
        case DigitMode::ContextDigits:
            word |= kContextDigits;
            break;
    }
    word |= If(o.preserveSpaces, kPreserveSpaces);
    word |= If(o.keepJoinedLetters, kKeepJoinedLetters);
    word |= If(o.joinFirstToPrevious, kJoinFirstToPrevious);
    word |= If(o.joinLastToNext, kJoinLastToNext);
    word |= If(o.ignoreRightLeftOrder, kIgnoreRightLeftOrder);
    word |= If(o.ignoreDigitOrder, kIgnoreDigitOrder);
    word |= If(o.ignoreSymbolOrder, kIgnoreSymbolOrder);
    word |= If(o.keepBracketDirection, kKeepBracketDirection);
    // Only whether the embedding is nonzero survives: a value of 2 sets the bit and comes back as
    // 1.
    word |= If(o.embedding != 0, kLogicalEmbedding);
    word |= If(o.justify, kJustify);
    switch (o.conversionMode) {
        // LayoutOnly is stored as the absence of the three mode bits, so a word of 0 reads back as
        // LayoutOnly.
        case ConversionMode::LayoutOnly:
            break;
        case ConversionMode::TableOnly:
            word |= kTableOnly;
            break;
        case ConversionMode::TableThenLayout:
            word |= kTableThenLayout;
            break;
        case ConversionMode::LayoutThenTable:
            word |= kLayoutThenTable;
            break;
    }
    word |= If(o.escapeFor3dsMax, kEscapeFor3dsMax);
    word |= If(o.escapeForAutoCad, kEscapeForAutoCad);
    word |= If(o.partialLetterReversal, kPartialLetterReversal);
    word |= If(o.bidiVisualOrder, kBidiVisualOrder);
    word |= If(o.spacingHarakat, kSpacingHarakat);
    return word;
}

// Overwrites each option the word carries, a clear bit switching it off, and leaves the other
// fields of `o` as the caller had them.
void ApplySettingsWord(SettingsWord word, ConversionOptions& o) {
    const auto has = [word](SettingsWord bit) { return (word & bit) != 0; };

    // The last match wins: a word with both kTableOnly and kLayoutThenTable gives LayoutThenTable.
    o.conversionMode = ConversionMode::LayoutOnly;
    if (has(kTableOnly)) {
        o.conversionMode = ConversionMode::TableOnly;
    }
    if (has(kTableThenLayout)) {
        o.conversionMode = ConversionMode::TableThenLayout;
    }
    if (has(kLayoutThenTable)) {
        o.conversionMode = ConversionMode::LayoutThenTable;
    }

    o.escapeFor3dsMax = has(kEscapeFor3dsMax);
    o.escapeForAutoCad = has(kEscapeForAutoCad);
    o.partialLetterReversal = has(kPartialLetterReversal);
    o.bidiVisualOrder = has(kBidiVisualOrder);
    o.spacingHarakat = has(kSpacingHarakat);

    o.reverseLetters = has(kReverseLetters);
    o.reverseWords = has(kReverseWords);
    o.justify = has(kJustify);

    // Here the first match wins, so Arabic goes before English. kContextDigits is not tested: a
    // word without the other two digit bits means context digits, whether or not it is set.
    if (has(kArabicDigits)) {
        o.digitMode = DigitMode::ArabicDigits;
    } else if (has(kEnglishDigits)) {
        o.digitMode = DigitMode::EnglishDigits;
    } else {
        o.digitMode = DigitMode::ContextDigits;
    }

    o.preserveSpaces = has(kPreserveSpaces);
    o.keepJoinedLetters = has(kKeepJoinedLetters);
    o.joinFirstToPrevious = has(kJoinFirstToPrevious);
    o.joinLastToNext = has(kJoinLastToNext);
    o.ignoreRightLeftOrder = has(kIgnoreRightLeftOrder);
    o.ignoreDigitOrder = has(kIgnoreDigitOrder);
    o.ignoreSymbolOrder = has(kIgnoreSymbolOrder);
    o.keepBracketDirection = has(kKeepBracketDirection);

    o.embedding = has(kLogicalEmbedding) ? 1 : 0;
}

}  // namespace tazu
