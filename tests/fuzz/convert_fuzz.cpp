// libFuzzer target for the conversion pipeline with the layout stage in a real font: the
// input's first bytes give a settings word, the tab and justification widths (mostly
// within their ranges, sometimes anything at all) and the font size; the rest is the text
// as UTF-16. Every input must convert without a crash, undefined behaviour or a hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "Convert.h"
#include "FontServices.h"
#include "HarfBuzzScriptEngine.h"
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
    return 0;
}
