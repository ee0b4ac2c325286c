#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "CompanionFont.h"
#include "FakeFont.h"
#include "FontFitness.h"
#include "FontFixtures.h"
#include "FontInstall.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "HarfBuzzTestFont.h"
#include "LayoutConversion.h"
#include "MessageTexts.h"
#include "Presets.h"
#include "SettingsWord.h"
#include "Utf8.h"

namespace tazu {
namespace {

namespace fs = std::filesystem;

constexpr SettingsWord kFlashWordOrder = 0x2032;  // the Flash preset before whole-line order
constexpr hb_tag_t kHead = HB_TAG('h', 'e', 'a', 'd');

// The fonts whose shaped glyphs mostly have no code point of their own.
const std::u16string kFaces[] = {u"Amiri", u"Noto Kufi Arabic", u"Scheherazade"};

// A HarfBuzz font over the bytes of a font file, glyph ids only.
struct FileFace {
    explicit FileFace(const std::string& fileBytes) : bytes(fileBytes) {
        hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        font = hb_font_create(face);
    }
    ~FileFace() {
        hb_font_destroy(font);
        hb_face_destroy(face);
    }
    FileFace(const FileFace&) = delete;
    FileFace& operator=(const FileFace&) = delete;

    std::optional<hb_codepoint_t> Glyph(char32_t cp) const {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(font, cp, &glyph)) {
            return std::nullopt;
        }
        return glyph;
    }

    std::u16string Name(hb_ot_name_id_t id) const {
        unsigned size = 128;
        std::vector<std::uint16_t> text(size);
        hb_ot_name_get_utf16(face, id, hb_language_from_string("en", -1), &size, text.data());
        return std::u16string(text.begin(), text.begin() + size);
    }

    std::string bytes;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
};

// The glyphs HarfBuzz gives the whole line, left to right.
std::vector<hb_codepoint_t> ShapedGlyphs(hb_font_t* font, std::u16string_view line) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(line.data()),
                        static_cast<int>(line.size()), 0, static_cast<int>(line.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<hb_codepoint_t> glyphs;
    for (unsigned i = 0; i < count; ++i) {
        glyphs.push_back(infos[i].codepoint);
    }
    hb_buffer_destroy(buffer);
    return glyphs;
}

class CompanionFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(TAZU_BINARY_DIR) / "companion_font_test" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The companion font of an installed face, written into `dir`.
    CompanionFont Make(std::u16string_view face, std::u16string_view name = u"") {
        CompanionFont made = MakeCompanionFont(*fonts, face, name);
        EXPECT_EQ(made.error, CompanionFontError::None) << Utf16ToUtf8(face);
        EXPECT_TRUE(made.messages.empty());
        if (!made.bytes.empty()) {
            test::WriteFile((dir / made.fileName).string(), made.bytes);
        }
        return made;
    }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    fs::path dir;
};

TEST_F(CompanionFontTest, EveryOtherTableAndEveryMappingStaysAndTheSanitizerPassesIt) {
    for (const std::u16string& face : kFaces) {
        SCOPED_TRACE(Utf16ToUtf8(face));
        const std::string originalFile = test::FontFile(Utf16ToUtf8(face));
        ASSERT_FALSE(originalFile.empty());
        const CompanionFont made = Make(face);
        ASSERT_FALSE(made.bytes.empty());
        EXPECT_EQ(made.family, face + u" Tazu");
        EXPECT_GT(made.privateUseGlyphs, 0);
        EXPECT_EQ(MakeCompanionFont(*fonts, face, u"").bytes, made.bytes);  // the same each time

        const fs::path file = dir / made.fileName;
        const std::string sanitize = "ots-sanitize '" + file.string() + "' '" +
                                     (dir / "sanitized.ttf").string() + "' > /dev/null";
        EXPECT_EQ(std::system(sanitize.c_str()), 0) << sanitize;

        const std::string originalBytes = test::ReadFile(originalFile);
        const auto original = test::FontTables(originalBytes);
        auto companion = test::FontTables(made.bytes);
        std::set<hb_tag_t> originalTags;
        std::set<hb_tag_t> companionTags;
        for (const auto& entry : original) {
            originalTags.insert(entry.first);
        }
        for (const auto& entry : companion) {
            companionTags.insert(entry.first);
        }
        EXPECT_EQ(companionTags, originalTags);
        for (const auto& [tag, bytes] : original) {
            if (tag == HB_TAG('c', 'm', 'a', 'p') || tag == HB_TAG('n', 'a', 'm', 'e')) {
                continue;
            }
            std::string expected = bytes;
            std::string actual = companion[tag];
            if (tag == kHead && expected.size() >= 12 && actual.size() >= 12) {
                expected.replace(8, 4, 4, '\0');  // checkSumAdjustment: the file's own sum
                actual.replace(8, 4, 4, '\0');
            }
            char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
            EXPECT_TRUE(actual == expected) << "table " << name;
        }

        const FileFace before(originalBytes);
        const FileFace after(made.bytes);
        hb_set_t* unicodes = hb_set_create();
        hb_face_collect_unicodes(before.face, unicodes);
        for (hb_codepoint_t cp = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &cp);) {
            ASSERT_EQ(after.Glyph(cp), before.Glyph(cp)) << "U+" << std::hex << unsigned(cp);
        }
        hb_set_destroy(unicodes);
        EXPECT_EQ(hb_face_get_glyph_count(after.face), hb_face_get_glyph_count(before.face));
        EXPECT_EQ(after.Name(HB_OT_NAME_ID_FONT_FAMILY), made.family);
        EXPECT_EQ(after.Name(HB_OT_NAME_ID_FULL_NAME), made.family);
        EXPECT_EQ(Utf16ToUtf8(after.Name(HB_OT_NAME_ID_POSTSCRIPT_NAME)), made.postScriptName);

        FT_Library library = nullptr;
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        FT_Face ftFace = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(made.bytes.data()),
                                     static_cast<FT_Long>(made.bytes.size()), 0, &ftFace),
                  0);
        EXPECT_EQ(std::string(ftFace->family_name), Utf16ToUtf8(made.family));
        EXPECT_EQ(static_cast<unsigned>(ftFace->num_glyphs), hb_face_get_glyph_count(before.face));
        EXPECT_NE(FT_Get_Char_Index(ftFace, kFirstPrivateUse), 0u);
        EXPECT_EQ(
            FT_Load_Glyph(ftFace, FT_Get_Char_Index(ftFace, kFirstPrivateUse), FT_LOAD_NO_SCALE),
            0);
        FT_Done_Face(ftFace);
        FT_Done_FreeType(library);
    }
}

TEST_F(CompanionFontTest, FontconfigListsOnlyTheNewArabicFamilyAndItShowsEveryForm) {
    for (const std::u16string& face : kFaces) {
        SCOPED_TRACE(Utf16ToUtf8(face));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const CompanionFont made = Make(face);
        auto own = MakeFontconfigFontServices({dir.string()});
        EXPECT_EQ(own->ArabicFamilies(),
                  (std::vector<FontFamily>{{made.family, kTrueTypeFontType}}));
        FontResult companion = own->MakeFont(made.family, 30, FontQuality::Antialiased);
        ASSERT_NE(companion.font, nullptr);
        const FormCoverage coverage = ArabicFormCoverage(*companion.font);
        EXPECT_EQ(coverage.reachable, coverage.total);
        if (face == u"Amiri") {  // its presentation forms are not the glyphs it shapes
            EXPECT_GT(coverage.privateUse, 0);
        }
        FontResult original = fonts->MakeFont(face, 30, FontQuality::Antialiased);
        const FormCoverage before = ArabicFormCoverage(*original.font);
        EXPECT_EQ(before.total, coverage.total);
        EXPECT_LT(before.Share(), 0.5);
        EXPECT_EQ(before.privateUse, 0);
    }
}

TEST_F(CompanionFontTest, EveryNameRecordOfTheFamilyTakesTheNewName) {
    const struct {
        std::u16string face;
        std::u16string name;
    } cases[] = {
        {u"Scheherazade", u"\u062E\u0637 \u062A\u0627\u0632\u0648"},  // many localized names
        {u"Amiri", u"  My Amiri  "},
    };
    std::set<std::string> postScriptNames;
    for (const auto& c : cases) {
        const CompanionFont made = Make(c.face, c.name);
        ASSERT_FALSE(made.bytes.empty());
        const std::string file = (dir / made.fileName).string();
        FcPattern* pattern =
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, nullptr);
        ASSERT_NE(pattern, nullptr);
        std::set<std::string> families;
        FcChar8* family = nullptr;
        for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            families.insert(reinterpret_cast<const char*>(family));
        }
        FcPatternDestroy(pattern);
        EXPECT_EQ(families, (std::set<std::string>{Utf16ToUtf8(made.family)}));
        const std::string& ps = made.postScriptName;
        EXPECT_LE(ps.size(), 63u);
        EXPECT_TRUE(std::all_of(ps.begin(), ps.end(), [](char ch) {
            return ch > 32 && ch < 127 &&
                   std::string_view("[](){}<>/% ").find(ch) == std::string::npos;
        })) << ps;
        postScriptNames.insert(ps);
    }
    EXPECT_EQ(postScriptNames.size(), 2u);
}

// Real interface and everyday lines, Arabic only, so that the conversion's walk gives the
// whole line in visual order.
const std::u16string kLines[] = {
    u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 "
    u"\u0648\u0631\u062D\u0645\u0629 "
    u"\u0627\u0644\u0644\u0647 \u0648\u0628\u0631\u0643\u0627\u062A\u0647",
    u"\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0627\u0644\u0644\u0647",
    u"\u0627\u062E\u062A\u0631 \u0627\u0644\u062E\u0637 \u0627\u0644\u0630\u064A "
    u"\u062A\u0631\u064A\u062F "
    u"\u0623\u0646 \u062A\u0643\u062A\u0628 \u0628\u0647",
    u"\u0647\u0644 \u062A\u0631\u064A\u062F \u062D\u0641\u0638 "
    u"\u0627\u0644\u062A\u063A\u064A\u064A\u0631"
    u"\u0627\u062A\u061F",
    u"\u0646\u0639\u0645\u060C \u0627\u062D\u0641\u0638 \u0627\u0644\u0645\u0644\u0641 "
    u"\u0627\u0644\u0622"
    u"\u0646",
    u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650 "
    u"\u0627\u0644\u0631"
    u"\u0651\u064E\u062D\u0652\u0645\u064E\u0646\u0650 "
    u"\u0627\u0644\u0631\u0651\u064E\u062D\u0650\u064A"
    u"\u0645\u0650",
    u"\u0645\u0633\u062A\u0634\u0641\u0649 \u0627\u0644\u0637\u0641\u0648\u0644\u0629 \u0641\u064A "
    u"\u0645\u062F\u064A\u0646\u062A\u0646\u0627 \u0627\u0644\u062C\u0645\u064A\u0644\u0629",
    u"\u064A\u062C\u0628 \u0623\u0646 \u062A\u0643\u0648\u0646 \u0643\u0644\u0645\u0629 "
    u"\u0627\u0644\u0645"
    u"\u0631\u0648\u0631 \u0637\u0648\u064A\u0644\u0629",
};

TEST_F(CompanionFontTest, ConvertedLinesDrawTheGlyphsTheOriginalShapes) {
    HarfBuzzScriptEngine engine;
    const SettingsWord flash = Presets()[*FindPreset("flash")].word;
    for (const auto& [face, word] : {std::pair{kFaces[0], kFlashWordOrder},
                                     {kFaces[0], flash},
                                     {kFaces[1], kFlashWordOrder},
                                     {kFaces[1], flash},
                                     {kFaces[2], kFlashWordOrder},
                                     {kFaces[2], flash}}) {
        SCOPED_TRACE(Utf16ToUtf8(face) + " settings " + std::to_string(word));
        ConversionOptions options;
        ApplySettingsWord(word, options);
        const CompanionFont made = Make(face);
        const FileFace original(test::ReadFile(test::FontFile(Utf16ToUtf8(face))));
        const FileFace companion(made.bytes);
        auto own = MakeFontconfigFontServices({dir.string()});
        LayoutConversion conversion(*own, engine);
        LayoutConversion inOriginal(*fonts, engine);
        int linesNeedingTheCompanion = 0;
        for (const std::u16string& line : kLines) {
            SCOPED_TRACE(Utf16ToUtf8(line));
            Messages messages;
            std::u16string output;
            options.fontFace = face;
            inOriginal.Run(line, options, output, messages);
            linesNeedingTheCompanion += WarningLine(messages) == kPresentationFormsWarning ||
                                        WarningLine(messages) == kPlainLettersWarning;

            messages.clear();
            output.clear();
            options.fontFace = made.family;
            conversion.Run(line, options, output, messages);
            EXPECT_TRUE(messages.empty()) << Utf16ToUtf8(WarningLine(messages));
            std::vector<hb_codepoint_t> drawn;  // what a program that does not shape draws
            for (std::size_t i = 0; i < output.size();) {
                std::size_t units = 1;
                const std::optional<hb_codepoint_t> glyph =
                    companion.Glyph(DecodeUtf16At(output, i, units));
                drawn.push_back(glyph ? *glyph : 0);
                i += units;
            }
            EXPECT_EQ(drawn, ShapedGlyphs(original.font, line)) << Utf16ToUtf8(output);
        }
        EXPECT_EQ(linesNeedingTheCompanion, static_cast<int>(std::size(kLines)));
    }
}

// A font over the bytes of a file, for the fixtures fontconfig would not list.
class FixtureFont : public FakeFont {
  public:
    explicit FixtureFont(const std::string& bytes) : FakeFont({}), file_(bytes) {}
    hb_font_t* HarfBuzzFont() const override { return file_.font; }

  private:
    FileFace file_;
};

TEST_F(CompanionFontTest, FontsThatCannotBeMadeSayWhyAndGiveNothing) {
    const std::string kufiFile = test::FontFile("Noto Kufi Arabic");
    const auto kufi = test::FontTables(test::ReadFile(kufiFile));
    std::string restricted = kufi.at(HB_TAG('O', 'S', '/', '2'));
    restricted[8] = 0;
    restricted[9] = 0x02;  // fsType: restricted licence embedding
    std::string bitmapOnly = kufi.at(HB_TAG('O', 'S', '/', '2'));
    bitmapOnly[8] = 0x02;
    bitmapOnly[9] = 0x00;  // fsType: bitmap embedding only
    // Every BMP Private Use code point already taken, by the font's own map.
    CharacterMap full;
    {
        const FileFace own(test::ReadFile(kufiFile));
        hb_set_t* unicodes = hb_set_create();
        hb_face_collect_unicodes(own.face, unicodes);
        for (hb_codepoint_t cp = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &cp);) {
            full.emplace_back(cp, static_cast<GlyphId>(*own.Glyph(cp)));
        }
        hb_set_destroy(unicodes);
        for (char32_t cp = kFirstPrivateUse; cp <= kLastPrivateUse; ++cp) {
            full.emplace_back(cp, 1);
        }
        std::sort(full.begin(), full.end());
    }

    const struct {
        const char* what;
        std::map<hb_tag_t, std::optional<std::string>> changes;  // none: the installed font
        std::u16string face;
        std::u16string name;
        CompanionFontError error;
    } cases[] = {
        {"not installed", {}, u"No Such Font 123", u"", CompanionFontError::NotInstalled},
        {"its own name", {}, u"Amiri", u"amiri", CompanionFontError::InvalidName},
        {"a line break", {}, u"Amiri", u"Amiri\nTazu", CompanionFontError::InvalidName},
        {"restricted",
         {{HB_TAG('O', 'S', '/', '2'), restricted}},
         u"Noto Kufi Arabic",
         u"",
         CompanionFontError::RestrictedLicence},
        {"bitmap embedding only",
         {{HB_TAG('O', 'S', '/', '2'), bitmapOnly}},
         u"Noto Kufi Arabic",
         u"",
         CompanionFontError::RestrictedLicence},
        {"no outlines",
         {{HB_TAG('g', 'l', 'y', 'f'), std::nullopt}, {HB_TAG('l', 'o', 'c', 'a'), std::nullopt}},
         u"Noto Kufi Arabic",
         u"",
         CompanionFontError::BitmapOnly},
        {"no Private Use code point left",
         {{HB_TAG('c', 'm', 'a', 'p'), *CmapTable(full, "")}},
         u"Noto Kufi Arabic",
         u"",
         CompanionFontError::TooManyGlyphs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CompanionFont made =
            c.changes.empty()
                ? MakeCompanionFont(*fonts, c.face, c.name)
                : MakeCompanionFont(FixtureFont(test::RebuiltFont(kufiFile, c.changes)), c.name);
        EXPECT_EQ(made.error, c.error);
        EXPECT_TRUE(made.bytes.empty());
        ASSERT_EQ(made.messages.size(), 1u);
        EXPECT_EQ(made.messages[0].kind, MessageKind::Error);
        EXPECT_FALSE(MessageText(made.messages[0]).empty());
    }
}

// A font file cut short still opens (HarfBuzz reads the tables past the end as empty), but
// a copy of it would be no font: every table is checked against the file first.
TEST_F(CompanionFontTest, AFontFileCutShortIsRefused) {
    for (const char* face : {"Amiri", "Noto Kufi Arabic", "DejaVu Sans"}) {
        const std::string whole = test::ReadFile(test::FontFile(face));
        ASSERT_GT(whole.size(), 1000u) << face;
        EXPECT_EQ(MakeCompanionFont(FixtureFont(whole), u"Whole").error, CompanionFontError::None)
            << face;
        // A table's length one past the end, the file whole: the directory lies.
        std::string lying = whole;
        const std::size_t tables = (std::uint8_t(whole[4]) << 8) | std::uint8_t(whole[5]);
        const std::size_t last = 12 + 16 * (tables - 1);
        const std::uint32_t offset = (std::uint32_t(std::uint8_t(whole[last + 8])) << 24) |
                                     (std::uint32_t(std::uint8_t(whole[last + 9])) << 16) |
                                     (std::uint32_t(std::uint8_t(whole[last + 10])) << 8) |
                                     std::uint8_t(whole[last + 11]);
        const std::uint32_t length = std::uint32_t(whole.size()) - offset + 1;
        for (int b = 0; b < 4; ++b) {
            lying[last + 12 + std::size_t(b)] = static_cast<char>(length >> (24 - 8 * b));
        }
        const struct {
            const char* what;
            std::string bytes;
        } cases[] = {
            {"cut to 60 %", whole.substr(0, whole.size() * 6 / 10)},
            {"cut to 95 %", whole.substr(0, whole.size() * 95 / 100)},
            {"the directory cut", whole.substr(0, 12 + 16 * tables / 2)},
            {"a table one byte past the end", lying},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(face) + ": " + c.what);
            const CompanionFont made = MakeCompanionFont(FixtureFont(c.bytes), u"Cut");
            EXPECT_EQ(made.error, CompanionFontError::CannotBuild);
            EXPECT_TRUE(made.bytes.empty());
            ASSERT_EQ(made.messages.size(), 1u);
            EXPECT_EQ(made.messages[0].kind, MessageKind::Error);
        }
        const CompanionFont cut =
            MakeCompanionFont(FixtureFont(whole.substr(0, whole.size() * 6 / 10)), u"Cut");
        ASSERT_EQ(cut.messages.size(), 1u);
        EXPECT_NE(MessageText(cut.messages[0]).find(u"cut short"), std::u16string::npos)
            << Utf16ToUtf8(MessageText(cut.messages[0]));
    }
}

// Font files are written as list files are: links followed to the file they name, only
// regular files replaced, a short temporary name beside the target, nothing else left.
TEST_F(CompanionFontTest, FontFilesReplaceOnlyRegularFilesAndFollowLinks) {
    const std::string font = "new font bytes";
    const std::string longName = std::string(251, 'x') + ".ttf";  // 255 bytes
    test::WriteFile((dir / "real.ttf").string(), "old");
    fs::create_symlink("real.ttf", dir / "link.ttf");
    fs::create_symlink("sub/named.ttf", dir / "dangling.ttf");
    fs::create_directory(dir / "sub");
    fs::create_symlink("/dev/null", dir / "null.ttf");
    ASSERT_EQ(::mkfifo((dir / "fifo.ttf").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ttf");
    test::WriteFile((dir / "private.ttf").string(), "old");
    fs::permissions(dir / "private.ttf", fs::perms::owner_read | fs::perms::owner_write);

    const struct {
        const char* what;
        std::string path;
        fs::path written;  // empty: refused
    } cases[] = {
        {"a link", "link.ttf", "real.ttf"},
        {"a dangling link", "dangling.ttf", "sub/named.ttf"},
        {"a link to a device", "null.ttf", ""},
        {"a pipe", "fifo.ttf", ""},
        {"a folder", "folder.ttf", ""},
        {"a name of 255 bytes", longName, longName},
        {"a file of the owner's alone", "private.ttf", "private.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Messages messages = WriteFontFile(font, (dir / c.path).string());
        if (c.written.empty()) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, MessageKind::Error);
        } else {
            EXPECT_TRUE(messages.empty()) << Utf16ToUtf8(MessageText(messages[0]));
            EXPECT_EQ(test::ReadFile((dir / c.written).string()), font);
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.ttf"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ttf"));
    EXPECT_TRUE(fs::is_symlink(dir / "null.ttf"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.ttf"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.ttf"));
    EXPECT_EQ(fs::status(dir / "private.ttf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.insert(entry.path().lexically_relative(dir).string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"real.ttf", "link.ttf", "dangling.ttf", "sub",
                                            "sub/named.ttf", "null.ttf", "fifo.ttf", "folder.ttf",
                                            "private.ttf", longName}));
}

TEST(CmapTable, HarfBuzzAndFreeTypeReadBackEveryMappingAndNothingElse) {
    CharacterMap map;
    for (char32_t cp = 0x20; cp < 0x7F; ++cp) {
        map.emplace_back(cp, static_cast<GlyphId>(cp - 29));  // one delta
    }
    for (char32_t cp = 0x600; cp < 0x700; ++cp) {
        map.emplace_back(cp, static_cast<GlyphId>((cp * 7919) % 1500 + 1));  // scattered
    }
    for (char32_t cp = 0xE000; cp < 0xE100; ++cp) {
        map.emplace_back(cp, static_cast<GlyphId>(1000 + (cp - 0xE000) * 2));  // ascending
    }
    for (char32_t cp = 0xE100; cp < 0xE110; ++cp) {
        map.emplace_back(cp, static_cast<GlyphId>(100 + cp - 0xE100));  // code point + delta wraps
    }
    map.emplace_back(0xFFFD, 5);  // next to the closing segment
    for (char32_t cp = 0x1EE00; cp < 0x1EE10; ++cp) {
        map.emplace_back(cp, static_cast<GlyphId>(cp - 0x1EE00 + 40));
    }
    map.emplace_back(0x10FFFD, 7);
    const std::optional<std::string> cmap = CmapTable(map, "");
    ASSERT_TRUE(cmap.has_value());

    // DejaVu Sans has enough glyphs for every id used.
    const std::string bytes = test::RebuiltFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                {{HB_TAG('c', 'm', 'a', 'p'), *cmap}});
    const FileFace font(bytes);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ftFace = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), 0, &ftFace),
              0);
    for (const auto& [cp, glyph] : map) {
        EXPECT_EQ(font.Glyph(cp), std::optional<hb_codepoint_t>(glyph)) << std::hex << unsigned(cp);
        EXPECT_EQ(FT_Get_Char_Index(ftFace, cp), glyph) << std::hex << unsigned(cp);
    }
    for (const char32_t absent : {0x1Fu, 0x7Fu, 0x5FFu, 0xE110u, 0xFFFEu, 0xFFFFu, 0x1EE10u}) {
        EXPECT_FALSE(font.Glyph(absent).has_value()) << std::hex << unsigned(absent);
        EXPECT_EQ(FT_Get_Char_Index(ftFace, absent), 0u) << std::hex << unsigned(absent);
    }
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);

    CharacterMap scattered;  // a segment for each: more than format 4 can hold
    for (char32_t cp = 0; cp < 0xFFF0; cp += 2) {
        scattered.emplace_back(cp, 1);
    }
    EXPECT_FALSE(CmapTable(scattered, "").has_value());
}

}  // namespace
}  // namespace tazu
