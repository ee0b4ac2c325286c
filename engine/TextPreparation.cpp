/*
 * Turns UTF-16 text into a list of strings in which line contents and CR LF breaks are separate
 * entries. PrepareLines drives the steps: split at line feeds, expand tabs and, when justifying,
 * join again, cut into tokens and wrap them. Widths come from the caller's measuring function.
 * Tabs have to go before wrapping, since the tokenizer would take them for parts of words.
 * ReverseWordOrder stands apart and works on a single line.
 */
#include "TextPreparation.h"

#include <algorithm>

namespace tazu {

namespace {

void EmitIfAny(TokenList& tokens, std::u16string& pending) {
    if (!pending.empty()) {
        tokens.push_back(std::move(pending));
        // A moved-from string has an unspecified value, so it is emptied before the next run is
        // gathered in it.
        pending.clear();
    }
}

std::u16string Joined(const TokenList& tokens) {
    std::u16string text;
    for (const std::u16string& token : tokens) {
        text += token;
    }
    return text;
}

}  // namespace

// The first unit decides, which is enough because TokenizeForWrap never mixes kinds in a token. A
// CR LF entry from SplitLines would count as a Word.
TokenKind KindOf(std::u16string_view token) {
    if (!token.empty() && token.front() == u' ') {
        return TokenKind::Spaces;
    }
    if (!token.empty() && token.front() == u'\n') {
        return TokenKind::LineFeeds;
    }
    return TokenKind::Word;
}

// Consecutive breaks share one entry: "a\n\nb" gives "a", "\r\n\r\n", "b". A lone CR is dropped
// without ending the line.
LineList SplitLines(std::u16string_view text) {
    LineList lines;
    std::u16string line;
    std::u16string lineBreak;
    for (const char16_t c : text) {
        if (c == u'\n') {
            EmitIfAny(lines, line);
            lineBreak += u"\r\n";
        } else if (c != u'\r') {
            EmitIfAny(lines, lineBreak);
            line += c;
        }
    }
    EmitIfAny(lines, line);
    EmitIfAny(lines, lineBreak);
    return lines;
}

void ExpandTabs(LineList& lines, int tabWidth, int blankWidth, int averageWidth,
                const TextWidthFunction& textWidth) {
    for (std::u16string& entry : lines) {
        if (tabWidth <= 0) {
            // An entry that held only tabs stays in the list as an empty string.
            std::erase(entry, u'\t');
            continue;
        }
        if (tabWidth == 1) {
            std::replace(entry.begin(), entry.end(), u'\t', u' ');
            continue;
        }
        const int stop = tabWidth * (averageWidth + 2);
        for (std::size_t p = 0; p < entry.size(); ++p) {
            if (entry[p] != u'\t') {
                continue;
            }
            int n = 1;
            if (blankWidth > 0 && stop > 0) {
                // Earlier tabs are already blanks here, so the prefix measures as it will stand.
                // With stop 64, blankWidth 4 and a prefix of 70, the gap is 64 - 6 = 58, giving 14
                // blanks. A prefix of 62 leaves a gap of 2, too narrow for a blank, so a whole
                // stop of 16 is used.
                const int w = textWidth(std::u16string_view(entry).substr(0, p));
                n = (stop - w % stop) / blankWidth;
                if (n == 0) {
                    n = stop / blankWidth;
                }
                // At least one blank must remain, or n - 1 below would wrap round to a huge count.
                n = std::max(n, 1);
            }
            entry[p] = u' ';
            entry.insert(p, static_cast<std::size_t>(n - 1), u' ');
        }
    }
}

TokenList TokenizeForWrap(std::u16string_view text) {
    TokenList tokens;
    std::u16string word;
    std::u16string spaces;
    std::u16string lineFeeds;
    for (const char16_t c : text) {
        if (c == u'\r') {
            continue;
        }
        if (c == u' ') {
            EmitIfAny(tokens, word);
            EmitIfAny(tokens, lineFeeds);
            spaces += c;
        } else if (c == u'\n') {
            EmitIfAny(tokens, word);
            EmitIfAny(tokens, spaces);
            lineFeeds += c;
        } else {
            EmitIfAny(tokens, lineFeeds);
            EmitIfAny(tokens, spaces);
            word += c;
        }
    }
    // At most one of the three still holds anything, so their order here does not matter.
    EmitIfAny(tokens, word);
    EmitIfAny(tokens, spaces);
    EmitIfAny(tokens, lineFeeds);
    return tokens;
}

int WidestWord(const TokenList& tokens, const TextWidthFunction& textWidth) {
    int widest = 0;
    for (const std::u16string& token : tokens) {
        if (KindOf(token) == TokenKind::Word) {
            widest = std::max(widest, textWidth(token));
        }
    }
    return widest;
}

LineList WrapTokens(const TokenList& tokens, int width, const TextWidthFunction& textWidth) {
    LineList lines;
    TokenList current;
    int used = 0;
    for (const std::u16string& token : tokens) {
        const TokenKind kind = KindOf(token);
        if (kind == TokenKind::LineFeeds) {
            if (!current.empty()) {
                // Spaces before a break are dropped unless they are the whole line.
                if (current.size() > 1 && KindOf(current.back()) == TokenKind::Spaces) {
                    current.pop_back();
                }
                lines.push_back(Joined(current));
                current.clear();
            }
            lines.push_back(u"\r\n");  // one break however many line feeds
            used = 0;
            continue;
        }
        const int tokenWidth = textWidth(token);
        // A word wider than the line is still taken when it comes first; otherwise it would be
        // lost below.
        if (used + tokenWidth <= width || (current.empty() && kind == TokenKind::Word)) {
            current.push_back(token);
            used += tokenWidth;
            continue;
        }
        if (current.empty()) {  // an overflowing space run with nothing before it
            continue;
        }
        if (KindOf(current.back()) == TokenKind::Spaces) {
            current.pop_back();
        }
        lines.push_back(Joined(current));
        lines.push_back(u"\r\n");
        current.clear();
        used = 0;
        // A space run that overflows is replaced by the break, so the next line starts with a
        // word.
        if (kind == TokenKind::Word) {
            current.push_back(token);
            used = tokenWidth;
        }
    }
    if (!current.empty()) {
        lines.push_back(Joined(current));
    }
    return lines;
}

PreparedLines PrepareLines(std::u16string_view input, const ConversionOptions& options,
                           int blankWidth, int averageWidth, const TextWidthFunction& textWidth) {
    PreparedLines prepared;
    prepared.lines = SplitLines(input);
    ExpandTabs(prepared.lines, options.tabWidth, blankWidth, averageWidth, textWidth);
    if (!options.justify) {
        return prepared;
    }
    const TokenList tokens = TokenizeForWrap(Joined(prepared.lines));
    // No word is then wider than the line.
    prepared.width = std::max(options.justifyWidth, WidestWord(tokens, textWidth));
    prepared.lines = WrapTokens(tokens, prepared.width, textWidth);
    return prepared;
}

std::u16string ReverseWordOrder(std::u16string_view line) {
    std::u16string reversed;
    reversed.reserve(line.size());
    std::size_t end = line.size();
    while (end > 0) {
        const bool space = line[end - 1] == u' ';
        std::size_t start = end;
        // Runs move whole, keeping their inner order: "ab  cd e" becomes "e cd  ab".
        while (start > 0 && (line[start - 1] == u' ') == space) {
            --start;
        }
        reversed.append(line.substr(start, end - start));
        end = start;
    }
    return reversed;
}

}  // namespace tazu
