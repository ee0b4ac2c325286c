// libFuzzer target that lays long lines out piece by piece (and part by part) and as one
// whole line, and aborts when the two texts differ: the first bytes choose the settings word, the
// font and a small piece size, each later byte one character from an alphabet of letters, marks,
// spaces, neutrals, digits, bidi controls and characters outside the BMP.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Convert.h"
#include "FontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "SettingsWord.h"
#include "Utf8.h"

namespace {

struct Layout {
    std::unique_ptr<tazu::FontServices> fonts = tazu::MakeSystemFontServices();
    tazu::HarfBuzzScriptEngine engine;
    tazu::LayoutConversion conversion{*fonts, engine};
    tazu::LayoutStage stage = conversion.Stage();
};

// Spaces come often, so that there are many places to cut.
constexpr const char16_t* kAlphabet[] = {
    u" ",
    u" ",
    u" ",
    u" ",
    u" ",
    u"  ",
    u"\u0633",
    u"\u0644",
    u"\u0627",
    u"\u0645",
    u"\u0639",
    u"\u064A",
    u"\u0643",
    u"\u0628",
    u"\u062A",
    u"\u062F",
    u"\u0631",
    u"\u0648",
    u"\u0647",
    u"\u0629",
    u"\u0641",
    u"\u0642",
    u"\u0646",
    u"\u0644\u0627",
    u"\u0622",
    u"\u0640",
    u"\u061F",
    u"\u060C",
    u"\u064B",
    u"\u064E",
    u"\u0651",
    u"\u0652",
    u"\u0670",
    u"\u08A0",
    u"\u06CC",
    u"\u0661",
    u"1",
    u"2",
    u"a",
    u"b",
    u"(",
    u")",
    u"[",
    u"]",
    u"\u200F",
    u"\u200E",
    u"\u200D",
    u"\u200C",
    u"$",
    u"%",
    u".",
    u",",
    u"\u05E9",
    u"\u0710",
    u"\u0712",
    u"\U0001F600",
    u"\U0001EE00",
    u"\t",
    u"\u00A0",
    u"-",
    u"\u0644\u0644\u0647",
    u"\u06F4",
    u"!",
    u"\u0628\u064E",
};
constexpr std::size_t kLetters = sizeof kAlphabet / sizeof kAlphabet[0];

constexpr const char16_t* kFaces[] = {u"DejaVu Sans",  u"Amiri",    u"Noto Sans Arabic",
                                      u"Scheherazade", u"KacstOne", u"Harmattan"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tazu;
    static Layout* layout = new Layout;  // kept for the whole run, as the program keeps it
    if (size < 6) {
        return 0;
    }
    std::uint32_t word = 0;
    std::memcpy(&word, data, 4);
    ConversionOptions options;
    ApplySettingsWord(word, options);
    options.fontFace = kFaces[data[4] % (sizeof kFaces / sizeof kFaces[0])];
    const std::size_t piece = 1 + data[5] % 40;
    std::u16string line;
    for (std::size_t i = 6; i < size; ++i) {
        line += kAlphabet[data[i] % kLetters];
    }

    layout->conversion.SetLongLinePiece(0);
    const ConversionResult whole = Convert(line, options, layout->stage);
    layout->conversion.SetLongLinePiece(piece);
    const ConversionResult pieces = Convert(line, options, layout->stage);
    if (pieces.text != whole.text || pieces.messages != whole.messages) {
        std::fprintf(stderr, "pieces of %zu differ from the whole line: settings 0x%08x, %s\n",
                     piece, word, Utf16ToUtf8(options.fontFace).c_str());
        std::abort();
    }
    return 0;
}
