// The line layout logic on a scripted engine: merging, run order, the shaping retries and
// the growth of the arrays.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "LineLayout.h"

namespace tazu {
namespace {

constexpr ScriptId kLatin = 10;
constexpr ScriptId kGreek = 11;
constexpr ScriptId kCommon = 12;
constexpr ScriptId kArabic = 20;
constexpr ScriptId kSyriac = 21;

struct ShapeCall {
    int firstChar = 0;
    int charCount = 0;
    ScriptId script = kUndefinedScript;
    int room = 0;
};

// Answers as told; shapes one glyph per code unit (the code unit itself as glyph id), right
// to left runs reversed, and places every glyph 10 wide.
class ScriptedEngine : public ScriptEngine {
  public:
    std::vector<ScriptItem> items;  // the closing item is added at the text's end
    std::deque<ScriptStatus> itemizeAnswers;
    std::vector<int> itemizeRooms;
    bool saysItemsNeeded = false;           // when there is too little room for the items
    std::deque<ScriptStatus> shapeAnswers;  // then Success
    std::vector<ShapeCall> shapeCalls;
    int justifyCalls = 0;
    std::int32_t justifyDelta = 0;
    ScriptStatus placeAnswer = ScriptStatus::Success;
    ScriptStatus justifyAnswer = ScriptStatus::Success;

    ScriptStatus Itemize(std::u16string_view text, int maxItems, const ScriptControl&,
                         const ScriptState&, std::span<ScriptItem> out, int& itemCount) override {
        itemizeRooms.push_back(maxItems);
        EXPECT_GE(out.size(), std::size_t(maxItems) + 1);
        if (!itemizeAnswers.empty()) {
            const ScriptStatus answer = itemizeAnswers.front();
            itemizeAnswers.pop_front();
            if (answer != ScriptStatus::Success) {
                return answer;
            }
        }
        if (int(items.size()) > maxItems) {
            itemCount = saysItemsNeeded ? int(items.size()) : 0;
            return ScriptStatus::OutOfMemory;
        }
        std::copy(items.begin(), items.end(), out.begin());
        out[items.size()] = ScriptItem{int(text.size()), {}};
        itemCount = int(items.size());
        return ScriptStatus::Success;
    }

    bool IsComplex(ScriptId script) const override {
        return script == kArabic || script == kSyriac;
    }

    std::string ScriptName(ScriptId script) const override { return std::to_string(script); }

    // Runs of one level reversed from the highest level down to the lowest odd one.
    void Layout(std::span<const std::uint8_t> levels, std::span<int> visualOrder) override {
        const std::size_t n = levels.size();
        for (std::size_t i = 0; i < n; ++i) {
            visualOrder[i] = int(i);
        }
        std::uint8_t highest = 0;
        std::uint8_t lowestOdd = 0xFF;
        for (std::uint8_t level : levels) {
            highest = std::max(highest, level);
            if (level & 1) {
                lowestOdd = std::min(lowestOdd, level);
            }
        }
        for (int level = highest; level >= lowestOdd && level > 0; --level) {
            for (std::size_t i = 0; i < n;) {
                if (levels[std::size_t(visualOrder[i])] < level) {
                    ++i;
                    continue;
                }
                std::size_t end = i;
                while (end < n && levels[std::size_t(visualOrder[end])] >= level) {
                    ++end;
                }
                std::reverse(visualOrder.begin() + std::ptrdiff_t(i),
                             visualOrder.begin() + std::ptrdiff_t(end));
                i = end;
            }
        }
    }

    ScriptStatus Shape(LayoutFont&, std::u16string_view line, int firstChar, int charCount,
                       const ScriptAnalysis& analysis, const ShapeOutput& out,
                       int& glyphCount) override {
        shapeCalls.push_back({firstChar, charCount, analysis.script, int(out.glyphs.size())});
        if (!shapeAnswers.empty()) {
            const ScriptStatus answer = shapeAnswers.front();
            shapeAnswers.pop_front();
            if (answer != ScriptStatus::Success) {
                return answer;
            }
        }
        EXPECT_GE(out.glyphs.size(), std::size_t(charCount));
        for (int i = 0; i < charCount; ++i) {
            const std::size_t g = std::size_t(analysis.rtl ? charCount - 1 - i : i);
            out.glyphs[g] = line[std::size_t(firstChar + i)];
            out.clusters[g] = firstChar + i;
            out.attrs[g] = GlyphAttr{};
            out.attrs[g].justification =
                line[std::size_t(firstChar + i)] == u' ' ? kJustifyBlank : kJustifyNone;
            out.logClusters[std::size_t(i)] = std::uint16_t(g);
        }
        glyphCount = charCount;
        return ScriptStatus::Success;
    }

    ScriptStatus Place(LayoutFont&, std::span<const GlyphId> glyphs, std::span<const GlyphAttr>,
                       const ScriptAnalysis&, std::span<std::int32_t> advances,
                       std::span<GlyphOffset>) override {
        std::fill_n(advances.begin(), glyphs.size(), 10);
        return placeAnswer;
    }

    ScriptStatus Justify(LayoutFont&, std::span<const GlyphAttr>,
                         std::span<const std::int32_t> advances, std::int32_t delta, int,
                         std::span<std::int32_t> justified) override {
        ++justifyCalls;
        justifyDelta = delta;
        for (std::size_t g = 0; g < advances.size(); ++g) {
            justified[g] = advances[g] + 1;
        }
        return justifyAnswer;
    }
};

ScriptItem Item(int start, ScriptId script, std::uint8_t level = 0) {
    ScriptItem item;
    item.start = start;
    item.analysis.script = script;
    item.analysis.rtl = (level & 1) != 0;
    item.analysis.state.bidiLevel = level;
    return item;
}

class LineLayoutTest : public ::testing::Test {
  protected:
    ScriptedEngine engine;
    LineLayout layout{engine};
    LayoutFont font;
    ConversionOptions options;
};

TEST(MergeSimpleItemsTest, JoinsSimpleNeighboursPairwise) {
    struct Case {
        std::vector<ScriptId> scripts;
        std::vector<ScriptId> merged;  // kUndefinedScript where two items became one
        std::vector<int> starts;
    };
    const Case cases[] = {
        {{kLatin, kCommon, kGreek, kArabic}, {kUndefinedScript, kGreek, kArabic}, {0, 20, 30}},
        {{kLatin, kCommon, kGreek}, {kUndefinedScript, kGreek}, {0, 20}},
        {{kLatin, kLatin, kLatin, kLatin}, {kUndefinedScript, kUndefinedScript}, {0, 20}},
        {{kArabic, kSyriac}, {kArabic, kSyriac}, {0, 10}},
        {{kLatin, kArabic, kCommon}, {kLatin, kArabic, kCommon}, {0, 10, 20}},
        {{kArabic, kLatin, kCommon, kArabic}, {kArabic, kUndefinedScript, kArabic}, {0, 10, 30}},
        {{kLatin}, {kLatin}, {0}},
    };
    ScriptedEngine engine;
    for (const Case& c : cases) {
        std::vector<ScriptItem> items;
        for (std::size_t i = 0; i < c.scripts.size(); ++i) {
            items.push_back(Item(int(i) * 10, c.scripts[i], 1));
            items.back().analysis.linkAfter = i % 2 != 0;  // tells the items apart
        }
        const int end = int(items.size()) * 10;
        items.push_back(Item(end, kUndefinedScript));
        const int count = MergeSimpleItems(engine, items, int(c.scripts.size()));
        ASSERT_EQ(count, int(c.merged.size()));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[std::size_t(i)].analysis.script, c.merged[std::size_t(i)]);
            EXPECT_EQ(items[std::size_t(i)].start, c.starts[std::size_t(i)]);
            // The rest of a merged item's analysis is that of its first item.
            EXPECT_EQ(items[std::size_t(i)].analysis.linkAfter,
                      (c.starts[std::size_t(i)] / 10) % 2 != 0);
        }
        EXPECT_EQ(items[std::size_t(count)].start, end) << "the closing item moves down";
    }
}

TEST(MergeSimpleItemsTest, NeverJoinsItemsOfDifferentLevels) {
    // A number (level 2) after a right-to-left tab (level 1), then Latin after a tab.
    std::vector<ScriptItem> items{Item(0, kCommon, 1), Item(1, kLatin, 2), Item(5, kCommon, 1),
                                  Item(6, kLatin, 2), Item(9, kUndefinedScript)};
    ScriptedEngine engine;
    EXPECT_EQ(MergeSimpleItems(engine, items, 4), 4);
    EXPECT_EQ(items[1].analysis.script, kLatin);
    EXPECT_EQ(items[1].analysis.state.bidiLevel, 2);
}

TEST(MakeScriptFlagsTest, EachOptionSetsItsFlag) {
    ScriptedEngine engine;
    const ScriptFlags initial = MakeScriptFlags(ConversionOptions{}, engine);
    EXPECT_EQ(initial.state.bidiLevel, 1);
    EXPECT_TRUE(initial.state.charShape);
    EXPECT_TRUE(initial.control.contextDigits);
    EXPECT_TRUE(initial.state.digitSubstitute);
    EXPECT_FALSE(initial.control.linkStringBefore || initial.control.linkStringAfter ||
                 initial.control.numericOverride || initial.control.neutralOverride ||
                 initial.state.overrideDirection || initial.state.inhibitSymSwap ||
                 initial.state.inhibitLigate || initial.state.findKashidas);

    struct Case {
        const char* name;
        void (*set)(ConversionOptions&);
        bool (*flag)(const ScriptFlags&);
    };
    const Case cases[] = {
        {"joinFirstToPrevious", [](ConversionOptions& o) { o.joinFirstToPrevious = true; },
         [](const ScriptFlags& f) { return f.control.linkStringBefore; }},
        {"joinLastToNext", [](ConversionOptions& o) { o.joinLastToNext = true; },
         [](const ScriptFlags& f) { return f.control.linkStringAfter; }},
        {"ignoreDigitOrder", [](ConversionOptions& o) { o.ignoreDigitOrder = true; },
         [](const ScriptFlags& f) { return f.control.numericOverride; }},
        {"ignoreSymbolOrder", [](ConversionOptions& o) { o.ignoreSymbolOrder = true; },
         [](const ScriptFlags& f) { return f.control.neutralOverride; }},
        {"keepJoinedLetters", [](ConversionOptions& o) { o.keepJoinedLetters = true; },
         [](const ScriptFlags& f) { return f.state.inhibitLigate; }},
        {"ignoreRightLeftOrder", [](ConversionOptions& o) { o.ignoreRightLeftOrder = true; },
         [](const ScriptFlags& f) { return f.state.overrideDirection; }},
        {"keepBracketDirection", [](ConversionOptions& o) { o.keepBracketDirection = true; },
         [](const ScriptFlags& f) { return f.state.inhibitSymSwap; }},
        {"justify", [](ConversionOptions& o) { o.justify = true; },
         [](const ScriptFlags& f) { return f.state.findKashidas; }},
    };
    for (const Case& c : cases) {
        ConversionOptions options;
        c.set(options);
        EXPECT_TRUE(c.flag(MakeScriptFlags(options, engine))) << c.name;
    }

    ConversionOptions options;
    options.embedding = 0x42;  // only the low five bits count
    EXPECT_EQ(MakeScriptFlags(options, engine).state.bidiLevel, 2);

    struct Digits {
        DigitMode mode;
        bool context;
        bool substitute;
    };
    for (const Digits d : {Digits{DigitMode::ContextDigits, true, true},
                           Digits{DigitMode::EnglishDigits, false, false},
                           Digits{DigitMode::ArabicDigits, false, true}}) {
        options.digitMode = d.mode;
        const ScriptFlags flags = MakeScriptFlags(options, engine);
        EXPECT_EQ(flags.control.contextDigits, d.context) << int(d.mode);
        EXPECT_EQ(flags.state.digitSubstitute, d.substitute) << int(d.mode);
    }
}

TEST_F(LineLayoutTest, EmptyLineHasNoRunsAndSucceeds) {
    engine.items = {Item(0, kLatin)};
    ASSERT_TRUE(layout.LayoutLine(font, u"abc", options, 0));
    ASSERT_TRUE(layout.LayoutLine(font, u"", options, 0));
    EXPECT_EQ(layout.RunCount(), 0);
    EXPECT_EQ(layout.GlyphsUsed(), 0);
    EXPECT_EQ(engine.itemizeRooms.size(), 1u) << "nothing is itemised for an empty line";
}

TEST_F(LineLayoutTest, RunsLandInTheGlyphArrayInVisualOrder) {
    // R0 R1 R2 all right to left: shown as R2 R1 R0.
    engine.items = {Item(0, kArabic, 1), Item(3, kArabic, 1), Item(5, kArabic, 1)};
    const std::u16string text = u"abcdeFGHI";
    ASSERT_TRUE(layout.LayoutLine(font, text, options, 0));
    ASSERT_EQ(layout.RunCount(), 3);
    EXPECT_EQ(std::vector<int>(layout.VisualOrder().begin(), layout.VisualOrder().end()),
              (std::vector<int>{2, 1, 0}));
    const auto runs = layout.Runs();
    EXPECT_EQ(runs[2].firstGlyph, 0);
    EXPECT_EQ(runs[1].firstGlyph, 4);
    EXPECT_EQ(runs[0].firstGlyph, 6);
    EXPECT_EQ(runs[0].charCount, 3);
    EXPECT_EQ(runs[2].charCount, 4);
    const std::u16string glyphs(layout.Glyphs().begin(), layout.Glyphs().end());
    EXPECT_EQ(glyphs, u"IHGFedcba");
    const std::vector<std::int32_t> clusters(layout.GlyphClusters().begin(),
                                             layout.GlyphClusters().end());
    EXPECT_EQ(clusters, (std::vector<std::int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(layout.Advances()[0], 10);
}

TEST_F(LineLayoutTest, MixedLevelsOrderRunsByLevel) {
    // An Arabic paragraph with a Latin word inside: Arabic, Latin (level 2), Arabic.
    engine.items = {Item(0, kArabic, 1), Item(2, kLatin, 2), Item(4, kArabic, 1)};
    ASSERT_TRUE(layout.LayoutLine(font, u"ABcdEF", options, 0));
    EXPECT_EQ(std::vector<int>(layout.VisualOrder().begin(), layout.VisualOrder().end()),
              (std::vector<int>{2, 1, 0}));
    const std::u16string glyphs(layout.Glyphs().begin(), layout.Glyphs().end());
    EXPECT_EQ(glyphs, u"FEcdBA");
}

TEST_F(LineLayoutTest, ScriptNotInFontRetriesAsUndefinedScript) {
    engine.items = {Item(0, kArabic, 1)};
    engine.shapeAnswers = {ScriptStatus::ScriptNotInFont};
    ASSERT_TRUE(layout.LayoutLine(font, u"abcd", options, 0));
    ASSERT_EQ(engine.shapeCalls.size(), 2u);
    EXPECT_EQ(engine.shapeCalls[0].script, kArabic);
    EXPECT_EQ(engine.shapeCalls[1].script, kUndefinedScript);
    EXPECT_EQ(layout.Runs()[0].analysis.script, kUndefinedScript);
    EXPECT_EQ(layout.Runs()[0].glyphCount, 4);
}

TEST_F(LineLayoutTest, OutOfMemoryGrowsByTheAccumulatedExtra) {
    const std::u16string text(40, u'x');
    engine.items = {Item(0, kLatin)};
    engine.shapeAnswers = {ScriptStatus::OutOfMemory, ScriptStatus::OutOfMemory};
    ASSERT_TRUE(layout.LayoutLine(font, text, options, 0));
    ASSERT_EQ(engine.shapeCalls.size(), 3u);
    EXPECT_EQ(engine.shapeCalls[0].room, 60);
    EXPECT_EQ(engine.shapeCalls[1].room, 180);
    EXPECT_EQ(engine.shapeCalls[2].room, 360);
    EXPECT_EQ(layout.GlyphCapacity(), 360);
    EXPECT_EQ(layout.Runs()[0].glyphCount, 40);
}

// A run that fails to shape fails the line, whose text would otherwise come out with a
// hole; the other runs are shaped all the same.
TEST_F(LineLayoutTest, FailedRunFailsTheLineAndTheOthersAreShaped) {
    engine.items = {Item(0, kLatin), Item(2, kArabic), Item(4, kLatin)};
    engine.shapeAnswers = {ScriptStatus::Success, ScriptStatus::Failure};
    EXPECT_FALSE(layout.LayoutLine(font, u"abcdef", options, 0));
    const auto runs = layout.Runs();
    EXPECT_EQ(runs[0].glyphCount, 2);
    EXPECT_EQ(runs[1].glyphCount, 0);
    EXPECT_EQ(runs[2].glyphCount, 2);
    EXPECT_EQ(runs[2].firstGlyph, 2);
    EXPECT_EQ(layout.GlyphsUsed(), 4);
}

TEST_F(LineLayoutTest, EndlessRefusalsEndInAFailedRun) {
    engine.items = {Item(0, kArabic)};
    engine.shapeAnswers.assign(100, ScriptStatus::OutOfMemory);
    EXPECT_FALSE(layout.LayoutLine(font, u"ab", options, 0));
    EXPECT_EQ(layout.Runs()[0].glyphCount, 0);
    EXPECT_LT(engine.shapeCalls.size(), 100u);

    // Not in font again after the script is already undefined: no second retry.
    engine.shapeCalls.clear();
    engine.shapeAnswers.assign(100, ScriptStatus::ScriptNotInFont);
    EXPECT_FALSE(layout.LayoutLine(font, u"ab", options, 0));
    EXPECT_EQ(engine.shapeCalls.size(), 2u);
    EXPECT_EQ(layout.Runs()[0].glyphCount, 0);
}

// Placing and justifying are steps of the layout like shaping: their failure fails the line.
TEST_F(LineLayoutTest, FailedPlacementOrJustificationFailsTheLine) {
    engine.items = {Item(0, kLatin)};
    const struct {
        const char* name;
        ScriptStatus place;
        ScriptStatus justify;
        bool justifyOn;
        bool laidOut;
    } cases[] = {
        {"all well", ScriptStatus::Success, ScriptStatus::Success, true, true},
        {"placement fails", ScriptStatus::Failure, ScriptStatus::Success, false, false},
        {"placement out of memory", ScriptStatus::OutOfMemory, ScriptStatus::Success, false, false},
        {"justification fails", ScriptStatus::Success, ScriptStatus::Failure, true, false},
        {"justification off, so its answer is never asked", ScriptStatus::Success,
         ScriptStatus::Failure, false, true},
    };
    for (const auto& c : cases) {
        engine.placeAnswer = c.place;
        engine.justifyAnswer = c.justify;
        options.justify = c.justifyOn;
        EXPECT_EQ(layout.LayoutLine(font, u"a b", options, 5), c.laidOut) << c.name;
        EXPECT_FALSE(!c.laidOut && layout.Justified()) << c.name;
    }
}

TEST_F(LineLayoutTest, ItemisationDoublesItsRoomOrFails) {
    engine.items.clear();
    for (int i = 0; i < 20; ++i) {
        engine.items.push_back(Item(i, i % 2 ? kArabic : kSyriac));
    }
    const std::u16string text(20, u'x');
    ASSERT_TRUE(layout.LayoutLine(font, text, options, 0));
    EXPECT_EQ(engine.itemizeRooms, (std::vector<int>{16, 32}));
    EXPECT_EQ(layout.RunCount(), 20);
    EXPECT_EQ(layout.RunCapacity(), 32) << "runs grow in steps of 16";

    engine.itemizeRooms.clear();
    ASSERT_TRUE(layout.LayoutLine(font, text, options, 0));
    EXPECT_EQ(engine.itemizeRooms, (std::vector<int>{32})) << "the room found is kept";

    engine.itemizeAnswers = {ScriptStatus::Failure};
    EXPECT_FALSE(layout.LayoutLine(font, text, options, 0));
    EXPECT_EQ(layout.RunCount(), 0);
}

TEST_F(LineLayoutTest, ItemisationAsksAgainForTheItemsTheEngineSaysItNeeds) {
    engine.saysItemsNeeded = true;
    for (int i = 0; i < 40; ++i) {
        engine.items.push_back(Item(i, i % 2 ? kArabic : kSyriac));
    }
    const std::u16string text(40, u'x');
    ASSERT_TRUE(layout.LayoutLine(font, text, options, 0));
    EXPECT_EQ(engine.itemizeRooms, (std::vector<int>{16, 40}));
    EXPECT_EQ(layout.RunCount(), 40);
}

TEST_F(LineLayoutTest, JustifiedAdvancesOnlyWhenJustifying) {
    engine.items = {Item(0, kLatin)};
    options.justify = true;
    ASSERT_TRUE(layout.LayoutLine(font, u"a b", options, 7));
    EXPECT_EQ(engine.justifyCalls, 1);
    EXPECT_EQ(engine.justifyDelta, 7);
    EXPECT_TRUE(layout.Justified());
    EXPECT_EQ(layout.JustifiedAdvances()[0], 11);

    options.justify = false;
    ASSERT_TRUE(layout.LayoutLine(font, u"a b", options, 7));
    EXPECT_EQ(engine.justifyCalls, 1);
    EXPECT_FALSE(layout.Justified());
    EXPECT_EQ(layout.JustifiedAdvances()[0], 11) << "left as it was";
}

TEST_F(LineLayoutTest, ArraysOnlyGrowAndAreReleased) {
    engine.items = {Item(0, kLatin)};
    const std::u16string line(100, u'x');
    ASSERT_TRUE(layout.LayoutLine(font, line, options, 0));
    EXPECT_EQ(layout.GlyphCapacity(), 150);
    // Room for exactly the extra still counts as full, so the same line grows it once more.
    ASSERT_TRUE(layout.LayoutLine(font, line, options, 0));
    const int capacity = layout.GlyphCapacity();
    EXPECT_EQ(capacity, 300);
    ASSERT_TRUE(layout.LayoutLine(font, u"xy", options, 0));
    ASSERT_TRUE(layout.LayoutLine(font, line, options, 0));
    EXPECT_EQ(layout.GlyphCapacity(), capacity);
    EXPECT_EQ(layout.LogClusterCapacity(), 100u);

    layout.ReleaseLineLayout();
    EXPECT_EQ(layout.GlyphCapacity(), 0);
    EXPECT_EQ(layout.RunCapacity(), 0);
    EXPECT_EQ(layout.RunCount(), 0);
    ASSERT_TRUE(layout.LayoutLine(font, u"xy", options, 0)) << "usable again after release";
    EXPECT_EQ(layout.GlyphsUsed(), 2);
}

}  // namespace
}  // namespace tazu
