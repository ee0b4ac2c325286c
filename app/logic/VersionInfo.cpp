/*
 * Builds the program's version record once from TAZU_VERSION and looks up strings in it by key. A
 * lookup derives a block name from the record's translation bytes, finds the string block of that
 * name and then searches its values. When the translation is not exactly one entry, the user's
 * language takes its place, which the locale functions derive from the environment.
 */
#include "VersionInfo.h"

#include <cstdio>
#include <cstdlib>

namespace tazu {
namespace {

// Joining with u"" turns the macro's literal into a char16_t string. TAZU_VERSION must stay an
// unprefixed string literal, since sscanf below reads it as a narrow one.
constexpr char16_t kVersion[] = u"" TAZU_VERSION;

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Folds A to Z only; other characters must match exactly.
    auto lower = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Upper-case hex padded with zeros: Hex(0x4, 2) is "04". The value must fit into `digits`, because
// only that many characters are copied, and `digits` must stay below the buffer's 16.
std::u16string Hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return std::u16string(buffer, buffer + digits);
}

VersionRecord MakeProgramRecord() {
    VersionRecord r;
    // TAZU_VERSION is "a.b.c.d"; the fixed part carries the same four numbers.
    int parts[4] = {};
    // Parts that are not parsed stay 0, so "1.2" would give 1, 2, 0, 0.
    std::sscanf(TAZU_VERSION, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    for (int i = 0; i < 4; ++i) {
        r.fileVersion[i] = r.productVersion[i] = static_cast<std::uint16_t>(parts[i]);
    }
    // This name has to agree with the translation bytes set below, or lookups in the program's
    // record find no block.
    r.stringBlocks.push_back({u"040904e4",
                              {
                                  {u"CompanyName", u"فيلمورا"},
                                  {u"FileDescription", u"تازو - اكتب بالعربية"},
                                  {u"FileVersion", kVersion},
                                  {u"InternalName", u"tazu"},
                                  {u"LegalCopyright", u"© فيلمورا. جميع الحقوق محفوظة."},
                                  {u"OriginalFilename", u"tazu"},
                                  {u"ProductName", u"تازو"},
                                  {u"ProductVersion", kVersion},
                              }});
    r.translation = {0x09, 0x04, 0xE4, 0x04};  // language 0x0409, code page 0x04E4
    return r;
}

}  // namespace

const VersionRecord& ProgramVersionRecord() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const VersionRecord record = MakeProgramRecord();
    return record;
}

std::u16string GetVersionInfoString(std::u16string_view key) {
    return GetVersionInfoString(&ProgramVersionRecord(), key, UserDefaultLanguageId());
}

std::u16string GetVersionInfoString(const VersionRecord* record, std::u16string_view key,
                                    std::uint16_t userLanguage) {
    if (record == nullptr) {
        return {};
    }
    std::u16string blockName;
    if (record->translation.size() == 4) {
        const std::uint8_t* t = record->translation.data();
        // The bytes 09 04 E4 04 give language 0x0409 and code page 0x04E4, hence the name
        // "040904E4", which matches the block "040904e4" because case is ignored.
        const unsigned language = t[0] | (t[1] << 8);
        const unsigned codePage = t[2] | (t[3] << 8);
        blockName = Hex(language >> 8, 2) + Hex(language & 0xFF, 2) + Hex(codePage >> 8, 2) +
                    Hex(codePage & 0xFF, 2);
    } else {
        // Used for an empty translation and also for one with several entries. User language
        // 0x0401 gives "040104B0".
        blockName = Hex(userLanguage, 4) + u"04B0";
    }
    for (const VersionStringBlock& block : record->stringBlocks) {
        if (!EqualIgnoringAsciiCase(block.name, blockName)) {
            continue;
        }
        for (const auto& [name, value] : block.values) {
            // Unlike the block name, the key is compared with regard to case.
            if (name == key) {
                return value;
            }
        }
        // The first block with the right name decides; a later one of the same name is not
        // searched.
        return {};
    }
    return {};
}

std::uint16_t LanguageIdFromLocaleName(std::string_view localeName) {
    // Primary language ids; the sub-language is the platform's default one (1).
    struct Language {
        std::string_view code;
        std::uint16_t primary;
    };
    static constexpr Language kLanguages[] = {
        {"ar", 0x01}, {"de", 0x07}, {"en", 0x09}, {"es", 0x0A}, {"fa", 0x29}, {"fr", 0x0C},
        {"he", 0x0D}, {"it", 0x10}, {"ru", 0x19}, {"tr", 0x1F}, {"ur", 0x20},
    };
    // Cuts off territory, encoding and modifier: "ar_EG.UTF-8" becomes "ar", which yields (1 <<
    // 10) | 0x01 = 0x0401. Without any of these separators the whole name is the code.
    const std::string_view code = localeName.substr(0, localeName.find_first_of("_.@"));
    for (const Language& l : kLanguages) {
        if (l.code == code) {
            return static_cast<std::uint16_t>((1 << 10) | l.primary);
        }
    }
    return 0x0409;
}

std::uint16_t UserDefaultLanguageId() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty decides, even if its locale is unknown; the
        // later ones are then not tried.
        if (value != nullptr && *value != '\0') {
            return LanguageIdFromLocaleName(value);
        }
    }
    return 0x0409;
}

std::string ProgramVersionString() {
    const std::u16string v = GetVersionInfoString(u"FileVersion");
    return std::string(v.begin(), v.end());  // digits and full stops only
}

}  // namespace tazu
