#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "Convert.h"
#include "FakeFont.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "JoinedForms.h"
#include "LayoutConversion.h"
#include "MessageTexts.h"
#include "Presets.h"
#include "SettingsWord.h"
#include "Utf8.h"

namespace tazu {
namespace {

constexpr SettingsWord kGeneralPreset = 0x2030;
constexpr SettingsWord kFlashPreset = 0x2032;

std::string Printable(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// The lines of a converted text.
std::vector<std::u16string> SplitAtCrLf(std::u16string_view text) {
    std::vector<std::u16string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(u"\r\n", start);
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::u16string_view::npos) {
            return lines;
        }
        start = end + 2;
    }
}

class LayoutConversionTest : public ::testing::Test {
  protected:
    LayoutConversionTest() {
        options.fontFace = u"DejaVu Sans";
        SetObserver();
    }

    void SetObserver() {
        conversion.SetLineObserver(
            [this](std::u16string_view, const LineLayout& layout, std::u16string_view) {
                std::vector<GlyphId>& ids = shaped.emplace_back();
                for (const Glyph& glyph : layout.Glyphs()) {
                    ids.push_back(glyph.id);
                }
            });
    }

    std::u16string Run(std::u16string_view input) {
        messages.clear();
        shaped.clear();
        std::u16string output;
        conversion.Run(input, options, output, messages);
        return output;
    }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
    ConversionOptions options;
    Messages messages;
    std::vector<std::vector<GlyphId>> shaped;  // each converted line's glyphs, left to right
};

TEST_F(LayoutConversionTest, ErrorsComeBackAsMessagesAndNothingIsAppended) {
    const struct {
        std::u16string face;
        bool namesFace;
    } cases[] = {{u"", false}, {u"No Such Font 123", true}};
    for (const auto& c : cases) {
        options.fontFace = c.face;
        EXPECT_EQ(Run(u"\u0628\u0633\u0645"), u"");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, MessageKind::Error);
        if (!c.namesFace) {
            EXPECT_EQ(MessageText(messages[0]), kNoFaceMessage);
        } else {
            EXPECT_NE(MessageText(messages[0]).find(c.face), std::u16string::npos);
        }
    }
    EXPECT_EQ(conversion.CurrentFont(), nullptr);
}

TEST_F(LayoutConversionTest, EmptyInputGivesNothingAndNoMessage) {
    EXPECT_EQ(Run(u""), u"");
    EXPECT_TRUE(messages.empty());
}

TEST_F(LayoutConversionTest, BreakOnlyInputKeepsItsBreaksJustifiedOrNot) {
    for (const bool justify : {false, true}) {
        options.justify = justify;
        EXPECT_EQ(Run(u"\r\n\r\n\r\n"), u"\r\n\r\n\r\n");
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(LayoutConversionTest, JustifiedTextKeepsItsEmptyLines) {
    options.justify = true;
    options.justifyWidth = 300;
    const std::vector<std::u16string> lines =
        SplitAtCrLf(Run(u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645\n\n"
                        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0], u"");
    EXPECT_EQ(lines[1], u"");
    EXPECT_NE(lines[2], u"");
}

TEST_F(LayoutConversionTest, AnArabicLineComesOutAsItsJoinedFormsInVisualOrder) {
    // seen lam alef meem: initial seen, final lam-alef, isolated meem (alef joins nothing
    // after it), whose glyph is shared with the base letter
    options.preserveSpaces = false;
    EXPECT_EQ(Run(u"\u0633\u0644\u0627\u0645"), u"\u0645\uFEFC\uFEB3");
    EXPECT_TRUE(messages.empty());
    options.reverseLetters = true;
    EXPECT_EQ(Run(u"\u0633\u0644\u0627\u0645"), u"\uFEB3\uFEFC\u0645");
    options.keepJoinedLetters = true;  // no ligature: lam and alef apart
    EXPECT_EQ(Run(u"\u0633\u0644\u0627\u0645"), u"\uFEB3\uFEE0\uFE8E\u0645");
}

TEST_F(LayoutConversionTest, MissingGlyphWarningIsSetAndClearedByTheNextConvert) {
    const LayoutStage stage = conversion.Stage();
    ConversionResult lacking = Convert(u"\u0628 \u4E00", options, stage);
    EXPECT_FALSE(lacking.text.empty());  // still converted
    EXPECT_EQ(WarningLine(lacking.messages), kMissingGlyphsWarning);
    ConversionResult fine = Convert(u"\u0628 \u0628", options, stage);
    EXPECT_TRUE(fine.messages.empty());
}

TEST_F(LayoutConversionTest, MissingGlyphWarningFollowsTheFontsIndicesOfEachText) {
    // One conversion after another in the same font, so code units seen before come again
    // beside new ones; the warning is what the font's indices of the whole text say.
    const std::u16string texts[] = {
        u"\u0628\u0633\u0645 AutoCAD 12",
        u"\u0628 \u4E00",
        u"\u4E00\u4E00",  // a lacking code unit seen before still lacks
        u"\u0628\u0633\u0645 \u0644\u0627",
        u"x \U0001F600 y",  // a surrogate pair
        u"\u0628\u0633\u0645 \u4E01",
        u"\u0633\u0645",
        u"\xD83D a",  // a lone surrogate
    };
    for (const std::u16string& text : texts) {
        Run(text);
        const Font& font = *conversion.CurrentFont();
        std::vector<GlyphId> indices;
        ASSERT_TRUE(font.GlyphIndices(text, true, indices));
        const bool lacking = std::count(indices.begin(), indices.end(), kMissingGlyph) > 0;
        const bool warned =
            WarningLine(messages).find(kMissingGlyphsWarning) != std::u16string::npos;
        EXPECT_EQ(warned, lacking) << Printable(text);
    }
}

TEST_F(LayoutConversionTest, TextWidthIsTheSumOfTheAdvancesOfOneLayoutPass) {
    // Widths come back from memory once measured; they must stay what one pass of the line
    // layout gives, for words and for whole lines, short and long.
    const std::u16string texts[] = {
        u"\u0643\u062A\u0627\u0628",
        u" ",
        u"   ",
        u"AutoCAD",
        u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 12 "
        u"\u0648\u0631\u062D\u0645\u0629 (\u0627\u0644\u0644\u0647)",
        u"\u0628\u0631\u0646\u0627\u0645\u062C AutoCAD \u064A\u062F\u0639\u0645 "
        u"\u0627\u0644\u0646\u0635 \u0627\u0644\u0639\u0631\u0628\u064A \u0641\u064A "
        u"\u0627\u0644\u0631\u0633\u0645 \u0627\u0644\u0647\u0646\u062F\u0633\u064A "
        u"3DS Max 2024 \u0648\u063A\u064A\u0631\u0647\u0627 \u0645\u0646 "
        u"\u0627\u0644\u0628\u0631\u0627\u0645\u062C",
    };
    for (const bool justify : {false, true}) {
        options.justify = justify;
        options.justifyWidth = 300;
        Run(u"\u0628");
        HarfBuzzScriptEngine plainEngine;
        LineLayout plain(plainEngine);
        LayoutFont plainFont;
        plainFont.handle = conversion.CurrentFont()->HarfBuzzFont();
        ConversionOptions plainOptions = options;
        plainOptions.justify = false;
        for (int pass = 0; pass < 2; ++pass) {  // measured, then remembered
            for (const std::u16string& text : texts) {
                ASSERT_TRUE(plain.LayoutLine(plainFont, text, plainOptions, 0));
                int expected = 0;
                for (const Glyph& glyph : plain.Glyphs()) {
                    expected += glyph.advance;
                }
                EXPECT_EQ(conversion.TextWidth(text), expected) << Printable(text);
            }
        }
    }
}

// Tabs are expanded by measuring each piece once, not each whole prefix: in real fonts,
// with digits whose shapes follow the letters before the tab, the line converts exactly as
// it does with its tabs expanded by the whole-prefix rule.
TEST_F(LayoutConversionTest, TabsConvertAsWholePrefixesWouldExpandThem) {
    const std::u16string lines[] = {
        u"\u0643\u062A\u0627\u0628\t123\t\u0642\u0644\u0645\t45 abc\t(6)",
        u"abc\t\u0628\u064A\u062A\t\t789\t\u0644\u0627",
        u"\t\u0633\u0644\u0627\u0645 12\t34\t\u0639\u0644\u064A\u0643\u0645\t",
    };
    for (const char16_t* face : {u"DejaVu Sans", u"Amiri"}) {
        options.fontFace = face;
        options.preserveSpaces = false;
        options.tabWidth = 3;
        Run(u"\u0628");  // selects the font the widths are measured in
        ASSERT_TRUE(messages.empty());
        const int blank = conversion.TextWidth(u" ");
        ASSERT_GT(blank, 0);
        const int average = conversion.CurrentFont()->AverageWidth();
        for (const std::u16string& line : lines) {
            std::u16string expanded = line;
            const int stop = options.tabWidth * (average + 2);
            for (std::size_t p = 0; p < expanded.size(); ++p) {
                if (expanded[p] != u'\t') {
                    continue;
                }
                const int w = conversion.TextWidth(std::u16string_view(expanded).substr(0, p));
                int n = (stop - w % stop) / blank;
                n = std::max(n == 0 ? stop / blank : n, 1);
                expanded.replace(p, 1, static_cast<std::size_t>(n), u' ');
            }
            EXPECT_EQ(Run(line), Run(expanded)) << Printable(line);
        }
    }
}

// A long line with preserved spaces is laid out in pieces to bound its memory; the pieces
// must give exactly the text the whole line gives, in every font, direction and option that
// allows them.
TEST_F(LayoutConversionTest, LongLinesInPiecesConvertAsWholeLines) {
    const std::u16string words[] = {u"\u0633\u0644\u0627\u0645",
                                    u"\u0639\u0644\u064A\u0643\u0645",
                                    u"(\u0645\u0646)",
                                    u"\u0627\u0644\u0644\u0647",
                                    u"123",
                                    u"\u0644\u0627",
                                    u"abc",
                                    u"\u0628\u064E\u064A\u0652\u062A",
                                    u"\u0661\u0662",
                                    u"[x]",
                                    u"\u0643\u062A\u0627\u0628",
                                    u"Tazu,",
                                    u"\u0641\u064A"};
    std::u16string line;
    for (int i = 0; i < 400; ++i) {
        line += words[(i * 7) % 13];
        line += (i % 11 == 10) ? u"  " : u" ";
    }
    struct Variant {
        std::uint16_t embedding;
        bool reverseWords;
        bool joinEnds;
        bool ignoreOrder;
    };
    const Variant variants[] = {
        {1, false, false, false}, {0, false, false, false}, {1, true, true, false},
        {0, true, false, true},   {1, false, true, true},
    };
    for (const char16_t* face : {u"DejaVu Sans", u"Amiri", u"Noto Sans Arabic"}) {
        for (const Variant& v : variants) {
            options.fontFace = face;
            options.embedding = v.embedding;
            options.reverseWords = v.reverseWords;
            options.joinFirstToPrevious = v.joinEnds;
            options.joinLastToNext = v.joinEnds;
            options.ignoreRightLeftOrder = v.ignoreOrder;
            conversion.SetLongLinePiece(0);
            const std::u16string whole = Run(line);
            ASSERT_FALSE(whole.empty());
            conversion.SetLongLinePiece(40);
            conversion.SetLineObserver({});
            messages.clear();
            std::u16string pieces;
            conversion.Run(line, options, pieces, messages);
            const auto [differs, _] =
                std::mismatch(pieces.begin(), pieces.end(), whole.begin(), whole.end());
            EXPECT_TRUE(pieces == whole)
                << Printable(face) << " embedding " << v.embedding << " reverseWords "
                << v.reverseWords << " ignoreOrder " << v.ignoreOrder << ": differs at "
                << (differs - pieces.begin()) << " of " << pieces.size() << "/" << whole.size();
            SetObserver();
        }
    }
}

// Without preserved spaces a right-to-left line is cut inside runs of Arabic letters, and
// the pieces' texts are put back in the whole line's order: lines of every mix, with
// bracket pairs and explicit directions reaching across many words, must come out as the
// whole line does, with spaces as spaces or preserved.
TEST_F(LayoutConversionTest, LongLinesWithSpacesAsSpacesConvertAsWholeLines) {
    const std::u16string arabic[] = {
        u"\u0633\u0644\u0627\u0645",       u"\u0639\u0644\u064A\u0643\u0645",
        u"\u0627\u0644\u0644\u0647",       u"\u0644\u0627",
        u"\u0628\u064E\u064A\u0652\u062A", u"\u0641\u064A"};
    const std::u16string others[] = {u"123",
                                     u"abc",
                                     u"\u0661\u0662",
                                     u"(\u0645\u0646)",
                                     u"[x]",
                                     u"Tazu,",
                                     u"\u061F",
                                     u"\u060C",
                                     u"\u05E9\u05DC\u05D5\u05DD",
                                     u"\u0710\u0712",
                                     u"\u200D\u0628",
                                     u"12.5%",
                                     u"\u2329\u0628\u3009"};
    // `every` words of Arabic, then one of the others in turn; `open` and `close` are put
    // before the words at those positions.
    auto makeLine = [&](int every, int open, std::u16string_view opening, int close,
                        std::u16string_view closing) {
        std::u16string line;
        for (int i = 0; i < 600; ++i) {
            if (i == open) {
                line += opening;
            }
            if (i == close) {
                line += closing;
            }
            line += every > 0 && i % every == every - 1 ? others[(i / every) % 13]
                                                        : arabic[(i * 5) % 6];
            line += (i % 17 == 16) ? u"  " : u" ";
        }
        return line;
    };
    const std::u16string lines[] = {
        makeLine(0, -1, u"", -1, u""),
        makeLine(3, -1, u"", -1, u""),
        makeLine(1, -1, u"", -1, u""),
        makeLine(7, 20, u"abc (def ", 400, u"ghi) jk "),    // a pair around most of the line
        makeLine(7, 20, u"[", 400, u"} "),                  // brackets that do not pair
        makeLine(7, 20, u"( ", 400, u"( "),                 // openings only
        makeLine(7, 20, u"( abc [def ", 400, u"ghi] jk "),  // a pair over an opening alone
        makeLine(9, 30, u"\u202A", 300, u"\u202C"),         // an embedding
        makeLine(9, 30, u"\u2067abc ", 300, u"\u2069"),     // an isolate
    };
    struct Variant {
        std::uint16_t embedding;
        bool preserveSpaces;
        bool visualOrder;
        bool reverseWords;
        bool joinEnds;
        bool ignoreOrder;
        bool ignoreNeutrals;
        bool keepBrackets;
    };
    const Variant variants[] = {
        {1, false, false, false, false, false, false, false},
        {1, false, false, true, true, false, false, false},
        {1, false, false, false, false, true, false, false},
        {1, false, false, false, false, false, true, true},
        {1, false, true, false, false, false, false, false},
        {1, false, true, false, true, false, true, false},
        {0, false, false, false, false, false, false, false},
        {0, false, true, false, false, false, false, false},
        // Preserved spaces are cut too, and must not be across pairs and embeddings either.
        {1, true, false, false, false, false, false, false},
        {0, true, false, true, false, false, false, false},
    };
    for (const char16_t* face : {u"DejaVu Sans", u"Amiri", u"Noto Sans Arabic"}) {
        for (const Variant& v : variants) {
            options.fontFace = face;
            options.embedding = v.embedding;
            options.preserveSpaces = v.preserveSpaces;
            options.bidiVisualOrder = v.visualOrder;
            options.reverseWords = v.reverseWords;
            options.joinFirstToPrevious = v.joinEnds;
            options.joinLastToNext = v.joinEnds;
            options.ignoreRightLeftOrder = v.ignoreOrder;
            options.ignoreDigitOrder = v.ignoreNeutrals;
            options.ignoreSymbolOrder = v.ignoreNeutrals;
            options.keepBracketDirection = v.keepBrackets;
            for (std::size_t n = 0; n < std::size(lines); ++n) {
                conversion.SetLineObserver({});
                conversion.SetLongLinePiece(0);
                messages.clear();
                std::u16string whole;
                conversion.Run(lines[n], options, whole, messages);
                ASSERT_FALSE(whole.empty());
                for (const std::size_t piece : {20, 150}) {
                    conversion.SetLongLinePiece(piece);
                    messages.clear();
                    std::u16string pieces;
                    conversion.Run(lines[n], options, pieces, messages);
                    const auto [differs, _] =
                        std::mismatch(pieces.begin(), pieces.end(), whole.begin(), whole.end());
                    EXPECT_TRUE(pieces == whole)
                        << Printable(face) << " line " << n << " piece " << piece << " embedding "
                        << v.embedding << " visual " << v.visualOrder << " reverseWords "
                        << v.reverseWords << " ignoreOrder " << v.ignoreOrder << ": differs at "
                        << (differs - pieces.begin()) << " of " << pieces.size() << "/"
                        << whole.size();
                }
            }
        }
    }
    SetObserver();

    // The pieces are what is laid out: the layout never holds the whole line.
    for (const bool visualOrder : {false, true}) {
        LayoutConversion fresh{*fonts, engine};
        fresh.SetLongLinePiece(150);
        options = {};
        options.fontFace = u"DejaVu Sans";
        options.preserveSpaces = false;
        options.bidiVisualOrder = visualOrder;
        std::u16string output;
        fresh.Run(lines[1], options, output, messages);
        ASSERT_FALSE(output.empty());
        EXPECT_LT(fresh.Layout().GlyphCapacity(), int(lines[1].size() / 4));
    }
}

// A long line with no place to cut it into pieces is laid out a part at a time, its long
// runs cut where HarfBuzz says both sides shape as in the whole run: the text is the whole
// line's, in fonts with many contextual forms too, and the layout never holds all of it.
TEST(LongLineParts, GiveTheWholeLinesText) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
    auto repeated = [](std::u16string_view unit, std::u16string_view before, int times,
                       std::u16string_view after) {
        std::u16string line(before);
        for (int i = 0; i < times; ++i) {
            line += unit;
        }
        return line + std::u16string(after);
    };
    const std::u16string words = u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 ";
    const struct {
        const char* name;
        std::u16string line;
    } lines[] = {
        {"no spaces",
         repeated(u"\u0633\u0644\u0627\u0645\u0639\u0644\u064A\u0643\u0645", u"", 200, u"")},
        {"only spaces", repeated(u" ", u"", 1500, u"")},
        {"double spaces", repeated(u"\u0633\u0644\u0627\u0645  \u0644\u0627  ", u"", 150, u"")},
        {"brackets around", repeated(words, u"(", 150, u")")},
        {"a leading embedding", repeated(words, u"\u202B", 150, u"")},
        {"Latin", repeated(u"hello world ", u"", 150, u"")},
        {"Latin without spaces", repeated(u"helloworld", u"", 150, u"")},
        {"diacritised", repeated(u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C "
                                 u"\u0639\u064E\u0644\u064E\u064A\u0652\u0643\u064F\u0645\u0652 ",
                                 u"", 100, u"")},
        {"a letter joined through many marks",
         repeated(u"\u0628\u064E", u"", 30, u"") + std::u16string(40, u'\u0652') +
             u"\u0633\u0644\u0627 \u0633\u0644\u0627\u0645 \u061F "},
        {"mixed",
         repeated(
             u"\u0627\u0644\u0644\u0647 (abc 12) \u0644\u0644\u0647\u060C \u0661\u0662 \U0001F600 ",
             u"[", 60, u"]")},
    };
    const struct {
        const char* name;
        bool preserveSpaces;
        bool reverseLetters;
        std::uint16_t embedding;
    } variants[] = {
        {"initial", true, false, 1},
        {"spaces as spaces", false, false, 1},
        {"reversed letters", true, true, 1},
        {"left to right", true, false, 0},
    };
    for (const char16_t* face : {u"DejaVu Sans", u"Amiri", u"Noto Naskh Arabic", u"KacstOne"}) {
        for (const auto& line : lines) {
            for (const auto& v : variants) {
                ConversionOptions options;
                options.fontFace = face;
                options.preserveSpaces = v.preserveSpaces;
                options.reverseLetters = v.reverseLetters;
                options.embedding = v.embedding;
                Messages wholeMessages;
                std::u16string whole;
                conversion.SetLongLinePiece(0);
                conversion.Run(line.line, options, whole, wholeMessages);
                ASSERT_FALSE(whole.empty()) << line.name;
                Messages messages;
                std::u16string parts;
                conversion.SetLongLinePiece(64);
                conversion.Run(line.line, options, parts, messages);
                EXPECT_EQ(Printable(parts), Printable(whole))
                    << Utf16ToUtf8(face) << ", " << line.name << ", " << v.name;
                EXPECT_EQ(messages, wholeMessages) << line.name;
            }
        }
    }
    // Parts of 16 code units: the glyph arrays are never much more.
    LayoutConversion fresh{*fonts, engine};
    fresh.SetLongLinePiece(64);
    ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    Messages messages;
    std::u16string output;
    fresh.Run(lines[0].line, options, output, messages);
    ASSERT_FALSE(output.empty());
    EXPECT_LT(fresh.Layout().GlyphCapacity(), 1000);

    // With a drain, the converted text goes there as it is made, in order, and only the
    // last of it stays in the output.
    std::u16string text;
    for (int i = 0; i < 300; ++i) {
        text += lines[i % std::size(lines)].line + (i % 7 == 0 ? u"\r\n\r\n" : u"\r\n");
    }
    conversion.SetLongLinePiece(64);
    std::u16string undrained;
    conversion.Run(text, options, undrained, messages);
    std::u16string drained;
    conversion.SetOutputDrain([&](std::u16string_view part) { drained += part; });
    std::u16string rest = u"before";
    conversion.Run(text, options, rest, messages);
    conversion.SetOutputDrain({});
    EXPECT_LT(rest.size(), undrained.size() / 4);
    ASSERT_EQ(rest.substr(0, 6), u"before");
    EXPECT_EQ(Printable(drained + rest.substr(6)), Printable(undrained));
}

// Where a piece ends the line, or a cut falls next to a character that takes its script
// or its font's shaping from the text around it, the pieces must still give exactly the
// whole line's text: neutrals of a strong direction (the Arabic question mark, the tatweel,
// a right-to-left mark) after the last space, a supplementary character next to a space,
// a run of letters the font lacks, and the cases the differential fuzzer found.
TEST(LongLinePieces, GiveTheWholeLinesTextAtEveryEnd) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
    auto repeated = [](std::u16string_view word, int times) {
        std::u16string line;
        for (int i = 0; i < times; ++i) {
            line += word;
        }
        return line;
    };
    const std::u16string salam = repeated(u"\u0633\u0644\u0627\u0645 ", 60);
    const SettingsWord flash = Presets()[*FindPreset("flash")].word;
    const struct {
        const char* name;
        std::u16string line;
        std::optional<SettingsWord> settings;  // none: the initial options
        bool visualEmbedding;
        const char16_t* face;
        std::size_t piece;
    } cases[] = {
        {"a question mark and a space", salam + u"\u061F ", {}, false, u"DejaVu Sans", 5},
        {"a tatweel and a space", salam + u"\u0640 ", {}, false, u"DejaVu Sans", 5},
        {"a right-to-left mark, a dollar, a space",
         salam + u"\u200F$ ",
         {},
         false,
         u"DejaVu Sans",
         5},
        {"the same in Amiri", salam + u"\u061F ", {}, false, u"Amiri", 7},
        {"an emoji before a space, left to right",
         repeated(u"abcd ", 60) + u"\u0710\u0712\U0001F600 \U0001EE00",
         {},
         true,
         u"DejaVu Sans",
         5},
        {"a letter the font lacks, two spaces and a mark, Flash", salam + u"\u08A0  \u064B", flash,
         false, u"DejaVu Sans", 5},
        {"found: a tatweel after neutrals",
         u"   \u0642\u064A \u0641\u0643\u0628\t\t,-"
         u"\u0644\u0644\u0647\u0644\u0644\u0647\u0644\u0644\u0647\u0644\u0644\u0647-"
         u"\u064A \u0640  ",
         0x1be76, false, u"DejaVu Sans", 1},
        {"found: a tatweel in brackets", u" \u0640[\u0640 \u0644\u0628\u064E\t", 0x3b28, false,
         u"KacstOne", 1},
        // Shaped with the digit before it, the dollar and its mark come out in the other
        // order: HarfBuzz writes digits without letters left to right.
        {"found: a mark on a dollar after a digit", u"ab ab\u06F4  $\u0670  ab ab", 0x120, false,
         u"DejaVu Sans", 1},
    };
    for (const auto& c : cases) {
        ConversionOptions options;
        if (c.settings) {
            ApplySettingsWord(*c.settings, options);
        }
        if (c.visualEmbedding) {
            options.embedding = 0;
        }
        options.fontFace = c.face;
        Messages messages;
        std::u16string whole;
        conversion.SetLongLinePiece(0);
        conversion.Run(c.line, options, whole, messages);
        ASSERT_FALSE(whole.empty()) << c.name;
        std::u16string pieces;
        conversion.SetLongLinePiece(c.piece);
        conversion.Run(c.line, options, pieces, messages);
        EXPECT_EQ(Printable(pieces), Printable(whole)) << c.name;
    }
}

TEST_F(LayoutConversionTest, PreservedSpacesAreMeasuredAndCheckedAsSpaces) {
    // The layout gets tabs, which no font maps; the check must see the spaces.
    options.preserveSpaces = true;
    EXPECT_EQ(Run(u"\u0628 \u0628  \u0628"), u"\u0628 \u0628  \u0628");
    EXPECT_TRUE(messages.empty());
    options.justify = true;
    options.justifyWidth = 0;  // the widest word: nothing to add to a one-word line
    EXPECT_EQ(Run(u"\u0628\u0628"), u"\uFE90\uFE91");
    EXPECT_TRUE(messages.empty());
}

// The summed advances of `text` drawn character by character, as a program that does not
// shape draws it.
int DrawnWidth(const Font& font, std::u16string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t units = 1;
        const auto glyph = font.CharToGlyph(DecodeUtf16At(text, i, units));
        i += units - 1;
        EXPECT_TRUE(glyph.has_value());
        width += RoundedPixels(hb_font_get_glyph_h_advance(font.HarfBuzzFont(), glyph.value_or(0)));
    }
    return width;
}

TEST_F(LayoutConversionTest, JustifiedLinesAreFilledToTheWidth) {
    options.justify = true;
    options.justifyWidth = 150;
    const std::u16string text =
        u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 "
        u"\u0627\u0644\u0631\u062D\u0645\u0646 "
        u"\u0627\u0644\u0631\u062D\u064A\u0645";
    // One conversion after another: nothing measured in one font may serve the next.
    const struct {
        std::u16string face;
        int size;
    } fontsInTurn[] = {
        {u"DejaVu Sans", 30}, {u"DejaVu Sans", 20}, {u"KacstOne", 20}, {u"DejaVu Sans", 30}};
    for (const auto& f : fontsInTurn) {
        options.fontFace = f.face;
        options.fontSize = f.size;
        const std::u16string output = Run(text);
        ASSERT_TRUE(messages.empty());
        EXPECT_NE(output.find(u'\u0640'), std::u16string::npos);  // kashidas
        const auto& font = *conversion.CurrentFont();
        const int tolerance = std::max(DrawnWidth(font, u"\u0640"), DrawnWidth(font, u" "));
        std::size_t start = 0;
        int lines = 0;
        while (start <= output.size()) {
            std::size_t end = output.find(u"\r\n", start);
            if (end == std::u16string::npos) {
                end = output.size();
            }
            const std::u16string line = output.substr(start, end - start);
            // the last line is filled like the others
            EXPECT_NEAR(DrawnWidth(font, line), 150, tolerance)
                << Printable(f.face) << " " << f.size << ": " << Printable(line);
            ++lines;
            start = end + 2;
        }
        if (f.size == 30) {
            EXPECT_GE(lines, 2);  // wrapped
        }
    }
}

TEST_F(LayoutConversionTest, TheFontIsKeptWhileFaceAndSizeStay) {
    Run(u"\u0628");
    const auto first = conversion.CurrentFont();
    ASSERT_NE(first, nullptr);
    Run(u"\u062A");
    EXPECT_EQ(conversion.CurrentFont(), first);
    options.fontSize = 40;
    Run(u"\u062A");
    EXPECT_NE(conversion.CurrentFont(), first);
    EXPECT_EQ(conversion.CurrentFont()->CellHeight(), 40);
}

// Each code point through the font's character map, cut into words at the blank glyph.
std::vector<std::vector<GlyphId>> OutputWords(const Font& font, std::u16string_view text) {
    std::vector<std::vector<GlyphId>> words(1);
    const GlyphId blank = *font.BlankGlyph();
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t units = 1;
        const auto glyph = font.CharToGlyph(DecodeUtf16At(text, i, units));
        i += units - 1;
        EXPECT_TRUE(glyph.has_value()) << "U+" << std::hex << int(text[i]);
        if (glyph == blank) {
            words.emplace_back();
        } else {
            words.back().push_back(glyph.value_or(0));
        }
    }
    return words;
}

std::vector<std::vector<GlyphId>> ShapedWords(const Font& font, const std::vector<GlyphId>& line) {
    std::vector<std::vector<GlyphId>> words(1);
    for (const GlyphId glyph : line) {
        if (glyph == *font.BlankGlyph()) {
            words.emplace_back();
        } else {
            words.back().push_back(glyph);
        }
    }
    return words;
}

TEST_F(LayoutConversionTest, OutputRedrawnCharacterByCharacterGivesTheShapedGlyphs) {
    const std::u16string sentences[] = {
        u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 "
        u"\u0648\u0631\u062D\u0645\u0629 \u0627\u0644\u0644\u0647",
        u"\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0627\u0644\u0644\u0647",
        u"\u0641\u064A \u0639\u0627\u0645 2024 \u0632\u0631\u062A 3 \u0645\u062F\u0646",
        u"\u0642\u0627\u0644 (\u0645\u0631\u062D\u0628\u0627) \u062B\u0645 [\u0630\u0647\u0628]",
        u"\u0628\u0631\u0646\u0627\u0645\u062C AutoCAD \u064A\u062F\u0639\u0645 "
        u"\u0627\u0644\u0646\u0635",
    };
    for (const std::u16string face : {u"DejaVu Sans", u"KacstOne"}) {
        options.fontFace = face;
        for (const std::u16string& sentence : sentences) {
            for (const SettingsWord preset : {kFlashPreset, kGeneralPreset}) {
                ApplySettingsWord(preset, options);
                const std::u16string output = Run(sentence);
                const Font& font = *conversion.CurrentFont();
                std::vector<GlyphId> lacking;
                ASSERT_TRUE(font.GlyphIndices(sentence, true, lacking));
                if (std::count(lacking.begin(), lacking.end(), kMissingGlyph) > 0) {
                    continue;  // KacstOne has no Latin letters
                }
                ASSERT_TRUE(messages.empty()) << Printable(face) << ": " << Printable(sentence);
                ASSERT_EQ(shaped.size(), 1u);
                auto expected = ShapedWords(font, shaped[0]);  // left to right on screen
                if (preset == kGeneralPreset) {
                    std::reverse(expected.begin(), expected.end());  // reading order
                }
                EXPECT_EQ(OutputWords(font, output), expected)
                    << Printable(face) << " " << std::hex << preset << ": " << Printable(sentence)
                    << " -> " << Printable(output);
            }
        }
    }
}

// The letters of a text with presentation forms and ligatures taken apart, in order.
std::u16string Letters(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString normalized =
        nfkc->normalize(icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())), status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::u16string letters;
    for (int32_t i = 0; i < normalized.length(); ++i) {
        const char16_t c = normalized.charAt(i);
        if (c != u' ') {
            letters += c;
        }
    }
    std::sort(letters.begin(), letters.end());
    return letters;
}

TEST_F(LayoutConversionTest, GlyphsWithoutCodePointsFallBackToPresentationForms) {
    const std::u16string sentence =
        u"\u0627\u0644\u0633\u0644\u0627\u0645 "
        u"\u0639\u0644\u064A\u0643\u0645 \u0628\u0644\u0627 "
        u"\u0645\u062D\u0645\u062F \u0641\u064A \u0628\u064A\u062A";
    for (const std::u16string face : {u"Amiri", u"Noto Kufi Arabic", u"Noto Naskh Arabic"}) {
        options.fontFace = face;
        for (const SettingsWord preset : {kFlashPreset, kGeneralPreset}) {
            ApplySettingsWord(preset, options);
            for (const bool reverseLetters : {false, true}) {
                options.reverseLetters = reverseLetters;
                const std::u16string output = Run(sentence);
                EXPECT_EQ(Letters(output), Letters(sentence))
                    << Printable(face) << ": " << Printable(output);
                // The warning says what the output holds: presentation forms, or (where the
                // font has none) the plain letters, which a program draws unjoined.
                const bool forms = std::any_of(output.begin(), output.end(), [](char16_t c) {
                    return c >= 0xFB50 && c <= 0xFEFC;
                });
                EXPECT_EQ(WarningLine(messages),
                          forms ? kPresentationFormsWarning : kPlainLettersWarning)
                    << Printable(face);
                EXPECT_EQ(forms, face != u"Noto Kufi Arabic") << Printable(face);
            }
        }
    }
    // A font whose glyphs all have code points is left to the plain back-mapping.
    options.fontFace = u"DejaVu Sans";
    ApplySettingsWord(kFlashPreset, options);
    Run(sentence);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LayoutConversionTest, BothWarningsShowOnePerLine) {
    options.fontFace = u"Amiri";
    Run(u"\u0628\u0644\u0627 \u4E00");
    EXPECT_EQ(WarningLine(messages),
              std::u16string(kMissingGlyphsWarning) + u"\n" + kPresentationFormsWarning);
}

TEST_F(LayoutConversionTest, ChainedWithTheTableConversion) {
    const LayoutStage stage = conversion.Stage();
    const std::u16string sentence = u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645";

    options.conversionMode = ConversionMode::LayoutOnly;
    const std::u16string layoutOnly = Convert(sentence, options, stage).text;
    options.conversionMode = ConversionMode::LayoutThenTable;
    ConversionResult layoutThenTable = Convert(sentence, options, stage);
    EXPECT_EQ(layoutThenTable.text, TableConversion(layoutOnly));
    EXPECT_TRUE(layoutThenTable.messages.empty());

    options.conversionMode = ConversionMode::TableThenLayout;
    ConversionResult tableThenLayout = Convert(sentence, options, stage);
    std::u16string expected;
    Messages ignored;
    conversion.Run(TableConversion(sentence), options, expected, ignored);
    EXPECT_EQ(tableThenLayout.text, expected);
    // Presentation forms in, presentation forms out: nothing is left in base letters.
    EXPECT_FALSE(tableThenLayout.text.empty());
    EXPECT_TRUE(std::none_of(tableThenLayout.text.begin(), tableThenLayout.text.end(),
                             [](char16_t c) { return c >= u'\u0621' && c <= u'\u064A'; }))
        << Printable(tableThenLayout.text);
}

// What a text says, as a sorted list of code points: presentation forms and ligatures
// taken apart (NFKD), digits by their value whatever their shapes, a mirrored bracket as
// the lower of the pair, and nothing for characters that draw nothing. With `withFill`
// false, spaces and tatweels (justification fill) are left out too.
std::u32string Said(std::u16string_view text, bool withFill) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const icu::UnicodeString whole(text.data(), static_cast<int32_t>(text.size()));
    std::u32string said;
    for (int32_t at = 0; at < whole.length(); at = whole.moveIndex32(at, 1)) {
        const UChar32 original = whole.char32At(at);
        const icu::UnicodeString normalized = nfkd->normalize(icu::UnicodeString(original), status);
        EXPECT_TRUE(U_SUCCESS(status));
        // The isolated forms of marks stand for the marks alone, without their spacing.
        const bool presentationForm = original >= 0xFB50 && original <= 0xFEFF;
        for (int32_t i = 0; i < normalized.length(); i = normalized.moveIndex32(i, 1)) {
            UChar32 c = normalized.char32At(i);
            if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
                (c == u' ' && (presentationForm || !withFill)) || (!withFill && c == 0x0640)) {
                continue;
            }
            if (u_charDigitValue(c) >= 0) {
                c = U'0' + u_charDigitValue(c);
            }
            c = std::min(c, u_charMirror(c));
            said += static_cast<char32_t>(c);
        }
    }
    std::sort(said.begin(), said.end());
    return said;
}

std::string CodePoints(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(c));
        out += hex;
    }
    return out;
}

TEST_F(LayoutConversionTest, EveryLetterComesOutOnceWhateverTheFontHasCodePointsFor) {
    // Fonts whose lam-alef, or some joined forms, have no code point of their own.
    const struct {
        std::u16string face;
        std::u16string text;
        bool keepJoinedLetters;
        std::u16string output;  // empty: only what it says is checked
    } cases[] = {
        // No presentation forms at all: the letters as they are, in visual order.
        {u"Scheherazade", u"\u0644\u0627 \u0633\u0644\u0627\u0645", false,
         u"\u0627\u0644 \u0645\u0627\u0644\u0633"},
        {u"Harmattan", u"\u0627\u0644\u0622\u0646 \u0644\u0625", false, u""},
        {u"Lateef", u"\u0644\u0627", true, u"\u0627\u0644"},
        {u"DejaVu Serif", u"\u0633\u0644\u0627\u0645", false, u"\u0645\u0627\u0644\u0633"},
        // The lam-alef drawn as two glyphs without code points: the font's own ligature
        // form, vowelled or not.
        {u"Noto Naskh Arabic", u"\u0633\u0644\u0627\u0645 \u0641\u064E\u0644\u064E\u0627", false,
         u"\u0645\uFEFC\uFEB3 \u064E\uFEFC\u064E\uFED3"},
        {u"Noto Naskh Arabic", u"\u0633\u0644\u0627\u0645", true, u"\u0645\uFE8E\uFEE0\uFEB3"},
        // Marks that the font draws as one glyph without a code point, on a lam-alef.
        {u"DejaVu Sans", u"\u0643\u064E\u0644\u0651\u064E\u0627", false, u""},
        {u"Noto Kufi Arabic",
         u"\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0627\u0644\u0644\u0647", false,
         u""},
        {u"Noto Kufi Arabic",
         u"\u0627\u0644\u0625\u0633\u0644\u0627\u0645 \u0648\u0627\u0644\u0622\u062F\u0627\u0628 "
         u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629",
         false, u""},
        {u"Amiri",
         u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650", false,
         u""},
    };
    for (const auto& c : cases) {
        options = ConversionOptions{};
        options.fontFace = c.face;
        options.keepJoinedLetters = c.keepJoinedLetters;
        for (const SettingsWord preset : {SettingsWord(0), kFlashPreset}) {
            if (preset != 0) {
                ApplySettingsWord(preset, options);
            }
            const std::u16string output = Run(c.text);
            EXPECT_EQ(Said(output, true), Said(c.text, true))
                << Printable(c.face) << " " << preset << ": " << Printable(c.text) << " -> "
                << CodePoints(output);
            if (preset == 0 && !c.output.empty()) {
                EXPECT_EQ(CodePoints(output), CodePoints(c.output)) << Printable(c.face);
            }
        }
    }
}

// Punctuation next to tabs and spaces, in fonts that draw some of it over the blank before
// it (Scheherazade's comma after a space) and in fonts that do not, with each way of
// setting the order aside: every character that is not a blank comes out once.
TEST_F(LayoutConversionTest, PunctuationBesideBlanksComesOutOnceWhateverTheOrderOptions) {
    const std::u16string faces[] = {u"Scheherazade", u"Harmattan",         u"Lateef",
                                    u"Amiri",        u"Noto Naskh Arabic", u"DejaVu Sans"};
    const std::u16string texts[] = {
        u"\u0639 , \u0712 ",
        u"\u0639 ,",
        u"\u0639\t,",
        u"\u0639\t, \u0628",
        u"\u0639  ,  \u0628 . \u062C",
        u"(\u0639 , \u0628) [ , ]",
        u"\u0628 \u060C \u062C \u061B \u062F \u061F",
        u"\u0661 , \u0662\t, 3 , \u0639",
        u"Ab , \u0639 , cd\t.",
    };
    struct Order {
        const char* name;
        bool rightLeft;
        bool symbols;
        bool digits;
    };
    const Order orders[] = {{"as typed", false, false, false},
                            {"right/left ignored", true, false, false},
                            {"symbols ignored", false, true, false},
                            {"digits ignored", false, false, true},
                            {"all ignored", true, true, true}};
    auto said = [](std::u16string_view text) {
        std::u32string letters = Said(text, false);
        std::erase(letters, U'\t');
        return letters;
    };
    for (const std::u16string& face : faces) {
        for (const Order& order : orders) {
            for (const bool preserveSpaces : {true, false}) {
                options = ConversionOptions{};
                options.fontFace = face;
                options.preserveSpaces = preserveSpaces;
                options.ignoreRightLeftOrder = order.rightLeft;
                options.ignoreSymbolOrder = order.symbols;
                options.ignoreDigitOrder = order.digits;
                for (const std::u16string& text : texts) {
                    const std::u16string output = Run(text);
                    EXPECT_EQ(said(output), said(text))
                        << Printable(face) << ", " << order.name << ", spaces "
                        << (preserveSpaces ? "kept" : "free") << ": " << CodePoints(text) << "-> "
                        << CodePoints(output);
                }
            }
        }
    }
}

// Real lines: Arabic and Persian, harakat, ZWNJ and other characters that draw nothing,
// lam-alef in every form, digits, Latin and brackets.
const std::u16string kCorpus[] = {
    u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650 "
    u"\u0627\u0644\u0631\u0651\u064E\u062D\u0652\u0645\u064E\u0646\u0650 "
    u"\u0627\u0644\u0631\u0651\u064E\u062D\u0650\u064A\u0645\u0650",
    u"\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0627\u0644\u0644\u0647",
    u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 "
    u"\u0648\u0631\u062D\u0645\u0629 \u0627\u0644\u0644\u0647",
    u"\u0641\u064E\u0644\u064E\u0627 \u0643\u064E\u0644\u0651\u064E\u0627 "
    u"\u0644\u0622\u062E\u0631 \u0628\u0644\u0623\u0646 \u0644\u0625\u064A\u0645\u0627\u0646 "
    u"\u0627\u0644\u0622\u0646",
    u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \u0628\u0647 "
    u"\u062E\u0627\u0646\u0647\u200C\u0627\u06CC \u0628\u0631\u0648\u0645 \u06A9\u0647 "
    u"\u06AF\u0644\u200C\u0647\u0627 \u062F\u0627\u0631\u062F",
    u"\u0633\u0644\u0627\u0645\u200F \u0639\u0644\u064A\u0643\u0645 \u200B\u0648 "
    u"\u061C\u0628\u0647 "
    u"\uFEFF\u0643\u0644\u0645\u0629\u00AD \u2067\u0641\u064A\u2069 \u0628\u064A\u062A",
    u"\u0627\u0644\u0639\u062F\u062F 2024 \u0648 \u0663\u0664 \u0628\u0627\u0644\u0645\u0626\u0629 "
    u"(AutoCAD 12) [\u0646\u0635]",
    u"\u064E\u0628 \u0645\u0640\u062D\u0640\u0645\u0640\u062F \u0644\u064E\u0627\u0651",
    u"\u0633\u0644\u0627\u0645 \u200F \u0639\u0644\u064A\u0643\u0645\u200C \u200D\u0628\u200D",
    u"Hello \u0639\u0627\u0644\u0645 3DS Max \u0643\u062A\u0627\u0628\u0629 "
    u"\u0639\u0631\u0628\u064A\u0629.",
};

const std::u16string kTestFaces[] = {
    u"DejaVu Sans", u"Noto Naskh Arabic", u"Noto Kufi Arabic", u"Noto Sans Arabic", u"Amiri",
    u"KacstOne",    u"Scheherazade",      u"Harmattan",        u"Lateef",
};

TEST_F(LayoutConversionTest, RealLinesInEveryTestFontLoseAndAddNothing) {
    const LayoutStage stage = conversion.Stage();
    std::vector<std::pair<std::string, ConversionOptions>> settings{{"default", {}}};
    for (const Preset& preset : Presets()) {
        ConversionOptions withPreset;
        ApplySettingsWord(preset.word, withPreset);
        withPreset.escapeFor3dsMax = false;  // a lossless rewrite of what is checked here
        withPreset.escapeForAutoCad = false;
        settings.emplace_back(std::string(preset.alias), withPreset);
    }
    for (const std::u16string& face : kTestFaces) {
        auto font = fonts->MakeFont(face, 30, FontQuality::Antialiased).font;
        ASSERT_NE(font, nullptr) << Printable(face) << " is not installed";
        for (const auto& [name, preset] : settings) {
            ConversionOptions withFont = preset;
            withFont.fontFace = face;
            for (const std::u16string& line : kCorpus) {
                const ConversionResult result = Convert(line, withFont, stage);
                const bool filled = withFont.justify;
                EXPECT_EQ(Said(result.text, !filled), Said(line, !filled))
                    << Printable(face) << ", " << name << ": " << Printable(line) << " -> "
                    << CodePoints(result.text);
                bool drawsAll = true;
                for (std::size_t i = 0; i < line.size(); ++i) {
                    drawsAll = drawsAll && (IsDefaultIgnorable(line[i]) ||
                                            font->CharToGlyph(line[i]).has_value());
                }
                if (drawsAll) {
                    const std::u16string warnings = WarningLine(result.messages);
                    EXPECT_EQ(warnings.find(kMissingGlyphsWarning), std::u16string::npos)
                        << Printable(face) << ", " << name << ": " << Printable(line);
                }
            }
        }
    }
}

TEST_F(LayoutConversionTest, JustifiedLinesAreNoWiderThanTheWidthAskedFor) {
    const struct {
        std::u16string face;
        std::u16string text;
        int width;
    } cases[] = {
        {u"DejaVu Sans", u"Hello 2024", 130},
        {u"DejaVu Sans", u"Hello 2024 and 1999 \u0633\u0644\u0627\u0645 42", 200},
        {u"Noto Naskh Arabic",
         u"\u0627\u0644\u0639\u062F\u062F 2024 \u0641\u064A \u0633\u0646\u0629 365", 170},
        {u"Noto Sans Arabic", kCorpus[2], 260},
        {u"KacstOne", kCorpus[0], 240},
        {u"DejaVu Sans", kCorpus[6], 300},
    };
    for (const auto& c : cases) {
        options = ConversionOptions{};
        options.fontFace = c.face;
        options.justify = true;
        options.justifyWidth = c.width;
        for (const bool preserveSpaces : {true, false}) {
            options.preserveSpaces = preserveSpaces;
            const std::u16string output = Run(c.text);
            const auto font = conversion.CurrentFont();
            ASSERT_NE(font, nullptr);
            std::size_t start = 0;
            while (start <= output.size()) {
                const std::size_t end = std::min(output.find(u"\r\n", start), output.size());
                const std::u16string_view line =
                    std::u16string_view(output).substr(start, end - start);
                EXPECT_LE(DrawnWidth(*font, line), c.width)
                    << Printable(c.face) << ": " << Printable(line) << " of " << Printable(c.text);
                start = end + 2;
            }
        }
    }
}

// Advances as a program that does not shape adds them: each code point's own glyph, read
// from the font's file by a HarfBuzz font of its own at the conversion's scale, in whole
// pixels.
class TargetAdvances {
  public:
    explicit TargetAdvances(const Font& font)
        : blob_(hb_blob_create_from_file(font.FilePath().c_str())),
          face_(hb_face_create(blob_, 0)),
          font_(hb_font_create(face_)) {
        const int scale = static_cast<int>(std::lround(font.PixelsPerEm() * 64));
        hb_font_set_scale(font_, scale, scale);
    }
    ~TargetAdvances() {
        hb_font_destroy(font_);
        hb_face_destroy(face_);
        hb_blob_destroy(blob_);
    }
    TargetAdvances(const TargetAdvances&) = delete;
    TargetAdvances& operator=(const TargetAdvances&) = delete;

    int Width(std::u16string_view text) const {
        int width = 0;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t units = 1;
            hb_codepoint_t glyph = 0;
            hb_font_get_nominal_glyph(font_, DecodeUtf16At(text, i, units), &glyph);
            width += static_cast<int>((hb_font_get_glyph_h_advance(font_, glyph) + 32) >> 6);
            i += units;
        }
        return width;
    }

  private:
    hb_blob_t* blob_;
    hb_face_t* face_;
    hb_font_t* font_;
};

// Lines of Debian's Arabic and Persian message catalogues (GTK, GLib, Blender, iso-codes,
// xkeyboard-config and others): Latin words, digits, brackets, harakat, lam-alef, ZWNJ,
// presentation forms. TAZU_JUSTIFY_LINES names another such file to measure with.
std::vector<std::u16string> CatalogueLines() {
    const char* other = std::getenv("TAZU_JUSTIFY_LINES");
    std::ifstream in(other != nullptr ? std::string(other)
                                      : std::string(TAZU_TEST_DATA_DIR) + "/catalogue-lines.txt");
    std::vector<std::u16string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Utf8ToUtf16(line));
    }
    return lines;
}

// Whether a converted line has a place for fill: a blank, or an Arabic letter.
bool TakesFill(std::u16string_view line) {
    return std::any_of(line.begin(), line.end(), [](char16_t c) {
        UErrorCode error = U_ZERO_ERROR;
        return c == u' ' || (u_isalpha(c) && uscript_getScript(c, &error) == USCRIPT_ARABIC);
    });
}

// Each real line justified alone, as the target program draws the result: every line at
// most the width (or the widest word, where that is wider), and every line but the last
// that has a place for fill at least the width less one fill character.
TEST_F(LayoutConversionTest, JustifiedRealLinesAreDrawnAsWideAsAsked) {
    const std::vector<std::u16string> lines = CatalogueLines();
    ASSERT_GE(lines.size(), 100u);
    const std::u16string faces[] = {u"DejaVu Sans", u"Noto Naskh Arabic", u"KacstOne", u"Amiri",
                                    u"Noto Kufi Arabic"};
    std::printf("%-18s %-8s %5s %6s %6s %6s\n", "font", "options", "W", "lines", "wider", "short");
    for (const std::u16string& face : faces) {
        const auto font = fonts->MakeFont(face, 30, FontQuality::Antialiased).font;
        ASSERT_NE(font, nullptr) << Printable(face) << " is not installed";
        const TargetAdvances target(*font);
        const int fill = std::max(target.Width(u" "), target.Width(u"\u0640"));
        for (const auto& [name, settings] :
             {std::pair("default", SettingsWord(0)), std::pair("flash", kFlashPreset)}) {
            auto optionsFor = [&, settings = settings](bool justify, int width) {
                ConversionOptions o;
                if (settings != 0) {
                    ApplySettingsWord(settings, o);
                }
                o.fontFace = face;
                o.justify = justify;
                o.justifyWidth = width;
                return o;
            };
            std::map<std::u16string, int> wordWidths;
            auto wordWidth = [&](const std::u16string& word) {
                auto [at, added] = wordWidths.try_emplace(word, 0);
                if (added) {
                    options = optionsFor(false, 0);
                    at->second = target.Width(Run(word));
                }
                return at->second;
            };
            for (const int width : {300, 400}) {
                int drawnLines = 0;
                int wider = 0;
                int narrower = 0;
                for (const std::u16string& line : lines) {
                    int widest = width;
                    for (std::size_t start = 0; start < line.size();) {
                        const std::size_t end = std::min(line.find(u' ', start), line.size());
                        if (end > start) {
                            widest = std::max(widest, wordWidth(line.substr(start, end - start)));
                        }
                        start = end + 1;
                    }
                    options = optionsFor(true, width);
                    const std::vector<std::u16string> drawn = SplitAtCrLf(Run(line));
                    for (std::size_t i = 0; i < drawn.size(); ++i) {
                        const int w = target.Width(drawn[i]);
                        const bool filled = i + 1 < drawn.size() && TakesFill(drawn[i]);
                        ++drawnLines;
                        wider += w > widest;
                        narrower += filled && w < widest - fill;
                        EXPECT_LE(w, widest)
                            << Printable(face) << " " << name << " " << width << ": "
                            << Printable(drawn[i]) << " of " << Printable(line);
                        if (filled) {
                            EXPECT_GE(w, widest - fill)
                                << Printable(face) << " " << name << " " << width << ": "
                                << Printable(drawn[i]) << " of " << Printable(line);
                        }
                    }
                }
                std::printf("%-18s %-8s %5d %6d %6d %6d\n", Printable(face).c_str(), name, width,
                            drawnLines, wider, narrower);
            }
        }
    }
}

// The font file `from` written to `to` with its character map changed by `change`.
void WriteWithCharacterMap(
    const std::string& from, const std::string& to,
    const std::function<void(std::map<std::uint32_t, std::uint32_t>&)>& change) {
    hb_blob_t* blob = hb_blob_create_from_file(from.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_set_t* unicodes = hb_set_create();
    hb_face_collect_unicodes(face, unicodes);
    std::map<std::uint32_t, std::uint32_t> cmap;
    for (hb_codepoint_t cp = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &cp);) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, cp, &glyph)) {
            cmap[cp] = glyph;
        }
    }
    change(cmap);
    // One format 12 subtable (Windows, full Unicode), a group per code point.
    std::string table;
    auto put16 = [&](std::uint32_t v) {
        table += static_cast<char>(v >> 8);
        table += static_cast<char>(v);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    put16(0);
    put16(1);
    put16(3);
    put16(10);
    put32(12);
    put16(12);
    put16(0);
    put32(static_cast<std::uint32_t>(16 + 12 * cmap.size()));
    put32(0);
    put32(static_cast<std::uint32_t>(cmap.size()));
    for (const auto& [cp, glyph] : cmap) {
        put32(cp);
        put32(cp);
        put32(glyph);
    }
    hb_face_t* builder = hb_face_builder_create();
    hb_tag_t tags[64];
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
        hb_blob_t* data = tags[i] == HB_TAG('c', 'm', 'a', 'p')
                              ? hb_blob_create(table.data(), static_cast<unsigned>(table.size()),
                                               HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr)
                              : hb_face_reference_table(face, tags[i]);
        hb_face_builder_add_table(builder, tags[i], data);
        hb_blob_destroy(data);
    }
    hb_blob_t* built = hb_face_reference_blob(builder);
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(built, &length);
    std::ofstream(to, std::ios::binary).write(bytes, length);
    hb_blob_destroy(built);
    hb_face_destroy(builder);
    hb_set_destroy(unicodes);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

// DejaVu Sans with a character map that also maps CR and tab to the blank glyph, written
// to `path`: the lowest code point of that glyph is then a control character.
void WriteDejaVuWithControlsOnTheBlank(const std::string& path) {
    WriteWithCharacterMap("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", path, [](auto& cmap) {
        cmap[0x09] = cmap[0x20];
        cmap[0x0D] = cmap[0x20];
    });
}

TEST(ControlCharacters, ComeBackOnlyForThemselves) {
    const std::filesystem::path dir = std::filesystem::path(TAZU_BINARY_DIR) / "control_blank";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WriteDejaVuWithControlsOnTheBlank((dir / "DejaVuSans.ttf").string());
    auto fonts = MakeFontconfigFontServices({dir.string()});
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(*fonts, engine);
    auto font = fonts->MakeFont(u"DejaVu Sans", 30, FontQuality::Antialiased).font;
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->CharToGlyph(U'\r'), font->BlankGlyph());  // the font is as meant
    EXPECT_EQ(font->GlyphToChar(*font->BlankGlyph()), U' ');

    ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    const std::u16string text = u"\u0633\u0644\u0627\u0645  \u0639\u0644\u064A\u0643\u0645 and 12";
    for (const bool justify : {false, true}) {
        for (const bool preserveSpaces : {true, false}) {
            options.justify = justify;
            options.justifyWidth = 400;
            options.preserveSpaces = preserveSpaces;
            std::u16string output;
            Messages messages;
            conversion.Run(text, options, output, messages);
            EXPECT_EQ(output.find_first_of(u"\r\t"), std::u16string::npos) << CodePoints(output);
            EXPECT_EQ(Said(output, !justify), Said(text, !justify)) << CodePoints(output);
        }
    }
    std::filesystem::remove_all(dir);
}

// KacstOne as some of its versions are: Farsi yeh and its isolated and final forms drawn with
// alef maksura's glyphs, the typed letter is written back, or the form it takes.
TEST(TypedCharacter, ComesBackWhereTheFontSharesItsGlyph) {
    const std::filesystem::path dir = std::filesystem::path(TAZU_BINARY_DIR) / "shared_yeh";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WriteWithCharacterMap("/usr/share/fonts/truetype/kacst-one/KacstOne.ttf",
                          (dir / "KacstOne.ttf").string(), [](auto& cmap) {
                              cmap[0x06CC] = cmap[0x0649];
                              cmap[0xFBFC] = cmap[0xFEEF];
                              cmap[0xFBFD] = cmap[0xFEF0];
                          });
    auto fonts = MakeFontconfigFontServices({dir.string()});
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(*fonts, engine);
    auto font = fonts->MakeFont(u"KacstOne", 30, FontQuality::Antialiased).font;
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->CharToGlyph(U'\u06CC'), font->CharToGlyph(U'\u0649'));  // as meant
    ASSERT_EQ(font->GlyphToChar(*font->CharToGlyph(U'\u06CC')), U'\u0649');

    ConversionOptions options;
    options.fontFace = u"KacstOne";
    options.preserveSpaces = false;
    const struct {
        std::u16string text;
        std::u16string out;  // in visual order
    } cases[] = {
        {u"\u06CC", u"\u06CC"},
        {u"\u0649", u"\u0649"},
        {u"\u0628\u06CC", u"\uFBFD\uFE91"},
        {u"\u0628\u0649", u"\uFEF0\uFE91"},
        {u"\u0645\u06CC \u0639\u0644\u0649", u"\uFEF0\uFEE0\uFECB \uFBFD\uFEE3"},
    };
    for (const auto& c : cases) {
        std::u16string output;
        Messages messages;
        conversion.Run(c.text, options, output, messages);
        EXPECT_EQ(CodePoints(output), CodePoints(c.out)) << Printable(c.text);
    }
    std::filesystem::remove_all(dir);
}

// A font service that hands out a font the shaper cannot use.
class FakeFontServices : public FontServices {
  public:
    std::vector<FontFamily> ArabicFamilies() override { return {{u"Fake", 4}}; }
    FontResult MakeFont(std::u16string_view, int, FontQuality) override {
        return {std::make_shared<FakeFont>(std::map<GlyphId, char32_t>{{1, U'a'}}), {}};
    }
    std::optional<std::u16string> DefaultArabicFamily() override { return u"Fake"; }
};

TEST(LayoutConversionErrors, AFontTheShaperCannotUseIsAnError) {
    FakeFontServices fonts;
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(fonts, engine);
    ConversionOptions options;
    options.fontFace = u"Fake";
    std::u16string output;
    Messages messages;
    conversion.Run(u"a", options, output, messages);
    EXPECT_EQ(output, u"");
    EXPECT_EQ(messages, (Messages{{MessageKind::Error, MessageId::FontNotPrepared}}));
}

// The real engine, but shaping fails for any run that holds `poison` (as it does when
// HarfBuzz runs out of memory), or placing fails.
class FailingEngine final : public ScriptEngine {
  public:
    char16_t poison = 0;
    bool failPlace = false;

    ScriptStatus Itemize(std::u16string_view text, const LineFlags& flags, std::span<Run> runs,
                         int& runCount) override {
        return real.Itemize(text, flags, runs, runCount);
    }
    bool IsComplex(ScriptId script) const override { return real.IsComplex(script); }
    std::string ScriptName(ScriptId script) const override { return real.ScriptName(script); }
    void OrderRuns(std::span<const std::uint8_t> levels, std::span<int> visualOrder) override {
        real.OrderRuns(levels, visualOrder);
    }
    ScriptStatus Shape(LayoutFont& font, std::u16string_view line, const Run& run,
                       const LineFlags& flags, const ShapeOutput& out, int& glyphCount) override {
        if (poison != 0 &&
            line.substr(std::size_t(run.start), std::size_t(run.length)).find(poison) !=
                std::u16string_view::npos) {
            glyphCount = 0;
            return ScriptStatus::Failure;
        }
        return real.Shape(font, line, run, flags, out, glyphCount);
    }
    ScriptStatus Place(LayoutFont& font, const Run& run, std::span<Glyph> glyphs) override {
        const ScriptStatus placed = real.Place(font, run, glyphs);
        return failPlace ? ScriptStatus::Failure : placed;
    }
    ScriptStatus Justify(LayoutFont& font, std::span<const Glyph> glyphs, std::int32_t delta,
                         int minKashida, std::span<std::int32_t> justified) override {
        return real.Justify(font, glyphs, delta, minKashida, justified);
    }
    void FreeCache(LayoutFont& font) override { real.FreeCache(font); }

    HarfBuzzScriptEngine real;
};

// A line the engine cannot lay out is an error and the conversion yields nothing: never a
// text with the line left out, never an empty text that looks like success.
TEST(LayoutConversionErrors, ALineTheEngineCannotLayOutIsAnError) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    const std::u16string text = u"\u0633\u0644\u0627\u0645 abc\r\n\u0628\u064A\u062A X\r\nend";
    const struct {
        const char* name;
        char16_t poison;
        bool failPlace;
        bool justify;
        std::size_t piece;
    } cases[] = {
        {"a Latin run of the second line", u'X', false, false, 0},
        {"an Arabic run of the second line", u'\u064A', false, false, 0},
        {"a run measured for justification", u'X', false, true, 0},
        {"placement", 0, true, false, 0},
        {"a piece of a long line", u'X', false, false, 4},
    };
    for (const auto& c : cases) {
        FailingEngine engine;
        LayoutConversion conversion(*fonts, engine);
        conversion.SetLongLinePiece(c.piece);
        ConversionOptions options;
        options.fontFace = u"DejaVu Sans";
        options.justify = c.justify;
        options.justifyWidth = 400;
        std::u16string output = u"kept";
        Messages messages;
        conversion.Run(text, options, output, messages);
        EXPECT_FALSE(HasErrors(messages)) << c.name << ": the engine before it fails";
        EXPECT_GT(output.size(), 4u) << c.name;

        engine.poison = c.poison;
        engine.failPlace = c.failPlace;
        output = u"kept";
        messages.clear();
        conversion.Run(text, options, output, messages);
        EXPECT_EQ(output, u"kept") << c.name;
        EXPECT_EQ(messages, (Messages{{MessageKind::Error, MessageId::LayoutFailed}})) << c.name;
    }
}

}  // namespace
}  // namespace tazu
