#include <gtest/gtest.h>

#include <vector>

#include "Convert.h"
#include "FakeFont.h"
#include "GlyphBackMapping.h"
#include "JoinedForms.h"

namespace tazu {
namespace {

// A mapped line made of its glyphs' properties one array at a time; a glyph past the end of
// an array has the default. Fewer clusters than glyphs (none at all) make a line without.
class Mapped {
  public:
    Mapped(std::span<const MappedRun> runs, std::span<const GlyphId> ids,
           std::span<const std::uint8_t> classes, std::span<const int> advances,
           std::span<const int> justified, std::span<const int> clusters)
        : glyphs_(ids.size()) {
        for (std::size_t g = 0; g < ids.size(); ++g) {
            glyphs_[g].id = ids[g];
            glyphs_[g].justification = g < classes.size() ? classes[g] : 0;
            glyphs_[g].advance = g < advances.size() ? advances[g] : 0;
            glyphs_[g].cluster = g < clusters.size() ? clusters[g] : 0;
        }
        line_ = {runs, glyphs_, justified, clusters.size() >= ids.size()};
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;

    operator const MappedLine&() const { return line_; }

  private:
    std::vector<Glyph> glyphs_;
    MappedLine line_;
};

TEST(RoundedJustifyDelta, LoweredToAMultipleOfTheKashidaWidth) {
    // Never above the delta: a justified line must not grow past its width.
    const struct {
        int delta;
        int kashidaWidth;
        int rounded;
    } cases[] = {
        {17, 4, 16},  {16, 4, 16}, {-5, 3, -6}, {-7, 8, -8},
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

TEST(FillCounts, WholeCharactersThatNeverPassTheRoomAndLeaveLessThanOne) {
    const struct {
        const char* what;
        std::vector<int> extras;
        std::vector<int> widths;
        int room;
        std::vector<int> counts;
    } cases[] = {
        {"whole times, then one more to the first of equals", {10, 10}, {4, 4}, 20, {3, 2}},
        {"most of its extra left first", {3, 4, 0}, {5, 5, 5}, 10, {1, 1, 0}},
        {"round and round while the room holds one", {0, 0}, {3, 3}, 13, {2, 2}},
        {"the narrower character where the wider does not fit", {14, 0}, {7, 5}, 19, {2, 1}},
        {"extras past the room: the last slots give theirs back", {12, 12}, {4, 4}, 16, {3, 1}},
        {"a slot without a fill character takes none", {9, 9}, {0, 3}, 18, {0, 6}},
        {"a line wider than asked takes none", {0, 0}, {5, 5}, -3, {0, 0}},
        {"less room than any character", {2}, {5}, 4, {0}},
        {"no slots", {}, {}, 30, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> counts{99};
        FillCounts(c.extras, c.widths, c.room, counts);
        EXPECT_EQ(counts, c.counts) << c.what;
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
    std::vector<std::uint8_t> classes{0, 0, 0};
    std::vector<int> advances{10, 10, 10};
    std::vector<int> justified{10, 10, 10};
    std::vector<int> clusters;
    std::vector<MappedRun> runs{{true, 0, 3, 0, 3}};

    Mapped Line() const { return Mapped(runs, glyphs, classes, advances, justified, clusters); }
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
    classes = {4, 8, 0};
    runs[0].rightToLeft = false;
    EXPECT_EQ(Assemble(false), u"a__b----c----");
    classes = {1, 6, 7};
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
    classes.assign(5, 0);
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
    const std::vector<std::uint8_t> classes(3);
    const std::vector<int> advances{10, 10, 10};
    const std::vector<int> clusters{1, 1, 0};
    const std::vector<MappedRun> runs{{true, 0, 3, 0, 3}};
    const Mapped line(runs, glyphs, classes, advances, advances, clusters);
    const FillCharacters fill;

    const FakeFont withForms({{10, U'\uFE91'}, {11, U'\u0651'}}, {{U'\uFEFC', 12}});
    const FakeFont withoutForms({{10, U'\uFE91'}, {11, U'\u0651'}});
    const struct {
        const Font& font;
        bool reverseLetters;
        std::u16string text;
        bool forms;  // written as presentation forms, else as the plain letters
    } cases[] = {
        {withForms, false, u"\uFEFC\uFE91", true},  // the final lam-alef of the table shaping
        {withForms, true, u"\uFE91\uFEFC", true},
        {withoutForms, false, u"\u0627\u0644\uFE91", false},  // own characters, in walk order
        {withoutForms, true, u"\uFE91\u0644\u0627", false},
    };
    for (const auto& c : cases) {
        const AssembledLine out = AssembleLine(line, text, c.font, c.reverseLetters, false, fill);
        EXPECT_EQ(out.text, c.text) << c.reverseLetters;
        EXPECT_EQ(out.usedPresentationForms, c.forms) << c.reverseLetters;
        EXPECT_EQ(out.usedPlainLetters, !c.forms) << c.reverseLetters;
    }
}

TEST(Fallback, ACharacterTheFontLacksIsWrittenAsItIsWithoutTheFormsWarning) {
    const FakeFont font({{1, U'a'}});
    const std::vector<GlyphId> glyphs{1, 0};  // 0: the missing glyph
    const std::vector<std::uint8_t> classes(2);
    const std::vector<int> advances{10, 10};
    const std::vector<int> clusters{0, 1};
    const std::vector<MappedRun> runs{{false, 0, 2, 0, 2}};
    const AssembledLine out =
        AssembleLine(Mapped(runs, glyphs, classes, advances, advances, clusters), u"a\u4E00", font,
                     false, false, {});
    EXPECT_EQ(out.text, u"a\u4E00");
    EXPECT_FALSE(out.usedPresentationForms);
    EXPECT_FALSE(out.usedPlainLetters);
}

TEST(Fallback, AGlyphComesBackAsAControlCharacterOnlyForThatCharacter) {
    // Glyph 3 is mapped from U+000D alone (a font that maps CR to its blank): for a space
    // it writes the space, for a CR the CR.
    const FakeFont font({{1, U'a'}, {2, U'b'}, {3, U'\r'}});
    const std::vector<GlyphId> glyphs{1, 3, 2};
    const std::vector<std::uint8_t> classes(3);
    const std::vector<int> advances{10, 10, 10};
    const std::vector<int> clusters{0, 1, 2};
    const std::vector<MappedRun> runs{{false, 0, 3, 0, 3}};
    const Mapped line(runs, glyphs, classes, advances, advances, clusters);
    const struct {
        std::u16string text;
        std::u16string out;
    } cases[] = {{u"a b", u"a b"}, {u"a\rb", u"a\rb"}, {u"a\u00A0b", u"a\u00A0b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AssembleLine(line, c.text, font, false, false, {}).text, c.out);
    }
    const Mapped withoutClusters(runs, glyphs, classes, advances, advances, {});
    EXPECT_EQ(AssembleLine(withoutClusters, u"a b", font, false, false, {}).text, u"ab");
}

TEST(Fallback, AWorkspaceKeptFromLineToLineHoldsNothingOfTheLinesOrFontsBefore) {
    // Lines appended to one text through one workspace: a line that falls back, one that
    // does not, and the same glyphs in another font that gives them other code points.
    const FakeFont first({{1, U'a'}, {2, U'b'}, {3, U'\r'}});
    const FakeFont second({{1, U'x'}, {2, U'y'}, {3, U'z'}});
    const std::vector<std::uint8_t> classes(3);
    const std::vector<int> advances{10, 10, 10};
    const std::vector<int> clusters{0, 1, 2};
    const std::vector<MappedRun> runs{{false, 0, 3, 0, 3}};
    const std::vector<GlyphId> missing{1, 0, 2};  // 0: the missing glyph
    const std::vector<GlyphId> mapped{1, 3, 2};
    const struct {
        const Font& font;
        const std::vector<GlyphId>& glyphs;
        std::u16string text;
        std::u16string out;
    } cases[] = {
        {first, missing, u"a\u4E00b", u"a\u4E00b"},
        {first, mapped, u"a b", u"a b"},
        {second, mapped, u"pqr", u"xzy"},
        {first, mapped, u"a\rb", u"a\rb"},
    };
    AssemblyWorkspace workspace;
    std::u16string text = u">";
    std::u16string expected = text;
    int line = 0;
    for (const auto& c : cases) {
        const AssembledLine out =
            AssembleLine(Mapped(runs, c.glyphs, classes, advances, advances, clusters), c.text,
                         c.font, false, false, {}, nullptr, &text, &workspace);
        EXPECT_TRUE(out.text.empty()) << "appended to the caller's text";
        expected += c.out;
        EXPECT_EQ(text, expected) << "after line " << line++;
    }
}

TEST(Fallback, EachClusterIsWrittenOnceWithWhatTheShaperDroppedBeforeIt) {
    // Right to left "ZWNJ beh fatha beh": the first cluster starts at the beh (the ZWNJ was
    // dropped), the fatha is a glyph of the first beh's cluster; no glyph has a code point.
    const FakeFont font({});
    const std::u16string text = u"\u200C\u0628\u064E\u0628";
    const std::vector<GlyphId> glyphs{7, 8, 9};  // left to right: beh, fatha, beh
    const std::vector<std::uint8_t> classes(3);
    const std::vector<int> advances{10, 0, 10};
    const std::vector<int> clusters{3, 1, 1};
    const std::vector<MappedRun> runs{{true, 0, 4, 0, 3}};
    const Mapped line(runs, glyphs, classes, advances, advances, clusters);
    EXPECT_EQ(AssembleLine(line, text, font, false, false, {}).text, u"\u0628\u064E\u0628");
    EXPECT_EQ(AssembleLine(line, text, font, true, false, {}).text, u"\u0628\u064E\u0628");
}

TEST(Fallback, NotUsedWhenEveryGlyphHasACodePoint) {
    const FakeFont font({{1, U'a'}, {2, U'b'}});
    const std::vector<GlyphId> glyphs{1, 2};
    const std::vector<std::uint8_t> classes(2);
    const std::vector<int> advances{10, 10};
    const std::vector<int> clusters{0, 1};
    const std::vector<MappedRun> runs{{false, 0, 2, 0, 2}};
    const AssembledLine out = AssembleLine(
        Mapped(runs, glyphs, classes, advances, advances, clusters), u"ab", font, false, false, {});
    EXPECT_EQ(out.text, u"ab");
    EXPECT_FALSE(out.usedPresentationForms);
    EXPECT_FALSE(out.usedPlainLetters);
}

TEST(TypedCharacter, WhereSeveralCodePointsGiveAGlyphTheTypedOneComesBack) {
    // Glyph 1: isolated alef maksura and Farsi yeh; glyph 2: both final forms (the lowest,
    // U+FBFD, is Farsi yeh's); glyph 3: initial beh.
    const FakeFont font({{1, U'\u0649'}, {2, U'\uFBFD'}, {3, U'\uFE91'}},
                        {{U'\u06CC', 1}, {U'\uFEF0', 2}});
    const std::vector<std::uint8_t> classes(2);
    const std::vector<int> advances{10, 10};
    const struct {
        std::u16string text;
        std::vector<GlyphId> glyphs;  // left to right
        std::vector<int> clusters;
        std::u16string out;
    } cases[] = {
        {u"\u06CC", {1}, {0}, u"\u06CC"},  // the character typed
        {u"\u0649", {1}, {0}, u"\u0649"},
        {u"\u0628\u0649", {2, 3}, {1, 0}, u"\uFEF0\uFE91"},  // the typed letter's own form
        {u"\u0628\u06CC", {2, 3}, {1, 0}, u"\uFBFD\uFE91"},
    };
    for (const auto& c : cases) {
        const std::vector<MappedRun> runs{{true, 0, int(c.text.size()), 0, int(c.glyphs.size())}};
        const Mapped line(runs, c.glyphs, classes, advances, advances, c.clusters);
        EXPECT_EQ(AssembleLine(line, c.text, font, false, false, {}).text, c.out);
        // Without clusters nothing says what was typed: the lowest code point.
        const Mapped withoutClusters(runs, c.glyphs, classes, advances, advances, {});
        EXPECT_EQ(AssembleLine(withoutClusters, c.text, font, false, false, {}).text.front(),
                  *font.GlyphToChar(c.glyphs.front()));
    }
}

TEST(JoinedForms, LineFormsAreTheFormsIcuGivesTheLettersOfItsTable) {
    // ICU's table shaping, independent of our joining, is the reference: each letter's form
    // and lam + alef as one ligature at the lam.
    const std::u16string lines[] = {
        u"\u0628\u0644\u0627 \u0644\u0623 \u0628\u064E\u0645",  // beh lam alef, lam hamza-alef...
        u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645",
        u"\u0641\u064E\u0644\u064E\u0627 \u0643\u064E\u0644\u0651\u064E\u0627",  // vowelled
                                                                                 // lam-alef
        u"\u0645\u0640\u062D\u0645\u062F 12 \u0639\u0631\u0628\u064A\u0629",     // tatweel, digits
        u"\u0647\u0630\u0647 \u0627\u0644\u0625\u062C\u0627\u0628\u0629 \u0622\u062E\u0631",
        u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",  // Persian, with ZWNJ
    };
    for (const std::u16string& line : lines) {
        std::vector<JoiningForm> forms;
        LineJoiningForms(line, false, false, forms);
        ASSERT_EQ(forms.size(), line.size());
        // ICU writes marks as spacing forms of its own: both sides are compared without them.
        auto isMark = [](char32_t c) { return c >= U'\u064B' && c <= U'\u0652'; };
        std::vector<std::size_t> letters;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (!isMark(line[i])) {
                letters.push_back(i);
            }
        }
        std::u16string ours;
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const std::size_t i = letters[k];
            const JoiningForm form = forms[i];
            const bool joinsNext = form == JoiningForm::Initial || form == JoiningForm::Medial;
            if (line[i] == u'\u0644' && joinsNext && k + 1 < letters.size() &&
                LamAlefLigature(line[letters[k + 1]], form) != 0) {
                ours += static_cast<char16_t>(LamAlefLigature(line[letters[k + 1]], form));
                ++k;
                continue;
            }
            const char32_t presentation = PresentationForm(line[i], form);
            ours += static_cast<char16_t>(presentation != 0 ? presentation : line[i]);
        }
        std::u16string icu;
        for (const char16_t c : TableConversion(line, HarakatForm::Spacing)) {
            if (c < 0xFE70 || c > 0xFE7F) {
                icu += c;
            }
        }
        EXPECT_EQ(ours, icu);
    }
}

}  // namespace
}  // namespace tazu
