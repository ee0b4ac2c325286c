/*
 * Checks the path of a history row: panel texts and options become a row, rows are removed by
 * index or by runs of neighbours, and a row is turned back into a plan to redo it. A row holds its
 * size and widths as text beside one settings word, so several tables here are about texts that
 * are not plain numbers. The tests share only Row and Texts, and each builds its own lists, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HistoryList.h"
#include "HistoryRules.h"
#include "SettingsWord.h"

namespace tazu {
namespace {

namespace bits = settings_bits;

// The fixed fields are font, size, justify width, tab width and settings, in that order, so rows
// made here differ in text alone.
HistoryEntry Row(std::u16string text) {
    return {std::move(text), u"Arial", u"20", u"0", u"8", 0};
}

std::vector<std::u16string> Texts(const HistoryList& history) {
    std::vector<std::u16string> texts;
    for (const HistoryEntry& row : history.rows()) {
        texts.push_back(row.text);
    }
    return texts;
}

TEST(HistoryList, RemovesSelectedRowsByTheirOriginalIndices) {
    HistoryList history;
    for (const char16_t* text : {u"r0", u"r1", u"r2", u"r3"}) {
        history.Append(Row(text));
    }
    // Indices count rows as they stood before the call. Taking out row 1 and then row 2 of what is
    // left would drop r3 and leave r2.
    const std::size_t selected[] = {1, 2};
    history.Remove(selected);
    EXPECT_EQ(Texts(history), (std::vector<std::u16string>{u"r0", u"r3"}));

    // Only r0 and r3 are left, so 7 is past the end and is ignored. The second 0 must not take r3,
    // which has moved up to index 0.
    const std::size_t strays[] = {7, 0, 0};
    history.Remove(strays);
    EXPECT_EQ(Texts(history), (std::vector<std::u16string>{u"r3"}));
}

TEST(RemovalRuns, JoinsNeighboursHighestFirst) {
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    // Runs are pairs of first row and count. In the fourth case 9 is past the 8 rows and the
    // second 1 is a repeat, which leaves 0 to 3 and 6 to 7, hence {6, 2} and {0, 4}. In the last
    // case index 5 is already one past the end of 5 rows.
    const struct {
        std::vector<std::size_t> rows;
        std::size_t rowCount;
        Runs runs;
    } cases[] = {
        {{}, 5, {}},
        {{1, 2}, 4, {{1, 2}}},
        {{0, 2, 4}, 5, {{4, 1}, {2, 1}, {0, 1}}},
        {{3, 0, 1, 2, 1, 9, 7, 6}, 8, {{6, 2}, {0, 4}}},
        {{5, 6}, 5, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalRuns(c.rows, c.rowCount), c.runs);
    }
}

TEST(HistoryList, RemovingRunsFromTheTopDownEqualsRemovingTheRows) {
    HistoryList byRows;
    for (int i = 0; i < 12; ++i) {
        byRows.Append(Row(std::u16string(1, static_cast<char16_t>(u'a' + i))));
    }
    // Copied before anything is removed, so both lists start from the same twelve rows.
    HistoryList byRuns = byRows;
    const std::vector<std::size_t> doomed = {11, 0, 3, 4, 5, 8, 4, 20};
    byRows.Remove(doomed);
    // The runs come as (11, 1), (8, 1), (3, 3), (0, 1). Going from the highest down, each removal
    // shifts only rows above the runs still to come, so their indices stay valid.
    for (const auto& [first, count] : RemovalRuns(doomed, byRuns.size())) {
        byRuns.RemoveRange(first, count);
    }
    EXPECT_EQ(Texts(byRows), (std::vector<std::u16string>{u"b", u"c", u"g", u"h", u"j", u"k"}));
    EXPECT_EQ(Texts(byRuns), Texts(byRows));
}

TEST(AddToHistory, MarksChangedFirstAndPutsTheNewRowOnTop) {
    HistoryList history;
    ConversionOptions options;
    // An empty panel adds no row, yet the list must read as changed afterwards.
    EXPECT_FALSE(AddToHistory(history, {}, options));
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.unsavedChanges);

    // Cleared so that the last check can pass only if a successful add sets it again.
    history.unsavedChanges = false;
    PanelTexts panel{u"نص", u"Amiri", u"30", u"0", u"8"};
    ASSERT_TRUE(AddToHistory(history, panel, options));
    // The same panel twice gives two rows; equal neighbours are not merged.
    ASSERT_TRUE(AddToHistory(history, panel, options));
    panel.originalText = u"newer";
    ASSERT_TRUE(AddToHistory(history, panel, options));
    EXPECT_EQ(Texts(history), (std::vector<std::u16string>{u"newer", u"نص", u"نص"}));
    EXPECT_TRUE(history.unsavedChanges);
}

TEST(MakeHistoryEntry, FieldRules) {
    ConversionOptions justified;
    justified.justify = true;
    const ConversionOptions plain;
    struct Case {
        const char* name;
        PanelTexts panel;
        // Refers to the locals above, so they must outlive the table.
        const ConversionOptions& options;
        HistoryEntry expected;  // settings left out here
    };
    // Size is kept as typed, even "33px", and only an empty one becomes "20". The widths are
    // rewritten as numbers: "12a" gives "0", and -5 gives 4294967291, which is 2^32 - 5.
    const Case cases[] = {
        {"typed size kept as shown",
         {u"a\r\nb", u"Amiri", u"33px", u"120", u"4"},
         plain,
         {u"a\r\nb", u"Amiri", u"33px", u"0", u"4", 0}},
        {"empty size and no font",
         {u"a", u"", u"", u"0", u"8"},
         plain,
         {u"a", u"", u"20", u"0", u"8", 0}},
        {"width only with justify",
         {u"a", u"F", u"20", u"120", u"8"},
         justified,
         {u"a", u"F", u"20", u"120", u"8", 0}},
        {"no integer in the boxes",
         {u"a", u"F", u"20", u"12a", u""},
         justified,
         {u"a", u"F", u"20", u"0", u"0", 0}},
        {"negative written unsigned",
         {u"a", u"F", u"20", u"-5", u"-1"},
         justified,
         {u"a", u"F", u"20", u"4294967291", u"4294967295", 0}},
    };
    for (const Case& c : cases) {
        std::optional<HistoryEntry> entry = MakeHistoryEntry(c.panel, c.options);
        ASSERT_TRUE(entry) << c.name;
        // The expected rows carry 0 here, so the whole-row comparison is about the text fields
        // alone.
        entry->settings = 0;
        EXPECT_EQ(*entry, c.expected) << c.name;
    }
}

TEST(MakeHistoryEntry, SettingsWordHasOneDigitBit) {
    ConversionOptions options;
    options.digitMode = DigitMode::ArabicDigits;
    options.reverseLetters = true;
    options.conversionMode = ConversionMode::TableOnly;
    std::optional<HistoryEntry> entry = MakeHistoryEntry({u"a", u"", u"", u"", u""}, options);
    ASSERT_TRUE(entry);
    // Spaces kept and logical embedding are on by default.
    EXPECT_EQ(entry->settings, bits::kReverseLetters | bits::kArabicDigits | bits::kTableOnly |
                                   bits::kPreserveSpaces | bits::kLogicalEmbedding);

    options = {};
    entry = MakeHistoryEntry({u"a", u"", u"", u"", u""}, options);
    // A literal rather than the named bits, so a changed default or a moved bit fails here even if
    // the constants move with it.
    EXPECT_EQ(entry->settings, 0x2030u);
}

// The whole text must be one integer that fits 32 bits, with leading blanks and a sign allowed.
// Anything else gives 0, not the nearest limit: 2147483648 is one too large and reads as 0. A
// caller cannot tell a typed 0 from a failed read.
TEST(ReadBoxInteger, ReadsSignedIntegersOnly) {
    const struct {
        std::u16string text;
        std::int32_t value;
    } cases[] = {
        {u"0", 0},
        {u"120", 120},
        {u"-5", -5},
        {u"+7", 7},
        {u"  42", 42},
        {u"", 0},
        {u"-", 0},
        {u"12a", 0},
        {u"4 2", 0},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", 0},
        {u"99999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadBoxInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
}

// An equal name, ignoring case, wins wherever it stands. Only then is the name tried as a prefix,
// starting at index 1, so "Ar" finds Arial Black at 3 and not Arial at 0. An empty name matches
// nothing, though it is a prefix of any name.
TEST(FindFontEntry, TheSameFaceFirstThenAPrefixFromTheSecondEntry) {
    const std::vector<std::u16string> fonts = {u"Arial", u"Amiri", u"Noto Naskh Arabic",
                                               u"Arial Black", u"KacstOne"};
    const struct {
        std::u16string font;
        std::optional<std::size_t> entry;
    } cases[] = {
        {u"Arial", 0},
        {u"arial", 0},
        {u"Arial B", 3},
        {u"AMIRI", 1},
        {u"Noto", 2},
        {u"Kacst", 4},
        {u"Ar", 3},
        {u"", std::nullopt},
        {u"Tahoma", std::nullopt},
        {u"Arial Blackest", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindFontEntry(fonts, c.font), c.entry)
            << std::string(c.font.begin(), c.font.end());
    }
    // With a single entry there is nothing for the prefix search, so this match has to come from
    // the equal-name step.
    const std::vector<std::u16string> one = {u"Amiri"};
    EXPECT_EQ(FindFontEntry(one, u"amiri"), 0u);
    EXPECT_EQ(FindFontEntry({}, u"Amiri"), std::nullopt);
}

TEST(PlanRedo, BringsBackTheRowsSettingsAndWidths) {
    const std::vector<std::u16string> fonts = {u"Amiri", u"Arial"};
    // Unlike ReadBoxInteger, leading digits are enough here: " 80pt" gives 80. Results are held to
    // 0..10000 for the justify width and 0..100 for the tab width. 4294967291 is how a row stores
    // -5, so it gives 0 and not 10000. Without the justify bit the justify width is 0, while the
    // tab width still counts.
    const struct {
        const char* name;
        HistoryEntry row;
        std::optional<std::size_t> fontEntry;
        std::int32_t justifyWidth;
        std::int32_t tabWidth;
    } cases[] = {
        {"justified", {u"t", u"arial", u"36", u"120", u"4", 0x2030 | bits::kJustify}, 1, 120, 4},
        {"width ignored without justify", {u"t", u"Amiri", u"36", u"120", u"4", 0x2030}, 0, 0, 4},
        {"not numbers", {u"t", u"", u"x", u"wide", u"tab", bits::kJustify}, std::nullopt, 0, 0},
        {"leading digits and blanks",
         {u"t", u"Tahoma", u"", u" 80pt", u"+3x", bits::kJustify},
         std::nullopt,
         80,
         3},
        {"unsigned written negative: widths below the ranges mean 0",
         {u"t", u"", u"", u"4294967291", u"-2", bits::kJustify},
         std::nullopt,
         0,
         0},
        // Such rows are outside input: redone within the ranges, not at 22 GB.
        {"past the ranges",
         {u"t", u"", u"", u"2147483647", u"2147483647", bits::kJustify},
         std::nullopt,
         10000,
         100},
        {"at the ranges' ends",
         {u"t", u"", u"", u"10000", u"100", bits::kJustify},
         std::nullopt,
         10000,
         100},
        {"just past them",
         {u"t", u"", u"", u"10001", u"101", bits::kJustify},
         std::nullopt,
         10000,
         100},
    };
    for (const auto& c : cases) {
        RedoPlan plan = PlanRedo(c.row, fonts);
        EXPECT_EQ(plan.fontEntry, c.fontEntry) << c.name;
        EXPECT_EQ(plan.text, c.row.text) << c.name;
        // Size goes through as text, even "x" or an empty one; the plan does not check it.
        EXPECT_EQ(plan.sizeText, c.row.size) << c.name;
        EXPECT_EQ(plan.settings, c.row.settings) << c.name;
        EXPECT_EQ(plan.justifyWidth, c.justifyWidth) << c.name;
        EXPECT_EQ(plan.tabWidth, c.tabWidth) << c.name;
    }
}

}  // namespace
}  // namespace tazu
