#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/ucurr.h>
#include <unicode/udat.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/unum.h>
#include <unicode/unumberformatter.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Convert.h"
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

using namespace settings_bits;

void AppendUtf16(std::u16string& text, char32_t cp) {
    if (cp < 0x10000) {
        text += char16_t(cp);
    } else {
        text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

std::string Printable(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

std::vector<char32_t> CodePointsOf(std::u16string_view text) {
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        cps.push_back(DecodeUtf16At(text, i, units));
        i += units;
    }
    return cps;
}

// "U+0644 U+FEFB" for readable failures.
std::string Units(std::u16string_view text) {
    std::string out;
    char buffer[16];
    for (const char32_t c : CodePointsOf(text)) {
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ", unsigned(c));
        out += buffer;
    }
    return out;
}

// A font as a program that does not shape sees it: each code point through the character
// map, and the reverse, the first code point in ascending order for each glyph.
class DrawingFont {
  public:
    DrawingFont(const std::string& family, int cellHeight)
        : font_(test::MakeHarfBuzzFont(family, cellHeight)) {
        if (!font_) {
            return;
        }
        hb_set_t* unicodes = hb_set_create();
        hb_face_collect_unicodes(hb_font_get_face(font_.get()), unicodes);
        hb_codepoint_t cp = HB_SET_VALUE_INVALID;
        while (hb_set_next(unicodes, &cp)) {
            hb_codepoint_t glyph = 0;
            if (hb_font_get_nominal_glyph(font_.get(), cp, &glyph)) {
                reverse_.emplace(glyph, cp);  // ascending, so the first one stays
            }
        }
        hb_set_destroy(unicodes);
    }

    hb_font_t* get() const { return font_.get(); }

    // 0 (the missing glyph) for a code point the font lacks.
    hb_codepoint_t GlyphOf(char32_t cp) const {
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(font_.get(), cp, &glyph) ? glyph : 0;
    }
    bool HasCodePoint(hb_codepoint_t glyph) const { return reverse_.count(glyph) > 0; }
    char32_t CodePointOf(hb_codepoint_t glyph) const {
        const auto it = reverse_.find(glyph);
        return it != reverse_.end() ? it->second : 0xFFFD;
    }
    bool Covers(std::u16string_view text) const {
        const std::vector<char32_t> cps = CodePointsOf(text);
        return std::all_of(cps.begin(), cps.end(), [this](char32_t c) {
            return GlyphOf(c) != 0 ||
                   u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
        });
    }

  private:
    test::HarfBuzzFontPtr font_;
    std::map<hb_codepoint_t, char32_t> reverse_;
};

// One cluster of the independently laid-out line, in screen order.
struct ReferenceCluster {
    std::vector<hb_codepoint_t> glyphs;  // left to right
    std::u16string text;  // the characters it came from, mirrored in a right-to-left run
};

bool IgnorableOnly(std::u16string_view text) {
    const std::vector<char32_t> cps = CodePointsOf(text);
    return std::all_of(cps.begin(), cps.end(), [](char32_t c) {
        return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    });
}

// The line laid out without the engine: ICU's bidi runs in visual order (one paragraph at
// `level`), each run shaped by HarfBuzz with the whole line as context.
std::vector<ReferenceCluster> ReferenceLayout(const DrawingFont& font, std::u16string_view line,
                                              UBiDiLevel level) {
    std::vector<ReferenceCluster> clusters;
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(line.data()), int32_t(line.size()), level,
                  nullptr, &error);
    const int32_t runs = ubidi_countRuns(bidi, &error);
    EXPECT_TRUE(U_SUCCESS(error));
    for (int32_t r = 0; r < runs && U_SUCCESS(error); ++r) {
        int32_t start = 0;
        int32_t length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi, r, &start, &length);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(line.data()),
                            int(line.size()), unsigned(start), length);
        hb_buffer_set_direction(buffer,
                                direction == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
        hb_shape(font.get(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        std::set<unsigned> starts{unsigned(start + length)};
        for (unsigned i = 0; i < count; ++i) {
            starts.insert(infos[i].cluster);
        }
        for (unsigned i = 0; i < count; ++i) {
            if (IgnorableOnly(line.substr(
                    infos[i].cluster, *starts.upper_bound(infos[i].cluster) - infos[i].cluster))) {
                continue;  // a bidi mark draws nothing, whether the font has a glyph or not
            }
            if (i == 0 || infos[i].cluster != infos[i - 1].cluster) {
                const unsigned end = *starts.upper_bound(infos[i].cluster);
                std::u16string text(line.substr(infos[i].cluster, end - infos[i].cluster));
                if (direction == UBIDI_RTL) {  // drawn left to right, a bracket turns round
                    std::u16string mirrored;
                    for (const char32_t c : CodePointsOf(text)) {
                        AppendUtf16(mirrored, char32_t(u_charMirror(UChar32(c))));
                    }
                    text = std::move(mirrored);
                }
                clusters.push_back({{}, std::move(text)});
            }
            clusters.back().glyphs.push_back(infos[i].codepoint);
        }
        hb_buffer_destroy(buffer);
    }
    ubidi_close(bidi);
    return clusters;
}

// The letters of a text with presentation forms and ligatures taken apart, sorted; spaces
// (which the isolated forms of the harakat decompose with) and bidi marks left out.
std::u16string Letters(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString normalized =
        nfkc->normalize(icu::UnicodeString(text.data(), int32_t(text.size())), status);
    std::u16string letters;
    for (int32_t i = 0; i < normalized.length(); ++i) {
        const char16_t c = normalized.charAt(i);
        if (c != u' ' && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            letters += c;
        }
    }
    std::sort(letters.begin(), letters.end());
    return letters;
}

// Empty when what a non-shaping program draws for `output` (each code point through the
// character map, left to right) is the reference layout of `line`: the same glyphs where
// every glyph of a cluster has a code point, the cluster's letters where one has none.
std::string CompareWithReference(const DrawingFont& font, std::u16string_view line,
                                 std::u16string_view output, UBiDiLevel level) {
    std::vector<char32_t> drawn = CodePointsOf(output);
    std::erase_if(drawn, [](char32_t c) {  // a bidi mark draws nothing, as above
        return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    });
    std::size_t pos = 0;
    const std::vector<ReferenceCluster> clusters = ReferenceLayout(font, line, level);
    auto isMapped = [&font](const ReferenceCluster& cluster) {
        return std::all_of(cluster.glyphs.begin(), cluster.glyphs.end(),
                           [&](hb_codepoint_t g) { return font.HasCodePoint(g); });
    };
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const ReferenceCluster& cluster = clusters[c];
        if (isMapped(cluster)) {
            for (const hb_codepoint_t glyph : cluster.glyphs) {
                if (pos >= drawn.size() || font.GlyphOf(drawn[pos]) != glyph) {
                    return "glyph " + std::to_string(glyph) + " of \"" + Printable(cluster.text) +
                           "\" not at code point " + std::to_string(pos);
                }
                ++pos;
            }
            continue;
        }
        // Neighbouring clusters without code points (a lam and the alef of its ligature)
        // may come back as one presentation form.
        std::u16string text = cluster.text;
        while (c + 1 < clusters.size() && !isMapped(clusters[c + 1])) {
            text += clusters[++c].text;
        }
        const std::u16string wanted = Letters(text);
        std::u16string written;
        std::u16string got;
        while (pos < drawn.size() && got.size() < wanted.size()) {
            AppendUtf16(written, drawn[pos++]);
            got = Letters(written);
        }
        if (got != wanted) {
            return "cluster \"" + Printable(text) + "\" written as \"" + Printable(written) + "\"";
        }
    }
    if (pos != drawn.size()) {
        return "more written than laid out, from code point " + std::to_string(pos);
    }
    return {};
}

class VisualOrderTest : public ::testing::Test {
  protected:
    std::u16string Run(std::u16string_view input, const ConversionOptions& options) {
        ConversionResult result = Convert(input, options, conversion.Stage());
        messages = std::move(result.messages);
        return std::move(result.text);
    }

    static ConversionOptions Preset(SettingsWord word, std::u16string face = u"DejaVu Sans") {
        ConversionOptions options;
        ApplySettingsWord(word, options);
        options.fontFace = std::move(face);
        return options;
    }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
    Messages messages;
};

// The presets for programs that draw left to right, as the bit table gives them.
constexpr SettingsWord kFlash = 0x202032;
constexpr SettingsWord k3dsMax = 0x242032;
constexpr SettingsWord kAutoCadReversedWords = 0x282032;
constexpr SettingsWord kAutoCadPartial = 0x382032;

void TabWidth1(ConversionOptions& options) {
    options.tabWidth = 1;
}
void Justify150(ConversionOptions& options) {
    options.justifyWidth = 150;
}

TEST_F(VisualOrderTest, LinesComeOutInScreenOrder) {
    struct Case {
        std::u16string input;
        SettingsWord word;
        void (*adjust)(ConversionOptions&);
        std::u16string expected;
    };
    // clang-format off
    const Case cases[] = {
        // the four lines of the report
        {u"\u0627\u0633\u062A\u062E\u062F\u0645 Microsoft Word 2016 \u0627\u0644\u0622\u0646", kFlash, nullptr,
         u"\u0646\uFEF5\u0627 Microsoft Word 2016 \u0645\uFEAA\uFEA8\uFE98\uFEB3\u0627"},
        {u"\u0627\u0644\u0645\u0644\u0641 (file.txt) \u0645\u0648\u062C\u0648\u062F", kFlash, nullptr,
         u"\u062F\uFEEE\uFE9F\uFEEE\uFEE3 (file.txt) \uFED2\uFEE0\uFEE4\uFEDF\u0627"},
        {u"\u0627\u0644\u0633\u0639\u0631 (100 \u0631\u064A\u0627\u0644) \u0641\u0642\u0637!", kFlash, nullptr,
         u"!\uFEC2\uFED8\uFED3 (\u0644\uFE8E\uFEF3\u0631 \u0661\u0660\u0660) \uFEAE\uFECC\uFEB4\uFEDF\u0627"},
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", kFlash, nullptr,
         u"\uFEEA\uFEDF (Hello) \u0644\uFE8E\uFED7"},
        // a line that starts with a Latin word
        {u"Word \u0645\u0641\u062A\u0648\u062D \u0627\u0644\u0622\u0646", kFlash, nullptr,
         u"\u0646\uFEF5\u0627 \u062D\uFEEE\uFE98\uFED4\uFEE3 Word"},
        // one that ends with one
        {u"\u0627\u0641\u062A\u062D \u0645\u0644\u0641 Excel", kFlash, nullptr,
         u"Excel \uFED2\uFEE0\uFEE3 \uFEA2\uFE98\uFED3\u0627"},
        // numbers with separators and signs
        {u"\u0627\u0644\u0633\u0639\u0631 1,234.5 \u0631\u064A\u0627\u0644", kFlash, nullptr,
         u"\u0644\uFE8E\uFEF3\u0631 \u0661,\u0662\u0663\u0664.\u0665 \uFEAE\uFECC\uFEB4\uFEDF\u0627"},
        {u"\u062E\u0635\u0645 50% \u0627\u0644\u064A\u0648\u0645", kFlash, nullptr,
         u"\u0645\uFEEE\uFEF4\uFEDF\u0627 %\u0665\u0660 \uFEE2\uFEBC\uFEA7"},
        {u"\u0627\u0644\u062D\u0631\u0627\u0631\u0629 -3 \u062F\u0631\u062C\u0627\u062A", kFlash, nullptr,
         u"\u062A\uFE8E\uFE9F\u0631\u062F \u0663- \u0629\u0631\u0627\uFEAE\uFEA4\uFEDF\u0627"},
        {u"\u0627\u062A\u0635\u0644 \u0639\u0644\u0649 +966 11 123 4567 \u0627\u0644\u0622\u0646", kFlash, nullptr,
         u"\u0646\uFEF5\u0627 \u0664\u0665\u0666\u0667 \u0661\u0662\u0663 \u0661\u0661 \u0669\u0666\u0666+ \uFEF0\uFEE0\uFECB \uFEDE\uFEBC\uFE97\u0627"},
        {u"Total: 1,234.5 \u0631\u064A\u0627\u0644", kFlash | kEnglishDigits, nullptr,
         u"\u0644\uFE8E\uFEF3\u0631 Total: 1,234.5"},
        // nested brackets and quotes
        {u"\u0642\u0627\u0644 \u00AB\u0645\u0631\u062D\u0628\u0627 (\u064A\u0627 [\u0635\u062F\u064A\u0642\u064A]) \u0647\u0646\u0627\u00BB \u0644\u0647", kFlash, nullptr,
         u"\uFEEA\uFEDF \u00AB\uFE8E\uFEE8\uFEEB ([\uFEF2\uFED8\uFEF3\uFEAA\uFEBB] \uFE8E\uFEF3) \uFE8E\uFE92\uFEA3\uFEAE\uFEE3\u00BB \u0644\uFE8E\uFED7"},
        // a placeholder line
        {u"\u0641\u0634\u0644 \u0641\u062A\u062D \u0627\u0644\u0645\u0644\u0641 %s : %s", kFlash, nullptr,
         u"s : %s% \uFED2\uFEE0\uFEE4\uFEDF\u0627 \uFEA2\uFE98\uFED3 \uFEDE\uFEB8\uFED3"},
        // spaces at both ends and runs of spaces, each where it shows
        {u" \u0645\u0631\u062D\u0628\u0627  \u0628\u0643\u0645   ", kFlash, nullptr,
         u"   \uFEE2\uFEDC\uFE91  \uFE8E\uFE92\uFEA3\uFEAE\uFEE3 "},
        {u"\u0645\u0631\u062D\u0628\u0627 Hello  ", kFlash, nullptr,
         u"  Hello \uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        {u"\u0645\u0631\u062D\u0628\u0627   Hello   World", kFlash & ~kPreserveSpaces, nullptr,
         u"Hello   World   \uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        // tabs are expanded first, then ordered
        {u"\u0645\u0639\tHi", kFlash, TabWidth1,
         u"Hi \uFECA\uFEE3"},
        // lines that hold no Arabic
        {u"Hello (world) 2016", kFlash, nullptr,
         u"Hello (world) 2016"},
        {u"Hello world", kFlash, nullptr,
         u"Hello world"},
        // visual embedding: the line starts at the left
        {u"Hello \u0645\u0631\u062D\u0628\u0627 world", kFlash & ~kLogicalEmbedding, nullptr,
         u"Hello \uFE8E\uFE92\uFEA3\uFEAE\uFEE3 world"},
        // the overrides keep their meaning
        {u"ab \u0645\u0639", kFlash | kIgnoreRightLeftOrder, nullptr,
         u"\uFECA\uFEE3 ba"},
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", kFlash | kKeepBracketDirection, nullptr,
         u"\uFEEA\uFEDF )Hello( \u0644\uFE8E\uFED7"},
        // reversed letters: each right-to-left run in reading order, runs as on screen
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", kFlash | kReverseLetters, nullptr,
         u"( \uFEDF\uFEEAHello\uFED7\uFE8E\u0644 )"},
        // justified: wrapped, then each line in screen order with its fill (whole kashidas,
        // never past the width)
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", kFlash | kJustify, Justify150,
         u"(Hello) \u0644\uFE8E\u0640\u0640\uFED7\r\n\uFEEA\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\u0640\uFEDF"},
        // each line of a text on its own
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647\r\nHello \u0645\u0631\u062D\u0628\u0627", kFlash, nullptr,
         u"\uFEEA\uFEDF (Hello) \u0644\uFE8E\uFED7\r\n\uFE8E\uFE92\uFEA3\uFEAE\uFEE3 Hello"},
        // the table conversion in the same screen order, brackets mirrored
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647\r\nHello \u0645\u0631\u062D\u0628\u0627", kFlash | kTableOnly, nullptr,
         u"\uFEEA\uFEDF (Hello) \uFEDD\uFE8E\uFED7\r\n\uFE8E\uFE92\uFEA3\uFEAE\uFEE3 Hello"},
        {u"\u0644\u0627 (1,234.5) 50%", kFlash | kTableOnly, nullptr,
         u"%50 (1,234.5) \uFEFB"},
        // the other three presets
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", k3dsMax, nullptr,
         u"\\U+feea\\U+fedf\\U+0020\\U+0028\\U+0048\\U+0065\\U+006c\\U+006c\\U+006f\\U+0029\\U+0020\\U+0644\\U+fe8e\\U+fed7"},
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", kAutoCadReversedWords, nullptr,
         u"\\U+feea\\U+fedf\\U+0020\\U+0028\\U+0048\\U+0065\\U+006c\\U+006c\\U+006f\\U+0029\\U+0020\\U+0644\\U+fe8e\\U+fed7"},
        {u"\u0642\u0627\u0644 (Hello) \u0644\u0647", kAutoCadPartial, nullptr,
         u"\\U+feea\\U+fedf\\U+0020\\U+0028\\U+0048\\U+0065\\U+006c\\U+006c\\U+006f\\U+0029\\U+0644\\U+0020\\U+fe8e\\U+fed7"},
        // without the bit a word keeps its old meaning
        {u"\u0627\u0633\u062A\u062E\u062F\u0645 Microsoft Word 2016 \u0627\u0644\u0622\u0646", 0x2032, nullptr,
         u"\u0646\uFEF5\u0627 2016 Word Microsoft \u0645\uFEAA\uFEA8\uFE98\uFEB3\u0627"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ConversionOptions options = Preset(c.word);
        if (c.adjust != nullptr) {
            c.adjust(options);
        }
        const std::u16string output = Run(c.input, options);
        EXPECT_EQ(Units(output), Units(c.expected))
            << Printable(c.input) << " -> " << Printable(output);
        EXPECT_TRUE(messages.empty()) << Printable(c.input);
    }
}

TEST_F(VisualOrderTest, PresetsOfLeftToRightProgramsCarryTheBitAndTheOthersDoNot) {
    for (std::size_t i = 0; i < Presets().size(); ++i) {
        const bool leftToRight = i == 1 || i == 2 || i == 4 || i == 6;
        EXPECT_EQ((Presets()[i].word & kBidiVisualOrder) != 0, leftToRight) << i;
    }
    EXPECT_EQ(Presets()[1].word, kFlash);
    EXPECT_EQ(Presets()[2].word, k3dsMax);
    EXPECT_EQ(Presets()[4].word, kAutoCadReversedWords);
    EXPECT_EQ(Presets()[6].word, kAutoCadPartial);
}

// Real lines that mix Arabic or Persian with Latin names, numbers, brackets, symbols and
// bidi marks: what ICU's own locale data gives for display names, currencies, amounts,
// measures and dates in "ar" and "fa".
std::vector<std::u16string> LocaleDataLines() {
    std::set<std::u16string> lines;
    auto add = [&lines](const UChar* text, int32_t length) {
        if (length > 0) {
            lines.insert(
                std::u16string(reinterpret_cast<const char16_t*>(text), std::size_t(length)));
        }
    };
    UChar buffer[512];
    const char* displayLocales[] = {"ar", "fa"};
    const char* extraIds[] = {"en_US_POSIX",
                              "sr_Latn_RS",
                              "zh_Hans_CN@calendar=chinese",
                              "de_DE@collation=phonebook;currency=EUR",
                              "ar_SA@numbers=latn",
                              "ja_JP@calendar=japanese",
                              "en_US@measure=metric"};
    for (const char* display : displayLocales) {
        std::vector<std::string> ids(std::begin(extraIds), std::end(extraIds));
        for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
            ids.emplace_back(uloc_getAvailable(i));
        }
        for (const std::string& id : ids) {
            UErrorCode error = U_ZERO_ERROR;
            const int32_t length = uloc_getDisplayName(id.c_str(), display, buffer, 512, &error);
            if (U_SUCCESS(error)) {
                add(buffer, length);
            }
        }

        UErrorCode error = U_ZERO_ERROR;
        UEnumeration* currencies =
            ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &error);
        const std::string latin = std::string(display) + "@numbers=latn";
        UNumberFormat* amounts =
            unum_open(UNUM_CURRENCY, nullptr, 0, latin.c_str(), nullptr, &error);
        UNumberFormat* localAmounts =
            unum_open(UNUM_CURRENCY, nullptr, 0, display, nullptr, &error);
        const char* code = nullptr;
        int count = 0;
        while (U_SUCCESS(error) && (code = uenum_next(currencies, nullptr, &error)) != nullptr) {
            UChar iso[4];
            u_charsToUChars(code, iso, 4);
            UBool isChoice = false;
            int32_t length = 0;
            UErrorCode nameError = U_ZERO_ERROR;
            const UChar* name =
                ucurr_getName(iso, display, UCURR_LONG_NAME, &isChoice, &length, &nameError);
            if (U_SUCCESS(nameError)) {
                add(name, length);
            }
            if (count++ % 3 == 0) {  // every third currency as amounts, which vary little
                for (UNumberFormat* format : {amounts, localAmounts}) {
                    UErrorCode formatError = U_ZERO_ERROR;
                    length = unum_formatDoubleCurrency(format, -1234.5, iso, buffer, 512, nullptr,
                                                       &formatError);
                    if (U_SUCCESS(formatError)) {
                        add(buffer, length);
                    }
                }
            }
        }
        unum_close(amounts);
        unum_close(localAmounts);
        uenum_close(currencies);

        const char* skeletons[] = {
            "measure-unit/length-millimeter unit-width-short",
            "measure-unit/mass-kilogram unit-width-full-name",
            "measure-unit/temperature-celsius",
            "percent",
            "measure-unit/speed-kilometer-per-hour unit-width-short",
        };
        for (const char* locale : {display, latin.c_str()}) {
            for (const char* skeleton : skeletons) {
                UErrorCode formatError = U_ZERO_ERROR;
                UChar skeletonText[128];
                u_charsToUChars(skeleton, skeletonText, int32_t(std::strlen(skeleton)) + 1);
                UNumberFormatter* formatter =
                    unumf_openForSkeletonAndLocale(skeletonText, -1, locale, &formatError);
                UFormattedNumber* result = unumf_openResult(&formatError);
                for (const double value : {20.0, 1234.5, -3.0}) {
                    unumf_formatDouble(formatter, value, result, &formatError);
                    const int32_t length = unumf_resultToString(result, buffer, 512, &formatError);
                    if (U_SUCCESS(formatError)) {
                        add(buffer, length);
                    }
                }
                unumf_closeResult(result);
                unumf_close(formatter);
            }
            UErrorCode dateError = U_ZERO_ERROR;
            UDateFormat* dates =
                udat_open(UDAT_FULL, UDAT_MEDIUM, locale, u"UTC", -1, nullptr, 0, &dateError);
            for (const UDate when : {0.0, 1.7e12}) {
                const int32_t length = udat_format(dates, when, buffer, 512, nullptr, &dateError);
                if (U_SUCCESS(dateError)) {
                    add(buffer, length);
                }
            }
            udat_close(dates);
        }
    }
    return {lines.begin(), lines.end()};
}

TEST_F(VisualOrderTest, LocaleDataDrawnLeftToRightLooksLikeTheLineLaidOutIndependently) {
    const std::vector<std::u16string> corpus = LocaleDataLines();
    const auto mixed = std::count_if(corpus.begin(), corpus.end(), [](const std::u16string& s) {
        return std::any_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80 && c > u' '; });
    });
    ASSERT_GT(corpus.size(), 1000u);
    ASSERT_GT(mixed, 200);
    for (const std::string family :
         {"DejaVu Sans", "Noto Sans Arabic", "Noto Naskh Arabic", "Lateef", "Amiri", "Harmattan",
          "Scheherazade", "Noto Kufi Arabic"}) {
        const DrawingFont font(family, 30);
        ASSERT_NE(font.get(), nullptr) << family;
        for (const UBiDiLevel level : {1, 0}) {
            // English digits: the reference shapes the digits as they are typed.
            ConversionOptions options = Preset(Presets()[1].word, Utf8ToUtf16(family));
            options.digitMode = DigitMode::EnglishDigits;
            options.embedding = level;
            int failures = 0;
            int covered = 0;  // lines every character of which the font has
            for (const std::u16string& line : corpus) {
                covered += font.Covers(line) ? 1 : 0;
                const std::u16string output = Run(line, options);
                const std::string fault = CompareWithReference(font, line, output, level);
                if (!fault.empty() && ++failures <= 5) {
                    ADD_FAILURE() << family << " level " << int(level) << ": " << Printable(line)
                                  << " -> " << Printable(output) << ": " << fault;
                }
            }
            EXPECT_EQ(failures, 0) << family << " level " << int(level);
            EXPECT_GT(covered, 500) << family;
        }
    }
}

// What a text reads as once presentation forms and ligatures are taken apart, in order.
std::u16string Decomposed(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString normalized =
        nfkc->normalize(icu::UnicodeString(text.data(), int32_t(text.size())), status);
    return std::u16string(reinterpret_cast<const char16_t*>(normalized.getBuffer()),
                          std::size_t(normalized.length()));
}

// The table conversion's forms in screen order read, character by character, like the
// glyphs of the line laid out independently (each glyph read back through the character
// map). A font's presentation-form glyph need not be the glyph its shaper picks, so forms
// are compared by the letters they stand for. Harakat are left out: the table writes them
// as isolated forms, the shaper as marks.
TEST_F(VisualOrderTest, TableFormsInScreenOrderReadLikeTheLineLaidOut) {
    const DrawingFont font("DejaVu Sans", 30);
    ASSERT_NE(font.get(), nullptr);
    int compared = 0;
    for (const UBiDiLevel level : {1, 0}) {
        ConversionOptions options = Preset(kFlash | kTableOnly);
        options.embedding = level;
        int failures = 0;
        for (const std::u16string& line : LocaleDataLines()) {
            const bool harakat = std::any_of(line.begin(), line.end(), [](char16_t c) {
                return u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY) == U_NON_SPACING_MARK;
            });
            if (harakat || !font.Covers(line)) {
                continue;
            }
            ++compared;
            std::u16string laidOut;
            for (const ReferenceCluster& cluster : ReferenceLayout(font, line, level)) {
                for (const hb_codepoint_t glyph : cluster.glyphs) {
                    AppendUtf16(laidOut, font.CodePointOf(glyph));
                }
            }
            std::u16string output = Run(line, options);
            std::erase_if(output, [](char16_t c) {
                return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
            });
            if (Decomposed(output) != Decomposed(laidOut) && ++failures <= 5) {
                ADD_FAILURE() << "level " << int(level) << ": " << Printable(line) << " -> "
                              << Printable(output) << ", laid out " << Printable(laidOut);
            }
        }
        EXPECT_EQ(failures, 0) << "level " << int(level);
    }
    EXPECT_GT(compared, 1000);
}

// A bracket the font lacks is written as its characters; in a right-to-left run, drawn left
// to right, it must be turned round as the shaper turns its glyph, in either order of runs.
TEST_F(VisualOrderTest, BracketsTheFontLacksAreTurnedRoundInRightToLeftRuns) {
    const DrawingFont font("Noto Sans Arabic", 30);
    ASSERT_NE(font.get(), nullptr);
    ASSERT_EQ(font.GlyphOf(U'('), 0u) << "the case needs a font without brackets";
    const std::u16string line = u"\u0622\u0633\u0627\u0645\u06CC (\u0647\u0646\u062F)";
    const std::u16string turned = u"(\uFEAA\uFEE8\uFEEB) \uFBFD\uFEE3\uFE8E\uFEB3\u0622";
    const std::u16string kept = u")\uFEAA\uFEE8\uFEEB( \uFBFD\uFEE3\uFE8E\uFEB3\u0622";
    for (const SettingsWord word : {kFlash, kFlash & ~kBidiVisualOrder}) {
        EXPECT_EQ(Units(Run(line, Preset(word, u"Noto Sans Arabic"))), Units(turned));
        EXPECT_EQ(WarningLine(messages), kMissingGlyphsWarning);
        EXPECT_EQ(Units(Run(line, Preset(word | kKeepBracketDirection, u"Noto Sans Arabic"))),
                  Units(kept));
    }
}

}  // namespace
}  // namespace tazu
