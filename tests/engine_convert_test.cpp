#include <gtest/gtest.h>
#include <unicode/ushape.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "Convert.h"
#include "FontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "MessageTexts.h"

namespace tazu {
namespace {

// Code units as "U+0644 U+FEFB" for readable failures.
std::string Units(std::u16string_view text) {
    std::string out;
    char buffer[8];
    for (char16_t c : text) {
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
        if (!out.empty()) {
            out += ' ';
        }
        out += buffer;
    }
    return out;
}

// A stand-in layout stage that makes its order visible: "[" + input + "]".
const LayoutStage kBracketLayout = [](std::u16string_view input, const ConversionOptions&,
                                      std::u16string& output, Messages&) {
    output += u'[';
    output += input;
    output += u']';
};

ConversionOptions WithMode(ConversionMode mode) {
    ConversionOptions options;
    options.conversionMode = mode;
    return options;
}

TEST(ReverseArabicGroups, ReversesRunsInPlace) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"\u0628 \u062A!1", u"\u062A \u0628!1"},
        // A group that ends the text: nothing is added after it.
        {u"a\u0628\u062A\u062B", u"a\u062B\u062A\u0628"},
        // U+0600, U+06FF, presentation forms, Latin, tabs and line breaks are not groupable.
        {u"\u0600\u0628\u062A\u06FF", u"\u0600\u062A\u0628\u06FF"},
        {u"\uFEB3\u0628\u062A abc\t\u062C \u062D\r\n\u0601",
         u"\uFEB3 \u062A\u0628abc\t\u062D \u062C\r\n\u0601"},
        {u"\u06FE\u0601", u"\u0601\u06FE"},
        {u"", u""},
        {u"  x", u"  x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Units(ReverseArabicGroups(c.in)), Units(c.out)) << Units(c.in);
    }
}

TEST(EscapeCodeUnits, EscapesEveryCodeUnit) {
    EXPECT_EQ(EscapeCodeUnits(u"\u0644\uFEFB\r\n"), u"\\U+0644\\U+fefb\\U+000d\\U+000a");
    EXPECT_EQ(EscapeCodeUnits(u"a \U0001F600"), u"\\U+0061\\U+0020\\U+d83d\\U+de00");
    EXPECT_EQ(EscapeCodeUnits(u""), u"");
}

// The escapes written by hand: each CR LF made `lineEnd` first, then "\U+" and four
// lower-case hexadecimal digits per code unit.
std::u16string EscapedByHand(std::u16string_view text, EscapedLineEnd lineEnd) {
    std::u16string out;
    char buffer[16];
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned unit = text[i];
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' &&
            lineEnd != EscapedLineEnd::CrLf) {
            unit = lineEnd == EscapedLineEnd::Lf ? u'\n' : u'\r';
            ++i;
        }
        std::snprintf(buffer, sizeof buffer, "\\U+%04x", unit);
        out.append(buffer, buffer + 7);
    }
    return out;
}

// The escaper given a text in parts, cut anywhere (between a CR and its LF too), writes what
// the whole gives, and what Convert writes.
TEST(CodeUnitEscaper, PartsCutAnywhereGiveTheWhole) {
    const std::u16string texts[] = {u"\u0644\uFEFB\r\nab", u"\r\r\n\n\r", u"x\r", u"\r\n",
                                    u"a\U0001F600\r\n\r\nb"};
    for (const EscapedLineEnd lineEnd :
         {EscapedLineEnd::CrLf, EscapedLineEnd::Lf, EscapedLineEnd::Cr}) {
        for (const std::u16string& text : texts) {
            const std::u16string wanted = EscapedByHand(text, lineEnd);
            for (std::size_t a = 0; a <= text.size(); ++a) {
                for (std::size_t b = a; b <= text.size(); ++b) {
                    CodeUnitEscaper escaper(lineEnd);
                    std::u16string out;
                    escaper.Add(std::u16string_view(text).substr(0, a), out);
                    escaper.Add(std::u16string_view(text).substr(a, b - a), out);
                    escaper.Add(std::u16string_view(text).substr(b), out);
                    escaper.Finish(out);
                    EXPECT_EQ(out, wanted) << Units(text) << " cut at " << a << ", " << b;
                }
            }
        }
        ConversionOptions options;
        options.conversionMode = ConversionMode::TableOnly;
        options.escapeForAutoCad = true;
        options.escapedLineEnd = lineEnd;
        const std::u16string latin = u"ab\r\ncd\re\r\n";
        EXPECT_EQ(Convert(latin, options, {}).text, EscapedByHand(latin, lineEnd));
    }
}

TEST(TableConversion, ShapesIntoPresentationForms) {
    struct Case {
        const char* what;
        std::u16string in, out;
    };
    const Case cases[] = {
        {"greeting with lam-alef", u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645",
         u"\uFEB3\uFEFC\uFEE1 \uFECB\uFEE0\uFEF4\uFEDC\uFEE2"},
        {"isolated lam-alef shrinks", u"\u0644\u0627", u"\uFEFB"},
        {"every alef of lam-alef", u"\u0644\u0622 \u0644\u0623 \u0644\u0625",
         u"\uFEF5 \uFEF7 \uFEF9"},
        {"lam before another letter keeps both", u"\u0644\u0628", u"\uFEDF\uFE90"},
        // Presentation forms in the input are shaped as their base letters.
        {"isolated forms typed", u"\uFEB1\uFEDD\uFE8D\uFEE1", u"\uFEB3\uFEFC\uFEE1"},
        // The fatha stays combining after its letter and the two ba still join.
        {"harakat between joined letters", u"\u0628\u064E\u0628", u"\uFE91\u064E\uFE90"},
        {"Latin, digits and line breaks stay in place", u"abc \u0628\u0628 123\r\nx.",
         u"abc \uFE91\uFE90 123\r\nx."},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Units(TableConversion(c.in)), Units(c.out)) << c.what;
    }
}

// Unicode's own data: the joining type of each letter (ArabicShaping.txt) and the
// presentation forms its decompositions name (UnicodeData.txt).
struct UnicodeArabic {
    std::map<char32_t, char> joiningType;
    std::map<char32_t, std::map<std::string, char32_t>> forms;  // letter → "<final>" → form

    UnicodeArabic() {
        std::ifstream shaping("/usr/share/unicode/ArabicShaping.txt");
        for (std::string line; std::getline(shaping, line);) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::vector<std::string> fields;
            std::stringstream row(line);
            for (std::string field; std::getline(row, field, ';');) {
                fields.push_back(field);
            }
            if (fields.size() >= 3) {
                const std::string type = fields[2].substr(fields[2].find_first_not_of(' '));
                joiningType[std::stoul(fields[0], nullptr, 16)] = type[0];
            }
        }
        std::ifstream data("/usr/share/unicode/UnicodeData.txt");
        for (std::string line; std::getline(data, line);) {
            std::vector<std::string> fields;
            std::stringstream row(line);
            for (std::string field; std::getline(row, field, ';');) {
                fields.push_back(field);
            }
            if (fields.size() < 6 || fields[5].empty() || fields[5][0] != '<') {
                continue;
            }
            std::stringstream decomposition(fields[5]);
            std::string tag;
            std::string first;
            std::string more;
            decomposition >> tag >> first;
            if (!(decomposition >> more) && !first.empty()) {
                forms[std::stoul(first, nullptr, 16)][tag] = std::stoul(fields[0], nullptr, 16);
            }
        }
    }
};

// ICU's table shaping alone.
std::u16string IcuShaping(std::u16string_view text) {
    std::u16string dest(2 * text.size() + 1, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        u_shapeArabic(text.data(), static_cast<int32_t>(text.size()), dest.data(),
                      static_cast<int32_t>(dest.size()),
                      U_SHAPE_LETTERS_SHAPE_TASHKEEL_ISOLATED | U_SHAPE_TEXT_DIRECTION_LOGICAL |
                          U_SHAPE_LENGTH_GROW_SHRINK,
                      &error);
    dest.resize(U_SUCCESS(error) ? static_cast<std::size_t>(length) : 0);
    return dest;
}

// Whether ICU gives the letter forms of its own.
bool IcuShapes(char32_t letter) {
    return IcuShaping(std::u16string(1, static_cast<char16_t>(letter))) !=
           std::u16string(1, static_cast<char16_t>(letter));
}

TEST(TableConversion, EveryLetterWithFormsJoinsAndOneWithoutStandsApart) {
    const UnicodeArabic unicode;
    ASSERT_FALSE(unicode.joiningType.empty()) << "unicode-data is not installed";
    int checked = 0;
    for (const auto& [letter, type] : unicode.joiningType) {
        if (letter < 0x0620 || letter > 0x06FF || (type != 'D' && type != 'R')) {
            continue;
        }
        const auto found = unicode.forms.find(letter);
        std::map<std::string, char32_t> forms;
        if (found != unicode.forms.end()) {
            forms = found->second;
        }
        const bool dual = type == 'D' && forms.count("<initial>") && forms.count("<medial>") &&
                          forms.count("<final>") && forms.count("<isolated>");
        const bool right = !dual && forms.count("<final>") && forms.count("<isolated>");
        // beh, the letter, beh
        const std::u16string in{u'\u0628', static_cast<char16_t>(letter), u'\u0628'};
        if (IcuShapes(letter)) {  // ICU's own forms stand
            EXPECT_EQ(Units(TableConversion(in)), Units(IcuShaping(in)))
                << std::hex << static_cast<unsigned>(letter);
            continue;
        }
        std::u16string out;
        if (dual) {
            out = {u'\uFE91', static_cast<char16_t>(forms["<medial>"]), u'\uFE90'};
        } else if (right) {
            out = {u'\uFE91', static_cast<char16_t>(forms["<final>"]), u'\uFE8F'};
        } else {  // no forms to join with: both neighbours as beside a letter apart
            const char32_t isolated = forms.count("<isolated>") ? forms["<isolated>"] : letter;
            out = {u'\uFE8F', static_cast<char16_t>(isolated), u'\uFE8F'};
        }
        EXPECT_EQ(Units(TableConversion(in)), Units(out))
            << std::hex << static_cast<unsigned>(letter);
        ++checked;
    }
    EXPECT_GT(checked, 20);

    const struct {
        const char* what;
        std::u16string in, out;
    } cases[] = {
        {"veh between behs", u"\u0628\u06A4\u0628", u"\uFE91\uFB6D\uFE90"},
        {"alef wasla after beh and alone", u"\u0628\u0671 \u0671", u"\uFE91\uFB51 \uFB50"},
        {"a letter without forms at the word's end", u"\u0628\u06A8", u"\uFE8F\u06A8"},
        {"kurdish yeh with small v in the middle", u"\u0628\u06CE\u0645", u"\uFE8F\u06CE\uFEE1"},
        {"a mark between keeps the join", u"\u0628\u064E\u06A4", u"\uFE91\u064E\uFB6B"},
        // Alef maksura joins as ICU joins it, only to the letter before it, also where
        // other letters take forms ICU left out.
        {"alef maksura beside veh", u"\u0628\u0649\u06A4\u0628", u"\uFE91\uFEF0\uFB6C\uFE90"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Units(TableConversion(c.in)), Units(c.out)) << c.what;
    }
}

// No letter joins across a line end, so each line of a text comes out as it does alone,
// whatever letters the other lines hold.
TEST(TableConversion, EachLineAsAlone) {
    const std::u16string lines[] = {
        u"\u0633\u064A\u0621",         // ends in a hamza, which has an isolated form
        u"\u0628\u06A8 \u0621",        // a letter ICU leaves, with no forms of its own
        u"\u0628\u06A4\u0628",         // veh, whose forms ICU leaves out
        u"\u0644\u0627 \u0628\u0649",  // lam-alef, alef maksura
        u"abc",
    };
    for (const std::u16string& a : lines) {
        for (const std::u16string& b : lines) {
            for (const std::u16string_view end : {u"\r\n", u"\r\n\r\n"}) {
                const std::u16string text = a + std::u16string(end) + b;
                EXPECT_EQ(Units(TableConversion(text)),
                          Units(TableConversion(a) + std::u16string(end) + TableConversion(b)))
                    << Units(text);
            }
        }
    }
}

// NUL stands where it was and joins nothing; the text on both sides of it is shaped. The
// marks U+065C..U+065F stay marks between joined letters, beside U+0656 as typed.
TEST(TableConversion, KeepsEveryCodeUnit) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::u16string in, out;
    } cases[] = {
        {"a word then NUL", u"\u0633\u0644\u0627\u0645\0"s, u"\uFEB3\uFEFC\uFEE1\0"s},
        {"Latin around NUL", u"ab\0cd"s, u"ab\0cd"s},
        {"NUL alone", u"\0"s, u"\0"s},
        {"NUL first and twice", u"\0\0\u0628\u0628"s, u"\0\0\uFE91\uFE90"s},
        {"NUL between two letters that would join", u"\u0628\0\u0628"s, u"\uFE8F\0\uFE8F"s},
        {"two words with NUL between",
         u"\u0633\u0644\u0627\u0645 \0 \u0639\u0644\u064A\u0643\u0645"s,
         u"\uFEB3\uFEFC\uFEE1 \0 \uFECB\uFEE0\uFEF4\uFEDC\uFEE2"s},
        // ICU's own stand-ins for what it removes, typed: they stay, beside a lam-alef too.
        {"U+FFFF and U+FFFE", u"\u0644\uFFFF\u0644\u0627\uFFFE\u0628"s,
         u"\uFEDD\uFFFF\uFEFB\uFFFE\uFE8F"s},
        {"the tail fragment, which ICU's forms table reads as dammatan", u"\uFE73\u0627\u0628"s,
         u"\uFE73\uFE8D\uFE8F"s},
        {"marks after hah", u"\u062D\u065C\u062F \u062D\u065F\u0656\u065D\u062F"s,
         u"\uFEA3\u065C\uFEAA \uFEA3\u065F\u0656\u065D\uFEAA"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Units(TableConversion(c.in)), Units(c.out)) << c.what;
    }
    // Through the pipeline, also in screen order.
    ConversionOptions options = WithMode(ConversionMode::TableOnly);
    const std::u16string both = u"\u0633\u0644\u0627\u0645 \0 \u0639\u0644\u064A\u0643\u0645"s;
    EXPECT_EQ(Units(Convert(both, options, {}).text), Units(cases[5].out));
    options.bidiVisualOrder = true;
    const std::u16string visual = Convert(both, options, {}).text;
    EXPECT_EQ(visual.size(), cases[5].out.size());
    EXPECT_NE(visual.find(u'\0'), std::u16string::npos);
}

TEST(TableConversion, HarakatStayCombiningUnlessSpacingFormsAreAsked) {
    struct Case {
        const char* what;
        std::u16string in, combining, spacing;
    };
    const Case cases[] = {
        {"muhammadun", u"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F\u064C",
         u"\uFEE3\u064F\uFEA4\u064E\uFEE4\u0651\u064E\uFEAA\u064C",
         u"\uFEE3\uFE78\uFEA4\uFE76\uFEE4\uFE7C\uFE76\uFEAA\uFE72"},
        {"every haraka of the block", u"\u0628\u064B\u064D\u0650\u0652\u0628",
         u"\uFE91\u064B\u064D\u0650\u0652\uFE90", u"\uFE91\uFE70\uFE74\uFE7A\uFE7E\uFE90"},
        // The fatha typed between lam and alef follows the ligature.
        {"lam, fatha, alef", u"\u0644\u064E\u0627", u"\uFEFB\u064E", u"\uFEFB\uFE76"},
        // Marks ICU has no spacing forms for stay as they are either way.
        {"superscript alef and maddah", u"\u0628\u0670\u0628\u0653", u"\uFE91\u0670\uFE90\u0653",
         u"\uFE91\u0670\uFE90\u0653"},
        // Spacing forms typed are shaped as the harakat they stand for.
        {"spacing forms typed", u"\u0628\uFE76\u0628", u"\uFE91\u064E\uFE90",
         u"\uFE91\uFE76\uFE90"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Units(TableConversion(c.in)), Units(c.combining)) << c.what;
        EXPECT_EQ(Units(TableConversion(c.in, HarakatForm::Spacing)), Units(c.spacing)) << c.what;
    }
}

// Every spacing form of a haraka typed, alone or on a tatweel, is the haraka it stands for,
// and the letters around it join; U+FE73 is no haraka.
TEST(TableConversion, EverySpacingHarakaTypedBecomesItsMark) {
    const std::pair<char16_t, char16_t> forms[] = {
        {0xFE70, 0x064B}, {0xFE71, 0x064B}, {0xFE72, 0x064C}, {0xFE74, 0x064D}, {0xFE76, 0x064E},
        {0xFE77, 0x064E}, {0xFE78, 0x064F}, {0xFE79, 0x064F}, {0xFE7A, 0x0650}, {0xFE7B, 0x0650},
        {0xFE7C, 0x0651}, {0xFE7D, 0x0651}, {0xFE7E, 0x0652}, {0xFE7F, 0x0652},
    };
    for (const auto& [form, mark] : forms) {
        const std::u16string in{u'\u0628', form, u'\u0628'};
        EXPECT_EQ(Units(TableConversion(in)), Units(std::u16string{u'\uFE91', mark, u'\uFE90'}));
        EXPECT_EQ(Units(TableConversion(in, HarakatForm::Spacing)),
                  Units(std::u16string{u'\uFE91', char16_t(form & 0xFFFE), u'\uFE90'}));
    }
}

// Lines ending in LF convert as the same lines ending in CR LF: no letter joins across
// either, and the converter hands the table conversion lines of either kind.
TEST(TableConversion, LinesEndingInLfConvertAsLinesEndingInCrLf) {
    const std::u16string lines[] = {
        u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645",
        u"\u0644\u0627 \u0628\u0649 \u0644\u064E\u0627",  // lam-alef, alef maksura, a fatha between
        u"\u0628\u06A4\u0628 \u0628\u06A8 \u0621",        // letters ICU leaves
        u"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F\u064C",  // harakat
        u"\u0628\uFE76\u0628 \uFEFB\uFE8F \uFE73\u0627",            // forms typed
        u"",
        u"abc 123 \U0001F600",
    };
    std::u16string lf;
    std::u16string crlf;
    for (const std::u16string& a : lines) {
        for (const std::u16string& b : lines) {
            lf += a + u"\n" + b + u"\n\n";
            crlf += a + u"\r\n" + b + u"\r\n\r\n";
        }
    }
    for (const HarakatForm harakat : {HarakatForm::Combining, HarakatForm::Spacing}) {
        std::u16string converted = TableConversion(crlf, harakat);
        for (std::size_t at; (at = converted.find(u"\r\n")) != std::u16string::npos;) {
            converted.erase(at, 1);
        }
        EXPECT_EQ(Units(TableConversion(lf, harakat)), Units(converted));
    }
}

// Every non-spacing mark Unicode lists in the Arabic block stays itself, after its letter,
// and the letters around it keep joining.
TEST(TableConversion, EveryArabicMarkStaysAfterItsLetter) {
    std::ifstream data("/usr/share/unicode/UnicodeData.txt");
    ASSERT_TRUE(data) << "unicode-data is not installed";
    int checked = 0;
    for (std::string line; std::getline(data, line);) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ';');) {
            fields.push_back(field);
        }
        const auto mark = static_cast<char16_t>(std::stoul(fields[0], nullptr, 16));
        if (fields.size() < 3 || fields[2] != "Mn" || mark < 0x0610 || mark > 0x06FF) {
            continue;
        }
        const std::u16string in{u'\u0628', mark, u'\u0628'};
        EXPECT_EQ(Units(TableConversion(in)), Units(std::u16string{u'\uFE91', mark, u'\uFE90'}));
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(Convert, TableModeShapesDigitsAsTheDigitOptionSays) {
    const std::u16string room = u"\u063A\u0631\u0641\u0629 12";  // "room 12"
    const std::u16string roomShaped = u"\uFECF\uFEAE\uFED3\uFE94 ";
    struct Case {
        const char* what;
        DigitMode digits;
        std::u16string in, out;
    };
    const Case cases[] = {
        {"arabic", DigitMode::ArabicDigits, room, roomShaped + u"\u0661\u0662"},
        {"arabic after Latin too", DigitMode::ArabicDigits, u"B12\r\n0",
         u"B\u0661\u0662\r\n\u0660"},
        {"english", DigitMode::EnglishDigits, room, roomShaped + u"12"},
        {"english keeps Arabic-Indic typed", DigitMode::EnglishDigits, u"\u0663", u"\u0663"},
        // No layout to take a context from: the digits stay as typed.
        {"context", DigitMode::ContextDigits, room + u"\u0663", roomShaped + u"12\u0663"},
    };
    for (const Case& c : cases) {
        ConversionOptions options = WithMode(ConversionMode::TableOnly);
        options.digitMode = c.digits;
        EXPECT_EQ(Units(Convert(c.in, options, kBracketLayout).text), Units(c.out)) << c.what;
    }
}

TEST(Convert, TableModeInVisualOrderKeepsMarksAfterTheirLetters) {
    ConversionOptions options = WithMode(ConversionMode::TableOnly);
    options.bidiVisualOrder = true;
    // "muhammadun 12": letters right to left, each mark after its letter, digits as typed.
    options.digitMode = DigitMode::EnglishDigits;
    EXPECT_EQ(Units(Convert(u"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F\u064C 12", options,
                            kBracketLayout)
                        .text),
              Units(u"12 \uFEAA\u064C\uFEE4\u0651\u064E\uFEA4\u064E\uFEE3\u064F"));
}

TEST(Convert, RunsTheStagesInTheModesOrder) {
    // Table conversion shapes the lone ba; the bracket stage shows where layout ran.
    const std::u16string ba = u"\u0628";
    struct Case {
        ConversionMode mode;
        std::u16string out;
    };
    const Case cases[] = {
        {ConversionMode::LayoutOnly, u"[\u0628]"},
        {ConversionMode::TableOnly, u"\uFE8F"},
        {ConversionMode::LayoutThenTable, u"[\uFE8F]"},
        {ConversionMode::TableThenLayout, u"[\uFE8F]"},
    };
    for (const Case& c : cases) {
        ConversionResult result = Convert(ba, WithMode(c.mode), kBracketLayout);
        EXPECT_TRUE(result.ran);
        EXPECT_EQ(Units(result.text), Units(c.out)) << static_cast<int>(c.mode);
        EXPECT_TRUE(result.messages.empty());
    }

    // The stage order matters for lam-alef: shaped first, the layout stage sees one code
    // unit; laid out first, it sees the pair.
    int seenLength = -1;
    const LayoutStage measure = [&](std::u16string_view input, const ConversionOptions&,
                                    std::u16string& output, Messages&) {
        seenLength = static_cast<int>(input.size());
        output += input;
    };
    Convert(u"\u0644\u0627", WithMode(ConversionMode::TableThenLayout), measure);
    EXPECT_EQ(seenLength, 1);
    Convert(u"\u0644\u0627", WithMode(ConversionMode::LayoutThenTable), measure);
    EXPECT_EQ(seenLength, 2);
}

TEST(Convert, EmptyInputRunsNothing) {
    bool called = false;
    const LayoutStage spy = [&](std::u16string_view, const ConversionOptions&, std::u16string&,
                                Messages&) { called = true; };
    for (ConversionMode mode : {ConversionMode::LayoutOnly, ConversionMode::TableOnly}) {
        ConversionOptions options = WithMode(mode);
        options.escapeFor3dsMax = true;
        ConversionResult result = Convert(u"", options, spy);
        EXPECT_FALSE(result.ran);
        EXPECT_TRUE(result.text.empty());
        EXPECT_TRUE(result.messages.empty());
    }
    EXPECT_FALSE(called);
}

TEST(Convert, MissingLayoutStageIsAnError) {
    for (ConversionMode mode : {ConversionMode::LayoutOnly, ConversionMode::LayoutThenTable,
                                ConversionMode::TableThenLayout}) {
        ConversionResult result = Convert(u"\u0628", WithMode(mode), LayoutStage{});
        EXPECT_TRUE(result.ran);
        EXPECT_TRUE(result.text.empty()) << Units(result.text);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(result.messages[0].id, MessageId::LayoutUnavailable);
        EXPECT_TRUE(UsesLayout(mode));
    }
    ConversionResult table = Convert(u"\u0628", WithMode(ConversionMode::TableOnly), {});
    EXPECT_TRUE(table.messages.empty());
    EXPECT_FALSE(UsesLayout(ConversionMode::TableOnly));
}

TEST(Convert, LayoutMessagesAndEmptyResultReachTheCaller) {
    const LayoutStage failing = [](std::u16string_view, const ConversionOptions&, std::u16string&,
                                   Messages& messages) {
        messages.push_back({MessageKind::Error, MessageId::NoFaceSelected});
        messages.push_back({MessageKind::Warning, MessageId::MissingGlyphs});
    };
    ConversionOptions options = WithMode(ConversionMode::LayoutThenTable);
    options.partialLetterReversal = true;
    options.escapeForAutoCad = true;
    ConversionResult result = Convert(u"\u0628", options, failing);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.text, u"");  // the converted-text box is emptied
    EXPECT_TRUE(HasErrors(result.messages));
    EXPECT_EQ(WarningLine(result.messages), kMissingGlyphsWarning);
}

TEST(Convert, FinalRewritesApplyInOrder) {
    ConversionOptions options = WithMode(ConversionMode::TableOnly);
    options.partialLetterReversal = true;
    // Table forms are not groupable, so reversal leaves them; plain spaces between
    // them are runs of one.
    EXPECT_EQ(Convert(u"\u0628\u0628 x", options, {}).text, u"\uFE91\uFE90 x");

    // Escapes show the already reversed order; both escape options have the same effect.
    const LayoutStage identity = [](std::u16string_view input, const ConversionOptions&,
                                    std::u16string& output, Messages&) { output += input; };
    ConversionOptions layout = WithMode(ConversionMode::LayoutOnly);
    layout.partialLetterReversal = true;
    for (int which = 0; which < 2; ++which) {
        layout.escapeFor3dsMax = which == 0;
        layout.escapeForAutoCad = which == 1;
        EXPECT_EQ(Convert(u"\u0628\u062A\r\nz", layout, identity).text,
                  u"\\U+062a\\U+0628\\U+000d\\U+000a\\U+007a");
    }
}

// Tab and justification widths come from outside (a list file, the boxes): past their
// ranges they convert as the ranges' ends do, with no overflow on the way (the sanitizer
// build runs this too) and without growing the output beyond what those ends give.
TEST(Convert, EscapesWriteTheLineEndAsked) {
    ConversionOptions options = WithMode(ConversionMode::TableOnly);
    options.escapeForAutoCad = true;
    const struct {
        EscapedLineEnd lineEnd;
        std::u16string out;
    } cases[] = {
        {EscapedLineEnd::CrLf, u"\\U+0061\\U+000d\\U+000a\\U+000d\\U+000a\\U+0062"},
        {EscapedLineEnd::Lf, u"\\U+0061\\U+000a\\U+000a\\U+0062"},
        {EscapedLineEnd::Cr, u"\\U+0061\\U+000d\\U+000d\\U+0062"},
    };
    for (const auto& c : cases) {
        options.escapedLineEnd = c.lineEnd;
        EXPECT_EQ(Convert(u"a\r\n\r\nb", options, kBracketLayout).text, c.out);
    }
    // Without escapes the text keeps the box's CR LF: the line end is the output's business.
    options.escapeForAutoCad = false;
    options.escapedLineEnd = EscapedLineEnd::Lf;
    EXPECT_EQ(Convert(u"a\r\nb", options, kBracketLayout).text, u"a\r\nb");
}

TEST(Convert, WidthsPastTheirRangesConvertAsTheRangesEnds) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(*fonts, engine);
    const LayoutStage layout = conversion.Stage();
    const auto run = [&](std::int32_t tab, std::int32_t width) {
        ConversionOptions options;
        options.fontFace = u"DejaVu Sans";
        options.justify = true;
        options.tabWidth = tab;
        options.justifyWidth = width;
        ConversionResult result = Convert(
            u"\u0633\u0644\u0627\u0645\t\u0639\u0644\u064A\u0643\u0645 \u0628", options, layout);
        EXPECT_TRUE(result.messages.empty()) << tab << " " << width;
        return result.text;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::u16string atEnds = run(kMaxTabWidth, kMaxJustifyWidth);
    EXPECT_EQ(run(kMax, kMax), atEnds);
    EXPECT_EQ(run(kMaxTabWidth + 1, kMaxJustifyWidth + 1), atEnds);
    EXPECT_LT(atEnds.size(), 20000u);
    EXPECT_EQ(run(kMin, kMin), run(0, 0));
    EXPECT_EQ(run(-1, -1), run(0, 0));
}

}  // namespace
}  // namespace tazu
