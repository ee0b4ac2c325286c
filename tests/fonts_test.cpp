/*
 * Checks font lookup, font metrics and character maps, and the conversions built on them, against
 * real font files. SystemFonts asks the fonts installed on the machine, FontDirectory gives
 * fontconfig a private folder whose files a test may damage or rebuild, and the MemoryFonts tests
 * hand font bytes over directly. Expected values come from known numbers of the installed fonts or
 * from a second route to the same answer, such as a scan of the ranges or a conversion with the
 * untouched system file. The tests therefore need those fonts at the paths and under the family
 * names they use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <thread>

#include "CompanionFont.h"
#include "FailingAllocation.h"
#include "FontFitness.h"
#include "FontFixtures.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "MemoryFont.h"
#include "MemoryFontServices.h"
#include "MessageTexts.h"
#include "Utf8.h"

namespace tazu {
namespace {

namespace fs = std::filesystem;

class SystemFonts : public ::testing::Test {
  protected:
    // Reports a failed make with EXPECT, since gtest's ASSERT macros cannot be used in a function
    // that returns a value. The caller then gets the null font back.
    std::shared_ptr<const Font> Make(std::u16string_view face, int height = 30) {
        FontResult result = services->MakeFont(face, height, FontQuality::Antialiased);
        EXPECT_TRUE(result.messages.empty());
        EXPECT_NE(result.font, nullptr);
        return result.font;
    }

    std::unique_ptr<FontServices> services = MakeSystemFontServices();
};

TEST_F(SystemFonts, ArabicFamiliesAreSortedUniqueAndArabicOnly) {
    const std::vector<FontFamily> families = services->ArabicFamilies();
    auto find = [&](std::u16string_view face) {
        return std::find_if(families.begin(), families.end(),
                            [&](const FontFamily& f) { return f.face == face; });
    };
    for (std::u16string_view face :
         {u"DejaVu Sans", u"Amiri", u"KacstOne", u"Noto Kufi Arabic", u"Noto Naskh Arabic"}) {
        auto it = find(face);
        ASSERT_NE(it, families.end()) << std::string(face.begin(), face.end());
        EXPECT_EQ(it->fontType, kTrueTypeFontType);
    }
    EXPECT_EQ(find(u"DejaVu Serif"), families.end());  // no Arabic letters
    EXPECT_EQ(find(u"Noto Sans"), families.end());
    for (std::size_t i = 1; i < families.size(); ++i) {
        EXPECT_NE(families[i - 1].face, families[i].face);
    }
    // Sorted the way a user reads a list: case does not matter.
    auto lower = [](std::u16string s) {
        for (char16_t& c : s) {
            c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        }
        return s;
    };
    for (std::size_t i = 1; i < families.size(); ++i) {
        EXPECT_LE(lower(families[i - 1].face), lower(families[i].face));
    }
}

TEST_F(SystemFonts, FacesThatAreNotInstalledAreErrorsNotSubstitutes) {
    // fontconfig by itself answers nearly any name with its closest match. These names tempt it in
    // different ways: an unknown family, the beginning of an installed one, a generic alias and an
    // empty name.
    for (std::u16string_view face : {u"No Such Font 123", u"DejaVu", u"Sans", u""}) {
        FontResult result = services->MakeFont(face, 30, FontQuality::Default);
        EXPECT_EQ(result.font, nullptr);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].kind, MessageKind::Error);
    }
    FontResult result = services->MakeFont(u"No Such Font 123", 30, FontQuality::Default);
    EXPECT_NE(MessageText(result.messages[0]).find(u"No Such Font 123"), std::u16string::npos);
}

TEST_F(SystemFonts, FaceNamesMatchWithoutCaseAndPickTheRegularStyle) {
    auto font = Make(u"dejavu sans");
    // The file name tells the styles apart: a bold or oblique face of the same family lives in
    // another file.
    EXPECT_EQ(fs::path(font->FilePath()).filename(), "DejaVuSans.ttf");
    EXPECT_EQ(fs::path(Make(u"Amiri")->FilePath()).filename(), "Amiri-Regular.ttf");
}

TEST_F(SystemFonts, MetricsFollowTheCellHeight) {
    // DejaVu Sans: 2048 units per em, usWinAscent 1901, usWinDescent 483, xAvgCharWidth 1038.
    auto font = Make(u"DejaVu Sans", 30);
    // The cell height covers ascent plus descent, 1901 + 483 = 2384 units, so 30 pixels give 30 *
    // 2048 / 2384 = 25.77 pixels per em. The ascent is then 30 * 1901 / 2384 = 23.92, rounded to
    // 24, which leaves 6 for the descent, and the average width is 30 * 1038 / 2384 = 13.06,
    // rounded to 13.
    EXPECT_NEAR(font->PixelsPerEm(), 30.0 * 2048 / (1901 + 483), 1e-9);
    EXPECT_EQ(font->CellHeight(), 30);
    EXPECT_EQ(font->Ascent() + font->Descent(), 30);
    EXPECT_EQ(font->Ascent(), 24);
    EXPECT_EQ(font->AverageWidth(), 13);
    auto twice = Make(u"DejaVu Sans", 60);
    EXPECT_NEAR(twice->PixelsPerEm(), 2 * font->PixelsPerEm(), 1e-9);
}

TEST_F(SystemFonts, UnicodeRangesAreAscendingSeparateRunsOfTheCmap) {
    auto font = Make(u"KacstOne");
    const auto& ranges = font->UnicodeRanges();
    ASSERT_FALSE(ranges.empty());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_GT(ranges[i].count, 0u);
        if (i > 0) {
            // Strictly greater, because runs that touch should have been one run. A run from 0x20
            // with count 95 ends at 0x7E, so the next may start at 0x80 but not at 0x7F.
            EXPECT_GT(ranges[i].first, ranges[i - 1].first + ranges[i - 1].count);
        }
        for (char32_t cp = ranges[i].first; cp < ranges[i].first + ranges[i].count; ++cp) {
            EXPECT_TRUE(font->CharToGlyph(cp).has_value());
        }
    }
    auto covered = [&](char32_t cp) {
        return std::any_of(ranges.begin(), ranges.end(), [&](const UnicodeRange& r) {
            return cp >= r.first && cp < r.first + r.count;
        });
    };
    EXPECT_TRUE(covered(U'\u0627'));
    EXPECT_FALSE(covered(U'\u4E00'));
}

TEST_F(SystemFonts, GlyphIndicesMarkMissingCodeUnitsOnlyWhenAsked) {
    auto font = Make(u"DejaVu Sans");
    // Five code units: the last character lies above U+FFFF and takes a surrogate pair. The result
    // has one entry per code unit, so that character gives two missing entries.
    const std::u16string text = u"a\uE000\u0627\U0010FFFD";
    std::vector<GlyphId> marked;
    std::vector<GlyphId> plain;
    ASSERT_TRUE(font->GlyphIndices(text, true, marked));
    ASSERT_TRUE(font->GlyphIndices(text, false, plain));
    ASSERT_EQ(marked.size(), text.size());
    const GlyphId a = *font->CharToGlyph(U'a');
    const GlyphId alef = *font->CharToGlyph(U'\u0627');
    EXPECT_EQ(marked, (std::vector<GlyphId>{a, kMissingGlyph, alef, kMissingGlyph, kMissingGlyph}));
    EXPECT_EQ(plain, (std::vector<GlyphId>{a, 0, alef, 0, 0}));
    // Filled beforehand to show that the call replaces what the vector held, even for empty text.
    std::vector<GlyphId> none{1, 2};
    EXPECT_TRUE(font->GlyphIndices(u"", true, none));
    EXPECT_TRUE(none.empty());
}

// The first code point, in ascending order over the font's ranges, whose glyph is `glyph`.
std::map<GlyphId, char32_t> RangeScan(const Font& font) {
    std::map<GlyphId, char32_t> first;
    for (const UnicodeRange& range : font.UnicodeRanges()) {
        std::u16string text;
        for (char32_t cp = range.first; cp < range.first + range.count; ++cp) {
            if (cp < 0x10000) {
                text += char16_t(cp);
            } else {
                // Splits a supplementary code point into its surrogates: 0x10FFFD less 0x10000 is
                // 0xFFFFD, whose upper ten bits 0x3FF give 0xDBFF and lower ten bits 0x3FD give
                // 0xDFFD.
                text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
        }
        std::vector<GlyphId> glyphs;
        EXPECT_TRUE(font.GlyphIndices(text, false, glyphs));
        char32_t cp = range.first;
        for (std::size_t i = 0; i < glyphs.size(); ++i, ++cp) {
            // emplace leaves an existing entry alone, so the lowest code point stays when several
            // share a glyph. This relies on the ranges being in ascending order.
            first.emplace(glyphs[i], cp);
            // A surrogate pair has two entries in glyphs but is one code point, so the second
            // entry is skipped to keep i and cp in step.
            if (cp >= 0x10000) {
                ++i;
            }
        }
    }
    return first;
}

// The scan takes the lowest code point and has no rule for the Private Use Area. That agrees with
// GlyphToChar for these three faces; the rebuilt font further down shows where the two differ.
TEST_F(SystemFonts, GlyphToCharAgreesWithTheRangeScanForEveryGlyph) {
    for (std::u16string_view face : {u"DejaVu Sans", u"KacstOne", u"Amiri"}) {
        auto font = Make(face);
        const auto scan = RangeScan(*font);
        // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. Glyphs
        // that no character reaches are compared too and must give an empty result.
        for (unsigned g = 0; g <= 0xFFFF; ++g) {
            auto it = scan.find(GlyphId(g));
            const std::optional<char32_t> expected =
                it == scan.end() ? std::nullopt : std::optional<char32_t>(it->second);
            ASSERT_EQ(font->GlyphToChar(GlyphId(g)), expected) << "glyph " << g;
        }
    }
}

TEST_F(SystemFonts, SharedGlyphsComeBackAsTheBaseLetter) {
    auto font = Make(u"Noto Naskh Arabic");
    const auto alef = font->CharToGlyph(U'\u0627');
    ASSERT_TRUE(alef.has_value());
    // Two characters lead to one glyph here, so the way back has to choose, and U+0627 must win
    // over the presentation form U+FE8D.
    EXPECT_EQ(font->CharToGlyph(U'\uFE8D'), alef);  // isolated alef: same glyph
    EXPECT_EQ(font->GlyphToChar(*alef), U'\u0627');
}

TEST_F(SystemFonts, BlankAndKashidaGlyphs) {
    auto dejavu = Make(u"DejaVu Sans");
    ASSERT_TRUE(dejavu->BlankGlyph() && dejavu->KashidaGlyph());
    EXPECT_EQ(dejavu->GlyphToChar(*dejavu->BlankGlyph()), U' ');
    EXPECT_EQ(dejavu->GlyphToChar(*dejavu->KashidaGlyph()), U'\u0640');
    auto serif = Make(u"DejaVu Serif");
    EXPECT_TRUE(serif->BlankGlyph().has_value());
    // The face has a space but no kashida (U+0640), and that shows as an empty optional, not as
    // glyph 0.
    EXPECT_FALSE(serif->KashidaGlyph().has_value());
}

TEST_F(SystemFonts, TextWidthSumsRoundedAdvances) {
    auto font = Make(u"DejaVu Sans");
    EXPECT_EQ(font->TextWidth(u""), 0);
    const int blank = font->TextWidth(u" ");
    EXPECT_GT(blank, 0);
    // Holds because rounding comes before adding. With an advance of 8.2 pixels, five blanks are 5
    // * 8 = 40, while rounding the sum of 41.0 would give 41.
    EXPECT_EQ(font->TextWidth(u"     "), 5 * blank);
    EXPECT_GT(font->TextWidth(u"\u0633\u0644\u0627\u0645"), 0);
}

TEST_F(SystemFonts, DefaultArabicFamilyIsAnArabicFamily) {
    const auto face = services->DefaultArabicFamily();
    ASSERT_TRUE(face.has_value());
    const auto families = services->ArabicFamilies();
    EXPECT_TRUE(std::any_of(families.begin(), families.end(),
                            [&](const FontFamily& f) { return f.face == *face; }));
}

// The converter keeps what fontconfig resolved for its next run; checked against
// fontconfig's own answer, and let go when what it was resolved under changes.
TEST_F(SystemFonts, ResolvedFacesAreKeptWhileTheirSettingsHold) {
    const fs::path folder = fs::path(testing::TempDir()) / "tazu-resolved-fonts";
    fs::remove_all(folder);
    const std::string file = (folder / "resolved-fonts").string();
    // Fixed before the first answer is taken, because the kept file holds for one environment and
    // the test later changes this variable to show that.
    setenv("FC_LANG", "en", 1);
    const std::string dejaVu = Make(u"DejaVu Sans")->FilePath();
    const std::string amiri = Make(u"Amiri")->FilePath();
    const std::optional<std::u16string> family = services->DefaultArabicFamily();
    ASSERT_TRUE(family.has_value());
    // Makes new services on the same file for each call, as a separate run would, so what one call
    // learned can reach the next through the file. Gives the path of the font made, or an empty
    // string if there was none.
    auto resolve = [&](std::u16string_view face) {
        auto kept = MakeFontconfigFontServicesKeepingResolved(file);
        FontResult made = kept->MakeFont(face, 30, FontQuality::Antialiased);
        EXPECT_EQ(kept->DefaultArabicFamily(), family);
        return made.font ? made.font->FilePath() : std::string();
    };
    // A file changed in the last seconds is not trusted to have been seen changed: such a
    // run keeps nothing, the next does.
    for (int attempt = 0; attempt < 3 && !fs::exists(file); ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
        EXPECT_EQ(resolve(u"DejaVu Sans"), dejaVu);
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(resolve(u"DejaVu Sans"), dejaVu);

    std::ifstream in(file);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One kept entry is a tab, the face, a tab, the path and a newline. Finding the line first
    // also makes sure that the replace below has something to replace.
    const std::string line = "\tDejaVu Sans\t" + dejaVu + "\n";
    ASSERT_NE(kept.find(line), std::string::npos);
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
    std::string moved = kept;
    // Points DejaVu Sans at Amiri's file, an answer fontconfig would not give. Whichever path
    // comes back then tells whether the file was used or fontconfig was asked.
    moved.replace(moved.find(line), line.size(), "\tDejaVu Sans\t" + amiri + "\n");
    // Read from the file, fontconfig not asked:
    write(moved);
    EXPECT_EQ(resolve(u"DejaVu Sans"), amiri);
    // A file cut short is not read:
    write(moved.substr(0, moved.rfind("end\t")));
    EXPECT_EQ(resolve(u"DejaVu Sans"), dejaVu);
    // Nor one made under another environment:
    write(moved);
    setenv("FC_LANG", "fr", 1);
    EXPECT_EQ(resolve(u"DejaVu Sans"), dejaVu);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("FC_LANG");
    fs::remove_all(folder);
}

TEST_F(SystemFonts, FormCoverageTellsFontsForNonShapingProgramsApart) {
    std::map<std::u16string, FormCoverage> coverage;
    for (std::u16string_view face :
         {u"DejaVu Sans", u"KacstOne", u"Amiri", u"Noto Kufi Arabic", u"DejaVu Serif"}) {
        coverage[std::u16string(face)] = ArabicFormCoverage(*Make(face));
    }
    const FormCoverage& dejavu = coverage[u"DejaVu Sans"];
    // A lower bound on the total keeps the next comparison from passing as 0 == 0.
    EXPECT_GT(dejavu.total, 100);
    EXPECT_EQ(dejavu.reachable, dejavu.total);
    // Compared with DejaVu's total, as the number of forms looked for does not depend on the font.
    EXPECT_EQ(coverage[u"KacstOne"].reachable, dejavu.total);
    EXPECT_LT(coverage[u"Noto Kufi Arabic"].Share(), 0.5);
    EXPECT_LT(coverage[u"Amiri"].Share(), 0.9);
    EXPECT_EQ(coverage[u"DejaVu Serif"].reachable, 0);
}

class FontDirectory : public ::testing::Test {
  protected:
    // The folder is named after the running test, so tests do not share files. It is cleared first
    // because a run that was cut off never reached TearDown.
    void SetUp() override {
        dir = fs::path(TAZU_BINARY_DIR) / "fonts_test" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(FontDirectory, AListedFileThatCannotBeReadIsAnError) {
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "DejaVuSans.ttf");
    auto services = MakeFontconfigFontServices({dir.string()});
    ASSERT_EQ(services->ArabicFamilies(), (std::vector<FontFamily>{{u"DejaVu Sans", 4}}));
    // The font is a temporary that ends with this statement, so the test itself holds no font when
    // the file is damaged next.
    ASSERT_NE(services->MakeFont(u"DejaVu Sans", 30, FontQuality::Default).font, nullptr);

    // The services were made while the file was whole, so the family is still known to them. The
    // failure has to be noticed when the font is made, not when the family is looked up.
    fs::resize_file(dir / "DejaVuSans.ttf", 100);  // still listed, no longer a font
    FontResult truncated = services->MakeFont(u"DejaVu Sans", 30, FontQuality::Default);
    EXPECT_EQ(truncated.font, nullptr);
    ASSERT_EQ(truncated.messages.size(), 1u);
    EXPECT_EQ(truncated.messages[0].kind, MessageKind::Error);

    fs::remove(dir / "DejaVuSans.ttf");  // still listed, gone
    EXPECT_EQ(services->MakeFont(u"DejaVu Sans", 30, FontQuality::Default).font, nullptr);
}

// A font file rewritten in place (same inode, as an editor or a package upgrade without
// rename does) between two conversions: the font in use keeps converting as it did, and a
// font made afterwards from the damaged file is an error, never a crash.
TEST_F(FontDirectory, AFontFileRewrittenInPlaceChangesNothingAlreadyMade) {
    const std::string amiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
    const fs::path copy = dir / "Amiri-Regular.ttf";
    fs::copy_file(amiri, copy);
    const std::u16string line = u"بِسْمِ اللَّهِ الرَّحْمَٰنِ الرَّحِيمِ، سلام 123 (عليكم)";
    ConversionOptions options;
    options.fontFace = u"Amiri";

    // The reference: the untouched system file, through the system's configuration.
    auto system = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    // Gives the expected output from a file that the test does not touch, so that a change in the
    // copy cannot alter both sides of the comparison.
    LayoutConversion reference{*system, engine};
    std::u16string expected;
    Messages expectedMessages;
    reference.Run(line, options, expected, expectedMessages);
    ASSERT_FALSE(HasErrors(expectedMessages));
    ASSERT_FALSE(expected.empty());

    auto services = MakeFontconfigFontServices({dir.string()});
    LayoutConversion conversion{*services, engine};
    // Reads options by reference, so the size set at the end of the test takes effect here.
    // Messages come back as well, since a conversion must not start to warn either.
    auto convert = [&] {
        std::u16string out;
        Messages said;
        conversion.Run(line, options, out, said);
        return std::pair{out, said};
    };
    // This first conversion makes the font from the good copy; the ones in the loop must go on
    // with it.
    ASSERT_EQ(convert().first, expected);

    auto rewrite = [&](const std::string& bytes) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);  // same file, new bytes
        out << bytes;
    };
    std::string other;
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        other.assign(std::istreambuf_iterator<char>(in), {});
    }
    const struct {
        const char* what;
        std::string bytes;
    } rewrites[] = {
        {"another font's bytes", other},
        {"cut to 100 bytes", other.substr(0, 100)},
        {"emptied", ""},
    };
    for (const auto& r : rewrites) {
        SCOPED_TRACE(r.what);
        rewrite(r.bytes);
        const auto [out, said] = convert();
        EXPECT_EQ(out, expected);
        EXPECT_EQ(said, expectedMessages);
    }

    // A new size needs a new font: made from the file as it now is, which is no font.
    options.fontSize = 40;
    const auto [out, said] = convert();
    ASSERT_TRUE(HasErrors(said));
    EXPECT_NE(MessageText(said[0]).find(u"cannot be read"), std::u16string::npos);
}

TEST_F(FontDirectory, NoArabicFontMeansNoFamiliesAndNoDefault) {
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", dir / "DejaVuSerif.ttf");
    auto services = MakeFontconfigFontServices({dir.string()});
    EXPECT_TRUE(services->ArabicFamilies().empty());
    EXPECT_FALSE(services->DefaultArabicFamily().has_value());
    // Not being listed as an Arabic family does not stop a face from being made when it is asked
    // for by name.
    EXPECT_NE(services->MakeFont(u"DejaVu Serif", 30, FontQuality::Default).font, nullptr);
}

// Rebuilds DejaVu Sans with a changed character map in which Private Use code points share glyphs
// with real letters, then checks the way from glyph to character. The choice cannot be the lowest
// or the highest code point: U+FE91 must win over the lower U+F8F0, and U+0628 over the higher
// U+F8F1.
TEST_F(FontDirectory, ARealCharacterWinsOverAPrivateUseOneForTheSameGlyph) {
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    auto system = MakeFontconfigFontServices({fs::path(file).parent_path().string()});
    auto dejavu = system->MakeFont(u"DejaVu Sans", 30, FontQuality::Default).font;
    ASSERT_NE(dejavu, nullptr);
    CharacterMap map;
    for (const UnicodeRange& range : dejavu->UnicodeRanges()) {
        for (char32_t cp = range.first; cp < range.first + range.count; ++cp) {
            map.emplace_back(cp, *dejavu->CharToGlyph(cp));
        }
    }
    // Looks for the first glyph that no character maps to, starting at 1 because 0 is what
    // GlyphIndices gives for characters the font lacks.
    GlyphId unreached = 1;
    while (dejavu->GlyphToChar(unreached)) {
        ++unreached;
    }
    const GlyphId initialBeh = *dejavu->CharToGlyph(U'\uFE91');
    const GlyphId beh = *dejavu->CharToGlyph(U'\u0628');
    const GlyphId alef = *dejavu->CharToGlyph(U'\u0627');
    const struct {
        char32_t privateUse;
        GlyphId glyph;
        char32_t expected;
    } cases[] = {
        {0xF8F0, initialBeh, 0xFE91},  // the real character lies above the Private Use
        {0xF8F1, beh, 0x0628},         // and below it
        {0xF0000, alef, 0x0627},       // a supplementary Private Use code point
        {0xF8F2, unreached, 0xF8F2},   // nothing else reaches the glyph
    };
    for (const auto& c : cases) {
        // Takes out an entry the font may already have for this code point, so that the new map
        // holds it once.
        map.erase(std::remove_if(map.begin(), map.end(),
                                 [&](const auto& entry) { return entry.first == c.privateUse; }),
                  map.end());
        map.emplace_back(c.privateUse, c.glyph);
    }
    // The entries were added at the end, while a cmap table lists its characters in ascending
    // order.
    std::sort(map.begin(), map.end());
    // Replaces the cmap table alone; the source file provides the rest of the font. It is written
    // before the services below are made, so they find the rebuilt font.
    test::WriteFile((dir / "DejaVuSans.ttf").string(),
                    test::RebuiltFont(file, {{HB_TAG('c', 'm', 'a', 'p'), *CmapTable(map, "")}}));

    auto services = MakeFontconfigFontServices({dir.string()});
    auto font = services->MakeFont(u"DejaVu Sans", 30, FontQuality::Default).font;
    ASSERT_NE(font, nullptr);
    for (const auto& c : cases) {
        // The Private Use character still leads to its glyph; the preference affects the way back
        // alone.
        EXPECT_EQ(font->CharToGlyph(c.privateUse), c.glyph);
        EXPECT_EQ(font->GlyphToChar(c.glyph), c.expected) << std::hex << unsigned(c.privateUse);
    }

    // So a conversion writes the presentation form, which any font draws the same way.
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(*services, engine);
    ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    std::u16string output;
    Messages messages;
    conversion.Run(u"\u0628\u0628", options, output, messages);
    // Two behs join as an initial and a final form. The output is in visual order, left to right,
    // so the final form U+FE90 comes first and the initial U+FE91, which starts the word, comes
    // last. Taking the lowest code point would have written U+F8F0 for the latter.
    EXPECT_EQ(output, u"\uFE90\uFE91");
    EXPECT_TRUE(messages.empty());
}

// Reads a whole file as unchanged bytes. A file that cannot be opened gives an empty string, not
// an error, and the mistake then shows in the caller's checks.
std::shared_ptr<const std::string> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>());
}

// Fonts handed over as bytes convert as the same fonts found through fontconfig do.
TEST(MemoryFonts, ConvertAsTheInstalledFontsDo) {
    MemoryFontServices memory;
    const struct {
        const char* file;
        std::u16string family;
    } fonts[] = {
        {"/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf", u"Amiri"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", u"DejaVu Sans"},
        {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf", u"Noto Naskh Arabic"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", u"DejaVu Serif"},
    };
    for (const auto& f : fonts) {
        EXPECT_EQ(memory.AddFont(FileBytes(f.file)), std::vector<std::u16string>{f.family});
    }
    // DejaVu Serif was added too but has no Arabic letters, so it is not listed. It is still
    // converted with below, as a face asked for by name.
    EXPECT_EQ(
        memory.ArabicFamilies(),
        (std::vector<FontFamily>{{u"Amiri", 4}, {u"DejaVu Sans", 4}, {u"Noto Naskh Arabic", 4}}));
    EXPECT_EQ(memory.DefaultArabicFamily(), u"Amiri");

    auto system = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion fromFiles{*system, engine};
    LayoutConversion fromMemory{memory, engine};
    // Mixes vowel marks, lam-alef, digits, punctuation and Latin letters, so that a difference
    // between the two sources has many places to show.
    const std::u16string line = u"الحروفُ العربيةُ في 2024م — «لا إله إلا الله» abc";
    for (const auto& f : fonts) {
        for (const int size : {12, 30, 70}) {
            ConversionOptions options;
            options.fontFace = f.family;
            options.fontSize = size;
            std::u16string expected, out;
            Messages expectedMessages, messages;
            fromFiles.Run(line, options, expected, expectedMessages);
            fromMemory.Run(line, options, out, messages);
            EXPECT_EQ(out, expected);
            // Messages must match too, so a face that lacks Arabic has to lead to the same reports
            // from either source.
            EXPECT_EQ(messages, expectedMessages);
        }
    }
}

// Memory that runs out while a font file is read or its font made is out of memory
// (std::bad_alloc), never a font file that cannot be read nor a font made wrong: each
// allocation on the way fails in turn, those of HarfBuzz included.
TEST(MemoryFonts, AnAllocationThatFailsIsOutOfMemoryNeverAnUnreadableFont) {
    if (!test::CanFailAllocations()) {
        GTEST_SKIP() << "the sanitizers own malloc";
    }
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Covers reading and making in one go, so a failing allocation can fall in either. A failed
    // read passes its messages on with a null font, which the loop below tells apart from
    // std::bad_alloc.
    auto make = [&] {
        FontDataResult read = ReadFontFile(path);
        return read.data ? MakeFontFromData(std::move(read.data), 0, u"DejaVu Sans", 30, path)
                         : FontResult{nullptr, read.messages};
    };
    // Holds plain values and not the font, so the reference font can be released before the loop
    // starts.
    struct Made {
        double ppem = 0;
        int ascent = 0;
        int averageWidth = 0;
        std::size_t ranges = 0;
        std::optional<GlyphId> beh;
        int width = 0;
    };
    auto properties = [](const Font& font) {
        return Made{font.PixelsPerEm(),          font.Ascent(),
                    font.AverageWidth(),         font.UnicodeRanges().size(),
                    font.CharToGlyph(U'\u0628'), font.TextWidth(u"\u0628\u0633\u0645")};
    };
    const Made whole = properties(*make().font);  // let go of, so that the file is read again
    int failed = 0;
    // Runs the same work again and again, failing allocation n in round n. There is no fixed
    // limit: the loop ends at the first round in which n lies beyond the last allocation and
    // nothing failed.
    for (long n = 0;; ++n) {
        FontResult made;
        bool outOfMemory = false;
        test::FailAllocation(n);
        try {
            made = make();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        // Failing is switched off before any check, because gtest and properties may allocate as
        // well and must not be hit. The result tells whether an allocation did fail in this round.
        const bool hit = test::StopFailingAllocations();
        if (!hit) {
            EXPECT_NE(made.font, nullptr);  // past the last allocation
            break;
        }
        ++failed;
        if (outOfMemory) {
            continue;
        }
        // An allocation failed but no std::bad_alloc came out, so the failure was absorbed on the
        // way. That is allowed if the font is there and measures exactly as the reference does.
        ASSERT_NE(made.font, nullptr)
            << "allocation " << n << ": "
            << (made.messages.empty() ? "" : Utf16ToUtf8(MessageText(made.messages[0])));
        const Made font = properties(*made.font);
        EXPECT_EQ(font.ppem, whole.ppem) << n;
        EXPECT_EQ(font.ascent, whole.ascent) << n;
        EXPECT_EQ(font.averageWidth, whole.averageWidth) << n;
        EXPECT_EQ(font.ranges, whole.ranges) << n;
        EXPECT_EQ(font.beh, whole.beh) << n;
        EXPECT_EQ(font.width, whole.width) << n;
    }
    // Shows that failures really were injected; without this the test would also pass if the first
    // round already ran through.
    EXPECT_GT(failed, 10);

    // Damaged bytes are still a font file that cannot be read, or a font, and never out of
    // memory.
    const auto dejavu = FileBytes(path);
    std::vector<std::string> damaged;
    // Cuts at several depths, so the end falls in different parts of the file, from shortly after
    // its start to near its end.
    for (const std::size_t percent : {1, 10, 30, 60, 90}) {
        damaged.push_back(dejavu->substr(0, dejavu->size() * percent / 100));
    }
    std::string noTables = *dejavu;
    noTables[4] = noTables[5] = 0;  // numTables
    damaged.push_back(noTables);
    std::string badVersion = *dejavu;
    badVersion[0] = 'x';
    damaged.push_back(badVersion);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        auto data = std::make_shared<const std::string>(damaged[i]);
        // The result is not looked at, since a null font and a usable one are both fine here. The
        // test fails if an exception comes out.
        EXPECT_NO_THROW(MakeFontFromData(data, 0, u"DejaVu Sans", 30)) << i;
    }
}

TEST(MemoryFonts, BytesThatAreNoFontAddNothing) {
    MemoryFontServices memory;
    const auto dejavu = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a font at all"},
        {"cut short", dejavu->substr(0, 200)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(memory.AddFont(std::make_shared<const std::string>(c.bytes)).empty()) << c.what;
    }
    // Cases that add nothing must also leave nothing behind: no family is listed, and asking for
    // the face is an ordinary error with one message.
    EXPECT_TRUE(memory.ArabicFamilies().empty());
    FontResult missing = memory.MakeFont(u"DejaVu Sans", 30, FontQuality::Default);
    EXPECT_EQ(missing.font, nullptr);
    ASSERT_EQ(missing.messages.size(), 1u);

    // A family keeps its regular style whatever the order its faces come in.
    MemoryFontServices styles;
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    const struct {
        const char* file;
        bool kept;
    } added[] = {
        {"DejaVuSans-Bold.ttf", true}, {"DejaVuSans.ttf", true}, {"DejaVuSans-Bold.ttf", false}};
    for (const auto& a : added) {
        EXPECT_EQ(styles.AddFont(FileBytes(folder + a.file)).size(), a.kept ? 1u : 0u) << a.file;
    }
    auto regular = MakeSystemFontServices()->MakeFont(u"DejaVu Sans", 30, FontQuality::Default);
    auto kept = styles.MakeFont(u"DejaVu Sans", 30, FontQuality::Default);
    ASSERT_NE(kept.font, nullptr);
    // Widths and ranges are compared with the installed regular face, to show that the bold one
    // added first did not stay.
    EXPECT_EQ(kept.font->TextWidth(u"Regular سلام"), regular.font->TextWidth(u"Regular سلام"));
    EXPECT_EQ(kept.font->UnicodeRanges(), regular.font->UnicodeRanges());

    // Added under a name of the caller's choosing, found without regard to case.
    EXPECT_EQ(memory.AddFont(dejavu, u"My Font"), std::vector<std::u16string>{u"My Font"});
    EXPECT_NE(memory.MakeFont(u"my font", 30, FontQuality::Default).font, nullptr);
    // A cell height of 0 gives no font even though the face was found one line above.
    EXPECT_EQ(memory.MakeFont(u"my font", 0, FontQuality::Default).font, nullptr);
}

}  // namespace
}  // namespace tazu
