#include <gtest/gtest.h>

#include <vector>

#include "FakeFont.h"
#include "GlyphBackMapping.h"
#include "JoinedForms.h"

namespace tazu {
namespace {

TEST(RoundedJustifyDelta, RaisedToAMultipleOfTheKashidaWidth) {
    const struct {
        int delta;
        int kashidaWidth;
        int rounded;
    } cases[] = {
        {17, 4, 20},  {16, 4, 16}, {-5, 3, 0},
        {-6, 3, -6},  {0, 4, 0},   {17, 0, 17},  // no kashida width: no rounding
        {17, -1, 17},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundedJustifyDelta(c.delta, c.kashidaWidth), c.rounded)
            << c.delta << " / " << c.kashidaWidth;
    }
}

TEST(FillCount, WholeTimesPlusOneFromThreeQuarters) {
    const struct {
        int extra;
        int width;
        int count;
    } cases[] = {
        {10, 4, 2}, {11, 4, 3}, {8, 4, 2},  {3, 4, 1},
        {2, 4, 0},  {5, 1, 6},                           // threshold 0: always one more
        {1, 1, 2},  {0, 4, 0},  {-3, 4, 0}, {10, 0, 0},  // no width: no fill, never an endless
                                                         // count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillCount(c.extra, c.width), c.count) << c.extra << " / " << c.width;
    }
}

TEST(FillsWithBlanks, ClassesOneToSixAreBlanks) {
    for (int cls = 0; cls < 16; ++cls) {
        EXPECT_EQ(FillsWithBlanks(static_cast<std::uint8_t>(cls)), cls >= 1 && cls <= 6) << cls;
    }
}

// Glyphs 1..3 come back as a, b, c; the fill characters are '_' (blank) and '-' (kashida).
class Walk : public ::testing::Test {
  protected:
    FakeFont font{{{1, U'a'}, {2, U'b'}, {3, U'c'}, {4, U'd'}, {5, U'e'}}};
    FillCharacters fill{U'_', 4, U'-', 2};
    std::vector<GlyphId> glyphs{1, 2, 3};
    std::vector<GlyphAttr> classes{{0}, {0}, {0}};
    std::vector<int> advances{10, 10, 10};
    std::vector<int> justified{10, 10, 10};
    std::vector<int> clusters;
    std::vector<MappedRun> runs{{true, 0, 3, 0, 3}};

    MappedLine Line() const { return {runs, glyphs, classes, advances, justified, clusters}; }
    std::u16string Assemble(bool reverseLetters, bool justify = true,
                            std::u16string_view text = u"abc") {
        return AssembleLine(Line(), text, font, reverseLetters, justify, fill).text;
    }
};

TEST_F(Walk, TheWalkTableOrdersLettersAndFill) {
    justified[1] = 14;  // glyph b widened by two kashidas
    const struct {
        bool rightToLeft;
        bool reverseLetters;
        std::u16string text;
    } cases[] = {
        {false, false, u"ab--c"},
        {true, false, u"a--bc"},
        {false, true, u"a--bc"},
        {true, true, u"cb--a"},  // g1 g2 g3 right to left: g3 g2 g1, fill after each letter
    };
    for (const auto& c : cases) {
        runs[0].rightToLeft = c.rightToLeft;
        EXPECT_EQ(Assemble(c.reverseLetters), c.text) << c.rightToLeft << c.reverseLetters;
    }
}

TEST_F(Walk, TheJustificationClassChoosesBlankOrKashida) {
    justified = {18, 18, 18};
    classes = {{4}, {8}, {0}};
    runs[0].rightToLeft = false;
    EXPECT_EQ(Assemble(false), u"a__b----c----");
    classes = {{1}, {6}, {7}};
    EXPECT_EQ(Assemble(false), u"a__b__c----");
}

TEST_F(Walk, NoFillWithoutJustifyOrWithoutAFillCharacter) {
    justified = {18, 18, 18};
    runs[0].rightToLeft = false;
    EXPECT_EQ(Assemble(false, false), u"abc");
    fill.kashida.reset();
    EXPECT_EQ(Assemble(false), u"abc");
    fill.kashida = 0;  // never U+0000 in the output
    EXPECT_EQ(Assemble(false), u"abc");
    fill.kashida = U'-';
    fill.kashidaWidth = 0;
    EXPECT_EQ(Assemble(false), u"abc");
    justified = {5, 10, 10};  // narrower: nothing to fill
    fill.kashidaWidth = 2;
    EXPECT_EQ(Assemble(false), u"abc");
}

TEST_F(Walk, RunsKeepTheOrderOfTheTextInBothWalks) {
    // Logical R0 = "ab" (left to right), R1 = "cde" (right to left), shown R1 R0 from the
    // left: R1's glyphs come first in the arrays.
    glyphs = {5, 4, 3, 1, 2};
    classes.assign(5, GlyphAttr{});
    advances.assign(5, 10);
    justified.assign(5, 10);
    runs = {{false, 0, 2, 3, 2}, {true, 2, 3, 0, 3}};
    EXPECT_EQ(Assemble(false, false, u"abcde"), u"abedc");
    EXPECT_EQ(Assemble(true, false, u"abcde"), u"abcde");
}

TEST_F(Walk, AGlyphWithoutACodePointAndNoClustersIsLeftOut) {
    glyphs = {1, 9, 3};
    justified = {10, 30, 10};
    EXPECT_EQ(Assemble(false), u"ac");
}

TEST(Fallback, AGlyphWithoutACodePointWritesItsClusterOnce) {
    // "beh lam alef" right to left: the lam-alef ligature (glyph 9) has no code point, the
    // initial beh (glyph 10) does. Glyph 11, a second glyph of the ligature's cluster, has
    // one but must not write it a second time.
    const std::u16string text = u"\u0628\u0644\u0627";
    const std::vector<GlyphId> glyphs{9, 11, 10};
    const std::vector<GlyphAttr> classes(3);
    const std::vector<int> advances{10, 10, 10};
    const std::vector<int> clusters{1, 1, 0};
    const std::vector<MappedRun> runs{{true, 0, 3, 0, 3}};
    const MappedLine line{runs, glyphs, classes, advances, advances, clusters};
    const FillCharacters fill;

    const FakeFont withForms({{10, U'\uFE91'}, {11, U'\u0651'}}, {{U'\uFEFC', 12}});
    const FakeFont withoutForms({{10, U'\uFE91'}, {11, U'\u0651'}});
    const struct {
        const Font& font;
        bool reverseLetters;
        std::u16string text;
    } cases[] = {
        {withForms, false, u"\uFEFC\uFE91"},  // the final lam-alef the table shaping gives
        {withForms, true, u"\uFE91\uFEFC"},
        {withoutForms, false, u"\u0627\u0644\uFE91"},  // own characters, in walk order
        {withoutForms, true, u"\uFE91\u0644\u0627"},
    };
    for (const auto& c : cases) {
        const AssembledLine out = AssembleLine(line, text, c.font, c.reverseLetters, false, fill);
        EXPECT_EQ(out.text, c.text) << c.reverseLetters;
        EXPECT_TRUE(out.usedPresentationForms);
    }
}

TEST(Fallback, ACharacterTheFontLacksIsWrittenAsItIsWithoutTheFormsWarning) {
    const FakeFont font({{1, U'a'}});
    const std::vector<GlyphId> glyphs{1, 0};  // 0: the missing glyph
    const std::vector<GlyphAttr> classes(2);
    const std::vector<int> advances{10, 10};
    const std::vector<int> clusters{0, 1};
    const std::vector<MappedRun> runs{{false, 0, 2, 0, 2}};
    const AssembledLine out = AssembleLine({runs, glyphs, classes, advances, advances, clusters},
                                           u"a\u4E00", font, false, false, {});
    EXPECT_EQ(out.text, u"a\u4E00");
    EXPECT_FALSE(out.usedPresentationForms);
}

TEST(Fallback, NotUsedWhenEveryGlyphHasACodePoint) {
    const FakeFont font({{1, U'a'}, {2, U'b'}});
    const std::vector<GlyphId> glyphs{1, 2};
    const std::vector<GlyphAttr> classes(2);
    const std::vector<int> advances{10, 10};
    const std::vector<int> clusters{0, 1};
    const std::vector<MappedRun> runs{{false, 0, 2, 0, 2}};
    const AssembledLine out = AssembleLine({runs, glyphs, classes, advances, advances, clusters},
                                           u"ab", font, false, false, {});
    EXPECT_EQ(out.text, u"ab");
    EXPECT_FALSE(out.usedPresentationForms);
}

TEST(JoinedForms, FormsByPositionWithLamAlefAtTheLam) {
    // beh lam alef space lam hamza-alef, then beh fatha meem
    const std::u16string line = u"\u0628\u0644\u0627 \u0644\u0623 \u0628\u064E\u0645";
    const std::vector<std::u16string> expected{
        u"\uFE91", u"\uFEFC", u"", u" ", u"\uFEF7", u"", u" ", u"\uFE91", u"\u064E", u"\uFEE2"};
    EXPECT_EQ(JoinedForms(line), expected);
    EXPECT_EQ(JoinedForms(u"ab"), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_TRUE(JoinedForms(u"").empty());
}

}  // namespace
}  // namespace tazu
