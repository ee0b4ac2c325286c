/*
 * Recognises escaped text, breaks it into lines for showing and joins it again, in steps of one
 * escape. Breaks fall only between escapes, so dropping them gives the text back.
 */
#include "ShownText.h"

#include "Convert.h"

namespace tazu {

namespace {

constexpr std::size_t kEscapeLength = 7;  // "\U+xxxx"

}  // namespace

bool IsEscapedText(std::u16string_view text) {
    if (text.empty() || text.size() % kEscapeLength != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += kEscapeLength) {
        if (!EscapedCodeUnitAt(text, i)) {
            return false;
        }
    }
    return true;
}

std::u16string ShownEscapedText(std::u16string_view escaped) {
    std::u16string shown;
    // Room for one break per eight escapes; more frequent line feeds merely make the string grow.
    shown.reserve(escaped.size() + escaped.size() / (kEscapeLength * 8));
    std::size_t inLine = 0;
    for (std::size_t i = 0; i + kEscapeLength <= escaped.size(); i += kEscapeLength) {
        shown.append(escaped.substr(i, kEscapeLength));
        ++inLine;
        const bool lineFeed = EscapedCodeUnitAt(escaped, i) == u'\n';
        const bool last = i + kEscapeLength >= escaped.size();
        // No break follows the last escape: 256 escapes stay one line, 257 make two. A line feed
        // that is also the 256th gives one break.
        if (!last && (lineFeed || inLine == kEscapesPerShownLine)) {
            shown.push_back(u'\n');
            inLine = 0;
        }
    }
    return shown;
}

std::u16string EscapedTextFromShown(std::u16string_view shown) {
    std::u16string text;
    text.reserve(shown.size());
    for (char16_t c : shown) {
        if (c != u'\n' && c != u'\r') {
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace tazu
