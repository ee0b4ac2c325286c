// Restoring converted text: the pieces against Unicode's own data, and the round trip
// through the real conversions over lines from ICU's Arabic and Persian locale data.
#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>
#include <unicode/ushape.h>

#include <unicode/normalizer2.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BidiLevels.h"
#include "CompanionFont.h"
#include "Convert.h"
#include "FontconfigFontServices.h"
#include "Handles.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "LayoutRuns.h"
#include "LineLayout.h"
#include "MessageTexts.h"
#include "Presets.h"
#include "RestoreText.h"
#include "SettingsWord.h"
#include "Utf8.h"

namespace tazu {
namespace {

std::string Units(std::u16string_view text) {
    std::string out;
    char buffer[12];
    for (char16_t c : text) {
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ", unsigned(c));
        out += buffer;
    }
    return out;
}

std::string Shown(std::u16string_view text) {
    return Utf16ToUtf8(text) + "  [" + Units(text) + "]";
}

std::u16string FromIcu(const icu::UnicodeString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                          std::size_t(s.length()));
}

// Unicode's own data, read apart from ICU.
std::string UnicodeDataPath(const char* name) {
    return std::string("/usr/share/unicode/") + name;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ';')) {
        fields.push_back(field);
    }
    return fields;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.front() == ' ') {
        text.erase(0, 1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Joining types from ArabicShaping.txt; letters not listed are non-joining, marks (general
// category Mn) transparent.
std::map<char32_t, char> JoiningTypes() {
    std::map<char32_t, char> types;
    std::ifstream file(UnicodeDataPath("ArabicShaping.txt"));
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> f = Fields(line);
        if (f.size() >= 3) {
            types[char32_t(std::stoul(f[0], nullptr, 16))] = Trimmed(f[2])[0];
        }
    }
    return types;
}

std::u16string Utf16Of(char32_t c) {
    std::u16string out;
    if (c >= 0x10000) {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += char16_t(c);
    }
    return out;
}

TEST(ReadEscapes, EscapesOfEitherCaseAndSurrogatePairs) {
    const struct {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"\\U+0644\\U+fefb\\U+000d\\U+000a", u"\u0644\uFEFB\r\n"},
        {u"\\U+FEFB\\u+0020x", u"\uFEFB x"},
        {u"\\U+d83d\\U+de00", u"\U0001F600"},
        // A half of a pair alone is no character: it stays as it was written.
        {u"\\U+d83d\\U+0644", u"\\U+d83d\u0644"},
        {u"\\U+de00", u"\\U+de00"},
        // Not escapes: too short, not hexadecimal, no plus sign.
        {u"\\U+06", u"\\U+06"},
        {u"\\U+06G4", u"\\U+06G4"},
        {u"\\U0644", u"\\U0644"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadEscapes(c.text), c.expected) << Units(c.text);
    }
    // Whatever the escaping wrote, reading gives back.
    std::u16string every;
    for (char32_t c = 1; c < 0x110000; c += 97) {
        if (c < 0xD800 || c > 0xDFFF) {
            every += Utf16Of(c);
        }
    }
    EXPECT_EQ(ReadEscapes(EscapeCodeUnits(every)), every);
}

// Every presentation form of UnicodeData.txt folds to its decomposition, with the joiners
// its form shows and its letters alone would not: an initial form joins to a following
// letter that is not there, so a ZWJ follows it.
TEST(FoldJoinedForms, EveryPresentationFormOfUnicodeData) {
    const std::map<char32_t, char> joining = JoiningTypes();
    auto type = [&](char16_t c) {
        const auto it = joining.find(c);
        if (it != joining.end()) {
            return it->second;
        }
        return u_charType(c) == U_NON_SPACING_MARK ? 'T' : 'U';
    };
    std::ifstream file(UnicodeDataPath("UnicodeData.txt"));
    ASSERT_TRUE(file) << "unicode-data is not installed";
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 6 || f[5].empty() || f[5][0] != '<') {
            continue;
        }
        const std::string tag = f[5].substr(0, f[5].find('>') + 1);
        if (tag != "<initial>" && tag != "<medial>" && tag != "<final>" && tag != "<isolated>") {
            continue;
        }
        const char32_t code = char32_t(std::stoul(f[0], nullptr, 16));
        std::u16string letters;
        std::stringstream mapping(f[5].substr(tag.size()));
        std::string unit;
        while (mapping >> unit) {
            letters += Utf16Of(char32_t(std::stoul(unit, nullptr, 16)));
        }
        // The forms of marks (a space or tatweel, then marks) stand for the marks.
        bool marksOnly = letters.size() > 1 && (letters[0] == u' ' || letters[0] == 0x0640);
        for (std::size_t i = 1; i < letters.size(); ++i) {
            marksOnly = marksOnly && u_charType(letters[i]) == U_NON_SPACING_MARK;
        }
        if (marksOnly) {
            letters.erase(0, 1);
        }
        // The first and the last character that is no mark.
        char first = 'T';
        char last = 'T';
        for (char16_t c : letters) {
            if (type(c) != 'T') {
                last = type(c);
                first = first == 'T' ? last : first;
            }
        }
        const bool before = (tag == "<final>" || tag == "<medial>") &&
                            std::string("DRC").find(first) != std::string::npos;
        const bool after = (tag == "<initial>" || tag == "<medial>") &&
                           std::string("DLC").find(last) != std::string::npos;
        const std::u16string expected =
            (before ? u"\u200D" : u"") + letters + (after ? u"\u200D" : u"");
        EXPECT_EQ(FoldJoinedForms(Utf16Of(code)), expected) << f[0] << " " << f[1];
        ++checked;
    }
    EXPECT_GT(checked, 700);
}

// Breaks and joins that the forms show and the letters alone would not make.
TEST(FoldJoinedForms, JoinersWhereTheFormsShowThem) {
    const struct {
        const char* what;
        std::u16string forms;
        std::u16string expected;
    } cases[] = {
        {"a word joined as its letters join", u"\uFEB3\uFEFC\uFEE1", u"\u0633\u0644\u0627\u0645"},
        {"ZWNJ: final yeh, then an initial teh", u"\uFEE3\uFBFD\uFE97\uFEEE\uFE8D\uFEE7\uFEE2",
         u"\u0645\u06CC\u200C\u062A\u0648\u0627\u0646\u0645"},
        {"ZWNJ after an isolated heh before an initial heh",
         u"\u067E\uFEAE\uFEEE\u0698\u0647\uFEEB\uFE8E",
         u"\u067E\u0631\u0648\u0698\u0647\u200C\u0647\u0627"},
        {"ZWNJ after marks of the letter before it", u"\uFEE3\uFBFD\u0650\uFE97\uFEEE",
         u"\u0645\u06CC\u0650\u200C\u062A\u0648"},
        {"no ZWNJ between letters of unknown form", u"\u0628\u0628", u"\u0628\u0628"},
        {"no ZWNJ after a letter that never joins forward", u"\uFE8D\uFE91\uFEE2",
         u"\u0627\u0628\u0645"},
        {"a form that contradicts its neighbour is a shared glyph, no joiner",
         u"\uFE91\uFE91\uFEE2", u"\u0628\u0628\u0645"},
        {"ZWJ before a final form at the start of a word", u"\u0020\uFEEA", u"\u0020\u200D\u0647"},
        {"ZWJ after an initial form before a space", u"\uFEDF\u0020", u"\u0644\u200D\u0020"},
        {"a ZWNJ already there is not doubled", u"\uFEE3\uFBFD\u200C\uFE97\uFEEE",
         u"\u0645\u06CC\u200C\u062A\u0648"},
        {"a ZWJ already there is not doubled", u"\u200D\uFEEA", u"\u200D\u0647"},
        {"lam-alef ligatures to lam + alef", u"\uFEFB \uFEFC \uFEF5 \uFEF7 \uFEF9",
         u"\u0644\u0627 \u200D\u0644\u0627 \u0644\u0622 \u0644\u0623 \u0644\u0625"},
        {"the marks after a lam-alef go to its lam", u"\uFED3\u064E\uFEFC\u064E",
         u"\u0641\u064E\u0644\u064E\u0627"},
        {"but a tanween after it stays on the alef", u"\uFEE7\uFEFC\u064B",
         u"\u0646\u0644\u0627\u064B"},
        {"spacing forms of marks are the marks", u"\uFE8F\uFE76\uFE7C", u"\u0628\u064E\u0651"},
        {"so are their forms on joined letters", u"\uFED3\uFE77\uFEFC\uFE77",
         u"\u0641\u064E\u0644\u064E\u0627"},
        {"a ligature with yeh in a Persian line has Persian yeh", u"\uFCFB \uFB58",
         u"\u0633\u06CC \u067E\u200D"},
        {"and Arabic yeh elsewhere", u"\uFCFB \uFE91", u"\u0633\u0649 \u0628\u200D"},
        {"everything else passes through", u"A1 \U0001F600\uE000\u4E2D",
         u"A1 \U0001F600\uE000\u4E2D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldJoinedForms(c.forms), c.expected)
            << c.what << "\n  got " << Units(FoldJoinedForms(c.forms));
    }
    // Joined to letters outside the line: the ends' forms say nothing.
    EXPECT_EQ(FoldJoinedForms(u"\uFEEA \uFEDF", true, true), u"\u0647 \u0644");
}

ConversionOptions FromWord(SettingsWord word) {
    ConversionOptions options;
    ApplySettingsWord(word, options);
    return options;
}

// Text made elsewhere: presentation forms typed by hand, in logical order, restored with
// the table mode; and the same passed through by the layout modes' order.
TEST(RestoreText, PresentationFormsTypedByHand) {
    const ConversionOptions table = FromWord(0x2030 | settings_bits::kTableOnly);
    const ConversionResult result =
        RestoreText(u"\uFEB3\uFEFC\uFEE1 \uFECB\uFEE0\uFEF4\uFEDC\uFEE2", table);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.text, u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645");
    EXPECT_TRUE(result.messages.empty());
}

TEST(RestoreText, LineBreaksStayAndEmptyTextDoesNotRun) {
    const ConversionOptions table = FromWord(0x2030 | settings_bits::kTableOnly);
    EXPECT_FALSE(RestoreText(u"", table).ran);
    EXPECT_EQ(RestoreText(u"\uFEB3\r\n\r\n\uFEB3\n\uFEB3\r", table).text,
              u"\u0633\u200D\r\n\r\n\u0633\u200D\n\u0633\u200D\r");
}

TEST(RestoreText, EscapesLeftUnreadAreSaid) {
    const ConversionOptions general = FromWord(0x2030 | settings_bits::kTableOnly);
    const ConversionResult result = RestoreText(u"\\U+0644\\U+0627", general);
    EXPECT_EQ(result.text, u"\\U+0644\\U+0627");
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(MessageText(result.messages[0]), kEscapesLeftWarning);
}

// Real lines: ICU's Arabic and Persian names of languages, countries and currencies, and
// a few lines picked for what they hold.
std::vector<std::u16string> Corpus() {
    std::vector<std::u16string> lines;
    std::set<std::u16string> seen;
    auto add = [&](std::u16string line) {
        if (!line.empty() && seen.insert(line).second) {
            lines.push_back(std::move(line));
        }
    };
    const char* const locales[] = {"ar_EG",  "fa_IR", "en_US", "zh_Hans_CN",
                                   "fr_CA",  "ur_PK", "de_CH", "es_419",
                                   "ckb_IQ", "pt_BR", "ja_JP", "sr_Latn_RS"};
    const char* const currencies[] = {"SAR", "EGP", "IRR", "USD", "EUR", "AED", "IQD", "JPY"};
    for (const char* language : {"ar", "fa"}) {
        const icu::Locale display(language);
        for (const char* id : locales) {
            icu::UnicodeString name;
            add(FromIcu(icu::Locale(id).getDisplayName(display, name)));
        }
        for (const char* code : currencies) {
            UChar iso[4];
            u_charsToUChars(code, iso, 4);
            UBool isChoice = false;
            int32_t length = 0;
            UErrorCode error = U_ZERO_ERROR;
            const UChar* name =
                ucurr_getName(iso, language, UCURR_LONG_NAME, &isChoice, &length, &error);
            if (U_SUCCESS(error) && name != nullptr) {
                add(std::u16string(reinterpret_cast<const char16_t*>(name), std::size_t(length)));
            }
        }
    }
    for (const char16_t* line : {
             u"بِسْمِ اللَّهِ الرَّحْمَٰنِ الرَّحِيمِ",
             u"لا إله إلا الله",
             u"الإسلام والآداب العربية",
             u"می‌توانم به خانه‌ها بروم",
             u"استخدم Microsoft Word الآن",
             u"الملف (file.txt) موجود",
             u"السعر 100 ريال فقط",
             u"الصفحة ١٢ من ٣٤",
             u"قال [نعم] و {لا}",
             u"السعر (100 ريال) فقط!",
             u"قال (Hello) له",
             u"فشل فتح الملف %s : %s",
             u"نامه‌ها و پروژه‌ها",
             u"الإصدار 2.1 من Tazu",
             u"  مسافتان  بين الكلمات ",
             u"كَلَّا فَلَا",
             u"الكتاب (Hello) 12",
             // Interface strings: a Latin word and its number, placeholders, brackets.
             u"نسخة Windows 10 جديدة",
             u"حجم الصورة PNG 1024",
             u"الخطوة 3 من 5: تثبيت Python 3.11",
             u"تعذر الاتصال بالخادم %s (%d)",
             u"استخدم Microsoft Word 2016 الآن",
         }) {
        add(line);
    }
    return lines;
}

struct Setting {
    std::string name;
    SettingsWord word;
};

std::vector<Setting> Settings() {
    std::vector<Setting> settings;
    for (const Preset& preset : Presets()) {
        settings.push_back({std::string(preset.alias), preset.word});
    }
    settings.push_back({"table", Presets()[0].word | settings_bits::kTableOnly});
    settings.push_back({"table in screen order", Presets()[0].word | settings_bits::kTableOnly |
                                                     settings_bits::kBidiVisualOrder});
    // Word reversal alone, as the left-to-right presets had it before whole-line order.
    settings.push_back({"word reversal", Presets()[1].word & ~settings_bits::kBidiVisualOrder});
    settings.push_back(
        {"reversed letters in screen order", Presets()[5].word | settings_bits::kBidiVisualOrder});
    return settings;
}

// A line in visual order from a plain table converter, made here with ICU alone: its
// presentation forms, then the bidi algorithm's order on screen with mirrored brackets.
TEST(RestoreText, ALineInVisualOrderFromAPlainTableConverter) {
    ConversionOptions options =
        FromWord(0x2030 | settings_bits::kTableOnly | settings_bits::kBidiVisualOrder);
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), ubidi_close);
    for (const std::u16string& line : Corpus()) {
        UErrorCode error = U_ZERO_ERROR;
        std::u16string forms(line.size(), u'\0');
        forms.resize(std::size_t(u_shapeArabic(
            line.data(), int32_t(line.size()), forms.data(), int32_t(forms.size()),
            U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK,
            &error)));
        ubidi_setPara(bidi.get(), forms.data(), int32_t(forms.size()), 1, nullptr, &error);
        std::u16string visual(forms.size(), u'\0');
        visual.resize(std::size_t(ubidi_writeReordered(
            bidi.get(), visual.data(), int32_t(visual.size()), UBIDI_DO_MIRRORING, &error)));
        ASSERT_TRUE(U_SUCCESS(error));
        EXPECT_EQ(RestoreText(visual, options).text, line)
            << "visual " << Units(visual) << "\n  restored "
            << Shown(RestoreText(visual, options).text);
    }
}

// The runs the search walks by: a long line is itemised in pieces, kept while their text
// stays the same; the runs must be those of the engine itemising the whole line at once.
TEST(LayoutRuns, ALongLineInPiecesHasTheWholeLinesRuns) {
    std::uint32_t state = 777;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const std::u16string words[] = {u"سلام",        u"عليكم",  u"\uFEB3\uFEFC\uFEE1",
                                    u"كِتَابٌ",        u"بـ",     u"ﻻ",
                                    u"Windows",     u"abc",    u"10",
                                    u"١٢٣",         u"3.11",   u"%s",
                                    u"(",           u")",      u"[",
                                    u"]",           u"«",      u"»",
                                    u"\u200C",      u"\u200D", u"\u200F",
                                    u"-",           u"،",      u"ـ",
                                    u"😀",           u"\t",     u"ܐܒ",
                                    u"\u05D0\u05D1"};
    struct Options {
        bool screenOrder;
        int embedding;
        bool preserveSpaces;
        bool european;
    };
    const Options settings[] = {{true, 1, true, false},
                                {false, 1, true, false},
                                {true, 0, false, false},
                                {false, 0, true, true},
                                {true, 1, false, true}};
    for (int round = 0; round < 12; ++round) {
        std::u16string line;
        while (line.size() < 6000) {
            line += words[next() % std::size(words)];
            line += next() % 4 == 0 ? u"" : u" ";
        }
        // The next line differs in one place, as the search's guesses do.
        std::u16string changed = line;
        std::swap(changed[2500], changed[2501]);
        for (const Options& o : settings) {
            ConversionOptions options;
            options.embedding = std::uint16_t(o.embedding);
            options.preserveSpaces = o.preserveSpaces;
            restore::LayoutRuns runs(options, o.screenOrder);
            runs.SetEuropeanDigits(o.european);
            for (const std::u16string* text : {&line, &changed, &line}) {
                std::u16string itemised = *text;
                for (char16_t& c : itemised) {
                    if (o.european && c >= 0x0660 && c <= 0x0669) {
                        c = char16_t(u'0' + (c - 0x0660));
                    }
                    if (o.preserveSpaces && !o.screenOrder && c == u' ') {
                        c = u'\t';
                    }
                }
                HarfBuzzScriptEngine engine;
                const LineFlags flags = MakeLineFlags(options);
                std::vector<tazu::Run> items(itemised.size() + 1);
                int count = 0;
                ASSERT_EQ(engine.Itemize(itemised, flags, items, count), ScriptStatus::Success);
                count = MergeSimpleRuns(engine, items, count);
                std::string expected;
                for (int i = 0; i < count; ++i) {
                    const tazu::Run& run = items[std::size_t(i)];
                    expected += std::to_string(run.start) + "+" + std::to_string(run.length) + "@" +
                                std::to_string(run.level) + " ";
                }
                std::string got;
                for (const restore::LayoutRuns::Span& span : runs.Of(*text)) {
                    got += std::to_string(span.first) + "+" + std::to_string(span.count) + "@" +
                           std::to_string(span.level) + " ";
                    EXPECT_EQ(span.rtl, (span.level & 1) != 0);
                }
                ASSERT_EQ(got, expected) << "round " << round << ", embedding " << o.embedding;
            }
        }
    }
}

// The bidi levels of a plain paragraph, found without ICU's general pass: ICU's own levels
// for random text over every class the short pass takes (brackets of every kind, nested
// and unpaired, numbers with their separators and terminators, tabs and trailing blanks),
// in paragraphs of either direction; and nothing for the text it leaves to ICU.
TEST(PlainBidiLevels, IcusLevelsForEveryClassItTakes) {
    const std::u16string pool =
        u"aZ\u00AA\u05D0\u07C0\u0627\uFE8D\uFEFC\u06D5"    // L, R, AL
        u"19\u00B2\u06F1\u2080+-\u207A#$%\u00B0\u066A"     // EN, ES, ET
        u"\u0661\u0669\u0600\u066B,.:/\u00A0\u060C\u202F"  // AN, CS
        u"  \u2003\t\u001F\u000B!\"&*@\u00AB\u00BB\u2018"  // WS, S, ON
        u"()[]{}()\u0F3A\u0F3B\u2045\u2046\u27E6\u27E7\uFE59\uFE5A\uFF08\uFF09";
    Owned<UBiDi> bidi{ubidi_open()};
    HarfBuzzScriptEngine engine;
    std::uint32_t state = 99;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    std::vector<UBiDiLevel> levels;
    int compared = 0;
    for (int round = 0; round < 40000; ++round) {
        std::u16string text;
        const std::size_t length = 1 + next() % (round % 4 == 0 ? 120 : 24);
        // Some rounds draw from a few classes only, so that long pairs and runs of one kind
        // come up as well.
        const std::size_t span = round % 3 == 0 ? 6 : pool.size();
        const std::size_t from = next() % (pool.size() - span + 1);
        while (text.size() < length) {
            text += pool[from + next() % span];
        }
        const auto paragraph = UBiDiLevel(round % 2);
        ASSERT_TRUE(restore::PlainBidiLevels(text, paragraph, levels)) << Units(text);
        UErrorCode error = U_ZERO_ERROR;
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()),
                      std::int32_t(text.size()), paragraph, nullptr, &error);
        const UBiDiLevel* icu = ubidi_getLevels(bidi.get(), &error);
        ASSERT_TRUE(U_SUCCESS(error));
        ASSERT_EQ(std::vector<UBiDiLevel>(icu, icu + text.size()), levels)
            << Units(text) << " at level " << int(paragraph);
        // The engine's runs from these levels are the runs of its own bidi pass.
        LineFlags flags;
        flags.level = paragraph;
        std::vector<tazu::Run> own(text.size() + 1);
        std::vector<tazu::Run> given(text.size() + 1);
        int ownCount = 0;
        int givenCount = 0;
        ASSERT_EQ(engine.Itemize(text, flags, own, ownCount), ScriptStatus::Success);
        ASSERT_EQ(engine.ItemizeWithLevels(text, flags, levels, given, givenCount),
                  ScriptStatus::Success);
        ASSERT_EQ(givenCount, ownCount) << Units(text);
        for (int i = 0; i < ownCount; ++i) {
            const tazu::Run& a = own[std::size_t(i)];
            const tazu::Run& b = given[std::size_t(i)];
            ASSERT_TRUE(a.start == b.start && a.length == b.length && a.level == b.level &&
                        a.script == b.script)
                << Units(text) << ", run " << i;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 40000);
    // Brackets nested as deep as the short pass goes, and one deeper.
    for (const std::size_t depth : {std::size_t(59), std::size_t(60), std::size_t(61)}) {
        const std::u16string text =
            u"a" + std::u16string(depth, u'(') + u"\u05D0" + std::u16string(depth, u')') + u"1";
        EXPECT_EQ(restore::PlainBidiLevels(text, 1, levels), depth <= 60) << depth;
    }
    // Embeddings, isolates, marks, boundary neutrals, paragraph separators, surrogates and
    // the brackets that pair with canonical equivalents are left to ICU.
    for (const char16_t c :
         {char16_t(0x202B), char16_t(0x2067), char16_t(0x064E), char16_t(0x200D), char16_t(0x2029),
          char16_t(0xD83D), char16_t(0x2329), char16_t(0x3009)}) {
        EXPECT_FALSE(restore::PlainBidiLevels(u"a\u0627" + std::u16string(1, c), 0, levels))
            << Units(std::u16string(1, c));
    }
    EXPECT_FALSE(restore::PlainBidiLevels(u"a\u0627", 2, levels)) << "an embedded paragraph";
}

// The reordered text written from ICU's levels, for the inverse reorderings that make the
// first guesses of a line in screen order: what ICU's own writing gives, for random text of
// every bidi class (embeddings, isolates, marks and boundary neutrals too), mirrored or not.
TEST(WriteInVisualOrder, WhatIcuWritesForEachInverseReordering) {
    const char16_t* const image = restore::MirrorImages();
    for (UChar32 c = 0; c < 0x10000; ++c) {
        if (!U16_IS_SURROGATE(c) && u_charMirror(c) <= 0xFFFF) {
            ASSERT_EQ(UChar32(image[c]), u_charMirror(c)) << std::hex << c;
        }
    }
    const std::u16string pool =
        u"aZ\u05D0\u0627\uFE8D\uFEFC19\u06F1+-#%\u0661\u0669,.:\u060C  \t!\"*"
        u"()[]{}<>\u00AB\u00BB\u2039\u203A\u2264\u2265\u064E\u0651\u200C\u200D"
        u"\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069";
    const UBiDiReorderingMode modes[] = {UBIDI_REORDER_INVERSE_LIKE_DIRECT,
                                         UBIDI_REORDER_INVERSE_NUMBERS_AS_L,
                                         UBIDI_REORDER_INVERSE_FOR_NUMBERS_SPECIAL};
    Owned<UBiDi> bidi{ubidi_open()};
    std::uint32_t state = 4242;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    int written = 0;
    for (int round = 0; round < 30000; ++round) {
        std::u16string text;
        const std::size_t length = 1 + next() % (round % 5 == 0 ? 200 : 30);
        const std::size_t span = round % 3 == 0 ? 8 : pool.size();
        const std::size_t from = next() % (pool.size() - span + 1);
        while (text.size() < length) {
            text += pool[from + next() % span];
        }
        const UBiDiReorderingMode mode = modes[round % 3];
        const auto level = UBiDiLevel((round / 3) % 2);
        const bool mirror = (round / 6) % 2 == 0;
        ubidi_setReorderingMode(bidi.get(), mode);
        UErrorCode error = U_ZERO_ERROR;
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()),
                      std::int32_t(text.size()), level, nullptr, &error);
        std::u16string icu(text.size() + 8, u'\0');
        const std::int32_t count =
            ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(icu.data()),
                                 std::int32_t(icu.size()), mirror ? UBIDI_DO_MIRRORING : 0, &error);
        ASSERT_TRUE(U_SUCCESS(error));
        icu.resize(std::size_t(count));
        // Again from the levels of a fresh pass, as the restore reads them.
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()),
                      std::int32_t(text.size()), level, nullptr, &error);
        const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &error);
        ASSERT_TRUE(U_SUCCESS(error));
        std::u16string ours;
        if (restore::WriteInVisualOrder(text, levels, mirror, ours)) {
            ASSERT_EQ(Units(ours), Units(icu))
                << Units(text) << ", mode " << int(mode) << ", level " << int(level);
            ++written;
        }
    }
    EXPECT_GT(written, 25000);
    std::u16string out;
    EXPECT_FALSE(restore::WriteInVisualOrder(u"a\U0001F600", std::vector<UBiDiLevel>(3, 0).data(),
                                             true, out));
    EXPECT_FALSE(
        restore::WriteInVisualOrder(u"a\u2029b", std::vector<UBiDiLevel>(3, 0).data(), true, out));
}

// The same short pass against Unicode's BidiCharacterTest.txt, for every case it takes.
TEST(PlainBidiLevels, BidiCharacterTestWhereTheTextIsPlain) {
    std::ifstream file(UnicodeDataPath("BidiCharacterTest.txt"));
    ASSERT_TRUE(file) << "BidiCharacterTest.txt is missing";
    std::vector<UBiDiLevel> levels;
    int checked = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 4 || (f[1] != "0" && f[1] != "1")) {
            continue;
        }
        std::u16string text;
        std::istringstream points(f[0]);
        for (std::string hex; points >> hex;) {
            text += Utf16Of(char32_t(std::stoul(hex, nullptr, 16)));
        }
        if (!restore::PlainBidiLevels(text, UBiDiLevel(std::stoi(f[1])), levels)) {
            continue;
        }
        std::vector<UBiDiLevel> expected;
        std::istringstream given(f[3]);
        for (std::string level; given >> level;) {
            expected.push_back(UBiDiLevel(std::stoi(level)));
        }
        ASSERT_EQ(expected, levels) << line;
        ++checked;
    }
    EXPECT_GT(checked, 20000);
}

// Text of any kind, lone surrogates and controls included, under every setting: restoring
// never fails, and in the table mode whatever is no presentation form stays as it was.
TEST(RestoreText, AnyTextUnderEverySetting) {
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const char16_t pool[] = {u'a',   u' ',   u'(',   u')',   u'1',   u'%',   u'\t',
                             u'\r',  u'\n',  0x0628, 0x0644, 0x0627, 0x064E, 0x0660,
                             0x200C, 0x200D, 0x200F, 0xD83D, 0xDE00, 0xFEFB, 0xFE91,
                             0x0640, u'\\',  u'U',   u'+',   0xE000, 0xFFFF, 0x05D0};
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (std::uint32_t n = next() % 40; n > 0; --n) {
            text += pool[next() % std::size(pool)];
        }
        for (const Setting& setting : Settings()) {
            ConversionOptions options = FromWord(setting.word);
            options.justify = round % 3 == 0;
            (void)RestoreText(text, options);
        }
        std::u16string plain;
        for (char16_t c : text) {
            if (c < 0xFB50) {
                plain += c;
            }
        }
        EXPECT_EQ(RestoreText(plain, FromWord(0x2030 | settings_bits::kTableOnly)).text, plain)
            << Units(plain);
    }
}

// What a conversion cannot keep, each a named case: the line as its restoration must read.
struct Expectation {
    std::u16string text;
    std::vector<std::string> exceptions;
    std::set<char16_t> ignored;  // left out of both sides
};

bool IsMirroredLacked(char16_t c, hb_font_t* font) {
    hb_codepoint_t glyph = 0;
    return u_isMirrored(c) && !hb_font_get_nominal_glyph(font, c, &glyph);
}

Expectation Expected(std::u16string_view line, const ConversionOptions& options, hb_font_t* font) {
    Expectation expected{std::u16string(line), {}, {}};
    if (!UsesLayout(options.conversionMode)) {
        return expected;
    }
    // Context digits: a European digit after Arabic letters (or at the start of a right-to-left
    // line) is drawn Arabic-Indic, and which of the two was typed cannot be known. A number
    // that touches a Latin letter or has a decimal point comes back European, any other
    // Arabic-Indic.
    if (options.digitMode == DigitMode::ContextDigits) {
        bool arabic = (options.embedding & 1) != 0;
        std::u16string& text = expected.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const UCharDirection dir = u_charDirection(text[i]);
            if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
                arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
                continue;
            }
            if (!arabic || text[i] < u'0' || text[i] > u'9') {
                continue;
            }
            std::size_t end = i;
            bool decimal = false;
            while (end < text.size() && ((text[end] >= u'0' && text[end] <= u'9') ||
                                         (text[end] == u'.' && end + 1 < text.size() &&
                                          text[end + 1] >= u'0' && text[end + 1] <= u'9'))) {
                decimal = decimal || text[end] == u'.';
                ++end;
            }
            auto latin = [&](std::size_t k) {
                return k < text.size() && u_charDirection(text[k]) == U_LEFT_TO_RIGHT &&
                       u_isalpha(text[k]);
            };
            if (!decimal && !latin(end) && !(i > 0 && latin(i - 1))) {
                for (std::size_t k = i; k < end; ++k) {
                    if (text[k] != u'.') {
                        text[k] = char16_t(0x0660 + (text[k] - u'0'));
                    }
                }
                if (expected.exceptions.empty() || expected.exceptions.back() != "context digits") {
                    expected.exceptions.push_back("context digits");
                }
            }
            i = end - 1;
        }
    }
    // A bracket the font lacks is written as it was typed, not mirrored, in a right-to-left
    // run, so its direction and its place among the spaces beside it are lost: the line
    // compares without those brackets and spaces; every other character must be in place.
    if (!options.keepBracketDirection) {
        for (char16_t c : line) {
            if (IsMirroredLacked(c, font)) {
                expected.ignored.insert(c);
                expected.ignored.insert(char16_t(u_charMirror(c)));
            }
        }
        if (!expected.ignored.empty()) {
            expected.ignored.insert(u' ');
            expected.exceptions.push_back("a mirrored character the font lacks");
        }
    }
    return expected;
}

std::u16string Without(std::u16string_view text, const std::set<char16_t>& ignored) {
    std::u16string kept;
    for (char16_t c : text) {
        if (ignored.count(c) == 0) {
            kept += c;
        }
    }
    return kept;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined.empty() ? "none" : joined;
}

class RoundTrip : public ::testing::Test {
  protected:
    std::u16string Convert(std::u16string_view line, const ConversionOptions& options) {
        ConversionResult result = tazu::Convert(line, options, conversion.Stage());
        return result.text;
    }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
};

// RestoreText(Convert(line)) is the line, but for what the conversion cannot keep.
TEST_F(RoundTrip, EveryPresetAndTheTableModeInThreeFonts) {
    const std::vector<std::u16string> corpus = Corpus();
    ASSERT_GT(corpus.size(), 40u);
    int failures = 0;
    int compared = 0;
    std::map<std::string, int> exceptionsMet;
    for (const char16_t* face : {u"DejaVu Sans", u"Noto Naskh Arabic", u"Amiri"}) {
        FontResult made = fonts->MakeFont(face, 30, FontQuality::Antialiased);
        ASSERT_NE(made.font, nullptr) << Utf16ToUtf8(face) << " is not installed";
        for (const Setting& setting : Settings()) {
            ConversionOptions options = FromWord(setting.word);
            options.fontFace = face;
            for (const std::u16string& line : corpus) {
                const std::u16string converted = Convert(line, options);
                const ConversionResult restored = RestoreText(converted, options);
                const Expectation expected = Expected(line, options, made.font->HarfBuzzFont());
                ++compared;
                for (const std::string& name : expected.exceptions) {
                    ++exceptionsMet[name];
                }
                if (Without(restored.text, expected.ignored) !=
                        Without(expected.text, expected.ignored) &&
                    failures++ < 20) {
                    ADD_FAILURE() << Utf16ToUtf8(face) << " / " << setting.name << "\n  line      "
                                  << Shown(line) << "\n  converted " << Units(converted)
                                  << "\n  restored  " << Shown(restored.text) << "\n  expected  "
                                  << Shown(expected.text) << "\n  exceptions "
                                  << Joined(expected.exceptions);
                }
                EXPECT_TRUE(restored.messages.empty()) << Shown(converted);
                // Whatever the choice, it converts back to exactly the converted text.
                EXPECT_EQ(Units(Convert(restored.text, options)), Units(converted))
                    << Utf16ToUtf8(face) << " / " << setting.name << ": " << Shown(line);
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(compared, 3 * int(Settings().size() * corpus.size()));
    // Each named case is met, so none of them is a dead letter.
    EXPECT_GT(exceptionsMet["context digits"], 0);
    EXPECT_GT(exceptionsMet["a mirrored character the font lacks"], 0);
    for (const auto& [name, count] : exceptionsMet) {
        std::printf("  %s: %d\n", name.c_str(), count);
    }
}

// U+FDF2 is drawn as «لله» in AlArabiya and KacstBook, after an alef of its own; in Amiri
// and DejaVu Sans the word is written letter by letter.
TEST_F(RoundTrip, TheWordAllahAsTheFontDrawsIt) {
    for (const char16_t* face : {u"AlArabiya", u"KacstBook", u"Amiri", u"DejaVu Sans"}) {
        ASSERT_NE(fonts->MakeFont(face, 30, FontQuality::Antialiased).font, nullptr)
            << Utf16ToUtf8(face) << " is not installed";
        for (const Setting& setting : Settings()) {
            ConversionOptions options = FromWord(setting.word);
            options.fontFace = face;
            for (const char16_t* line : {u"بسم الله", u"والله العظيم", u"الله أكبر"}) {
                const std::u16string converted = Convert(line, options);
                EXPECT_EQ(Shown(RestoreText(converted, options).text), Shown(line))
                    << Utf16ToUtf8(face) << " / " << setting.name << ": " << Units(converted);
            }
        }
    }
}

// A line far longer than any piece the restore works in comes back whole, as its short
// lines do: Persian with ZWNJ, lam-alef with marks, the ligature of «الله».
TEST_F(RoundTrip, ALongLineComesBackWhole) {
    std::u16string line;
    while (line.size() < 20000) {
        line +=
            u"می‌توانم به خانه‌ها بروم "
            u"لَا إله إلا الله والسلام "
            u"نسخة Windows 10 جديدة "
            u"(PNG 1024) ";
    }
    line.pop_back();
    for (const Setting& setting : Settings()) {
        ConversionOptions options = FromWord(setting.word);
        options.fontFace = u"DejaVu Sans";
        const std::u16string restored = RestoreText(Convert(line, options), options).text;
        EXPECT_EQ(restored.size(), line.size()) << setting.name;
        EXPECT_TRUE(restored == line) << setting.name;
    }
}

// Marks on one letter in the canonical order, so that an order of typing compares equal.
std::u16string Canonical(std::u16string_view text) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    const icu::UnicodeString source(false, text.data(), int32_t(text.size()));
    return FromIcu(nfc->normalize(source, error));
}

// Text converted in a companion font holds Private Use code points for the glyphs only
// shaping reaches: given the font, restoring reads them back; without it, it says so.
TEST(RestoreText, CompanionFontTextThroughTheFont) {
    namespace fs = std::filesystem;
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    const fs::path dir = fs::path(TAZU_BINARY_DIR) / "engine_restore_test" / "companion";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const CompanionFont made = MakeCompanionFont(*fonts, u"Amiri", u"");
    ASSERT_FALSE(made.bytes.empty());
    std::ofstream(dir / made.fileName, std::ios::binary) << made.bytes;
    std::unique_ptr<FontServices> own = MakeFontconfigFontServices({dir.string()});
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(*own, engine);
    const FontResult font = own->MakeFont(made.family, 30, FontQuality::Antialiased);
    ASSERT_NE(font.font, nullptr);
    int privateUse = 0;
    for (const Setting& setting : Settings()) {
        ConversionOptions options = FromWord(setting.word);
        options.fontFace = made.family;
        for (const char16_t* line :
             {u"بسم الله الرحمن الرحيم", u"محمد نجح في الامتحان", u"تعذر الاتصال بالخادم",
              u"كَتَبَ الطالبُ الدرسَ", u"قال (Hello) له", u"كَلَّا فَلَا",
              u"نامه‌ها و پروژه‌ها"}) {
            const std::u16string converted = Convert(line, options, conversion.Stage()).text;
            const std::u16string written = ReadEscapes(converted);
            const bool held = std::any_of(written.begin(), written.end(),
                                          [](char16_t c) { return c >= 0xE000 && c <= 0xF8FF; });
            privateUse += held;
            const ConversionResult restored = RestoreText(converted, options, font.font.get());
            EXPECT_EQ(Shown(Canonical(restored.text)), Shown(Canonical(line)))
                << setting.name << ": " << Units(converted);
            EXPECT_TRUE(restored.messages.empty()) << setting.name << ": " << Shown(line);
            const ConversionResult without = RestoreText(converted, options);
            EXPECT_EQ(without.messages.size() == 1 &&
                          MessageText(without.messages[0]) == kPrivateUseLeftWarning,
                      held)
                << setting.name << ": " << Shown(line);
        }
    }
    EXPECT_GT(privateUse, 20);
}

// Lines of Debian's Arabic and Persian catalogues: the translations of a .mo file.
std::vector<std::u16string> CatalogueLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    auto word = [&](std::size_t at) {
        if (at + 4 > bytes.size()) {
            return std::uint32_t(0);
        }
        std::uint32_t value = 0;
        for (int k = 3; k >= 0; --k) {
            value = value << 8 | std::uint8_t(bytes[at + std::size_t(k)]);
        }
        return value;
    };
    std::vector<std::u16string> lines;
    if (word(0) != 0x950412DE) {
        return lines;
    }
    const std::uint32_t count = word(8);
    const std::uint32_t table = word(16);
    for (std::uint32_t i = 1; i < count; ++i) {  // the first entry is the catalogue's header
        const std::uint32_t length = word(table + 8 * i);
        const std::uint32_t offset = word(table + 8 * i + 4);
        if (std::size_t(offset) + length > bytes.size()) {
            break;
        }
        std::string text = bytes.substr(offset, length);
        std::stringstream pieces(text);
        for (std::string piece; std::getline(pieces, piece, '\0');) {
            std::stringstream rows(piece);
            for (std::string row; std::getline(rows, row);) {
                lines.push_back(Utf8ToUtf16(row));
            }
        }
    }
    return lines;
}

enum class LineKind { PureArabic, Mixed, Unkept, Other };

// Whether two letters of the line join. A line whose letters all stand apart is written in
// the letters themselves, as a font without presentation forms writes every line: which of
// the two it was cannot be known. So is a line with bidi controls or marks, which draw
// nothing and are not written.
bool Joins(std::u16string_view line) {
    UJoiningType before = U_JT_NON_JOINING;
    bool joins = false;
    for (const char16_t c : line) {
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
            c == 0x200F || c == 0x061C) {
            return false;
        }
        const auto type = UJoiningType(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
        if (type == U_JT_TRANSPARENT) {
            continue;
        }
        joins = joins || ((before == U_JT_DUAL_JOINING || before == U_JT_LEFT_JOINING) &&
                          (type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING));
        before = type;
    }
    return joins;
}

// Arabic letters alone (with spaces and Arabic punctuation), or Arabic with Latin words,
// digits, placeholders or brackets.
LineKind KindOf(std::u16string_view line) {
    bool arabic = false;
    bool other = false;
    for (const char16_t c : line) {
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c == u'\\' || c == u'_' ||
            c == u'&') {
            return LineKind::Other;  // escapes, accelerators and controls of the catalogue
        }
        const UCharDirection dir = u_charDirection(c);
        arabic = arabic || dir == U_RIGHT_TO_LEFT_ARABIC;
        other = other || dir == U_LEFT_TO_RIGHT || u_isdigit(c) || c == u'%' ||
                u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE;
    }
    if (!arabic || line.size() > 160) {
        return LineKind::Other;
    }
    if (!Joins(line)) {
        return LineKind::Unkept;
    }
    return other ? LineKind::Mixed : LineKind::PureArabic;
}

// Real lines: Debian's catalogues and ICU's names of every locale, in Arabic and Persian.
std::map<LineKind, std::vector<std::u16string>> RealLines() {
    std::map<LineKind, std::vector<std::u16string>> lines;
    std::set<std::u16string> seen;
    auto add = [&](std::u16string line) {
        while (!line.empty() && line.back() == u' ') {
            line.pop_back();
        }
        const LineKind kind = KindOf(line);
        if (kind != LineKind::Other && seen.insert(line).second) {
            lines[kind].push_back(std::move(line));
        }
    };
    for (const char* language : {"ar", "fa"}) {
        for (const char* domain : {"apt", "libapt-pkg6.0", "glib20", "gtk30", "xkeyboard-config",
                                   "shared-mime-info", "iso_3166-1", "iso_639-3"}) {
            for (std::u16string& line :
                 CatalogueLines(std::string("/usr/share/locale/") + language + "/LC_MESSAGES/" +
                                domain + ".mo")) {
                add(std::move(line));
            }
        }
        const icu::Locale display(language);
        for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
            icu::UnicodeString name;
            add(FromIcu(icu::Locale(uloc_getAvailable(i)).getDisplayName(display, name)));
        }
    }
    return lines;
}

std::u16string DigitsByValue(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= 0x0660 && c <= 0x0669) {
            c = char16_t(u'0' + (c - 0x0660));
        }
    }
    return text;
}

// Over real lines, under every setting: each restored line converts back to exactly the
// converted text, and most come back as typed (digits compared by value, marks in their
// canonical order) but for the lines whose letters all stand apart or that hold bidi marks;
// the shares are printed per setting.
TEST_F(RoundTrip, RealLinesUnderEverySetting) {
    const std::map<LineKind, std::vector<std::u16string>> lines = RealLines();
    const auto mixed = lines.find(LineKind::Mixed);
    const auto pure = lines.find(LineKind::PureArabic);
    ASSERT_NE(mixed, lines.end());
    ASSERT_NE(pure, lines.end());
    ASSERT_GT(mixed->second.size(), 500u) << "the Arabic catalogues are not installed";
    ASSERT_GT(pure->second.size(), 1000u);
    std::printf("  %zu mixed lines, %zu pure Arabic lines\n", mixed->second.size(),
                pure->second.size());
    for (const Setting& setting : Settings()) {
        ConversionOptions options = FromWord(setting.word);
        options.fontFace = u"DejaVu Sans";
        int notBack = 0;
        std::map<LineKind, std::pair<int, int>> exact;  // exact, all
        for (const auto& [kind, group] : lines) {
            for (const std::u16string& line : group) {
                const std::u16string converted = Convert(line, options);
                const std::u16string restored = RestoreText(converted, options).text;
                if (Convert(restored, options) != converted && notBack++ < 3) {
                    std::printf("  %s: does not convert back\n    line     %s\n    restored %s\n",
                                setting.name.c_str(), Shown(line).c_str(), Shown(restored).c_str());
                }
                auto& [same, all] = exact[kind];
                ++all;
                const bool isSame =
                    Canonical(DigitsByValue(restored)) == Canonical(DigitsByValue(line));
                same += isSame;
            }
        }
        // A few lines whose search finds no order that walks back (among them lines whose
        // letters all stand apart) are left; they are counted, and must stay rare.
        int lineCount = 0;
        for (const auto& [kind, counts] : exact) {
            lineCount += counts.second;
        }
        EXPECT_LE(notBack, lineCount / 200) << setting.name;
        const auto share = [&](LineKind kind) {
            return 100.0 * exact[kind].first / std::max(1, exact[kind].second);
        };
        std::printf("  %-34s mixed %6.2f %%  pure Arabic %6.2f %%  not converting back %d\n",
                    setting.name.c_str(), share(LineKind::Mixed), share(LineKind::PureArabic),
                    notBack);
        EXPECT_GE(share(LineKind::Mixed), options.bidiVisualOrder ? 95.0 : 97.0) << setting.name;
        EXPECT_GE(share(LineKind::PureArabic), 99.5) << setting.name;
    }
}

// The rest of what the conversion cannot keep, each case by name, in DejaVu Sans.
TEST_F(RoundTrip, WhatTheConversionCannotKeep) {
    const SettingsWord general = Presets()[0].word;
    const struct {
        const char* name;
        std::u16string line;
        SettingsWord word;
        int justifyWidth;  // 0: not justified
        std::u16string expected;
    } cases[] = {
        {"kashida fill of a justified line is removed", u"مرحبا بكم في البيت", general, 400,
         u"مرحبا بكم في البيت"},
        {"a tatweel typed in a justified line goes with the fill", u"مرحـــبا بكم", general, 400,
         u"مرحبا بكم"},
        {"a run of spaces in a justified line becomes one space", u"سلام   عليكم", general, 400,
         u"سلام عليكم"},
        {"a tatweel typed in a line not justified stays", u"مرحـــبا", general, 0, u"مرحـــبا"},
        {"Arabic digits: the digits come back European", u"الصفحة 12 من ٣٤",
         general | settings_bits::kArabicDigits, 0, u"الصفحة 12 من 34"},
        {"English digits: the digits stay as typed", u"الصفحة 12 من ٣٤", Presets()[5].word, 0,
         u"الصفحة 12 من ٣٤"},
    };
    for (const auto& c : cases) {
        ConversionOptions options = FromWord(c.word);
        options.fontFace = u"DejaVu Sans";
        options.justify = c.justifyWidth > 0;
        options.justifyWidth = c.justifyWidth;
        const std::u16string converted = Convert(c.line, options);
        EXPECT_EQ(RestoreText(converted, options).text, c.expected)
            << c.name << "\n  converted " << Units(converted) << "\n  restored  "
            << Shown(RestoreText(converted, options).text);
    }

    // A justified text stays wrapped into the lines the width gave it.
    ConversionOptions options = FromWord(general);
    options.fontFace = u"DejaVu Sans";
    options.justify = true;
    options.justifyWidth = 120;
    const std::u16string line = u"سلام عليكم يا صديقي العزيز";
    std::u16string wrapped = RestoreText(Convert(line, options), options).text;
    EXPECT_NE(wrapped.find(u"\r\n"), std::u16string::npos) << Shown(wrapped);
    for (std::size_t at; (at = wrapped.find(u"\r\n")) != std::u16string::npos;) {
        wrapped.replace(at, 2, u" ");
    }
    EXPECT_EQ(wrapped, line);

    // A tab becomes the spaces that reach its stop, and they stay spaces.
    options = FromWord(general);
    options.fontFace = u"DejaVu Sans";
    const std::u16string restored = RestoreText(Convert(u"عمود\tعمود", options), options).text;
    const std::u16string word = u"عمود";
    ASSERT_GT(restored.size(), 2 * word.size()) << Shown(restored);
    EXPECT_EQ(restored.substr(0, word.size()), word);
    EXPECT_EQ(restored.substr(restored.size() - word.size()), word);
    EXPECT_EQ(restored.substr(word.size(), restored.size() - 2 * word.size()),
              std::u16string(restored.size() - 2 * word.size(), u' '));
}

// Text that the options did not make: the forms show it, and a warning says so.
TEST_F(RoundTrip, FormsAgainstTheOptionsAreSaid) {
    ConversionOptions flash = FromWord(Presets()[1].word);
    flash.fontFace = u"DejaVu Sans";
    ConversionOptions table = FromWord(Presets()[0].word | settings_bits::kTableOnly);
    const std::u16string line = u"السلام عليكم ورحمة الله";
    const ConversionResult wrong = RestoreText(Convert(line, flash), table);
    ASSERT_EQ(wrong.messages.size(), 1u) << Shown(wrong.text);
    EXPECT_EQ(MessageText(wrong.messages[0]), kFormsAgainstOptionsWarning);
    EXPECT_TRUE(RestoreText(Convert(line, flash), flash).messages.empty());
}

}  // namespace
}  // namespace tazu
