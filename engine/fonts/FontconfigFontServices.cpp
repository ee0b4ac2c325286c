#include "FontconfigFontServices.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "Handles.h"
#include "MemoryFont.h"
#include "Utf8.h"

namespace tazu {

namespace {

using PatternPtr = Owned<FcPattern>;
using FontSetPtr = Owned<FcFontSet>;
using ObjectSetPtr = Owned<FcObjectSet>;
using ConfigPtr = Owned<FcConfig>;

Messages ErrorMessage(std::u16string text) {
    return {Message{MessageKind::Error, std::move(text)}};
}

std::u16string PatternFamily(FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) {
        return {};
    }
    return Utf8ToUtf16(reinterpret_cast<const char*>(family));
}

bool PatternHasFamily(FcPattern* font, std::u16string_view face) {
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (SameFaceName(Utf8ToUtf16(reinterpret_cast<const char*>(family)), face)) {
            return true;
        }
    }
    return false;
}

int PatternInteger(FcPattern* font, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(font, object, 0, &value) != FcResultMatch) {
        return fallback;
    }
    return value;
}

class FontconfigFontServices final : public FontServices {
  public:
    explicit FontconfigFontServices(ConfigPtr config) : config_(std::move(config)) {}

    std::vector<FontFamily> ArabicFamilies() override {
        std::shared_lock lock(FontconfigConfigurationLock());
        PatternPtr pattern(FcPatternCreate());
        FcLangSet* arabic = FcLangSetCreate();
        FcLangSetAdd(arabic, reinterpret_cast<const FcChar8*>("ar"));
        FcPatternAddLangSet(pattern.get(), FC_LANG, arabic);
        FcLangSetDestroy(arabic);
        ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr));
        FontSetPtr fonts(FcFontList(config_.get(), pattern.get(), objects.get()));

        std::vector<FontFamily> families;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FontFamily family{PatternFamily(font), 0};
            if (family.face.empty()) {
                continue;
            }
            FcChar8* format = nullptr;
            if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::string_view(reinterpret_cast<const char*>(format)) == "TrueType") {
                family.fontType = kTrueTypeFontType;
            }
            families.push_back(std::move(family));
        }
        std::sort(families.begin(), families.end(), [](const FontFamily& a, const FontFamily& b) {
            if (a.face != b.face) {
                return FaceNameLess(a.face, b.face);
            }
            return a.fontType > b.fontType;  // a TrueType member first, so it is the one kept
        });
        families.erase(
            std::unique(families.begin(), families.end(),
                        [](const FontFamily& a, const FontFamily& b) { return a.face == b.face; }),
            families.end());
        return families;
    }

    FontResult MakeFont(std::u16string_view face, int cellHeight, FontQuality) override {
        if (face.empty()) {
            return {nullptr, ErrorMessage(u"No font face given")};
        }
        if (cellHeight <= 0) {
            return {nullptr, ErrorMessage(u"Invalid font size")};
        }
        const std::string faceUtf8 = Utf16ToUtf8(face);
        std::shared_lock lock(FontconfigConfigurationLock());
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
        ObjectSetPtr objects(
            FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr));
        FontSetPtr fonts(FcFontList(config_.get(), pattern.get(), objects.get()));

        // The regular style: upright first, then normal width, then normal weight.
        FcPattern* best = nullptr;
        std::tuple<bool, int, int, std::string> bestKey;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcChar8* file = nullptr;
            if (!PatternHasFamily(font, face) ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            std::tuple key{
                PatternInteger(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN,
                std::abs(PatternInteger(font, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL),
                std::abs(PatternInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR),
                std::string(reinterpret_cast<const char*>(file))};
            if (best == nullptr || key < bestKey) {
                best = font;
                bestKey = std::move(key);
            }
        }
        if (best == nullptr) {
            return {nullptr,
                    ErrorMessage(u"The font \"" + std::u16string(face) + u"\" is not installed")};
        }

        const std::string& path = std::get<3>(bestKey);
        const int index = PatternInteger(best, FC_INDEX, 0) & 0xFFFF;
        fonts.reset();
        lock.unlock();
        // Read whole rather than mapped: a font file rewritten or cut short while the program
        // runs must not change or break a font made from it.
        FontDataResult read = ReadFontFile(path);
        if (!read.data) {
            return {nullptr, ErrorMessage(u"The font file of \"" + std::u16string(face) +
                                          u"\" cannot be read: " + Utf8ToUtf16(path))};
        }
        return MakeFontFromData(std::move(read.data), static_cast<unsigned>(index),
                                std::u16string(face), cellHeight, path);
    }

    std::optional<std::u16string> DefaultArabicFamily() override {
        const std::shared_lock lock(FontconfigConfigurationLock());
        PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ar")));
        if (!pattern) {
            return std::nullopt;
        }
        FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        PatternPtr match(FcFontMatch(config_.get(), pattern.get(), &result));
        FcLangSet* langs = nullptr;
        if (!match || FcPatternGetLangSet(match.get(), FC_LANG, 0, &langs) != FcResultMatch ||
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ar")) != FcLangEqual) {
            return std::nullopt;
        }
        std::u16string family = PatternFamily(match.get());
        if (family.empty()) {
            return std::nullopt;
        }
        return family;
    }

  private:
    ConfigPtr config_;  // null: fontconfig's current configuration
};

}  // namespace

std::unique_ptr<FontServices> MakeFontconfigFontServices() {
    return std::make_unique<FontconfigFontServices>(nullptr);
}

std::unique_ptr<FontServices> MakeFontconfigFontServices(
    const std::vector<std::string>& directories) {
    ConfigPtr config(FcConfigCreate());
    for (const std::string& directory : directories) {
        FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(directory.c_str()));
    }
    return std::make_unique<FontconfigFontServices>(std::move(config));
}

std::shared_mutex& FontconfigConfigurationLock() {
    static std::shared_mutex lock;
    return lock;
}

std::unique_ptr<FontServices> MakeSystemFontServices() {
    return MakeFontconfigFontServices();
}

}  // namespace tazu
