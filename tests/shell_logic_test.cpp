#include <gtest/gtest.h>

#include <string>

#include "ShellStrings.h"
#include "TipCycle.h"
#include "UpdateCheck.h"
#include "VersionInfo.h"

namespace tazu {
namespace {

std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// A body as the update server sends it: byte-order mark, then UTF-16LE.
std::string Utf16Body(std::u16string_view text) {
    std::string body = "\xFF\xFE";
    for (char16_t c : text) {
        body.push_back(static_cast<char>(c & 0xFF));
        body.push_back(static_cast<char>(c >> 8));
    }
    return body;
}

TEST(GetVersionInfoString, ReadsTheProgramRecord) {
    EXPECT_EQ(GetVersionInfoString(u"FileVersion"), u"2.1.0.0");
    EXPECT_EQ(GetVersionInfoString(u"ProductVersion"), u"2.1.0.0");
    EXPECT_EQ(GetVersionInfoString(u"CompanyName"), u"فيلمورا");
    EXPECT_EQ(GetVersionInfoString(u"FileDescription"), u"تازو - اكتب بالعربية");
    EXPECT_EQ(GetVersionInfoString(u"ProductName"), u"تازو");
    EXPECT_FALSE(GetVersionInfoString(u"LegalCopyright").empty());
    EXPECT_EQ(GetVersionInfoString(u"NoSuchKey"), u"");
    EXPECT_EQ(ProgramVersionString(), "2.1.0.0");

    const VersionRecord& r = ProgramVersionRecord();
    const std::uint16_t expected[4] = {2, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.fileVersion[i], expected[i]);
        EXPECT_EQ(r.productVersion[i], r.fileVersion[i]);
    }
}

TEST(GetVersionInfoString, FollowsTheTranslationList) {
    VersionRecord r = ProgramVersionRecord();
    // Whatever the user's language, one translation entry leads to its own block.
    EXPECT_EQ(GetVersionInfoString(&r, u"FileVersion", 0x0401), u"2.1.0.0");

    // Block names are matched without regard to case.
    r.stringBlocks[0].name = u"040904E4";
    EXPECT_EQ(GetVersionInfoString(&r, u"FileVersion", 0x0409), u"2.1.0.0");

    // Two entries: the user's language with code page 04B0, a block this record lacks.
    r.translation = {0x09, 0x04, 0xE4, 0x04, 0x01, 0x04, 0xB0, 0x04};
    EXPECT_EQ(GetVersionInfoString(&r, u"FileVersion", 0x0409), u"");
    r.stringBlocks.push_back({u"040104b0", {{u"FileVersion", u"9.9"}}});
    EXPECT_EQ(GetVersionInfoString(&r, u"FileVersion", 0x0401), u"9.9");

    // No translation list at all takes the same fallback.
    r.translation.clear();
    EXPECT_EQ(GetVersionInfoString(&r, u"FileVersion", 0x0401), u"9.9");
    EXPECT_EQ(GetVersionInfoString(&r, u"FileVersion", 0x0409), u"");

    EXPECT_EQ(GetVersionInfoString(nullptr, u"FileVersion", 0x0409), u"");
}

TEST(LanguageIdFromLocaleName, MapsLanguageCodes) {
    EXPECT_EQ(LanguageIdFromLocaleName("en_US.UTF-8"), 0x0409);
    EXPECT_EQ(LanguageIdFromLocaleName("ar_SA.UTF-8"), 0x0401);
    EXPECT_EQ(LanguageIdFromLocaleName("fr"), 0x040C);
    EXPECT_EQ(LanguageIdFromLocaleName("C"), 0x0409);
}

TEST(SplitResponseLines, EndsLinesAtCrLfOrLf) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"", {}},
        {u"\r\r", {}},
        // Only CRs are skipped before a line: a leading CR LF is an empty line.
        {u"\r\n\r\n", {u"", u""}},
        {u"2.1.0.0", {u"2.1.0.0"}},
        {u"2.1.0.0\r\n", {u"2.1.0.0"}},
        {u"2.1.0.0\r\n2026-12-01\r\nnote one\r\nnote two\r\n",
         {u"2.1.0.0", u"2026-12-01", u"note one", u"note two"}},
        // A blank line is an empty line.
        {u"2.1\r\ndate\r\n\r\nnote", {u"2.1", u"date", u"", u"note"}},
        // LF alone ends lines as CR LF does.
        {u"2.1\ndate\nnote", {u"2.1", u"date", u"note"}},
        {u"2.1\ndate\n\nnote\n", {u"2.1", u"date", u"", u"note"}},
        // The character after a CR is passed over whatever it is.
        {u"2.1\rXdate", {u"2.1", u"date"}},
        {u"\r\r2.1", {u"2.1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitResponseLines(c.text), c.lines) << Narrow(c.text);
    }
}

TEST(FieldsFromLines, FillsOnlyWhatTheResponseHas) {
    UpdateFields none = FieldsFromLines({});
    EXPECT_FALSE(none.newestVersion || none.date || none.notes);

    UpdateFields one = FieldsFromLines({u"2.1.0.1"});
    EXPECT_EQ(one.newestVersion, u"2.1.0.1");
    EXPECT_FALSE(one.date || one.notes);

    UpdateFields two = FieldsFromLines({u"2.1.0.1", u"today"});
    EXPECT_EQ(two.date, u"today");
    EXPECT_EQ(two.notes, u"");

    UpdateFields four = FieldsFromLines({u"2.1.0.1", u"today", u"a", u"b"});
    EXPECT_EQ(four.notes, u"a\r\nb\r\n");
}

TEST(VersionComparison, ComparesDigitsWithoutFullStops) {
    struct Case {
        std::u16string newest;
        std::u16string own;
        bool available;
    };
    const Case cases[] = {
        {u"2.1.0.1", u"2.1.0.0", true},
        {u"2.1.0.0", u"2.1.0.0", false},
        {u"2.10.0.0", u"2.9.0.0", true},
        {u"3.0", u"2.1.0.0", false},
        {u"  2.1.0.1 \t", u"2.1.0.0", true},
        {u"", u"2.1.0.0", false},
        {u"new", u"2.1.0.0", false},
        {u"2.1.0.1", u"", true},
        {u"", u"", false},
        {u"2.1.0.1 beta", u"2.1.0.0", true},
        {u"-3", u"0", false},
        {u"+2101", u"2.1.0.0", true},
        {u"99999999999999999999999", u"2.1.0.0", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUpdateAvailable(c.newest, c.own), c.available)
            << Narrow(c.newest) << " vs " << Narrow(c.own);
    }
    EXPECT_EQ(VersionNumber(u"2.10.0.0"), 21000);
    EXPECT_EQ(VersionNumber(u"3.0"), 30);
}

TEST(DecodeVersionFile, SkipsTwoBytesAndReadsUtf16Le) {
    EXPECT_EQ(DecodeVersionFile(""), u"");
    EXPECT_EQ(DecodeVersionFile("\xFF\xFE"), u"");
    EXPECT_EQ(DecodeVersionFile(Utf16Body(u"2.1.0.0\r\nتاريخ")), u"2.1.0.0\r\nتاريخ");
    // Without a byte-order mark the first character is lost.
    EXPECT_EQ(DecodeVersionFile(std::string("2\0.\0001\0", 6)), u".1");
    // Half a character at the end is dropped.
    EXPECT_EQ(DecodeVersionFile(Utf16Body(u"2.1") + "x"), u"2.1");
}

TEST(TipCycle, ShowsTheFiveTipsInOrderAndStartsAgain) {
    TipCycle cycle;
    for (int round = 0; round < 2; ++round) {
        for (std::u16string_view expected : kTips) {
            EXPECT_EQ(cycle.Next(), expected);
        }
    }
    EXPECT_EQ(cycle.index(), 0u);
    EXPECT_EQ(kTips[4], u"الاسم الرمزي لبرنامج تازو هو \"ميرادون\" اسم إحدى قرى فلسطين");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kTips[i].substr(0, 2), u"  ");
    }
}

}  // namespace
}  // namespace tazu
