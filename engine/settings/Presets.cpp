/*
 * Holds the built-in presets as settings words with their names and tooltips, and finds a preset's
 * index from a word or from text typed by a user. The index is what ties everything together: both
 * arrays share it, and both searches return it.
 */
#include "Presets.h"

#include <array>
#include <string>

#include "Utf8.h"

namespace tazu {

namespace {

// Positions are part of the interface: kFirstRunPreset and the number keys of FindPreset refer to
// them, and kPresetUses follows the same order. Moving a row means changing those too.
constexpr std::array<Preset, 7> kPresets{{
    {u"إعدادات عامة", 0x2030, "general"},
    {u"فلاش", 0x202032, "flash"},
    {u"3DS Max", 0x242032, "3dsmax"},
    {u"اوتوكاد - خط قياسي", 0x82030, "autocad-standard"},
    {u"اوتوكاد - كلمات مقلوبة", 0x282032, "autocad-reversed-words"},
    {u"اوتوكاد - حروف مقلوبة", 0x82029, "autocad-reversed-letters"},
    {u"اوتوكاد - قلب جزئي للحروف", 0x382032, "autocad-partial"},
}};

// The characters U+2066 and U+2069 isolate the escape pattern, so it reads left to right inside
// the Arabic sentence.
constexpr std::array<std::u16string_view, 7> kPresetUses{{
    u"للبرامج التي ترتب النص العربي من اليمين إلى اليسار بنفسها ولا تصل حروفه",
    u"للبرامج التي ترسم السطر حرفا بعد حرف من اليسار إلى اليمين: فلاش وAnimate وBlender "
    u"وImageMagick وmatplotlib",
    u"لثري دي ستوديو ماكس: مثل «فلاش» مع كتابة كل رمز بصيغة \u2066\\U+xxxx\u2069",
    u"لأوتوكاد مع خطوط ويندوز العادية: الترتيب المقروء مع الرموز بصيغة \u2066\\U+xxxx\u2069",
    u"لأوتوكاد إذا ظهرت الكلمات معكوسة، ولـLibreCAD مع خط .lff فيه أشكال العرض",
    u"لأوتوكاد إذا ظهرت الحروف معكوسة",
    u"لإصدارات أوتوكاد التي تعكس الحروف العربية وحدها",
}};

// Changes only A to Z, so the bytes of a UTF-8 Arabic name pass through untouched, whatever the
// locale.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

std::span<const Preset> Presets() {
    return kPresets;
}

std::span<const std::u16string_view> PresetUses() {
    return kPresetUses;
}

std::optional<std::size_t> PresetOfWord(SettingsWord word) {
    // Both words as the options they set, written back: one form for each set of options.
    const auto canonical = [](SettingsWord w) {
        // Fresh options for each word, so fields that the word does not set are equal on both
        // sides.
        ConversionOptions options;
        ApplySettingsWord(w, options);
        return ToSettingsWord(options);
    };
    const SettingsWord wanted = canonical(word);
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        if (canonical(kPresets[i].word) == wanted) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FindPreset(std::string_view key) {
    const std::string lower = AsciiLower(key);
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        // The number is compared as text, so "3" matches but "03" does not. Only the alias ignores
        // case: "3DSMAX" finds index 2, while "3ds max" matches neither the alias nor the name.
        if (key == std::to_string(i) || lower == kPresets[i].alias ||
            key == Utf16ToUtf8(kPresets[i].name)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace tazu
