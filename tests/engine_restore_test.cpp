// Restoring converted text: the pieces against Unicode's own data, and the round trip
// through the real conversions over lines from ICU's Arabic and Persian locale data.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>
#include <unicode/ushape.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Convert.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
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
    return settings;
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

TEST_F(RoundTrip, EveryPresetAndTheTableModeInThreeFonts) {
    const std::vector<std::u16string> corpus = Corpus();
    int failures = 0;
    for (const char16_t* face : {u"DejaVu Sans", u"Noto Naskh Arabic", u"Amiri"}) {
        for (const Setting& setting : Settings()) {
            ConversionOptions options;
            ApplySettingsWord(setting.word, options);
            options.fontFace = face;
            for (const std::u16string& line : corpus) {
                const std::u16string converted = Convert(line, options);
                const std::u16string restored = RestoreText(converted, options).text;
                if (restored != line && failures++ < 400) {
                    ADD_FAILURE() << Utf16ToUtf8(face) << " / " << setting.name << "\n  line     "
                                  << Shown(line) << "\n  converted " << Units(converted)
                                  << "\n  restored " << Shown(restored);
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tazu
