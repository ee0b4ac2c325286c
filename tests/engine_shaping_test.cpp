// The line layout on the ICU + HarfBuzz engine, in DejaVu Sans (which has Arabic) and in
// Noto Sans (which has none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "HarfBuzzScriptEngine.h"
#include "HarfBuzzTestFont.h"
#include "LayoutTrace.h"
#include "LineLayout.h"

namespace tazu {
namespace {

class ShapingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dejaVu = test::MakeHarfBuzzFont("DejaVu Sans", 30);
        ASSERT_NE(dejaVu, nullptr) << "DejaVu Sans is not installed";
        font.handle = dejaVu.get();
    }

    // The glyph names of the line, left to right.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Glyph& glyph : layout.Glyphs()) {
            char name[64];
            hb_font_get_glyph_name(font.handle, glyph.id, name, sizeof name);
            names.emplace_back(name);
        }
        return names;
    }

    std::vector<std::string> Lay(std::u16string_view text, const ConversionOptions& o,
                                 std::int32_t delta = 0) {
        EXPECT_TRUE(layout.LayoutLine(font, text, o, delta));
        return Names();
    }

    using Names_ = std::vector<std::string>;

    test::HarfBuzzFontPtr dejaVu;
    HarfBuzzScriptEngine engine;
    LineLayout layout{engine};
    LayoutFont font;
    ConversionOptions options;  // embedding 1: a right-to-left paragraph
};

TEST_F(ShapingTest, ArabicWordComesOutJoinedInVisualOrder) {
    // beh yeh teh: initial, medial, final, the last letter leftmost.
    EXPECT_EQ(Lay(u"\u0628\u064A\u062A", options), (Names_{"uniFE96", "uniFEF4", "uniFE91"}));
    ASSERT_EQ(layout.RunCount(), 1);
    EXPECT_TRUE(layout.Runs()[0].Rtl());
    EXPECT_EQ(engine.ScriptName(layout.Runs()[0].script), "Arab");
    std::vector<std::int32_t> clusters;
    for (const Glyph& glyph : layout.Glyphs()) {
        clusters.push_back(glyph.cluster);
    }
    EXPECT_EQ(clusters, (std::vector<std::int32_t>{2, 1, 0}));
    for (const Glyph& glyph : layout.Glyphs()) {
        const std::int32_t advance = glyph.advance;
        EXPECT_GT(advance, 0);
    }
}

TEST_F(ShapingTest, BracketsMirrorUnlessInhibited) {
    EXPECT_EQ(Lay(u"(\u0628)", options), (Names_{"parenleft", "uni0628", "parenright"}));
    options.keepBracketDirection = true;
    EXPECT_EQ(Lay(u"(\u0628)", options), (Names_{"parenright", "uni0628", "parenleft"}));
}

TEST_F(ShapingTest, LamAlefIsOneGlyphUnlessLigaturesAreInhibited) {
    EXPECT_EQ(Lay(u"\u0644\u0627", options), (Names_{"uniFEFB"}));
    options.keepJoinedLetters = true;
    EXPECT_EQ(Lay(u"\u0644\u0627", options), (Names_{"uniFE8E", "uniFEDF"}));
}

TEST_F(ShapingTest, LinkFlagsJoinTheLineToWhatIsOutsideIt) {
    struct Case {
        bool before;
        bool after;
        const char* form;
    };
    for (const Case c : {Case{false, false, "uni0628"}, Case{true, false, "uniFE90"},
                         Case{false, true, "uniFE91"}, Case{true, true, "uniFE92"}}) {
        options.joinFirstToPrevious = c.before;
        options.joinLastToNext = c.after;
        EXPECT_EQ(Lay(u"\u0628", options), (Names_{c.form})) << c.before << c.after;
    }
    // Only the ends of the line are linked: beh alone after a space stays isolated.
    options.joinFirstToPrevious = true;
    options.joinLastToNext = false;
    EXPECT_EQ(Lay(u"\u0628 \u0628", options), (Names_{"uni0628", "space", "uniFE90"}));
}

TEST_F(ShapingTest, DigitModesGiveTheirDigits) {
    struct Case {
        DigitMode mode;
        std::uint16_t embedding;
        std::u16string text;
        Names_ names;
    };
    const Names_ arabicDigits{"uni0661", "uni0662"};
    const Names_ englishDigits{"one", "two"};
    const Case cases[] = {
        {DigitMode::ArabicDigits, 1, u"12", arabicDigits},
        {DigitMode::ArabicDigits, 0, u"12", arabicDigits},
        {DigitMode::EnglishDigits, 1, u"12", englishDigits},
        {DigitMode::EnglishDigits, 1, u"\u0628 12", {"one", "two", "space", "uni0628"}},
        // Context: the nearest strong character before them, else the paragraph.
        {DigitMode::ContextDigits, 1, u"12", arabicDigits},
        {DigitMode::ContextDigits, 0, u"12", englishDigits},
        {DigitMode::ContextDigits, 1, u"\u0628 12", {"uni0661", "uni0662", "space", "uni0628"}},
        {DigitMode::ContextDigits, 1, u"a 12", {"a", "space", "one", "two"}},
        {DigitMode::ContextDigits, 0, u"\u0628 12", {"uni0661", "uni0662", "space", "uni0628"}},
    };
    for (const Case& c : cases) {
        options.digitMode = c.mode;
        options.embedding = c.embedding;
        EXPECT_EQ(Lay(c.text, options), c.names)
            << int(c.mode) << " " << c.embedding << " " << c.text.size();
    }
}

TEST_F(ShapingTest, OverrideFlagsChangeTheRunOrder) {
    options.digitMode = DigitMode::EnglishDigits;
    // Latin in a right-to-left paragraph keeps its order; overridden it runs right to left.
    EXPECT_EQ(Lay(u"ab", options), (Names_{"a", "b"}));
    EXPECT_FALSE(layout.Runs()[0].Rtl());
    options.ignoreRightLeftOrder = true;
    EXPECT_EQ(Lay(u"ab", options), (Names_{"b", "a"}));
    EXPECT_TRUE(layout.Runs()[0].Rtl());
    options.ignoreRightLeftOrder = false;

    // Digits between Arabic words keep their order unless the digit order is ignored.
    const std::u16string digits = u"\u0628 12 \u0628";
    EXPECT_EQ(Lay(digits, options), (Names_{"uni0628", "space", "one", "two", "space", "uni0628"}));
    options.ignoreDigitOrder = true;
    EXPECT_EQ(Lay(digits, options), (Names_{"uni0628", "space", "two", "one", "space", "uni0628"}));
    options.ignoreDigitOrder = false;

    // In a left-to-right paragraph the spaces between Arabic words take the Arabic direction;
    // with the symbol order ignored they take the paragraph's and split the words' runs.
    options.embedding = 0;
    const std::u16string words = u"\u0628\u064A \u0628\u064A";
    Lay(words, options);
    EXPECT_EQ(layout.RunCount(), 1);
    options.ignoreSymbolOrder = true;
    Lay(words, options);
    ASSERT_EQ(layout.RunCount(), 3);
    EXPECT_TRUE(layout.Runs()[0].Rtl());
    EXPECT_FALSE(layout.Runs()[1].Rtl());
    EXPECT_TRUE(layout.Runs()[2].Rtl());
}

TEST_F(ShapingTest, RunsSplitByLevelScriptAndControlCharacters) {
    struct Run {
        int first;
        int length;
        int level;
        std::string script;
        bool operator==(const Run&) const = default;
    };
    struct Case {
        std::u16string text;
        std::uint16_t embedding;
        std::vector<Run> runs;
    };
    const std::u16string book = u"\u0643\u062A\u0627\u0628";
    const Case cases[] = {
        // Spaces take the script of the run of one level they stand in.
        {book + u" abc " + book, 1, {{0, 5, 1, "Arab"}, {5, 3, 2, "Latn"}, {8, 5, 1, "Arab"}}},
        {u"abc 123", 1, {{0, 7, 2, "Latn"}}},
        {book + u" 123", 1, {{0, 5, 1, "Arab"}, {5, 3, 2, "Zyyy"}}},
        // Marks and brackets join the letters around them.
        {u"\u0628\u0650\u062A", 1, {{0, 3, 1, "Arab"}}},
        {u"(" + book + u")", 1, {{0, 6, 1, "Arab"}}},
        // A tab is an item of its own; two simple neighbours of one level merge.
        {u"ab\tcd", 0, {{0, 3, 0, "undefined"}, {3, 2, 0, "Latn"}}},
        {book + u"\t" + book, 0, {{0, 4, 1, "Arab"}, {4, 1, 0, "Zyyy"}, {5, 4, 1, "Arab"}}},
    };
    for (const Case& c : cases) {
        options.embedding = c.embedding;
        ASSERT_TRUE(layout.LayoutLine(font, c.text, options, 0));
        std::vector<Run> runs;
        for (const LayoutRun& run : layout.Runs()) {
            runs.push_back({run.start, run.length, run.level, engine.ScriptName(run.script)});
        }
        EXPECT_EQ(runs, c.runs) << TraceLineLayout(layout);
    }
}

TEST_F(ShapingTest, TabsKeepEachWordItsOwnRun) {
    const std::u16string word = u"\u0628\u064A\u062A";
    Lay(word + u" " + word + u" " + word, options);
    EXPECT_EQ(layout.RunCount(), 1);

    const Names_ names = Lay(word + u"\t" + word + u"\t" + word, options);
    ASSERT_EQ(layout.RunCount(), 5);
    for (int r = 0; r < 5; r += 2) {
        EXPECT_TRUE(layout.Runs()[std::size_t(r)].Rtl());
        EXPECT_EQ(layout.Runs()[std::size_t(r)].length, 3);
    }
    // A tab shapes as the blank glyph, so it maps back to a space.
    EXPECT_EQ(std::count(names.begin(), names.end(), "space"), 2);
    EXPECT_EQ(names.size(), 11u);
}

TEST_F(ShapingTest, RunsShapedAsOneSpanMatchRunsShapedAlone) {
    // Words between tabs are shaped together and handed out run by run; each run must get
    // what shaping it alone gives, whatever else the line holds.
    const std::u16string lines[] = {
        u"\u0643\u062A\u0627\u0628\t\u0633\u0644\u0627\u0645\t\t\u0628\u064A\u062A",
        u"\u0645\u0631\u062D\u0628\u0627\t12\t\u0627\u0644\u0639\u0627\u0644\u0645\t\u0633",
        u"\u0628\t\u064E\u0628\u0650\t(\u0644\u0627)\tabc\tdef",
        u"\u0633\u0644\u0627\u0645\t\u0643\u062A\u0627\u0628",
        // Numbers, Latin words and brackets between the Arabic runs.
        u"\u0643\u062A\u0627\u0628 123 \u0633\u0644\u0627\u0645 AutoCAD (\u0628\u064A\u062A) 4.5",
        u"\u0628\u064A\u062A abc\u0301 \u064E\u0628 x\u0628 \u0644\u0627!",
    };
    for (const std::uint16_t embedding : {0, 1}) {
        options.embedding = embedding;
        options.digitMode = DigitMode::ContextDigits;
        for (const std::u16string& line : lines) {
            ASSERT_TRUE(layout.LayoutLine(font, line, options, 0));
            // Itemising another text first makes the engine shape each run on its own.
            std::vector<tazu::Run> items(2);
            int count = 0;
            engine.Itemize(u"x", LineFlags{}, items, count);
            const LineFlags flags = MakeLineFlags(options);
            for (const LayoutRun& run : layout.Runs()) {
                std::vector<Glyph> glyphs(64);
                std::vector<std::uint16_t> charGlyphs(std::size_t(run.length));
                int glyphCount = 0;
                ASSERT_EQ(engine.Shape(font, line, run, flags, {glyphs, charGlyphs}, glyphCount),
                          ScriptStatus::Success);
                engine.Place(font, run, {glyphs.data(), std::size_t(glyphCount)});
                ASSERT_EQ(glyphCount, run.glyphCount) << run.start;
                for (int g = 0; g < glyphCount; ++g) {
                    const Glyph& alone = glyphs[std::size_t(g)];
                    const std::size_t inLine = std::size_t(run.firstGlyph + g);
                    EXPECT_EQ(alone.id, layout.Glyphs()[inLine].id);
                    EXPECT_EQ(alone.cluster, layout.Glyphs()[inLine].cluster);
                    EXPECT_EQ(alone.advance, layout.Glyphs()[inLine].advance);
                    EXPECT_EQ(alone.justification, layout.JustificationClass(int(inLine)));
                }
                for (int i = 0; i < run.length; ++i) {
                    EXPECT_EQ(charGlyphs[std::size_t(i)],
                              layout.CharGlyphs()[std::size_t(run.start + i)]);
                }
            }
        }
    }
}

TEST_F(ShapingTest, DefaultIgnorablesGiveNoGlyph) {
    // beh ZWNJ beh: two isolated behs, nothing for the joiner-breaker.
    EXPECT_EQ(Lay(u"\u0628\u200C\u0628", options), (Names_{"uni0628", "uni0628"}));
    EXPECT_EQ(Lay(u"a\u200Eb", options), (Names_{"a", "b"}));
}

TEST_F(ShapingTest, ArabicRunInAFontWithoutArabicIsShapedFromTheCharacterMap) {
    test::HarfBuzzFontPtr latin = test::MakeHarfBuzzFont("Noto Sans", 30);
    ASSERT_NE(latin, nullptr) << "Noto Sans is not installed";
    LayoutFont latinFont;
    latinFont.handle = latin.get();
    ASSERT_TRUE(layout.LayoutLine(latinFont, u"\u0628\u064A\u062A a", options, 0));
    ASSERT_EQ(layout.RunCount(), 2);
    EXPECT_EQ(layout.Runs()[0].script, kUndefinedScript);
    EXPECT_EQ(layout.Runs()[0].glyphCount, 4);  // the space joined the Arabic run
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(layout.Glyphs()[std::size_t(layout.Runs()[0].firstGlyph + g + 1)].id, 0)
            << "missing letters give the font's default glyph";
    }
    EXPECT_EQ(engine.ScriptName(layout.Runs()[1].script), "Latn");
}

class JustifyTest : public ShapingTest {
  protected:
    std::int32_t Added() const {
        const auto j = layout.JustifiedAdvances();
        std::int32_t advances = 0;
        for (const Glyph& glyph : layout.Glyphs()) {
            advances += glyph.advance;
        }
        return std::accumulate(j.begin(), j.end(), 0) - advances;
    }

    std::int32_t KashidaWidth() const {
        hb_codepoint_t glyph = 0;
        EXPECT_TRUE(hb_font_get_nominal_glyph(font.handle, 0x0640, &glyph));
        return std::int32_t(std::lround(hb_font_get_glyph_h_advance(font.handle, glyph) / 64.0));
    }
};

TEST_F(JustifyTest, AddsExactlyTheWidthWherePointsAre) {
    options.justify = true;
    const std::int32_t kashida = KashidaWidth();
    ASSERT_GT(kashida, 0);
    struct Case {
        std::u16string text;
        std::int32_t delta;
        std::int32_t added;
    };
    const Case cases[] = {
        {u"\u0628\u064A\u062A \u0628\u064A\u062A", 5 * kashida, 5 * kashida},
        {u"\u0628\u064A\u062A \u0628\u064A\u062A", 5 * kashida + 1, 5 * kashida + 1},
        {u"ab cd ef", 7, 7},
        {u"abc", 7, 0},  // nowhere to put it
        {u"ab cd", -3, -3},
    };
    for (const Case& c : cases) {
        Lay(c.text, options, c.delta);
        EXPECT_EQ(Added(), c.added) << c.delta;
    }
    // Narrowing takes the blanks down to nothing, never below.
    Lay(u"ab cd", options, -1000);
    EXPECT_EQ(layout.JustifiedAdvances()[2], 0);
    for (std::int32_t advance : layout.JustifiedAdvances()) {
        EXPECT_GE(advance, 0);
    }
    // Arabic width goes to kashida points in whole kashidas, not to the space.
    Lay(u"\u0628\u064A\u062A \u0628\u064A\u062A", options, 4 * kashida);
    for (int g = 0; g < layout.GlyphsUsed(); ++g) {
        const std::int32_t d =
            layout.JustifiedAdvances()[std::size_t(g)] - layout.Glyphs()[std::size_t(g)].advance;
        EXPECT_EQ(d % kashida, 0);
        if (d > 0) {
            EXPECT_GE(layout.JustificationClass(g), kJustifyArabicNormal);
        }
    }
}

// One kashida more each time goes to one point more, round the points in a fixed order,
// every point once a round, and whatever is left of a kashida to the blanks.
TEST_F(JustifyTest, KashidasGoRoundThePointsOneAtATime) {
    options.justify = true;
    const std::int32_t kashida = KashidaWidth();
    ASSERT_GT(kashida, 0);
    const std::u16string text =
        u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062D\u0645\u0646 "
        u"\u0643\u062A\u0627\u0628\u0629 \u0645\u0633\u062A\u0634\u0641\u0649";
    auto added = [&] {
        std::vector<std::int32_t> d;
        for (int g = 0; g < layout.GlyphsUsed(); ++g) {
            d.push_back(layout.JustifiedAdvances()[std::size_t(g)] -
                        layout.Glyphs()[std::size_t(g)].advance);
        }
        return d;
    };
    Lay(text, options, 0);
    std::vector<std::int32_t> before = added();
    std::vector<int> order;  // the glyph that took each kashida
    for (int n = 1; n <= 40; ++n) {
        Lay(text, options, n * kashida);
        const std::vector<std::int32_t> now = added();
        ASSERT_EQ(now.size(), before.size());
        int took = -1;
        for (std::size_t g = 0; g < now.size(); ++g) {
            if (now[g] != before[g]) {
                ASSERT_EQ(took, -1) << "two glyphs took kashida " << n;
                ASSERT_EQ(now[g] - before[g], kashida);
                took = int(g);
            }
        }
        ASSERT_GE(took, 0);
        order.push_back(took);
        before = now;
    }
    // The first round holds each point once, and the rounds repeat it.
    std::size_t points = 1;
    while (points < order.size() &&
           std::find(order.begin(), order.begin() + std::ptrdiff_t(points), order[points]) ==
               order.begin() + std::ptrdiff_t(points)) {
        ++points;
    }
    ASSERT_GE(points, 4u);
    ASSERT_LT(points, order.size() / 2);
    for (std::size_t k = points; k < order.size(); ++k) {
        EXPECT_EQ(order[k], order[k - points]) << k;
    }
    // Less than a kashida left: it goes to the blanks, not to a point.
    Lay(text, options, 7 * kashida + kashida / 2);
    const std::vector<std::int32_t> half = added();
    Lay(text, options, 7 * kashida);
    const std::vector<std::int32_t> whole = added();
    std::int32_t onBlanks = 0;
    for (std::size_t g = 0; g < half.size(); ++g) {
        if (half[g] != whole[g]) {
            EXPECT_EQ(layout.JustificationClass(int(g)), kJustifyArabicBlank);
            onBlanks += half[g] - whole[g];
        }
    }
    EXPECT_EQ(onBlanks, kashida / 2);
}

TEST_F(JustifyTest, KashidasOnlyWhereTheLettersJoin) {
    options.justify = true;
    const std::int32_t kashida = KashidaWidth();
    // seen lam alef meem: after seen (it joins lam-alef); not inside lam-alef, not after
    // alef, which joins nothing after it.
    Lay(u"\u0633\u0644\u0627\u0645", options, 3 * kashida);
    ASSERT_EQ(Names(), (Names_{"uni0645", "uniFEFC", "uniFEB3"}));
    EXPECT_EQ(layout.JustificationClass(0), kJustifyNone);
    EXPECT_EQ(layout.JustificationClass(1), kJustifyNone);
    EXPECT_EQ(layout.JustificationClass(2), kJustifyArabicSeen);
    EXPECT_EQ(layout.JustifiedAdvances()[2] - layout.Glyphs()[2].advance, 3 * kashida);
    // Kashida points are looked for only in lines to be justified.
    options.justify = false;
    Lay(u"\u0633\u0644\u0627\u0645", options);
    EXPECT_EQ(layout.JustificationClass(2), kJustifyNone);
    options.justify = true;

    // Non-joining letters only (dal, alef, ra): no kashida point, the space takes it.
    Lay(u"\u062F\u0627 \u0631", options, 10);
    for (int g = 0; g < layout.GlyphsUsed(); ++g) {
        EXPECT_LT(layout.JustificationClass(g), kJustifyArabicNormal);
    }
    EXPECT_EQ(Added(), 10);
    EXPECT_EQ(layout.JustificationClass(1), kJustifyArabicBlank);
}

TEST_F(ShapingTest, TraceListsRunsThenTheirGlyphs) {
    options.digitMode = DigitMode::EnglishDigits;
    ASSERT_TRUE(layout.LayoutLine(font, u"\u0628 1", options, 0));
    hb_codepoint_t beh = 0;
    hb_codepoint_t space = 0;
    hb_codepoint_t one = 0;
    hb_font_get_nominal_glyph(font.handle, 0x0628, &beh);
    hb_font_get_nominal_glyph(font.handle, u' ', &space);
    hb_font_get_nominal_glyph(font.handle, u'1', &one);
    auto width = [&](hb_codepoint_t g) {
        return std::to_string(std::lround(hb_font_get_glyph_h_advance(font.handle, g) / 64.0));
    };
    const std::string expected =
        "run 0 first=0 length=2 level=1 rtl script=Arab\n"
        "glyph id=" +
        std::to_string(space) + " cluster=1 advance=" + width(space) +
        " justified=- class=1 char=U+0020\n"
        "glyph id=" +
        std::to_string(beh) + " cluster=0 advance=" + width(beh) +
        " justified=- class=0 char=-\n"
        "run 1 first=2 length=1 level=2 ltr script=Zyyy\n"
        "glyph id=" +
        std::to_string(one) + " cluster=2 advance=" + width(one) +
        " justified=- class=0 char=U+0031\n";
    EXPECT_EQ(TraceLineLayout(layout,
                              [&](GlyphId g) -> std::optional<char32_t> {
                                  if (g == space)
                                      return U' ';
                                  if (g == one)
                                      return U'1';
                                  return std::nullopt;
                              }),
              expected);
}

TEST_F(ShapingTest, LinesOfASizeSeenBeforeAllocateNothing) {
    options.justify = true;
    const std::u16string lines[] = {
        u"\u0643\u062A\u0627\u0628 abc 123 (\u0633\u0644\u0627\u0645) \u0628\u064A\u062A!",
        u"\u0645\u0631\u062D\u0628\u0627\t\u0628\u0627\u0644\u0639\u0627\u0644\u0645\t42",
    };
    const long atStart = test::AllocationCount();
    for (int round = 0; round < 3; ++round) {
        for (const auto& line : lines) {
            ASSERT_TRUE(layout.LayoutLine(font, line, options, 12));
        }
    }
    ASSERT_GT(test::AllocationCount(), atStart) << "the arrays grew, and the counter saw it";
    const int capacity = layout.GlyphCapacity();
    const long before = test::AllocationCount();
    for (const auto& line : lines) {
        ASSERT_TRUE(layout.LayoutLine(font, line, options, 12));
    }
    EXPECT_EQ(test::AllocationCount() - before, 0);
    EXPECT_EQ(layout.GlyphCapacity(), capacity);
}

}  // namespace
}  // namespace tazu
