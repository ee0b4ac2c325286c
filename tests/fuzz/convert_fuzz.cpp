// libFuzzer target for the conversion pipeline with the layout stage in a real font: the
// input's first bytes give a settings word, the tab and justification widths (mostly
// within their ranges, sometimes anything at all) and the font size; the rest is the text
// as UTF-16. Every input must convert without a crash, undefined behaviour or a hang, and:
//   every letter and mark of the input comes out once: the table mode keeps them all in
//   their order, NUL included; the layout modes may reorder the Arabic ones, and lay a NUL
//   out as a blank, which they must say;
//   converting the input again gives the same text and messages: nothing one conversion
//   keeps (fonts, widths, shaping caches) changes the next;
//   where the font's character map has every character the layout is given (line breaks,
//   tabs and characters that draw nothing aside), no warning says that the font lacks one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "Convert.h"
#include "FontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "JoinedForms.h"
#include "LayoutConversion.h"
#include "SettingsWord.h"

namespace {

struct Layout {
    std::unique_ptr<tazu::FontServices> fonts = tazu::MakeSystemFontServices();
    tazu::HarfBuzzScriptEngine engine;
    tazu::LayoutConversion conversion{*fonts, engine};
    tazu::LayoutStage stage = conversion.Stage();
};

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// Within [low, high] unless `anything`, then the raw value.
std::int32_t Width(std::int32_t raw, std::int32_t low, std::int32_t high, bool anything) {
    if (anything) {
        return raw;
    }
    const auto span = static_cast<std::uint32_t>(high - low) + 1;
    return low + static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) % span);
}

// The letters and marks of `text` and its NULs, in their order, every presentation form
// and other compatibility character decomposed. Left out: tatweel, which justification
// adds, and what draws nothing, which shapers drop.
std::u32string LettersAndMarks(std::u16string_view text) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(error);
    const icu::UnicodeString source(false, text.data(), static_cast<std::int32_t>(text.size()));
    const icu::UnicodeString decomposed = nfkd->normalize(source, error);
    if (U_FAILURE(error)) {
        std::abort();
    }
    std::u32string kept;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        const std::int32_t category = U_GET_GC_MASK(c);
        const bool letterOrMark = (category & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
        if (c == 0 || (letterOrMark && c != 0x0640 && !tazu::IsDefaultIgnorable(char32_t(c)))) {
            kept += char32_t(c);
        }
    }
    return kept;
}

// The marks on one letter in any order: a pair of marks may come out as one form or two,
// in either order.
std::u32string MarksSorted(std::u32string text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && (U_GET_GC_MASK(UChar32(text[end])) & U_GC_M_MASK) != 0) {
            ++end;
        }
        std::sort(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end));
        i = end == i ? i + 1 : end;
    }
    return text;
}

// The Arabic letters and marks (and NULs) of `text`: what the layout must write back, each
// once; a character of another script may come out as a font draws it.
std::u32string ArabicOnly(const std::u32string& text) {
    std::u32string kept;
    for (const char32_t c : text) {
        UErrorCode error = U_ZERO_ERROR;
        if (c == 0 || uscript_getScript(UChar32(c), &error) == USCRIPT_ARABIC) {
            kept += c;
        }
    }
    return kept;
}

std::map<char32_t, int> Counted(const std::u32string& text) {
    std::map<char32_t, int> counts;
    for (const char32_t c : text) {
        ++counts[c];
    }
    return counts;
}

void Report(const char* what, const std::u32string& in, const std::u32string& out) {
    std::fprintf(stderr, "%s\n  in: ", what);
    for (const char32_t c : in) {
        std::fprintf(stderr, " %04X", unsigned(c));
    }
    std::fprintf(stderr, "\n  out:");
    for (const char32_t c : out) {
        std::fprintf(stderr, " %04X", unsigned(c));
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

void ReportText(const char* what, std::u16string_view in, std::u16string_view out) {
    std::u32string in32(in.begin(), in.end());
    std::u32string out32(out.begin(), out.end());
    Report(what, in32, out32);
}

// Whether the font's character map has every character of `text` that needs a glyph, as
// ICU tells the characters apart; a tab becomes blanks, which need the space.
bool DrawsEvery(const tazu::Font& font, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        if (U_IS_SURROGATE(c)) {
            return false;
        }
        if (c == u'\r' || c == u'\n' ||
            u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            continue;
        }
        if (!font.CharToGlyph(c == u'\t' ? U' ' : char32_t(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tazu;
    static Layout* layout = new Layout;  // kept for the whole run, as the program keeps it

    const auto word = Take<std::uint32_t>(data, size);
    const auto tab = Take<std::int32_t>(data, size);
    const auto justify = Take<std::int32_t>(data, size);
    const auto choices = Take<std::uint8_t>(data, size);
    ConversionOptions options;
    ApplySettingsWord(word, options);
    options.fontFace = (choices & 0x80) != 0 ? u"Amiri" : u"DejaVu Sans";
    options.fontSize = 10 + (choices & 0x3F) % 61;
    options.tabWidth = Width(tab, -1, kMaxTabWidth + 1, (choices & 0x40) != 0 && (tab & 1));
    options.justifyWidth =
        Width(justify, -1, kMaxJustifyWidth + 1, (choices & 0x40) != 0 && (justify & 1));

    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    const ConversionResult result = Convert(text, options, layout->stage);
    if (result.text.size() > std::size_t{1} << 28) {
        std::abort();
    }
    const ConversionResult again = Convert(text, options, layout->stage);
    if (again.text != result.text || again.messages != result.messages) {
        ReportText("converting the same input again gave another text or other messages",
                   result.text, again.text);
    }
    if (!result.ran || HasErrors(result.messages)) {
        return 0;
    }
    const std::shared_ptr<const Font>& font = layout->conversion.CurrentFont();
    const bool layoutFirst = options.conversionMode == ConversionMode::LayoutOnly ||
                             options.conversionMode == ConversionMode::LayoutThenTable;
    if (layoutFirst && font && DrawsEvery(*font, text) &&
        std::find(result.messages.begin(), result.messages.end(),
                  Message{MessageKind::Warning, MessageId::MissingGlyphs}) !=
            result.messages.end()) {
        ReportText("a warning said the font lacks a character it has", text, result.text);
    }
    std::u16string written = result.text;
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        // Every code unit, a half of a surrogate pair included, written as one escape.
        written.clear();
        for (std::size_t i = 0; i < result.text.size(); i += 7) {
            const std::optional<char16_t> unit = EscapedCodeUnitAt(result.text, i);
            if (!unit) {
                std::abort();
            }
            written += *unit;
        }
    }
    std::u32string in = LettersAndMarks(text);
    std::u32string out = LettersAndMarks(written);
    if (UsesLayout(options.conversionMode) && in.find(U'\0') != std::u32string::npos) {
        if (result.messages.empty()) {
            Report("a NUL was laid out without a word", in, out);
        }
        std::erase(in, U'\0');
        std::erase(out, U'\0');
    }
    if (options.conversionMode == ConversionMode::TableOnly && !options.bidiVisualOrder &&
        !options.partialLetterReversal) {
        if (MarksSorted(in) != MarksSorted(out)) {
            Report("the table conversion lost, added or moved a letter, a mark or a NUL", in, out);
        }
    } else if (Counted(ArabicOnly(in)) != Counted(ArabicOnly(out))) {
        Report("the conversion lost or added a letter, a mark or a NUL", in, out);
    }
    return 0;
}
