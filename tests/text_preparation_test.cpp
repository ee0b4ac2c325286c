#include <gtest/gtest.h>

#include "TextPreparation.h"
#include "Utf8.h"

namespace tazu {
namespace {

// One unit per code unit: the widths of the cases below are their lengths.
int Length(std::u16string_view text) {
    return static_cast<int>(text.size());
}

// 'x' is 1 wide and a space 4, everything else 0: prefixes of exact widths for tab stops.
int TabWidths(std::u16string_view text) {
    int width = 0;
    for (const char16_t c : text) {
        width += c == u'x' ? 1 : c == u' ' ? 4 : 0;
    }
    return width;
}

std::u16string Xs(int n) {
    return std::u16string(static_cast<std::size_t>(n), u'x');
}
std::u16string Spaces(int n) {
    return std::u16string(static_cast<std::size_t>(n), u' ');
}

TEST(SplitLines, BreakEntriesHoldOneCrLfPerLineFeed) {
    const struct {
        std::u16string text;
        LineList lines;
    } cases[] = {
        {u"a\r\n\r\nb", {u"a", u"\r\n\r\n", u"b"}},
        {u"\r\nx", {u"\r\n", u"x"}},
        {u"a\rb", {u"ab"}},
        {u"a\nb\n", {u"a", u"\r\n", u"b", u"\r\n"}},
        {u"\n\n\n", {u"\r\n\r\n\r\n"}},
        {u"\r", {}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

TEST(ExpandTabs, TabStopsEverySeventyTwoUnits) {
    // tabWidth 8, average width 7, blank width 4: S = 72.
    const struct {
        std::u16string entry;
        std::u16string expanded;
    } cases[] = {
        {Xs(30) + u"\t|", Xs(30) + Spaces(10) + u"|"},
        {Xs(71) + u"\t|", Xs(71) + Spaces(18) + u"|"},  // 1 left is less than a blank
        {Xs(72) + u"\t|", Xs(72) + Spaces(18) + u"|"},
        {u"\t", Spaces(18)},
        // the second tab measures the first as expanded: 30 + 40 + 1 = 71
        {Xs(30) + u"\tx\t", Xs(30) + Spaces(10) + u"x" + Spaces(18)},
        {u"\r\n", u"\r\n"},
    };
    for (const auto& c : cases) {
        LineList lines{c.entry};
        ExpandTabs(lines, 8, 4, 7, TabWidths);
        EXPECT_EQ(lines, LineList{c.expanded});
    }
}

TEST(ExpandTabs, SmallTabWidthsAndDegenerateBlanks) {
    const struct {
        int tabWidth;
        int blankWidth;
        std::u16string expanded;
    } cases[] = {
        {0, 4, u"ab"},     {-3, 4, u"ab"}, {1, 4, u"a b"},
        {8, 1000, u"a b"},  // wider than the distance left and than S: still one space
        {8, 0, u"a b"},     // no blank width to divide by: one space
        {8, -2, u"a b"},
    };
    for (const auto& c : cases) {
        LineList lines{u"a\tb", u""};
        ExpandTabs(lines, c.tabWidth, c.blankWidth, 7, TabWidths);
        EXPECT_EQ(lines, (LineList{c.expanded, u""})) << c.tabWidth << " " << c.blankWidth;
    }
}

// The rule as written: each tab measures the whole prefix before it as it now stands.
// Quadratic, and the reference the expansion must agree with.
std::u16string ExpandByWholePrefixes(std::u16string entry, int tabWidth, int blankWidth,
                                     int averageWidth, const TextWidthFunction& textWidth) {
    const int stop = tabWidth * (averageWidth + 2);
    for (std::size_t p = 0; p < entry.size(); ++p) {
        if (entry[p] != u'\t') {
            continue;
        }
        const int w = textWidth(std::u16string_view(entry).substr(0, p));
        int n = (stop - w % stop) / blankWidth;
        if (n == 0) {
            n = stop / blankWidth;
        }
        entry[p] = u' ';
        entry.insert(p, static_cast<std::size_t>(std::max(n, 1) - 1), u' ');
    }
    return entry;
}

// Widths that hang on what comes before, as digit shapes and joining do: a digit is 3 wide
// after an Arabic letter (the nearest strong character before it) and 1 otherwise, an
// Arabic letter 2 (3 when it joins the letter before it), a space 4, a Latin letter 1.
int ContextWidths(std::u16string_view text) {
    int width = 0;
    bool afterArabic = false;
    char16_t previous = 0;
    for (const char16_t c : text) {
        const bool arabic = c >= 0x0620 && c <= 0x064A;
        if (c >= u'0' && c <= u'9') {
            width += afterArabic ? 3 : 1;
        } else if (arabic) {
            width += previous >= 0x0620 && previous <= 0x064A ? 3 : 2;
            afterArabic = true;
        } else if (c == u' ') {
            width += 4;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            width += 1;
            afterArabic = false;
        }
        previous = c;
    }
    return width;
}

// Measured piece by piece, the expansion is the same as measuring every whole prefix, also
// where a piece's widths hang on the line before it.
TEST(ExpandTabs, PiecesMeasureAsTheWholePrefixes) {
    const std::u16string cases[] = {
        u"\u0628\u064A\u062A\t12\t34\tab\t56",
        u"\t\t\u0628\t\t7\t",
        u"ab\t\u0628\u0628 \t9\u0628\t0",
        u"\u0628\t\t\t\t1\t2\t3",
        u"12\t\u0628x\t34",
        u"x \t \u0628\u0628\u0628\u0628\u0628\u0628\t  8 8\t",
    };
    for (const std::u16string& entry : cases) {
        for (int tabWidth : {2, 3, 8}) {
            LineList lines{entry};
            ExpandTabs(lines, tabWidth, 4, 5, ContextWidths);
            EXPECT_EQ(lines[0], ExpandByWholePrefixes(entry, tabWidth, 4, 5, ContextWidths))
                << tabWidth;
        }
    }
}

TEST(TokenizeForWrap, WordsSpaceRunsAndLineFeedRuns) {
    const struct {
        std::u16string text;
        TokenList tokens;
    } cases[] = {
        {u"ab  cd\n\nef ", {u"ab", u"  ", u"cd", u"\n\n", u"ef", u" "}},
        {u"a\r\nb", {u"a", u"\n", u"b"}},
        {u"a\rb", {u"ab"}},  // CR neither ends nor joins
        {u" \n a", {u" ", u"\n", u" ", u"a"}},
        {u"a \n", {u"a", u" ", u"\n"}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenizeForWrap(c.text), c.tokens);
    }
    EXPECT_EQ(KindOf(u"  "), TokenKind::Spaces);
    EXPECT_EQ(KindOf(u"\n"), TokenKind::LineFeeds);
    EXPECT_EQ(KindOf(u"x"), TokenKind::Word);
}

TEST(WidestWord, OnlyWordsCount) {
    EXPECT_EQ(WidestWord({u"ab", u"      ", u"abcd", u"\n\n\n\n\n", u"abc"}, Length), 4);
    EXPECT_EQ(WidestWord({u"   ", u"\n"}, Length), 0);
    EXPECT_EQ(WidestWord({}, Length), 0);
}

TEST(WrapTokens, GreedyFill) {
    const struct {
        std::u16string text;
        int width;
        LineList lines;
    } cases[] = {
        // width of the widest word: one word a line, the dropped spaces leave no trace
        {u"aa bb cc", 2, {u"aa", u"\r\n", u"bb", u"\r\n", u"cc"}},
        {u"aa bb cc", 5, {u"aa bb", u"\r\n", u"cc"}},
        {u"aa bb", 5, {u"aa bb"}},
        // the only token before the overflowing word is a narrower space run: empty entry
        {u"\n  xxx", 3, {u"\r\n", u"", u"\r\n", u"xxx"}},
        // a space run wider than the width at the start, or after a line feed, is dropped
        {u"    ab", 2, {u"ab"}},
        {u"ab\n    cd", 2, {u"ab", u"\r\n", u"cd"}},
        // a line feed drops a closing space run unless it is the line's only token
        {u"ab \ncd", 10, {u"ab", u"\r\n", u"cd"}},
        {u" \ncd", 10, {u" ", u"\r\n", u"cd"}},
        // one CR LF per line feed: the empty lines stay
        {u"a\n\n\nb", 10, {u"a", u"\r\n\r\n\r\n", u"b"}},
        {u"\n\nab", 10, {u"\r\n\r\n", u"ab"}},
        {u"ab ", 10, {u"ab "}},  // a space run at the very end stays
        {u"", 10, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapTokens(TokenizeForWrap(c.text), c.width, Length), c.lines)
            << std::string(c.text.begin(), c.text.end()) << " / " << c.width;
    }
}

TEST(WrapTokens, AWordWiderThanTheWidthStartsItsOwnLine) {
    EXPECT_EQ(WrapTokens(TokenizeForWrap(u"abcd ef"), 2, Length),
              (LineList{u"abcd", u"\r\n", u"ef"}));
}

// Letters 10 wide, spaces 5; a digit 8 wide where no letter stands before it in the text
// measured, 10 after one (as context digits take the national shapes at a line's start and
// the European ones after a Latin word).
int ContextDigitWidths(std::u16string_view text) {
    int width = 0;
    bool afterLetter = false;
    for (const char16_t c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        width += c == u' ' ? 5 : digit && !afterLetter ? 8 : 10;
        afterLetter = afterLetter || (c >= u'a' && c <= u'z');
    }
    return width;
}

TEST(WrapTokens, AWordWithDigitsIsMeasuredAfterTheLineBeforeIt) {
    // Alone, "12" is 16 wide, so "ab 12" would seem to be 41; drawn in its line it is 45.
    const TokenList tokens{u"ab", u" ", u"12"};
    EXPECT_EQ(WrapTokens(tokens, 44, ContextDigitWidths), (LineList{u"ab", u"\r\n", u"12"}));
    EXPECT_EQ(WrapTokens(tokens, 45, ContextDigitWidths), (LineList{u"ab 12"}));
    // At the start of a line it is measured alone.
    EXPECT_EQ(WrapTokens({u"12", u" ", u"ab"}, 41, ContextDigitWidths), (LineList{u"12 ab"}));
}

TEST(PrepareLines, JustifyWrapsTheWholeTextToTheEffectiveWidth) {
    ConversionOptions options;
    options.justify = false;
    PreparedLines plain = PrepareLines(u"a\r\n\r\nb\tc", options, 1, 0, Length);
    EXPECT_EQ(plain.lines, (LineList{u"a", u"\r\n\r\n", u"b" + Spaces(15) + u"c"}));

    options.justify = true;
    PreparedLines justified = PrepareLines(u"a\r\n\r\nb", options, 1, 0, Length);
    EXPECT_EQ(justified.lines, (LineList{u"a", u"\r\n\r\n", u"b"}));
    EXPECT_EQ(justified.width, 1);  // justifyWidth 0: the widest word

    const struct {
        int justifyWidth;
        int width;
        LineList lines;
        std::vector<int> widths;  // as measured, without the space dropped at a break
    } cases[] = {
        {0, 5, {u"aaaaa", u"\r\n", u"bb cc"}, {5, 0, 5}},
        {-40, 5, {u"aaaaa", u"\r\n", u"bb cc"}, {5, 0, 5}},
        {8, 8, {u"aaaaa bb", u"\r\n", u"cc"}, {8, 0, 2}},
        {100, 100, {u"aaaaa bb cc"}, {11}},
    };
    for (const auto& c : cases) {
        options.justifyWidth = c.justifyWidth;
        PreparedLines prepared = PrepareLines(u"aaaaa bb cc", options, 1, 0, Length);
        EXPECT_EQ(prepared.width, c.width);
        EXPECT_EQ(prepared.lines, c.lines) << c.justifyWidth;
        EXPECT_EQ(prepared.widths, c.widths) << c.justifyWidth;
    }
    // The wrap measures with its own function where one is given.
    const auto doubled = [](std::u16string_view text) { return 2 * Length(text); };
    options.justifyWidth = 10;
    const PreparedLines wrapped = PrepareLines(u"aaa bb cc", options, 1, 0, Length, doubled);
    EXPECT_EQ(wrapped.lines, (LineList{u"aaa", u"\r\n", u"bb cc"}));
    EXPECT_EQ(wrapped.widths, (std::vector<int>{6, 0, 10}));
    EXPECT_TRUE(PrepareLines(u"", options, 1, 0, Length).lines.empty());
}

TEST(PrepareLines, TabsAreExpandedBeforeWrapping) {
    ConversionOptions options;
    options.justify = true;
    options.tabWidth = 1;
    EXPECT_EQ(PrepareLines(u"ab\tcd", options, 1, 0, Length).lines,
              (LineList{u"ab", u"\r\n", u"cd"}));
}

TEST(ReverseWordOrder, PiecesInReverseOrderEachUnchanged) {
    const struct {
        std::u16string line;
        std::u16string reversed;
    } cases[] = {
        {u"w1  w2 w3", u"w3 w2  w1"},
        {u"abc", u"abc"},
        {u"  x", u"x  "},
        {u"a\tb c", u"c a\tb"},  // a tab is a word character
        {u" ", u" "},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReverseWordOrder(c.line), c.reversed);
    }
}

}  // namespace
// Entry by entry, the lines are those of the whole list, whatever line ends and tabs.
TEST(ForEachPreparedLine, GivesTheEntriesOfPrepareLines) {
    const std::u16string texts[] = {
        u"",         u"a",        u"a\nb",     u"\n\nab\n",   u"a\r\nb\r\n\r\n",
        u"a\rb",     u"\r\n\r\n", u"\r",       u"x\r\r\ny\n", u"\tab\tc\n\td",
        u"a\n\r\nb", u"\n",       u"\r\r\n\n", u"ab\t\r\tcd", u"\u0633\t\u0644\r\n",
    };
    for (const std::u16string& text : texts) {
        for (const int tabWidth : {-1, 0, 1, 2, 8}) {
            ConversionOptions options;
            options.tabWidth = tabWidth;
            LineList given;
            ForEachPreparedLine(text, options, 1, 0, Length, [&](std::u16string_view entry) {
                given.emplace_back(entry);
                return true;
            });
            EXPECT_EQ(given, PrepareLines(text, options, 1, 0, Length).lines)
                << "tab width " << tabWidth;
        }
    }
    // Stopped by the caller, no entry comes after.
    int calls = 0;
    ForEachPreparedLine(u"a\nb\nc", ConversionOptions{}, 1, 0, Length, [&](std::u16string_view) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1);
}

// Justified, a line at a time: the width and the entries, with their measured widths, are
// those of the whole list, whatever line ends, tabs, space runs and widths.
TEST(ForEachJustifiedLine, GivesTheEntriesOfPrepareLines) {
    const std::u16string texts[] = {
        u"",
        u"a",
        u"aaaaa bb cc",
        u"aaa bb cc dd  eeeeeee f",
        u"  ab   cd  ",
        u"a\r\n\r\nb",
        u"ab 12 cd\n\n\n34 ab",
        u"\n\nab cd\n",
        u"x\r\r\ny z\tw\n",
        u"aaaaaaaaaaaa b",
        u"a      b",
        u"ab  \ncd  ",
        u"\u0633\u0644\u0627\u0645 12 \u0639\u0644\u064A\u0643\u0645   3",
    };
    const TextWidthFunction measures[] = {Length, ContextDigitWidths};
    for (const std::u16string& text : texts) {
        for (const int justifyWidth : {0, 3, 7, 12}) {
            for (const TextWidthFunction& measure : measures) {
                ConversionOptions options;
                options.justify = true;
                options.justifyWidth = justifyWidth;
                options.tabWidth = 2;
                const PreparedLines prepared = PrepareLines(text, options, 1, 0, Length, measure);
                std::vector<int> tokenWidths;
                const int width =
                    JustificationWidth(text, options, 1, 0, Length, measure, &tokenWidths);
                EXPECT_EQ(width, prepared.width) << Utf16ToUtf8(text);
                // With the first pass's widths, and measuring again.
                for (const bool remembered : {true, false}) {
                    LineList lines;
                    std::vector<int> widths;
                    ForEachJustifiedLine(
                        text, options, width, 1, 0, Length, measure,
                        remembered ? std::span<const int>(tokenWidths) : std::span<const int>(),
                        [&](std::u16string_view entry, int entryWidth) {
                            lines.emplace_back(entry);
                            widths.push_back(entryWidth);
                            return true;
                        });
                    EXPECT_EQ(lines, prepared.lines)
                        << Utf16ToUtf8(text) << " width " << justifyWidth;
                    EXPECT_EQ(widths, prepared.widths)
                        << Utf16ToUtf8(text) << " width " << justifyWidth;
                }
            }
        }
    }
}

}  // namespace tazu
