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

// Script ids here are plain labels: the tests only compare them with each other and with
// kUndefinedScript. What matters is that IsComplex() below answers true for kArabic and kSyriac,
// so the other three count as simple and may be merged.
constexpr ScriptId kLatin = 10;
constexpr ScriptId kGreek = 11;
constexpr ScriptId kCommon = 12;
constexpr ScriptId kArabic = 20;
constexpr ScriptId kSyriac = 21;

// One record for each Shape() call, stored before the scripted answer is looked at, so refused
// attempts are listed too. room is the size of the glyph span offered, which is how the tests
// watch the array grow between retries.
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
    std::vector<Run> items;  // each reaches to the next one's start, the last to the end
    // Taken from the front, one per Itemize() call. A Success entry, like an empty queue, lets the
    // call go on to the normal path, which can still end in BufferTooSmall.
    std::deque<ScriptStatus> itemizeAnswers;
    std::vector<int> itemizeRooms;
    bool saysItemsNeeded = false;           // when there is too little room for the items
    std::deque<ScriptStatus> shapeAnswers;  // then Success
    std::vector<ShapeCall> shapeCalls;
    int justifyCalls = 0;
    std::int32_t justifyDelta = 0;
    // Unlike the two queues, these two answers are not used up: each holds for all later calls
    // until a test sets it again.
    ScriptStatus placeAnswer = ScriptStatus::Success;
    ScriptStatus justifyAnswer = ScriptStatus::Success;

    ScriptStatus Itemize(std::u16string_view text, const LineFlags&, std::span<Run> out,
                         int& itemCount) override {
        const int maxItems = int(out.size());
        // Noted before anything can return, so a test sees the whole series of attempts, for
        // example 16 and then 32.
        itemizeRooms.push_back(maxItems);
        if (!itemizeAnswers.empty()) {
            const ScriptStatus answer = itemizeAnswers.front();
            itemizeAnswers.pop_front();
            if (answer != ScriptStatus::Success) {
                return answer;
            }
        }
        // Nothing is written when the items do not fit. The count then tells the caller either how
        // many are needed (40 items with room for 16 report 40) or 0, which leaves the caller to
        // pick the next size itself.
        if (int(items.size()) > maxItems) {
            itemCount = saysItemsNeeded ? int(items.size()) : 0;
            return ScriptStatus::BufferTooSmall;
        }
        std::copy(items.begin(), items.end(), out.begin());
        // Lengths follow from the starts, and a length set in items is overwritten. Starts 0, 3
        // and 5 in a text of 9 units give the lengths 3, 2 and 4.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const int end = i + 1 < items.size() ? items[i + 1].start : int(text.size());
            out[i].length = end - out[i].start;
        }
        itemCount = int(items.size());
        return ScriptStatus::Success;
    }

    bool IsComplex(ScriptId script) const override {
        return script == kArabic || script == kSyriac;
    }

    std::string ScriptName(ScriptId script) const override { return std::to_string(script); }

    // Runs of one level reversed from the highest level down to the lowest odd one.
    void OrderRuns(std::span<const std::uint8_t> levels, std::span<int> visualOrder) override {
        const std::size_t n = levels.size();
        for (std::size_t i = 0; i < n; ++i) {
            visualOrder[i] = int(i);
        }
        std::uint8_t highest = 0;
        // Stays 0xFF when no level is odd. The loop over the levels then ends before its first
        // pass and the runs keep their logical order.
        std::uint8_t lowestOdd = 0xFF;
        for (std::uint8_t level : levels) {
            highest = std::max(highest, level);
            if (level & 1) {
                lowestOdd = std::min(lowestOdd, level);
            }
        }
        // Levels 1, 2, 1 show the passes: level 2 reverses only the middle run, which changes
        // nothing, then level 1 reverses all three, giving 2, 1, 0.
        for (int level = highest; level >= lowestOdd && level > 0; --level) {
            for (std::size_t i = 0; i < n;) {
                // The level is looked up through visualOrder because an earlier pass may have
                // moved the runs; position i no longer has to hold run i.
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

    ScriptStatus Shape(LayoutFont&, std::u16string_view line, const Run& run, const LineFlags&,
                       const ShapeOutput& out, int& glyphCount) override {
        const int firstChar = run.start;
        const int charCount = run.length;
        // The script is recorded as it is at this moment, so a retry with another script shows up
        // as a second entry with that script.
        shapeCalls.push_back({firstChar, charCount, run.script, int(out.glyphs.size())});
        if (!shapeAnswers.empty()) {
            const ScriptStatus answer = shapeAnswers.front();
            shapeAnswers.pop_front();
            if (answer != ScriptStatus::Success) {
                return answer;
            }
        }
        // One glyph per code unit is written below, so a caller offering less room than the run
        // has code units breaks the test here.
        EXPECT_GE(out.glyphs.size(), std::size_t(charCount));
        for (int i = 0; i < charCount; ++i) {
            // The first character of a right-to-left run goes to the run's last glyph: with 4
            // characters, i = 0 lands on glyph 3 and i = 3 on glyph 0.
            const std::size_t g = std::size_t(run.Rtl() ? charCount - 1 - i : i);
            out.glyphs[g] = Glyph{};
            out.glyphs[g].id = line[std::size_t(firstChar + i)];
            // The cluster counts from the start of the line, not of the run, so glyphs of
            // different runs can be told apart once they share one array.
            out.glyphs[g].cluster = firstChar + i;
            out.glyphs[g].justification =
                line[std::size_t(firstChar + i)] == u' ' ? kJustifyBlank : kJustifyNone;
            // Both sides are relative to the run here: the index is the character within the run,
            // the value the glyph within the run's own span.
            out.charGlyphs[std::size_t(i)] = std::uint16_t(g);
        }
        glyphCount = charCount;
        return ScriptStatus::Success;
    }

    ScriptStatus Place(LayoutFont&, const Run&, std::span<Glyph> glyphs) override {
        // The advances are filled in even when placeAnswer is a failure, so a test of a failed
        // placement depends on the returned status alone.
        for (Glyph& glyph : glyphs) {
            glyph.advance = 10;
        }
        return placeAnswer;
    }

    ScriptStatus Justify(LayoutFont&, std::span<const Glyph> glyphs, std::int32_t delta, int,
                         std::span<std::int32_t> justified) override {
        ++justifyCalls;
        justifyDelta = delta;
        // Each advance becomes one more than the placed one, 11 for 10, whatever delta asks. That
        // is enough to tell justified advances from placed ones; delta itself is checked through
        // justifyDelta.
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            justified[g] = glyphs[g].advance + 1;
        }
        return justifyAnswer;
    }
};

// Length comes last and defaults to 0 because Itemize() works it out. Tests that hand items
// straight to MergeSimpleRuns() have to give it.
Run Item(int start, ScriptId script, std::uint8_t level = 0, int length = 0) {
    Run item;
    item.start = start;
    item.length = length;
    item.script = script;
    item.level = level;
    return item;
}

// The line's glyph ids, which the scripted engine makes the code units themselves.
std::u16string Ids(const LineLayout& layout) {
    std::u16string ids;
    for (const Glyph& glyph : layout.Glyphs()) {
        ids += char16_t(glyph.id);
    }
    return ids;
}

// Each test gets fresh members. The engine must stay declared before the layout: members are
// initialised in declaration order, and the layout is constructed from the engine.
class LineLayoutTest : public ::testing::Test {
  protected:
    ScriptedEngine engine;
    LineLayout layout{engine};
    LayoutFont font;
    ConversionOptions options;
};

// Joining goes by pairs and a joined run is not joined again: four Latin items become two runs
// starting at 0 and 20, not one. A complex script on either side prevents the join.
TEST(MergeSimpleRunsTest, JoinsSimpleNeighboursPairwise) {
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
        std::vector<tazu::Run> items;
        for (std::size_t i = 0; i < c.scripts.size(); ++i) {
            // All items share level 1 and length 10, so the scripts alone decide what is merged.
            items.push_back(Item(int(i) * 10, c.scripts[i], 1, 10));
            items.back().joinAfter = i % 2 != 0;  // tells the items apart
        }
        // Taken before the call, while items still holds its full content; the merged runs are
        // then read from the front of the same vector.
        const int end = int(items.size()) * 10;
        const int count = MergeSimpleRuns(engine, items, int(c.scripts.size()));
        // An assertion, because the loop below uses count to index both the items and the expected
        // values.
        ASSERT_EQ(count, int(c.merged.size()));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[std::size_t(i)].script, c.merged[std::size_t(i)]);
            EXPECT_EQ(items[std::size_t(i)].start, c.starts[std::size_t(i)]);
            // The rest of a merged run is that of its first run.
            EXPECT_EQ(items[std::size_t(i)].joinAfter, (c.starts[std::size_t(i)] / 10) % 2 != 0);
        }
        EXPECT_EQ(items[std::size_t(count) - 1].start + items[std::size_t(count) - 1].length, end)
            << "the last run still reaches the end";
    }
}

// All four scripts are simple, so by script alone neighbours would join. Only the change between
// levels 1 and 2 keeps them apart; a joined run has a single level and would put the number or the
// word in the wrong direction.
TEST(MergeSimpleRunsTest, NeverJoinsRunsOfDifferentLevels) {
    // A number (level 2) after a right-to-left tab (level 1), then Latin after a tab.
    std::vector<tazu::Run> items{Item(0, kCommon, 1, 1), Item(1, kLatin, 2, 4),
                                 Item(5, kCommon, 1, 1), Item(6, kLatin, 2, 3)};
    ScriptedEngine engine;
    EXPECT_EQ(MergeSimpleRuns(engine, items, 4), 4);
    EXPECT_EQ(items[1].script, kLatin);
    EXPECT_EQ(items[1].level, 2);
}

TEST(MakeLineFlagsTest, EachOptionSetsItsFlag) {
    const LineFlags initial = MakeLineFlags(ConversionOptions{});
    EXPECT_EQ(initial.level, 1);
    EXPECT_TRUE(initial.contextDigits);
    EXPECT_TRUE(initial.nationalDigits);
    EXPECT_FALSE(initial.joinBefore || initial.joinAfter || initial.digitsTakeLevel ||
                 initial.neutralsTakeLevel || initial.ignoreDirections || initial.keepMirrored ||
                 initial.noLigatures || initial.findKashidas);

    // The lambdas capture nothing and so convert to plain function pointers: one sets a single
    // option, the other reads the flag that has to follow from it.
    struct Case {
        const char* name;
        void (*set)(ConversionOptions&);
        bool (*flag)(const LineFlags&);
    };
    const Case cases[] = {
        {"joinFirstToPrevious", [](ConversionOptions& o) { o.joinFirstToPrevious = true; },
         [](const LineFlags& f) { return f.joinBefore; }},
        {"joinLastToNext", [](ConversionOptions& o) { o.joinLastToNext = true; },
         [](const LineFlags& f) { return f.joinAfter; }},
        {"ignoreDigitOrder", [](ConversionOptions& o) { o.ignoreDigitOrder = true; },
         [](const LineFlags& f) { return f.digitsTakeLevel; }},
        {"ignoreSymbolOrder", [](ConversionOptions& o) { o.ignoreSymbolOrder = true; },
         [](const LineFlags& f) { return f.neutralsTakeLevel; }},
        {"keepJoinedLetters", [](ConversionOptions& o) { o.keepJoinedLetters = true; },
         [](const LineFlags& f) { return f.noLigatures; }},
        {"ignoreRightLeftOrder", [](ConversionOptions& o) { o.ignoreRightLeftOrder = true; },
         [](const LineFlags& f) { return f.ignoreDirections; }},
        {"keepBracketDirection", [](ConversionOptions& o) { o.keepBracketDirection = true; },
         [](const LineFlags& f) { return f.keepMirrored; }},
        {"justify", [](ConversionOptions& o) { o.justify = true; },
         [](const LineFlags& f) { return f.findKashidas; }},
    };
    for (const Case& c : cases) {
        // New options for each case, so a flag cannot be on because an earlier case set its
        // option.
        ConversionOptions options;
        c.set(options);
        EXPECT_TRUE(c.flag(MakeLineFlags(options))) << c.name;
    }

    ConversionOptions options;
    options.embedding = 0x42;  // only the low five bits count
    // 0x42 is 100 0010 in binary; its low five bits are 0 0010, which is level 2.
    EXPECT_EQ(MakeLineFlags(options).level, 2);

    struct Digits {
        DigitMode mode;
        bool context;
        bool substitute;
    };
    // The two flags are separate: Arabic digits are substituted without regard to context, while
    // English digits switch off both context and substitution.
    for (const Digits d : {Digits{DigitMode::ContextDigits, true, true},
                           Digits{DigitMode::EnglishDigits, false, false},
                           Digits{DigitMode::ArabicDigits, false, true}}) {
        options.digitMode = d.mode;
        const LineFlags flags = MakeLineFlags(options);
        EXPECT_EQ(flags.contextDigits, d.context) << int(d.mode);
        EXPECT_EQ(flags.nationalDigits, d.substitute) << int(d.mode);
    }
}

TEST_F(LineLayoutTest, EmptyLineHasNoRunsAndSucceeds) {
    engine.items = {Item(0, kLatin)};
    // A line with content comes first, so the zero counts below prove that the empty line cleared
    // the earlier result. It also accounts for the single itemisation expected at the end.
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
    // Runs() stays in logical order while firstGlyph follows the visual one. The lengths are 3, 2
    // and 4: run 2 is shown first and takes glyphs 0 to 3, run 1 starts at 4 and run 0 at 6.
    const auto runs = layout.Runs();
    EXPECT_EQ(runs[2].firstGlyph, 0);
    EXPECT_EQ(runs[1].firstGlyph, 4);
    EXPECT_EQ(runs[0].firstGlyph, 6);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_EQ(runs[2].length, 4);
    EXPECT_EQ(Ids(layout), u"IHGFedcba");
    std::vector<std::int32_t> clusters;
    for (const Glyph& glyph : layout.Glyphs()) {
        clusters.push_back(glyph.cluster);
    }
    EXPECT_EQ(clusters, (std::vector<std::int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(layout.Glyphs()[0].advance, 10);
}

TEST_F(LineLayoutTest, MixedLevelsOrderRunsByLevel) {
    // An Arabic paragraph with a Latin word inside: Arabic, Latin (level 2), Arabic.
    engine.items = {Item(0, kArabic, 1), Item(2, kLatin, 2), Item(4, kArabic, 1)};
    ASSERT_TRUE(layout.LayoutLine(font, u"ABcdEF", options, 0));
    EXPECT_EQ(std::vector<int>(layout.VisualOrder().begin(), layout.VisualOrder().end()),
              (std::vector<int>{2, 1, 0}));
    // The Latin run has an even level, so its letters keep their order, while both Arabic runs are
    // reversed inside as well as swapped.
    EXPECT_EQ(Ids(layout), u"FEcdBA");
}

TEST_F(LineLayoutTest, ScriptNotInFontRetriesAsUndefinedScript) {
    engine.items = {Item(0, kArabic, 1)};
    engine.shapeAnswers = {ScriptStatus::ScriptNotInFont};
    ASSERT_TRUE(layout.LayoutLine(font, u"abcd", options, 0));
    ASSERT_EQ(engine.shapeCalls.size(), 2u);
    EXPECT_EQ(engine.shapeCalls[0].script, kArabic);
    EXPECT_EQ(engine.shapeCalls[1].script, kUndefinedScript);
    // The replacement script is kept in the run itself, not just passed to the second call, so
    // readers of Runs() see the script that was really shaped.
    EXPECT_EQ(layout.Runs()[0].script, kUndefinedScript);
    EXPECT_EQ(layout.Runs()[0].glyphCount, 4);
}

TEST_F(LineLayoutTest, BufferTooSmallGrowsByTheAccumulatedExtra) {
    const std::u16string text(40, u'x');
    engine.items = {Item(0, kLatin)};
    engine.shapeAnswers = {ScriptStatus::BufferTooSmall, ScriptStatus::BufferTooSmall};
    ASSERT_TRUE(layout.LayoutLine(font, text, options, 0));
    ASSERT_EQ(engine.shapeCalls.size(), 3u);
    // The steps get larger: 60 is one and a half times the 40 code units, the first refusal adds
    // 120 and the second 180, giving 180 and then 360.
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
    // The answers are used up in shaping order, so the second one meets the Arabic run; the third
    // run finds the queue empty and succeeds.
    engine.shapeAnswers = {ScriptStatus::Success, ScriptStatus::Failure};
    EXPECT_FALSE(layout.LayoutLine(font, u"abcdef", options, 0));
    const auto runs = layout.Runs();
    EXPECT_EQ(runs[0].glyphCount, 2);
    EXPECT_EQ(runs[1].glyphCount, 0);
    EXPECT_EQ(runs[2].glyphCount, 2);
    // The failed run takes no glyphs, so the third run starts right behind the two of the first.
    // The runs remain readable although LayoutLine() returned false.
    EXPECT_EQ(runs[2].firstGlyph, 2);
    EXPECT_EQ(layout.GlyphsUsed(), 4);
}

TEST_F(LineLayoutTest, EndlessRefusalsEndInAFailedRun) {
    engine.items = {Item(0, kArabic)};
    engine.shapeAnswers.assign(100, ScriptStatus::BufferTooSmall);
    EXPECT_FALSE(layout.LayoutLine(font, u"ab", options, 0));
    EXPECT_EQ(layout.Runs()[0].glyphCount, 0);
    // Fewer calls than scripted refusals shows that the layout gave up by itself, without tying
    // the test to an exact number of attempts.
    EXPECT_LT(engine.shapeCalls.size(), 100u);

    // Not in font again after the script is already undefined: no second retry.
    engine.shapeCalls.clear();
    // assign() also drops the refusals left over from the first half. The two calls expected are
    // one as Arabic and one as the undefined script.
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
        {"placement buffer too small", ScriptStatus::BufferTooSmall, ScriptStatus::Success, false,
         false},
        {"justification fails", ScriptStatus::Success, ScriptStatus::Failure, true, false},
        {"justification off, so its answer is never asked", ScriptStatus::Success,
         ScriptStatus::Failure, false, true},
    };
    // All cases share one layout, and their order counts: the first leaves it justified, so the
    // failures after it also check that Justified() does not keep that earlier state.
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
        // Two complex scripts in turn, so that merging leaves all 20 items and RunCount() equals
        // the number itemised.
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

    // A plain failure is not a matter of room: the line fails, and the 20 runs of the line before
    // must not stay visible.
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
    // The reported need is used as it is. Doubling would have tried 32, been refused again and
    // ended at 64.
    EXPECT_EQ(engine.itemizeRooms, (std::vector<int>{16, 40}));
    EXPECT_EQ(layout.RunCount(), 40);
}

TEST_F(LineLayoutTest, JustifiedAdvancesOnlyWhenJustifying) {
    engine.items = {Item(0, kLatin)};
    options.justify = true;
    ASSERT_TRUE(layout.LayoutLine(font, u"a b", options, 7));
    EXPECT_EQ(engine.justifyCalls, 1);
    // The last argument of LayoutLine() reaches the engine unchanged as delta.
    EXPECT_EQ(engine.justifyDelta, 7);
    EXPECT_TRUE(layout.Justified());
    EXPECT_EQ(layout.JustifiedAdvances()[0], 11);

    options.justify = false;
    ASSERT_TRUE(layout.LayoutLine(font, u"a b", options, 7));
    // Still 1 after the second layout, so the engine was not asked. The old advances remain in the
    // array, which is why a reader must check Justified() before using them.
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
    // The short line in between must not shrink the arrays, and the long one after it must find
    // enough room: the capacity stays at 300 through both.
    ASSERT_TRUE(layout.LayoutLine(font, u"xy", options, 0));
    ASSERT_TRUE(layout.LayoutLine(font, line, options, 0));
    EXPECT_EQ(layout.GlyphCapacity(), capacity);
    EXPECT_EQ(layout.CharGlyphCapacity(), 100u);

    // Release drops the results along with the memory, so the run count has to be 0 and not that
    // of the last line.
    layout.ReleaseLineLayout();
    EXPECT_EQ(layout.GlyphCapacity(), 0);
    EXPECT_EQ(layout.RunCapacity(), 0);
    EXPECT_EQ(layout.RunCount(), 0);
    ASSERT_TRUE(layout.LayoutLine(font, u"xy", options, 0)) << "usable again after release";
    EXPECT_EQ(layout.GlyphsUsed(), 2);
}

}  // namespace
}  // namespace tazu
