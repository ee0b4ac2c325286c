/*
 * Takes the converter's list-file options from the command line to their result: the arguments are
 * parsed into options, and RunListFile gets those together with the system's fonts. A listing or
 * an error ends the run, with its text in output or error and an exit code. A redo leaves the run
 * unfinished and writes the chosen row's text, font and settings into the same options object,
 * which a conversion can then use. So a test parses first, runs second and reads the options last.
 * The lists are a worked example from the test data or files written to the temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Converter.h"
#include "ConverterOptions.h"
#include "FontServices.h"
#include "HistoryTexts.h"
#include "ListFileFormat.h"
#include "ListFileRun.h"
#include "SettingsWord.h"
#include "Utf8.h"

namespace tazu::cli {
namespace {

namespace fs = std::filesystem;
namespace bits = settings_bits;

// A list of two rows. The listing, redo and error tests spell out its fields and its row count, so
// a change to that file has to be carried into their expected values.
const std::string kWorkedExample = std::string(TAZU_TEST_DATA_DIR) + "/worked_example.txd";

// Takes the arguments by value, because the program's name is put in front of them:
// ParseCommandLine expects it in slot 0, as main receives it.
ParsedCommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tazu-convert");
    // The pointers are collected after the insert above, which may move the strings. They point
    // into args, so they hold until this function returns.
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each row is its number, font, size, settings and text, with a tab between them. Row 1's settings
// are a preset's and print as its name, row 2's print as the hex word and its parts. Row 2's text
// is "abc", CR LF, "de", of which the listing shows the first line.
TEST(ListFileRun, ListsTheRows) {
    ParsedCommandLine parsed = Parse({"--list", kWorkedExample});
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    ListFileRun run = RunListFile(*parsed.options, *fonts);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kExitDone);
    EXPECT_EQ(run.output,
              "1\tArial\t20\tpreset general\tسلام\n"
              "2\tTahoma\t36\t0x042032 logical-embedding digits=context mode=layout "
              "reverse-words preserve-spaces escape-3dsmax\tabc\n");
}

// The whole word has to match for a preset's name: 0x242032 is 3dsmax, while 0x042032 in the
// worked example, which lacks just kBidiVisualOrder (0x200000), is written out part by part.
// Embedding, digits and mode are named even when the word is 0, as each has a meaning for zero; a
// flag is named when it is set.
TEST(ListFileRun, DescribesWordsThatAreNoPreset) {
    EXPECT_EQ(DescribeSettingsWord(0x2030 | bits::kJustify | bits::kTableOnly),
              "0x00e030 logical-embedding digits=context mode=table preserve-spaces justify");
    EXPECT_EQ(DescribeSettingsWord(0), "0x000000 visual-embedding digits=context mode=layout");
    EXPECT_EQ(DescribeSettingsWord(0x82029), "preset autocad-reversed-letters");
    EXPECT_EQ(DescribeSettingsWord(0x242032), "preset 3dsmax");
    EXPECT_EQ(DescribeSettingsWord(0x2030 | bits::kBidiVisualOrder),
              "0x202030 logical-embedding digits=context mode=layout preserve-spaces visual-order");
    // Every flag of the word is named, the table conversion's spacing harakat too.
    EXPECT_EQ(DescribeSettingsWord(0x8 | bits::kTableThenLayout | bits::kSpacingHarakat),
              "0x410008 visual-embedding digits=english mode=table-layout spacing-harakat");
}

TEST(ListFileRun, RedoTakesTheRowsSettingsThenTheGivenFlags) {
    ParsedCommandLine parsed = Parse({"--list", kWorkedExample, "--redo", "2", "--size", "44"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    ConverterOptions& options = *parsed.options;
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    ListFileRun run = RunListFile(options, *fonts);
    EXPECT_FALSE(run.finished) << run.error;
    ASSERT_TRUE(options.text);
    EXPECT_EQ(*options.text, "abc\r\nde");
    EXPECT_EQ(options.fontFace, "Tahoma");  // not installed here: the run reports it
    EXPECT_TRUE(options.conversion.escapeFor3dsMax);
    EXPECT_TRUE(options.conversion.reverseWords);
    EXPECT_EQ(options.conversion.tabWidth, 4);
    EXPECT_EQ(options.conversion.fontSize, 44);

    // Converted as the program would: the escapes of the 3DS Max preset.
    options.fontFace.clear();
    // With no face named and the table mode chosen, the result below does not rest on Tahoma being
    // installed.
    options.conversion.conversionMode = ConversionMode::TableOnly;
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    EXPECT_EQ(RunConverter(options, {}, out, errors), kExitDone);
    // A stream that was written to must be repositioned before it is read.
    std::rewind(out);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    // The seven UTF-16 units a, b, c, CR, LF, d and e each become a seven-character escape, 49
    // bytes, so the row's line break is escaped too. The CR LF that ends the output is not.
    EXPECT_EQ(std::string(buffer, n),
              "\\U+0061\\U+0062\\U+0063\\U+000d\\U+000a\\U+0064\\U+0065\r\n");
    std::fclose(out);
    std::fclose(errors);
}

TEST(ListFileRun, RedoMatchesTheFontAsTheProgramDoes) {
    const fs::path path = fs::temp_directory_path() / "tazu-cli-redo-font.txd";
    // The fields are text, font, size, justify width, tab width and settings. Each of the middle
    // four is awkward here: a face in lower case and cut short, no size, a width without its flag
    // and a tab width that is no number.
    const std::vector<HistoryEntry> rows = {{u"سلام", u"kacston", u"", u"120", u"x", 0x2030}};
    const std::string bytes = ComposeListFile(rows);
    // Binary mode keeps the composed bytes as they are. The stream is a temporary, so the file is
    // closed at the end of this statement, before the run reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));

    ParsedCommandLine parsed = Parse({"--list", path.string(), "--redo", "1"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    ListFileRun run = RunListFile(*parsed.options, *fonts);
    EXPECT_FALSE(run.finished) << run.error;
    EXPECT_EQ(parsed.options->fontFace, "KacstOne");
    EXPECT_EQ(parsed.options->conversion.fontSize, 30);  // an empty size box means 30
    // The row holds 120, but its word 0x2030 lacks kJustify, so the width is dropped.
    EXPECT_EQ(parsed.options->conversion.justifyWidth, 0);
    EXPECT_FALSE(parsed.options->conversion.justify);
    EXPECT_EQ(parsed.options->conversion.tabWidth, 0);
    fs::remove(path);
}

// The fields come from a file: a font or size holding LF or TAB, or a text with other
// controls, must not break the one-row-a-line form.
TEST(ListFileRun, EscapesControlCharactersInTheRows) {
    HistoryList history;
    // The text literal is split after \x01 because a hex escape takes in every hex digit that
    // follows: \x01d would be the single character 0x1D.
    history.Append(
        {u"a\u2028b\\c\x01"
         u"d\x7F\u0085\r\nsecond line",
         u"Ar\tial\nX", u"2\r0", u"0", u"8", 0x2030});
    history.Append({u"سلام", u"Amiri", u"20", u"0", u"8", 0x2030});
    // The text ends at its first line break, while breaks in the font and size are escaped. A
    // backslash is doubled, so it cannot be taken for the start of an escape.
    EXPECT_EQ(ListRows(history),
              "1\tAr\\tial\\nX\t2\\r0\tpreset general\ta\\u2028b\\\\c\\x01d\\x7F\\x85\n"
              "2\tAmiri\t20\tpreset general\tسلام\n");
    EXPECT_EQ(EscapedField(u"\u2029\x1F"), "\\u2029\\x1F");
}

// A row's widths come from outside: redone within their ranges, the row kept as read.
TEST(ListFileRun, RedoBoundsTheRowsWidths) {
    const fs::path path = fs::temp_directory_path() / "tazu-cli-redo-widths.txd";
    const std::vector<HistoryEntry> rows = {
        {u"a\tb", u"", u"30", u"2147483647", u"2147483647", 0x2030 | bits::kJustify}};
    const std::string bytes = ComposeListFile(rows);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    ParsedCommandLine parsed = Parse({"--list", path.string(), "--redo", "1"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    ListFileRun run = RunListFile(*parsed.options, *fonts);
    EXPECT_FALSE(run.finished) << run.error;
    EXPECT_EQ(parsed.options->conversion.tabWidth, 100);
    EXPECT_EQ(parsed.options->conversion.justifyWidth, 10000);
    EXPECT_TRUE(parsed.options->conversion.justify);
    fs::remove(path);
}

// A damaged list is an error that says how many rows could be read, never a shorter list.
TEST(ListFileRun, ADamagedListIsAnError) {
    const fs::path path =
        fs::temp_directory_path() / ("tazu-cli-damaged-" + std::to_string(::getpid()) + ".txd");
    const std::vector<HistoryEntry> rows = {{u"a", u"F", u"20", u"0", u"8", 0},
                                            {u"b", u"F", u"20", u"0", u"8", 0},
                                            {u"c", u"F", u"20", u"0", u"8", 0}};
    const std::string file = ComposeListFile(rows);
    // The byte where the second row starts: two bytes stand ahead of the first entry, then comes
    // that entry's own length.
    const std::size_t row2 = 2 + ComposeListEntry(rows[0], 1).size();
    const struct {
        std::size_t zeroFrom;
        std::string counted;
    } cases[] = {
        {row2 + 8, " (1 row could be read before the error)"},
        {file.size() / 2, " (1 row could be read before the error)"},
        {4, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = file;
        // Two bytes are overwritten with two zeros, so the length stays the same. The rows are
        // equally long, which puts the middle of the file in row 2; that case is then zeroed to
        // its end. Offset 4 lies in row 1, so no row is readable and no count is added.
        bytes.replace(c.zeroFrom, 2, 2, '\0');
        if (c.zeroFrom == file.size() / 2) {
            bytes.replace(c.zeroFrom, bytes.size() - c.zeroFrom, bytes.size() - c.zeroFrom, '\0');
        }
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
        ParsedCommandLine parsed = Parse({"--list", path.string()});
        ASSERT_TRUE(parsed.options) << parsed.error;
        std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
        ListFileRun run = RunListFile(*parsed.options, *fonts);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, kExitUsage);
        EXPECT_EQ(run.error, "tazu-convert: error: '" + path.string() +
                                 "': " + Utf16ToUtf8(Text(HistoryText::ListFileDamaged)) +
                                 c.counted + "\n");
        EXPECT_TRUE(run.output.empty()) << run.output;
    }
    fs::remove(path);
}

TEST(ListFileRun, Errors) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    // These command lines parse, and fail when the list is read. Rows count from 1, so both 0 and
    // 3 lie outside a list of two.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--list", "/no/such/list.txd"},
         "tazu-convert: error: '/no/such/list.txd': " +
             Utf16ToUtf8(Text(HistoryText::CannotOpenListFile)) + "\n"},
        {{"--list", kWorkedExample, "--redo", "3"},
         "tazu-convert: error: --redo 3: '" + kWorkedExample + "' has 2 rows\n"},
        {{"--list", kWorkedExample, "--redo", "0"},
         "tazu-convert: error: --redo 0: '" + kWorkedExample + "' has 2 rows\n"},
    };
    for (const auto& c : cases) {
        ParsedCommandLine parsed = Parse(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        ListFileRun run = RunListFile(*parsed.options, *fonts);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, kExitUsage);
        EXPECT_EQ(run.error, c.error);
        EXPECT_TRUE(run.output.empty());
    }
    // These are refused by the parser, before a list is opened: a redo without a list, a second
    // source of text beside the list, a preset beside a redo, and an empty path.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--redo", "1"},
             {"--list", kWorkedExample, "--text", "x"},
             {"--list", kWorkedExample, "file.txt"},
             {"--list", kWorkedExample, "--redo", "1", "--preset", "0"},
             {"--list", ""}}) {
        ParsedCommandLine parsed = Parse(args);
        EXPECT_FALSE(parsed.options) << args.back();
        EXPECT_EQ(parsed.exitCode, kExitUsage) << args.back();
    }
}

}  // namespace
}  // namespace tazu::cli
