#include "TextPreparation.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <span>

namespace tazu {

namespace {

// The last character of `text` whose direction is strong (left to right, right to left or
// Arabic), as code units.
std::optional<std::u16string> LastStrongCharacter(std::u16string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        if (start > 0 && U16_IS_TRAIL(text[start]) && U16_IS_LEAD(text[start - 1])) {
            --start;
        }
        UChar32 c = 0;
        std::size_t i = start;
        U16_NEXT(text.data(), i, end, c);
        const UCharDirection direction = u_charDirection(c);
        if (direction == U_LEFT_TO_RIGHT || direction == U_RIGHT_TO_LEFT ||
            direction == U_RIGHT_TO_LEFT_ARABIC) {
            return std::u16string(text.substr(start, end - start));
        }
        end = start;
    }
    return std::nullopt;
}

// Copied rather than moved, so that the pending text keeps its room for the next one.
void EmitIfAny(TokenList& tokens, std::u16string& pending) {
    if (!pending.empty()) {
        tokens.push_back(pending);
        pending.clear();
    }
}

template <typename Token>
std::u16string Joined(std::span<const Token> tokens) {
    std::size_t size = 0;
    for (const Token& token : tokens) {
        size += token.size();
    }
    std::u16string text;
    text.reserve(size);
    for (const Token& token : tokens) {
        text += token;
    }
    return text;
}

// Each token's width, measured once; line-feed runs are not measured.
template <typename Token>
std::vector<int> TokenWidths(const std::vector<Token>& tokens, const TextWidthFunction& textWidth) {
    std::vector<int> widths(tokens.size(), 0);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        if (KindOf(tokens[t]) != TokenKind::LineFeeds) {
            widths[t] = textWidth(tokens[t]);
        }
    }
    return widths;
}

// The tokens of `text` as views into it. A CR neither ends nor joins a token, so a view may
// hold some; in a joined line list they stand only in line-feed runs, where they count for
// nothing.
std::vector<std::u16string_view> TokenViews(std::u16string_view text) {
    auto kindOf = [](char16_t c) {
        return c == u' ' ? TokenKind::Spaces : c == u'\n' ? TokenKind::LineFeeds : TokenKind::Word;
    };
    std::vector<std::u16string_view> tokens;
    std::size_t start = 0;  // the pending token, [start, end)
    std::size_t end = 0;
    TokenKind pendingKind = TokenKind::Word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            continue;
        }
        const TokenKind kind = kindOf(text[i]);
        if (kind != pendingKind || end == start) {
            if (end > start) {
                tokens.push_back(text.substr(start, end - start));
            }
            start = i;
            pendingKind = kind;
        }
        end = i + 1;
    }
    if (end > start) {
        tokens.push_back(text.substr(start, end - start));
    }
    return tokens;
}

// Whether a word's width may depend on the line before it: the shapes of European digits
// follow the strong character before them.
bool WidthHasContext(std::u16string_view word) {
    return std::any_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The greedy fill, with the width of each token alone given (line-feed runs aside). A word
// whose width depends on the line before it is measured as it is drawn there. With
// `lineWidths`, the width of each entry as measured (0 for a break) goes there.
template <typename Token>
LineList Wrap(const std::vector<Token>& tokens, int width, std::span<const int> widths,
              const TextWidthFunction& textWidth, std::vector<int>* lineWidths = nullptr) {
    LineList lines;
    auto push = [&](std::u16string entry, int entryWidth) {
        lines.push_back(std::move(entry));
        if (lineWidths != nullptr) {
            lineWidths->push_back(entryWidth);
        }
    };
    // The current line: tokens [first, end), each token either joining it or closing it.
    std::size_t first = 0;
    std::size_t end = 0;
    int used = 0;
    // The current line without a space run at its end, when it holds more than `keep` tokens.
    auto closeLine = [&](std::size_t keep) {
        std::size_t last = end;
        int lineWidth = used;
        if (end - first > keep && KindOf(tokens[end - 1]) == TokenKind::Spaces) {
            --last;
            lineWidth -= widths[last];
        }
        push(Joined(std::span<const Token>(tokens).subspan(first, last - first)), lineWidth);
    };
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const std::u16string_view token = tokens[t];
        const TokenKind kind = KindOf(token);
        const bool empty = first == end;
        if (kind == TokenKind::LineFeeds) {
            if (!empty) {
                closeLine(1);
            }
            // One CR LF per line feed: the empty lines between paragraphs stay.
            std::u16string breaks;
            for (std::size_t n = std::count(token.begin(), token.end(), u'\n'); n > 0; --n) {
                breaks += u"\r\n";
            }
            push(std::move(breaks), 0);
            first = end = t + 1;
            used = 0;
            continue;
        }
        int tokenWidth = widths[t];
        if (!empty && kind == TokenKind::Word && WidthHasContext(token)) {
            const auto all = std::span<const Token>(tokens);
            const auto line = all.subspan(first, t - first);
            tokenWidth =
                textWidth(Joined(all.subspan(first, t + 1 - first))) - textWidth(Joined(line));
        }
        if (used + tokenWidth <= width || (empty && kind == TokenKind::Word)) {
            first = empty ? t : first;
            end = t + 1;
            used += tokenWidth;
            continue;
        }
        if (empty) {  // an overflowing space run with nothing before it
            first = end = t + 1;
            continue;
        }
        closeLine(0);
        push(u"\r\n", 0);
        used = 0;
        if (kind == TokenKind::Word) {
            first = t;
            used = widths[t];  // at the start of a line
        } else {
            first = t + 1;
        }
        end = t + 1;
    }
    if (first != end) {
        push(Joined(std::span<const Token>(tokens).subspan(first, end - first)), used);
    }
    return lines;
}

}  // namespace

TokenKind KindOf(std::u16string_view token) {
    if (!token.empty() && token.front() == u' ') {
        return TokenKind::Spaces;
    }
    if (!token.empty() && token.front() == u'\n') {
        return TokenKind::LineFeeds;
    }
    return TokenKind::Word;
}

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
            std::erase(entry, u'\t');
            continue;
        }
        if (tabWidth == 1) {
            std::replace(entry.begin(), entry.end(), u'\t', u' ');
            continue;
        }
        if (entry.find(u'\t') == std::u16string::npos) {
            continue;
        }
        const std::int64_t stop = std::int64_t{tabWidth} * (std::int64_t{averageWidth} + 2);
        // The spaces of every tab first, then the line at its final size: a line of many
        // tabs grows many times over, and grown by doubling it would be held up to three
        // times over.
        // Each tab's prefix is measured as the one before it plus what lies between them
        // (the earlier tab's spaces first), so the line is measured once, not once per tab.
        // That piece is measured after the last strong character before it, which gives
        // its digits and neutrals the shapes and direction they have in the whole prefix;
        // the spaces at its start keep letters from joining across.
        std::vector<std::uint32_t> spaces;  // of each tab
        std::u16string piece;
        std::u16string context;
        std::size_t expandedSize = 0;
        std::size_t measuredTo =
            0;  // the expanded line's first measuredTo units are `measured` wide
        std::int64_t measured = 0;
        std::size_t from = 0;  // where the text after the last tab starts
        for (std::size_t at = entry.find(u'\t'); at != std::u16string::npos;
             at = entry.find(u'\t', from)) {
            expandedSize += at - from;
            std::int64_t n = 1;
            if (blankWidth > 0 && stop > 0) {
                piece.append(entry, from, at - from);
                std::int64_t w = 0;
                if (measuredTo == 0) {
                    w = textWidth(piece);
                } else {
                    w = measured + textWidth(context + piece) - textWidth(context);
                }
                if (const std::optional<std::u16string> strong = LastStrongCharacter(piece)) {
                    context = *strong;
                }
                measured = w;
                measuredTo = expandedSize;
                std::int64_t left = w % stop;
                left = left < 0 ? left + stop : left;
                n = (stop - left) / blankWidth;
                if (n == 0) {
                    n = stop / blankWidth;
                }
                n = std::max<std::int64_t>(n, 1);
                piece.assign(static_cast<std::size_t>(n), u' ');
            }
            if (n > std::int64_t{UINT32_MAX}) {
                throw std::bad_alloc();  // more spaces than any text can hold
            }
            spaces.push_back(static_cast<std::uint32_t>(n));
            expandedSize += static_cast<std::size_t>(n);
            from = at + 1;
        }
        expandedSize += entry.size() - from;
        std::u16string expanded;
        expanded.reserve(expandedSize);
        from = 0;
        for (const std::uint32_t n : spaces) {
            const std::size_t at = entry.find(u'\t', from);
            expanded.append(entry, from, at - from);
            expanded.append(n, u' ');
            from = at + 1;
        }
        expanded.append(entry, from);
        entry = std::move(expanded);
    }
}

TokenList TokenizeForWrap(std::u16string_view text) {
    TokenList tokens;
    for (const std::u16string_view token : TokenViews(text)) {
        tokens.emplace_back(token);
        std::erase(tokens.back(), u'\r');
    }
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
    return Wrap(tokens, width, TokenWidths(tokens, textWidth), textWidth);
}

void ForEachPreparedLine(std::u16string_view input, const ConversionOptions& options,
                         int blankWidth, int averageWidth, const TextWidthFunction& textWidth,
                         const std::function<bool(std::u16string_view entry)>& entry) {
    // As SplitLines: the code units between two line feeds, CRs left out, make a text entry
    // when any is left; the line feeds between two text entries make a break entry.
    std::size_t lineFeeds = 0;
    LineList changed(1);
    for (std::size_t start = 0; start <= input.size();) {
        // One pass over the line: its end, and how many CRs and tabs it holds.
        std::size_t end = start;
        std::size_t crs = 0;
        bool tab = false;
        for (; end < input.size(); ++end) {
            const char16_t c = input[end];
            if (c > u'\r') {
                continue;
            }
            if (c == u'\n') {
                break;
            }
            crs += c == u'\r' ? 1 : 0;
            tab = tab || c == u'\t';
        }
        const std::u16string_view line = input.substr(start, end - start);
        // Without the CRs at its end: when those are all it has and it has no tab, the
        // entry is this part of the line as it stands.
        std::u16string_view trimmed = line;
        while (!trimmed.empty() && trimmed.back() == u'\r') {
            trimmed.remove_suffix(1);
        }
        const bool asItStands = !tab && line.size() - trimmed.size() == crs;
        if (crs < line.size()) {
            if (lineFeeds > 0) {
                std::u16string lineBreak;
                for (; lineFeeds > 0; --lineFeeds) {
                    lineBreak += u"\r\n";
                }
                if (!entry(lineBreak)) {
                    return;
                }
            }
            if (asItStands) {
                if (!entry(trimmed)) {
                    return;
                }
            } else {
                std::u16string& text = changed.front();
                text.assign(line);
                std::erase(text, u'\r');
                ExpandTabs(changed, options.tabWidth, blankWidth, averageWidth, textWidth);
                if (!entry(text)) {
                    return;
                }
            }
        }
        if (end == input.size()) {
            break;
        }
        ++lineFeeds;
        start = end + 1;
    }
    if (lineFeeds > 0) {
        std::u16string lineBreak;
        for (; lineFeeds > 0; --lineFeeds) {
            lineBreak += u"\r\n";
        }
        entry(lineBreak);
    }
}

namespace {

// The tokens of a text entry (words and space runs), one after another.
class EntryTokens {
  public:
    explicit EntryTokens(std::u16string_view entry) : entry_(entry) {}

    // The next token, or false at the entry's end.
    bool Next(std::u16string_view& token, TokenKind& kind) {
        if (at_ >= entry_.size()) {
            return false;
        }
        const bool spaces = entry_[at_] == u' ';
        std::size_t end = at_ + 1;
        while (end < entry_.size() && (entry_[end] == u' ') == spaces) {
            ++end;
        }
        token = entry_.substr(at_, end - at_);
        kind = spaces ? TokenKind::Spaces : TokenKind::Word;
        at_ = end;
        return true;
    }

  private:
    std::u16string_view entry_;
    std::size_t at_ = 0;
};

}  // namespace

int JustificationWidth(std::u16string_view input, const ConversionOptions& options, int blankWidth,
                       int averageWidth, const TextWidthFunction& textWidth,
                       const TextWidthFunction& wrapWidth, std::vector<int>* tokenWidths) {
    const TextWidthFunction& measure = wrapWidth ? wrapWidth : textWidth;
    if (tokenWidths != nullptr) {
        tokenWidths->clear();
    }
    int widest = 0;
    ForEachPreparedLine(input, options, blankWidth, averageWidth, textWidth,
                        [&](std::u16string_view entry) {
                            if (IsBreakEntry(entry)) {
                                return true;
                            }
                            EntryTokens tokens(entry);
                            std::u16string_view token;
                            TokenKind kind = TokenKind::Word;
                            while (tokens.Next(token, kind)) {
                                if (kind == TokenKind::Word || tokenWidths != nullptr) {
                                    const int tokenWidth = measure(token);
                                    if (kind == TokenKind::Word) {
                                        widest = std::max(widest, tokenWidth);
                                    }
                                    if (tokenWidths != nullptr) {
                                        tokenWidths->push_back(tokenWidth);
                                    }
                                }
                            }
                            return true;
                        });
    return std::max(options.justifyWidth, widest);
}

void ForEachJustifiedLine(
    std::u16string_view input, const ConversionOptions& options, int width, int blankWidth,
    int averageWidth, const TextWidthFunction& textWidth, const TextWidthFunction& wrapWidth,
    std::span<const int> tokenWidths,
    const std::function<bool(std::u16string_view entry, int entryWidth)>& entry) {
    // Wrap's greedy fill, a text entry at a time: a line never goes past a line feed, so
    // each text entry starts with an empty line, and only the line left open at its end
    // is kept, for the line feeds that close it.
    const TextWidthFunction& measure = wrapWidth ? wrapWidth : textWidth;
    std::u16string open;    // the line left open by the last text entry
    int openWidth = 0;      // its width
    int openTrailing = -1;  // the width of its space run at the end, -1 for none
    std::size_t openTokens = 0;
    bool going = true;
    std::size_t next = 0;  // of tokenWidths
    auto widthOf = [&](std::u16string_view token) {
        return next < tokenWidths.size() ? tokenWidths[next++] : measure(token);
    };
    ForEachPreparedLine(
        input, options, blankWidth, averageWidth, textWidth, [&](std::u16string_view given) {
            if (IsBreakEntry(given)) {
                if (!open.empty()) {
                    // Without its space run at the end, when it has more than one token.
                    const bool trim = openTokens > 1 && openTrailing >= 0;
                    std::u16string_view line = open;
                    std::size_t spaces = 0;
                    while (trim && spaces < line.size() && line[line.size() - 1 - spaces] == u' ') {
                        ++spaces;
                    }
                    line.remove_suffix(spaces);
                    going = entry(line, trim ? openWidth - openTrailing : openWidth);
                    open.clear();
                    if (!going) {
                        return false;
                    }
                }
                // One CR LF per line feed: the empty lines between paragraphs stay.
                going = entry(given, 0);
                return going;
            }
            // The line being filled: [first, end) of the entry, `used` wide, `tokens` tokens,
            // the last a space run `trailing` wide from `lastStart` on, or trailing -1.
            std::size_t first = 0;
            std::size_t end = 0;
            std::size_t tokens = 0;
            std::size_t lastStart = 0;
            int trailing = -1;
            int used = 0;
            auto closeLine = [&](std::size_t keep) {
                const bool trim = tokens > keep && trailing >= 0;
                return entry(given.substr(first, (trim ? lastStart : end) - first),
                             trim ? used - trailing : used);
            };
            EntryTokens cursor(given);
            std::u16string_view token;
            TokenKind kind = TokenKind::Word;
            while (cursor.Next(token, kind)) {
                const std::size_t start = std::size_t(token.data() - given.data());
                const bool empty = tokens == 0;
                const int alone = widthOf(token);
                int tokenWidth = alone;
                if (!empty && kind == TokenKind::Word && WidthHasContext(token)) {
                    tokenWidth = measure(given.substr(first, start + token.size() - first)) -
                                 measure(given.substr(first, start - first));
                }
                if (used + tokenWidth <= width || (empty && kind == TokenKind::Word)) {
                    if (empty) {
                        first = start;
                    }
                    end = start + token.size();
                    used += tokenWidth;
                    ++tokens;
                    lastStart = start;
                    trailing = kind == TokenKind::Spaces ? tokenWidth : -1;
                    continue;
                }
                if (empty) {  // an overflowing space run with nothing before it
                    continue;
                }
                if (!closeLine(0) || !entry(u"\r\n", 0)) {
                    going = false;
                    return false;
                }
                used = 0;
                tokens = 0;
                trailing = -1;
                if (kind == TokenKind::Word) {
                    first = start;
                    end = start + token.size();
                    used = alone;  // at the start of a line
                    tokens = 1;
                    lastStart = start;
                }
            }
            if (tokens > 0) {
                open.assign(given.substr(first, end - first));
                openWidth = used;
                openTrailing = trailing;
                openTokens = tokens;
            }
            return true;
        });
    if (going && !open.empty()) {
        entry(open, openWidth);  // a space run at the end stays
    }
}

PreparedLines PrepareLines(std::u16string_view input, const ConversionOptions& options,
                           int blankWidth, int averageWidth, const TextWidthFunction& textWidth,
                           const TextWidthFunction& wrapWidth) {
    PreparedLines prepared;
    prepared.lines = SplitLines(input);
    ExpandTabs(prepared.lines, options.tabWidth, blankWidth, averageWidth, textWidth);
    if (!options.justify) {
        return prepared;
    }
    const TextWidthFunction& measure = wrapWidth ? wrapWidth : textWidth;
    const std::u16string text = Joined(std::span<const std::u16string>(prepared.lines));
    const std::vector<std::u16string_view> tokens = TokenViews(text);
    const std::vector<int> widths = TokenWidths(tokens, measure);
    int widest = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        if (KindOf(tokens[t]) == TokenKind::Word) {
            widest = std::max(widest, widths[t]);
        }
    }
    prepared.width = std::max(options.justifyWidth, widest);
    prepared.lines = Wrap(tokens, prepared.width, widths, measure, &prepared.widths);
    return prepared;
}

std::u16string ReverseWordOrder(std::u16string_view line) {
    std::u16string reversed;
    reversed.reserve(line.size());
    std::size_t end = line.size();
    while (end > 0) {
        const bool space = line[end - 1] == u' ';
        std::size_t start = end;
        while (start > 0 && (line[start - 1] == u' ') == space) {
            --start;
        }
        reversed.append(line.substr(start, end - start));
        end = start;
    }
    return reversed;
}

}  // namespace tazu
