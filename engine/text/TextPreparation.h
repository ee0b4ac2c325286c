// Text preparation for the layout conversion: the input becomes a line list (lines split at
// line feeds, tabs expanded by measured width, and, when justifying, the whole text wrapped
// greedily to a width), and converted lines can have their word order reversed.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionOptions.h"

namespace tazu {

// The width of a text in the conversion font, in device units; 0 for the empty text.
using TextWidthFunction = std::function<int(std::u16string_view)>;

// Entries of two kinds: a break entry is one or more CR LF pairs and begins with CR; every
// other entry, the empty one included, is a text entry holding neither CR nor LF.
using LineList = std::vector<std::u16string>;

inline bool IsBreakEntry(std::u16string_view entry) {
    return !entry.empty() && entry.front() == u'\r';
}

// Tokens for wrapping: a word (no space, tab, LF or CR), a space run or a line-feed run. A
// token's kind is the kind of its first code unit.
using TokenList = std::vector<std::u16string>;

enum class TokenKind {
    Word,
    Spaces,
    LineFeeds,
};

TokenKind KindOf(std::u16string_view token);

LineList SplitLines(std::u16string_view text);

// Tab stops lie every tabWidth × (averageWidth + 2) units; tabWidth 1 makes each tab one
// space, 0 or less deletes tabs. A tab always yields at least one space; with a blank width
// of 0 it yields exactly one.
void ExpandTabs(LineList& lines, int tabWidth, int blankWidth, int averageWidth,
                const TextWidthFunction& textWidth);

TokenList TokenizeForWrap(std::u16string_view text);

int WidestWord(const TokenList& tokens, const TextWidthFunction& textWidth);

// Greedy fill to `width`; a line-feed run becomes a break entry of as many CR LF pairs, so
// empty lines stay. A word with European digits is measured after the tokens before
// it on its line, as their shapes follow the line's strong characters. A space run that overflows a
// line holding no token yet (at the start of the text or after a line feed) is dropped and closes
// nothing; so is a word, which then starts the line instead of leaving an empty entry before it.
LineList WrapTokens(const TokenList& tokens, int width, const TextWidthFunction& textWidth);

struct PreparedLines {
    LineList lines;
    int width = 0;  // with justify on: the effective width, never below the widest word
    // With justify on, per entry: the width the wrap measured for a text entry, 0 for a break.
    std::vector<int> widths;
};

// The entries PrepareLines gives with justify off, one at a time and in order, to `entry`,
// which may stop them by returning false. An entry that needs no change (a line without a
// CR or a tab) is a view of `input`, so a long line is never copied.
void ForEachPreparedLine(std::u16string_view input, const ConversionOptions& options,
                         int blankWidth, int averageWidth, const TextWidthFunction& textWidth,
                         const std::function<bool(std::u16string_view entry)>& entry);

// With justify on, PrepareLines's effective width: the justification width, or the widest
// word's when wider. A first pass over the text, which holds nothing of it but, with
// `tokenWidths`, the width of each word and space run in order, for the second.
int JustificationWidth(std::u16string_view input, const ConversionOptions& options, int blankWidth,
                       int averageWidth, const TextWidthFunction& textWidth,
                       const TextWidthFunction& wrapWidth, std::vector<int>* tokenWidths = nullptr);

// The entries PrepareLines gives with justify on and the effective width `width`, one at
// a time and in order, to `entry` with the width the wrap measured (0 for a break), which
// may stop them by returning false. Only the line being filled is held. `tokenWidths`: the
// first pass's, or empty to measure again.
void ForEachJustifiedLine(
    std::u16string_view input, const ConversionOptions& options, int width, int blankWidth,
    int averageWidth, const TextWidthFunction& textWidth, const TextWidthFunction& wrapWidth,
    std::span<const int> tokenWidths,
    const std::function<bool(std::u16string_view entry, int entryWidth)>& entry);

// Tabs are expanded by `textWidth`; with justify on, the text is wrapped by `wrapWidth`
// (by `textWidth` when none is given).
PreparedLines PrepareLines(std::u16string_view input, const ConversionOptions& options,
                           int blankWidth, int averageWidth, const TextWidthFunction& textWidth,
                           const TextWidthFunction& wrapWidth = nullptr);

// The words (runs of anything but U+0020) and space runs of `line`, in reverse order.
std::u16string ReverseWordOrder(std::u16string_view line);

}  // namespace tazu
