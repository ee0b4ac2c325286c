/*
 * Checks how list files of history rows are parsed, loaded and saved, using real files in a
 * temporary directory. Inputs are built byte by byte or composed by the writer, then loaded with
 * ReadListFile or saved with WriteListFile. The state watched throughout is the HistoryList: its
 * rows, currentListFile and unsavedChanges. Success updates them in a fixed way, while a refused
 * load or save has to leave them as they were. The parser and decoder are also tested alone, where
 * they accept more than ReadListFile does. Write failures are produced by an output that wraps the
 * real one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HistoryTexts.h"
#include "ListFile.h"
#include "ListFileFormat.h"

namespace tazu {
namespace {

namespace fs = std::filesystem;

// Reads without newline translation, so CR, LF and zero bytes arrive unchanged. A file that cannot
// be opened yields an empty string rather than an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The stream closes on return, so the bytes are in the file before
// the code under test opens it. The size comes from the string, so embedded zero bytes are written
// too.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A list file's bytes from its content written as UTF-16 text.
std::string FileBytes(std::u16string_view content, bool byteOrderMark = true) {
    std::string bytes = byteOrderMark ? "\xFF\xFE" : "";
    for (char16_t unit : content) {
        // Low byte first, as the mark FF FE announces: U+0644 becomes 44 06. Writing the bytes one
        // at a time keeps the result independent of the machine's own byte order.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Encodes a name by hand so that its length in bytes is known, which is what a file system limits.
// For example U+0642 takes the two-byte branch: 0x642 >> 6 is 0x19, giving D9, and the low six
// bits are 2, giving 82.
std::string Utf8Name(std::u16string_view name) {
    std::string bytes;
    for (char16_t c : name) {  // the Basic Multilingual Plane only, as the tests need
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

// A row with ordinary values in the fields a test does not care about. 8240 is 0x2030, the
// settings value of the first worked row.
HistoryEntry Row(std::u16string text, std::u16string font = u"Arial",
                 SettingsWord settings = 8240) {
    return {std::move(text), std::move(font), u"20", u"0", u"8", settings};
}

// Returns the message of a refused load, or an empty string if the load succeeded. Other exception
// types pass through and fail the test, and the readable rows carried by the error are dropped, so
// tests that need them catch it themselves.
std::u16string ErrorOf(HistoryList& history, const fs::path& path, bool merge) {
    try {
        ReadListFile(history, path, merge);
    } catch (const Settings_file_error& error) {
        return error.message;
    }
    return {};
}

// Googletest builds a new fixture object for each test, so tests share no directory and can reuse
// file names. Links, pipes and leftover temporary files are therefore visible without
// interference.
class ListFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tazu-listfile-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in
        // them. The string holds the real directory name only after this call, which is why dir_
        // is assigned afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Lists bare names, to show whether a save left a temporary file behind. The iteration order
    // is unspecified, so tests compare the whole list only when a single name is expected and
    // otherwise compare its size.
    std::vector<fs::path> FilesInDir() const {
        std::vector<fs::path> files;
        for (const auto& item : fs::directory_iterator(dir_)) {
            files.push_back(item.path().filename());
        }
        return files;
    }

    fs::path dir_;
};

const fs::path kWorkedExample = fs::path(TAZU_TEST_DATA_DIR) / "worked_example.txd";

// The rows stored in the worked example. The second text contains a CR LF of its own, so it can be
// read back only by its length of 7 units, not by looking for the end of a line.
const std::vector<HistoryEntry> kWorkedRows = {
    {u"سلام", u"Arial", u"20", u"0", u"8", 0x2030},
    {u"abc\r\nde", u"Tahoma", u"36", u"0", u"4", 0x42032},
};

TEST_F(ListFileTest, WorkedExampleReadsAndWritesExactly) {
    HistoryList history;
    ReadListFile(history, kWorkedExample, false);
    EXPECT_EQ(history.rows(), kWorkedRows);
    EXPECT_EQ(history.currentListFile, kWorkedExample);
    EXPECT_FALSE(history.unsavedChanges);

    const fs::path saved = dir_ / "saved.txd";
    // Set by hand so that the later check proves the save cleared the flag; after the load it was
    // already false.
    history.unsavedChanges = true;
    ListFileWriteResult result = WriteListFile(history, saved);
    EXPECT_TRUE(result.written);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(ReadBytes(saved), ReadBytes(kWorkedExample));
    EXPECT_EQ(ReadBytes(saved).size(), 226u);
    EXPECT_FALSE(history.unsavedChanges);
    EXPECT_EQ(history.currentListFile, saved);
}

TEST_F(ListFileTest, EmptyHistoryIsTheByteOrderMarkAlone) {
    HistoryList history;
    const fs::path path = dir_ / "empty.txd";
    ASSERT_TRUE(WriteListFile(history, path).written);
    EXPECT_EQ(ReadBytes(path), "\xFF\xFE");

    // The old row shows that a load of zero rows still replaces the history. A file with the mark
    // alone is a valid empty list, whereas a file of zero bytes is refused as damaged.
    history.Append(Row(u"old"));
    ReadListFile(history, path, false);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.currentListFile, path);
}

// The texts are chosen to break a reader that splits or trims lines: trailing line ends, trailing
// blanks, a text that is nothing but CR LF, empty fields and a lone LF. The settings value
// 0xFFFFFFFF checks that all 32 bits survive being written as decimal digits.
TEST_F(ListFileTest, TextsComeBackExactly) {
    HistoryList history;
    history.Append(Row(u"سطر أول\r\nسطر ثان\r\n"));
    history.Append(Row(u"blanks at the end   ", u""));
    history.Append({u"\r\n", u"", u"", u"", u"", 0});
    history.Append(Row(u"\t\u200Fmixed\nLF only", u"Noto Naskh Arabic", 0xFFFFFFFF));
    const fs::path path = dir_ / "texts.txd";
    ASSERT_TRUE(WriteListFile(history, path).written);

    HistoryList back;
    ReadListFile(back, path, false);
    EXPECT_EQ(back.rows(), history.rows());
}

// Rows are compared even when ok is false, because entries completed before the error stay in the
// output. The name is printed with a failed check.
struct ParseCase {
    const char* name;
    std::u16string content;
    bool ok;
    std::vector<HistoryEntry> rows;
};

// The parser takes any non-empty line as a header and ignores the number in it, so a bare "h" is
// enough here. Empty lines are skipped before a header and before the length, but after the text
// an empty line is an empty field. Numbers allow leading blanks and a sign and stop at the first
// other character: "  +2 units" is 2. Settings keep the low 32 bits, so 4294967297 becomes 1. A
// missing tail gives empty fields, while a negative or too large length is an error.
TEST(ParseListContent, FollowsTheLineRules) {
    const ParseCase cases[] = {
        {"cut after the font line",
         u"----- encode 1-----\r\n3\r\nabc\r\nArial\r\n",
         true,
         {{u"abc", u"Arial", u"", u"", u"", 0}}},
        {"cut inside the text's CR LF", u"h\r\n3\r\nabc", true, {{u"abc", u"", u"", u"", u"", 0}}},
        {"empty lines between and after entries",
         u"\r\n\r\nh\r\n\r\n1\r\na\r\nF\r\n1\r\n2\r\n3\r\n8240\r\n\r\n\r\nh\r\n1\r\nb\r\n\r\n\r\n\r"
         u"\n"
         u"\r\n16\r\n\r\n\r\n",
         true,
         {{u"a", u"F", u"1", u"2", u"3", 0x2030}, {u"b", u"", u"", u"", u"", 16}}},
        {"headers that do not count",
         u"-- encode 7--\r\n1\r\na\r\n\r\n\r\n\r\n\r\n0\r\nanything "
         u"1\r\n1\r\nb\r\n\r\n\r\n\r\n\r\n1\r\n",
         true,
         {{u"a", u"", u"", u"", u"", 0}, {u"b", u"", u"", u"", u"", 1}}},
        {"length with blanks and a sign, trailing text ignored",
         u"h\r\n  +2 units\r\nab\r\nF\r\nS\r\nA\r\nT\r\n 8240xyz\r\n",
         true,
         {{u"ab", u"F", u"S", u"A", u"T", 0x2030}}},
        {"settings without digits, and past 32 bits",
         u"h\r\n1\r\na\r\n\r\n\r\n\r\n\r\nnone\r\nh\r\n1\r\nb\r\n\r\n\r\n\r\n\r\n4294967297\r\n",
         true,
         {{u"a", u"", u"", u"", u"", 0}, {u"b", u"", u"", u"", u"", 1}}},
        {"length line without digits gives an empty text",
         u"h\r\nx\r\n\r\nF\r\nS\r\nA\r\nT\r\n5\r\n",
         true,
         {{u"", u"F", u"S", u"A", u"T", 5}}},
        {"the two characters after the text are not examined",
         u"h\r\n2\r\nabXYF\r\nS\r\nA\r\nT\r\n1\r\n",
         true,
         {{u"ab", u"F", u"S", u"A", u"T", 1}}},
        {"a negative length keeps the rows before it",
         u"h\r\n1\r\na\r\n\r\n\r\n\r\n\r\n0\r\nh\r\n-1\r\nb\r\n",
         false,
         {{u"a", u"", u"", u"", u"", 0}}},
        {"a length past the end", u"h\r\n9\r\nabc\r\n", false, {}},
        {"a huge length", u"h\r\n99999999999999999999999\r\nabc\r\n", false, {}},
        {"a header alone", u"----- encode 1-----\r\n", true, {}},
        {"nothing", u"", true, {}},
    };
    for (const ParseCase& c : cases) {
        // A new vector for each case, so the result does not depend on whether the parser clears
        // what it is given.
        std::vector<HistoryEntry> rows;
        EXPECT_EQ(ParseListContent(c.content, rows), c.ok) << c.name;
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST(DecodeListContent, SkipsTheFirstTwoBytesDropsAnOddByteAndStopsAtNul) {
    // Input too short to hold the two skipped bytes gives an empty text instead of reading past
    // its end.
    EXPECT_EQ(DecodeListContent(""), u"");
    EXPECT_EQ(DecodeListContent("\xFF\xFE"), u"");
    // The literal is split because a hex escape takes as many hex digits as follow, and the "a"
    // would join "\xFF". The explicit 7 keeps the zero bytes, which would otherwise end the
    // string. After the first two bytes come 61 00, 62 00 and a single 63, which is dropped.
    EXPECT_EQ(DecodeListContent(std::string("\xFE\xFF"
                                            "a\0b\0c",
                                            7)),
              u"ab");
    // The first two bytes are skipped whatever they are; checking for the byte-order mark is left
    // to ReadListFile. The unit 0000 ends the text, so the "b" after it is lost.
    EXPECT_EQ(DecodeListContent(std::string("xxa\0\0\0b\0", 8)), u"a");
    EXPECT_EQ(DecodeListContent(std::string("\xFF\xFE\x44\x06\x27\x06", 6)), u"\u0644\u0627");
}

// Only the writer's own beginning makes a list: the byte-order mark FF FE and an entry's
// header (or nothing at all). Anything else would "load" as an empty list and be
// overwritten by the next save.
TEST_F(ListFileTest, AFileWithoutByteOrderMarkIsRefused) {
    const fs::path path = dir_ / "nobom.txd";
    // The entry itself is complete and well formed, so the absent mark is the one thing that can
    // cause the refusal.
    WriteBytes(
        path,
        FileBytes(u"----- encode 1-----\r\n3\r\nabc\r\nArial\r\n20\r\n0\r\n8\r\n8240\r\n", false));
    HistoryList history;
    EXPECT_EQ(ErrorOf(history, path, false), Text(HistoryText::ListFileDamaged));
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.currentListFile.empty());
}

TEST_F(ListFileTest, AnOddLastByteIsDropped) {
    const fs::path path = dir_ / "odd.txd";
    // The added byte is half of a UTF-16 unit. The entry before it must load as usual, with its
    // settings still 7.
    WriteBytes(path,
               FileBytes(u"----- encode 1-----\r\n1\r\na\r\nF\r\nS\r\nA\r\nT\r\n7\r\n") + "\x41");
    HistoryList history;
    ReadListFile(history, path, false);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.at(0).settings, 7u);
}

TEST_F(ListFileTest, SizeLimitIsTenMebibytes) {
    // The font is "FF" so that the padding comes out even. The mark and 43 units make 88 bytes,
    // and the limit less 88 is a multiple of 4, the size of one empty line. With a one-letter
    // font, 86 bytes would leave two over and the loop would step past the limit.
    const std::string entry =
        FileBytes(u"----- encode 1-----\r\n1\r\na\r\nFF\r\nS\r\nA\r\nT\r\n7\r\n");
    std::string bytes = entry;
    ASSERT_EQ((kMaxListFileBytes - entry.size()) % 4, 0u);
    while (bytes.size() < kMaxListFileBytes) {
        bytes += std::string("\r\0\n\0", 4);  // empty lines after the last entry
    }
    const fs::path atLimit = dir_ / "at-limit.txd";
    WriteBytes(atLimit, bytes);
    // One byte over the limit. It would be dropped as an odd byte when decoding, so the content is
    // the same as in the other file and only the size can make the load fail.
    bytes.push_back('\0');
    const fs::path pastLimit = dir_ / "past-limit.txd";
    WriteBytes(pastLimit, bytes);
    // The sizes are spelled out as numbers so that a change to kMaxListFileBytes fails here
    // instead of moving the test along with it.
    ASSERT_EQ(fs::file_size(atLimit), 10'485'760u);
    ASSERT_EQ(fs::file_size(pastLimit), 10'485'761u);

    HistoryList history;
    ReadListFile(history, atLimit, false);
    EXPECT_EQ(history.size(), 1u);

    // Added after the successful load so that a refused load which emptied or reloaded the list
    // would show as a lost row.
    history.Append(Row(u"kept"));
    const std::vector<HistoryEntry> before = history.rows();
    EXPECT_EQ(ErrorOf(history, pastLimit, false), Text(HistoryText::ListFileTooLarge));
    EXPECT_EQ(history.rows(), before);
    EXPECT_EQ(history.currentListFile, atLimit);
}

// A fresh load that cannot read its file leaves the history exactly as it was.
TEST_F(ListFileTest, FailedFreshLoadKeepsRowsAndCurrentFile) {
    WriteBytes(dir_ / "one-byte.txd", "\xFF");
    WriteBytes(dir_ / "zero-bytes.txd", "");
    fs::create_directory(dir_ / "folder.txd");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The load therefore has to report an error rather than hang.
    ASSERT_EQ(mkfifo((dir_ / "pipe.txd").c_str(), 0600), 0);
    const struct {
        const char* name;
        HistoryText text;
    } cases[] = {
        {"missing.txd", HistoryText::CannotOpenListFile},
        {"folder.txd", HistoryText::CannotOpenListFile},
        {"pipe.txd", HistoryText::CannotOpenListFile},
        {"one-byte.txd", HistoryText::ListFileDamaged},
        {"zero-bytes.txd", HistoryText::ListFileDamaged},
    };
    for (const auto& c : cases) {
        HistoryList history;
        history.Append(Row(u"first"));
        history.Append(Row(u"second"));
        // This path is just compared, so nothing needs to exist there.
        history.currentListFile = "/somewhere/current.txd";
        EXPECT_EQ(ErrorOf(history, dir_ / c.name, false), Text(c.text)) << c.name;
        EXPECT_EQ(history.size(), 2u) << c.name;
        EXPECT_EQ(history.currentListFile, "/somewhere/current.txd") << c.name;
        // Also shows that Append does not set unsavedChanges by itself; tests that need the flag
        // set it themselves.
        EXPECT_FALSE(history.unsavedChanges) << c.name;
    }
}

// A load that meets any error changes nothing: neither the rows, nor the flag, nor the
// current list file, for a fresh load and a merge alike. What could be read before a
// format error comes with the error, for the caller to offer.
TEST_F(ListFileTest, HostileFilesChangeNothing) {
    // A good entry placed before a broken one, so that the error has exactly one row to hand over
    // as readable.
    const std::u16string valid = u"----- encode 1-----\r\n1\r\na\r\nF\r\n20\r\n0\r\n8\r\n8240\r\n";
    const HistoryEntry validRow = {u"a", u"F", u"20", u"0", u"8", 8240};
    std::string randomBytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed and unsigned 32-bit arithmetic, which wraps by definition, give the same
        // bytes on every run. The top byte of the state is used because the low bits of such a
        // generator repeat quickly.
        state = state * 1103515245u + 12345u;
        randomBytes.push_back(static_cast<char>(state >> 24));
    }
    randomBytes[0] = 'x';  // not by chance the byte-order mark
    // Unlike ParseListContent, the load demands a real "----- encode" header on the first entry,
    // so an "h" there is damage even though the rest would parse. Where the mark or that header is
    // wrong, no rows are offered; where a later length is wrong, the entries before it are.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<HistoryEntry> readable;
    } cases[] = {
        {"UTF-8 notes", "ملاحظات المشروع\nسطر ثان\n", {}},
        {"random bytes", randomBytes, {}},
        {"UTF-16 notes with a byte-order mark", FileBytes(u"notes\r\nmore notes\r\n"), {}},
        {"a list without its byte-order mark", FileBytes(valid, false), {}},
        {"a big-endian byte-order mark", "\xFE\xFF" + FileBytes(valid, false), {}},
        {"a length that says 9999 after a good entry",
         FileBytes(valid + u"----- encode 2-----\r\n9999\r\nbc\r\n"),
         {validRow}},
        {"a negative length after a good entry",
         FileBytes(valid + u"----- encode 2-----\r\n-1\r\nb\r\n"),
         {validRow}},
        {"a first header that is not one",
         FileBytes(u"h\r\n1\r\na\r\nF\r\n20\r\n0\r\n8\r\n8240\r\n"),
         {}},
        {"one byte", "\xFF", {}},
        {"the byte-order mark cut in half then text", "\xFF\x41\x00", {}},
    };
    for (bool merge : {false, true}) {
        for (const auto& c : cases) {
            const fs::path path = dir_ / "hostile.txd";
            WriteBytes(path, c.bytes);
            HistoryList history;
            history.Append(Row(u"first"));
            history.Append(Row(u"second"));
            history.Append(Row(u"third"));
            history.currentListFile = dir_ / "hist1.txd";
            const std::vector<HistoryEntry> before = history.rows();
            try {
                ReadListFile(history, path, merge);
                // Reached only if the load returned normally. It records a failure without ending
                // the test, so the remaining cases still run.
                ADD_FAILURE() << c.name << ": no error";
            } catch (const Settings_file_error& error) {
                EXPECT_EQ(error.message, Text(HistoryText::ListFileDamaged)) << c.name;
                EXPECT_EQ(error.readableRows, c.readable) << c.name;
            }
            EXPECT_EQ(history.rows(), before) << c.name;
            EXPECT_EQ(history.currentListFile, dir_ / "hist1.txd") << c.name;
            EXPECT_FALSE(history.unsavedChanges) << c.name;
        }
    }
}

// Zeroed bytes end what can be read, but they are damage, not the list's end: the load
// fails, whatever stands after them, and only the rows wholly before them are offered.
TEST_F(ListFileTest, BytesPastTheLastReadableRowAreDamage) {
    const std::vector<HistoryEntry> rows = {Row(u"first"), Row(u"second"), Row(u"third")};
    const std::string file = ComposeListFile(rows);
    // Byte offset of the second entry: 2 for the mark plus the first entry. "first" makes an entry
    // of 54 units, so the offset is 110; "second" makes one of 55 units, so the third entry starts
    // at 220 in a file of 328 bytes.
    const std::size_t row2 = 2 + ComposeListEntry(rows[0], 1).size();
    const std::size_t row3 = row2 + ComposeListEntry(rows[1], 2).size();
    // Overwrites count bytes with the same number of zeros, so the file keeps its length and the
    // other offsets stay valid. Even offsets and counts turn whole units into U+0000.
    auto zeroed = [&](std::size_t from, std::size_t count) {
        std::string bytes = file;
        bytes.replace(from, count, count, '\0');
        return bytes;
    };
    // The middle of the file, byte 164, lies in row 2, so one row is offered. A row counts as
    // whole only with its last line end: with the final CR zeroed, row 3 is withheld although its
    // digits are all there. Zeros after a complete last row still fail the load, but all three
    // rows are offered. In row 2 the text starts at byte 48 of the entry, after 21 header units
    // and 3 length units, so offset 50 hits its second letter.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<HistoryEntry> readable;
    } cases[] = {
        {"two bytes zeroed inside row 2's header", zeroed(row2 + 8, 2), {rows[0]}},
        {"the second half zeros",
         zeroed(file.size() / 2, file.size() - file.size() / 2),
         {rows[0]}},
        {"row 3 zeroed", zeroed(row3, file.size() - row3), {rows[0], rows[1]}},
        {"the last settings line's CR zeroed", zeroed(file.size() - 4, 2), {rows[0], rows[1]}},
        {"zeros after the last row", file + std::string(64, '\0'), rows},
        {"one U+0000 after the last row", file + std::string(2, '\0'), rows},
        {"two bytes zeroed inside row 1's header", zeroed(4, 2), {}},
        {"nothing but zeros after the byte-order mark", "\xFF\xFE" + std::string(100, '\0'), {}},
        {"a zero inside row 2's text", zeroed(row2 + 50, 2), {rows[0]}},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / "damaged.txd";
        WriteBytes(path, c.bytes);
        HistoryList history;
        history.Append(Row(u"mine"));
        history.currentListFile = dir_ / "current.txd";
        try {
            ReadListFile(history, path, false);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Settings_file_error& error) {
            EXPECT_EQ(error.message, Text(HistoryText::ListFileDamaged)) << c.name;
            EXPECT_EQ(error.readableRows, c.readable) << c.name;
        }
        EXPECT_EQ(history.rows(), std::vector<HistoryEntry>{Row(u"mine")}) << c.name;
        EXPECT_EQ(history.currentListFile, dir_ / "current.txd") << c.name;
        EXPECT_FALSE(history.unsavedChanges) << c.name;
    }
}

TEST_F(ListFileTest, EmptyLinesBeforeTheFirstHeaderAreStillAList) {
    const fs::path path = dir_ / "leading.txd";
    // The empty lines after the text are the four empty fields, so 7 is read as the settings.
    // Those before the header are skipped and do not count as a wrong first header.
    WriteBytes(path, FileBytes(u"\r\n\r\n----- encode 1-----\r\n1\r\na\r\n\r\n\r\n\r\n\r\n7\r\n"));
    HistoryList history;
    ReadListFile(history, path, false);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.at(0).settings, 7u);
}

TEST_F(ListFileTest, MergeAppendsTheFilesRowsBelow) {
    HistoryList file;
    file.Append(Row(u"f1"));
    file.Append(Row(u"f2"));
    file.Append(Row(u"f3"));
    const fs::path path = dir_ / "three.txd";
    ASSERT_TRUE(WriteListFile(file, path).written);

    HistoryList history;
    history.Append(Row(u"h1"));
    history.Append(Row(u"h2"));
    history.currentListFile = "/somewhere/current.txd";
    ReadListFile(history, path, true);
    ASSERT_EQ(history.size(), 5u);
    const char16_t* expected[] = {u"h1", u"h2", u"f1", u"f2", u"f3"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(history.at(i).text, expected[i]);
    }
    // A merge differs from a fresh load in both fields: the history no longer matches its own
    // file, so it counts as unsaved, and the current file is not switched to the one merged in.
    EXPECT_TRUE(history.unsavedChanges);
    EXPECT_EQ(history.currentListFile, "/somewhere/current.txd");
}

TEST_F(ListFileTest, FailedMergeChangesNothing) {
    HistoryList history;
    history.Append(Row(u"h1"));
    EXPECT_EQ(ErrorOf(history, dir_ / "missing.txd", true), Text(HistoryText::CannotOpenListFile));
    EXPECT_EQ(history.size(), 1u);
    EXPECT_FALSE(history.unsavedChanges);
}

// Fails the Nth write, or the commit, of the real output it wraps.
class FailingOutput : public ListFileOutput {
  public:
    FailingOutput(int failWrite, bool failCommit)
        : failWrite_(failWrite), failCommit_(failCommit) {}

    Opened Open(const fs::path& target) override { return real_->Open(target); }
    bool Write(std::string_view bytes) override {
        if (++writes_ == failWrite_) {
            // Passes on the first half before reporting failure, like a disk that fills up midway.
            // The "&& false" keeps the real write but makes the result false whatever it returned.
            return real_->Write(bytes.substr(0, bytes.size() / 2)) && false;
        }
        return real_->Write(bytes);
    }
    Committed Commit() override {
        if (failCommit_) {
            // The real output is not committed on this path, so it has to be discarded here;
            // otherwise its temporary file could stay in the directory.
            real_->Discard();
            return Committed::WriteFailed;
        }
        return real_->Commit();
    }
    void Discard() override { real_->Discard(); }

  private:
    std::unique_ptr<ListFileOutput> real_ = MakeReplacingFileOutput();
    int failWrite_;
    bool failCommit_;
    int writes_ = 0;
};

TEST_F(ListFileTest, FailedWriteLeavesTheOldFileByteForByte) {
    const fs::path path = dir_ / "list.txd";
    fs::copy_file(kWorkedExample, path);
    const std::string old = ReadBytes(path);

    HistoryList history;
    history.Append(Row(u"new 1"));
    history.Append(Row(u"new 2"));
    history.Append(Row(u"new 3"));
    history.unsavedChanges = true;
    history.currentListFile = "/somewhere/current.txd";
    const struct {
        int failWrite;
        bool failCommit;
    } cases[] = {{1, false}, {3, false}, {4, false}, {0, true}};
    // Covers the first write, later writes and the commit. Since the case with 4 must fail too,
    // saving three rows has to take at least four writes. A new output is made for each case
    // because the counter starts at zero and is not reset.
    for (const auto& c : cases) {
        FailingOutput output(c.failWrite, c.failCommit);
        ListFileWriteResult result = WriteListFile(history, path, output);
        EXPECT_FALSE(result.written);
        // A failed write or commit returns no message, so callers must test written and not the
        // message. Refusals found before writing, such as a missing folder, do carry one.
        EXPECT_TRUE(result.message.empty());
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(FilesInDir(), std::vector<fs::path>{"list.txd"}) << "no temporary file is left";
        EXPECT_TRUE(history.unsavedChanges);
        EXPECT_EQ(history.currentListFile, "/somewhere/current.txd");
    }
}

TEST_F(ListFileTest, SaveThatCannotReplaceOrCreateShowsItsText) {
    HistoryList history;
    history.Append(Row(u"row"));
    history.unsavedChanges = true;
    fs::create_directory(dir_ / "folder.txd");

    // Missing parent folders are reported, not created; the directory listing at the end of the
    // test confirms this.
    ListFileWriteResult missingFolder = WriteListFile(history, dir_ / "no" / "such" / "l.txd");
    EXPECT_FALSE(missingFolder.written);
    EXPECT_EQ(missingFolder.message, Text(HistoryText::FolderMissing));

    ListFileWriteResult overFolder = WriteListFile(history, dir_ / "folder.txd");
    EXPECT_FALSE(overFolder.written);
    EXPECT_EQ(overFolder.message, Text(HistoryText::NotARegularFile));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.txd"));

    EXPECT_TRUE(history.unsavedChanges);
    EXPECT_TRUE(history.currentListFile.empty());
    EXPECT_EQ(FilesInDir(), std::vector<fs::path>{"folder.txd"});
}

TEST_F(ListFileTest, SaveReplacesTheFileALinkNamesAndKeepsItsMode) {
    const fs::path real = dir_ / "real.txd";
    const fs::path link = dir_ / "link.txd";
    // The old content is not a valid list, which does not matter: a save replaces the file without
    // parsing it.
    WriteBytes(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);

    HistoryList history;
    history.Append(Row(u"row"));
    ASSERT_TRUE(WriteListFile(history, link).written);
    // Replacing the link's own name would turn it into a plain file and leave the real one with
    // its old content. The checks here and on the next line rule out both.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), ComposeListFile(history.rows()));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The path is kept as the caller gave it, not as the link resolves.
    EXPECT_EQ(history.currentListFile, link);
}

// The writer refuses what the reader would refuse: a history whose file would pass the
// size limit is not written, the old file stays and the rows are kept.
TEST_F(ListFileTest, SaveRefusesAListTooLargeToLoadBack) {
    const fs::path path = dir_ / "list.txd";
    fs::copy_file(kWorkedExample, path);
    const std::string old = ReadBytes(path);

    // One row of N code units is 2 + 2 × (48 + digits of N + N) bytes: the header line is
    // 21 units, the length line 7 + 2, the text N + 2, the fields "Arial", "20", "0", "8"
    // and "8240" with their line ends 25.
    const std::size_t fits = (kMaxListFileBytes - 2) / 2 - 48 - 7;
    HistoryList atLimit;
    atLimit.Append(Row(std::u16string(fits, u'\u0628')));
    const fs::path saved = dir_ / "at-limit.txd";
    ASSERT_TRUE(WriteListFile(atLimit, saved).written);
    EXPECT_EQ(fs::file_size(saved), kMaxListFileBytes);
    HistoryList back;
    ReadListFile(back, saved, false);
    EXPECT_EQ(back.rows(), atLimit.rows());

    HistoryList tooLarge;
    // One more unit adds two bytes, the smallest step possible in UTF-16, and takes the file just
    // past the limit.
    tooLarge.Append(Row(std::u16string(fits + 1, u'\u0628')));
    tooLarge.unsavedChanges = true;
    tooLarge.currentListFile = path;
    const ListFileWriteResult refused = WriteListFile(tooLarge, path);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(refused.message, Text(HistoryText::ListTooLargeToSave));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(tooLarge.size(), 1u);
    EXPECT_TRUE(tooLarge.unsavedChanges);
    // The worked example's copy and the list saved at the limit, and nothing else.
    EXPECT_EQ(FilesInDir().size(), 2u) << "no temporary file is left";
}

// Names close to the file system's limit (255 bytes) still save: the temporary file
// beside them has a short name of its own.
TEST_F(ListFileTest, LongNamesSave) {
    // Each letter takes two bytes in UTF-8, so 125 of them and ".txd" make 254 bytes. A temporary
    // name formed by adding two or more bytes to this one would be too long to create.
    const fs::path path = dir_ / (Utf8Name(std::u16string(125, u'\u0642')) + ".txd");
    ASSERT_EQ(path.filename().string().size(), 254u);
    HistoryList history;
    history.Append(Row(u"row"));
    ASSERT_TRUE(WriteListFile(history, path).written);
    HistoryList back;
    ReadListFile(back, path, false);
    EXPECT_EQ(back.rows(), history.rows());
    EXPECT_EQ(FilesInDir(), std::vector<fs::path>{path.filename()});
}

// A link is followed to its file also when that file is missing, through relative links
// and chains of them; a loop of links is refused and nothing is written.
TEST_F(ListFileTest, SaveFollowsDanglingLinksAndRefusesLoops) {
    fs::create_directory(dir_ / "data");
    // A relative target is resolved from the link's own directory, not from the working directory
    // of the process. The chain also passes through this link, so both steps have to be followed
    // to reach data/missing.txd.
    fs::create_symlink("data/missing.txd", dir_ / "relative.txd");
    fs::create_symlink(dir_ / "relative.txd", dir_ / "chain.txd");
    HistoryList history;
    history.Append(Row(u"row"));
    ASSERT_TRUE(WriteListFile(history, dir_ / "chain.txd").written);
    EXPECT_TRUE(fs::is_symlink(dir_ / "chain.txd"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "relative.txd"));
    EXPECT_EQ(ReadBytes(dir_ / "data" / "missing.txd"), ComposeListFile(history.rows()));
    EXPECT_EQ(history.currentListFile, dir_ / "chain.txd");

    // The two links name each other, so following them reaches no file. The save has to stop and
    // report it rather than replace one of the links.
    fs::create_symlink("loop-b.txd", dir_ / "loop-a.txd");
    fs::create_symlink("loop-a.txd", dir_ / "loop-b.txd");
    const ListFileWriteResult loop = WriteListFile(history, dir_ / "loop-a.txd");
    EXPECT_FALSE(loop.written);
    EXPECT_EQ(loop.message, Text(HistoryText::CannotReplaceOldFile));
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop-a.txd"));
    // Still the path of the earlier successful save, because a refused save does not change it.
    EXPECT_EQ(history.currentListFile, dir_ / "chain.txd");
}

TEST_F(ListFileTest, SaveKeepsTheModeOfAPlainFile) {
    const fs::path path = dir_ / "private.txd";
    WriteBytes(path, "old");
    // Saving through a newly created file would normally give it default permissions, so the old
    // mode has to be carried over or a private list could become readable by others.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    HistoryList history;
    history.Append(Row(u"row"));
    ASSERT_TRUE(WriteListFile(history, path).written);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace tazu
