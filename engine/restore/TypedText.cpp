/*
 * Adds up penalty points for a line, 0 meaning that nothing in it looks odd. The brackets are
 * matched first over the whole line with a stack. One pass then looks at each code unit with its
 * neighbours, and the first branch that fits decides its points. Nothing is kept between calls, so
 * scores of different candidates can be compared directly.
 */
#include "TypedText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <vector>

namespace tazu::restore {

namespace {

// Positions of the brackets of `text` that have no partner.
std::vector<std::size_t> UnpairedBrackets(std::u16string_view text) {
    // A stack: a closer is compared only with the innermost opener, and a mismatch leaves that
    // opener waiting. "([)" therefore gives three positions: the closer, then both openers.
    std::vector<std::size_t> open;
    std::vector<std::size_t> unpaired;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE)) {
            case U_BPT_OPEN:
                open.push_back(i);
                break;
            case U_BPT_CLOSE:
                if (!open.empty() && u_getBidiPairedBracket(text[open.back()]) == UChar32(c)) {
                    open.pop_back();
                } else {
                    unpaired.push_back(i);
                }
                break;
            default:
                break;
        }
    }
    // Closers come before the leftover openers, so the positions are not in ascending order.
    unpaired.insert(unpaired.end(), open.begin(), open.end());
    return unpaired;
}

bool IsClauseEnd(char16_t c) {
    return c == u'!' || c == u'.' || c == u',' || c == u':' || c == 0x060C || c == 0x061B ||
           c == 0x061F || c == u'?' || c == u';';
}

// Whether a printf placeholder starts at `i` (a percent sign): "%s", "%d", "%1$s", "%-5.2f".
bool IsPlaceholder(std::u16string_view text, std::size_t i) {
    // Skips digits, flags and the precision, then wants a letter: in "%-5.2f" it passes "-5.2" and
    // stops at "f". In "100% sure" the space ends the scan and the answer is no.
    std::size_t k = i + 1;
    while (k < text.size() &&
           ((text[k] >= u'0' && text[k] <= u'9') || text[k] == u'$' || text[k] == u'-' ||
            text[k] == u'+' || text[k] == u'#' || text[k] == u'.' || text[k] == u'\'')) {
        ++k;
    }
    if (k < text.size() && (text[k] == u'l' || text[k] == u'h' || text[k] == u'z') &&
        k + 1 < text.size() && IsAsciiLetter(text[k + 1])) {
        ++k;
    }
    return k < text.size() && IsAsciiLetter(text[k]);
}

}  // namespace

bool IsLatinLetter(char16_t c) {
    // The test is by direction, so Greek and Cyrillic letters pass too. Half of a surrogate pair
    // never does.
    return !U16_IS_SURROGATE(c) && u_charDirection(c) == U_LEFT_TO_RIGHT && u_isalpha(c);
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int TextOddness(std::u16string_view text) {
    int oddness = 2 * int(UnpairedBrackets(text).size());
    // False past the end, so callers may ask about i + 1 or `end` unchecked.
    auto isDigit = [&](std::size_t i) { return i < text.size() && u_isdigit(text[i]); };
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const auto type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_OPEN && i + 1 < text.size()) {
            oddness += text[i + 1] == u' ' || u_getBidiPairedBracket(c) == UChar32(text[i + 1]);
        } else if (type == U_BPT_CLOSE && i > 0) {
            oddness += text[i - 1] == u' ';
        } else if (u_charDirection(c) == U_EUROPEAN_NUMBER_TERMINATOR) {
            oddness += !isDigit(i + 1) && (i == 0 || !isDigit(i - 1)) &&
                       !(c == u'%' && IsPlaceholder(text, i));
        } else if (IsClauseEnd(c) && (lineStart || (i > 0 && text[i - 1] == u' '))) {
            ++oddness;
        } else if (isDigit(i) && (i == 0 || !isDigit(i - 1))) {
            // "10 Windows" gives end = 2 with a letter at 3, one point; "Windows 10 Pro" has a
            // Latin word before the number and gets none, nor does "MP3 player", whose digit
            // touches a letter.
            std::size_t end = i;
            while (isDigit(end) ||
                   (end + 1 < text.size() && text[end] == u'.' && isDigit(end + 1))) {
                ++end;
            }
            const bool latinAfter =
                end + 1 < text.size() && text[end] == u' ' && IsLatinLetter(text[end + 1]);
            const bool latinBefore = i >= 2 && text[i - 1] == u' ' && IsLatinLetter(text[i - 2]);
            oddness += latinAfter && !latinBefore && (i == 0 || !IsLatinLetter(text[i - 1]));
        }
        lineStart = lineStart && c == u' ';
    }
    return oddness;
}

}  // namespace tazu::restore
