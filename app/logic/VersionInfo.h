// The program's version record and GetVersionInfoString, which reads one of its strings
// by key the way the platform's version resource is queried: through the translation
// list to a string block, block names matched without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tazu {

struct VersionStringBlock {
    std::u16string name;  // four hex digits of language, four of code page: "040904e4"
    std::vector<std::pair<std::u16string, std::u16string>> values;
};

struct VersionRecord {
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::vector<VersionStringBlock> stringBlocks;
    // The raw value of "\VarFileInfo\Translation": 4 bytes per entry, each a
    // little-endian word with the language in its low and the code page in its high half.
    std::vector<std::uint8_t> translation;
};

// The record compiled into the program.
const VersionRecord& ProgramVersionRecord();

// The string under `key` in the program's record, or "" when there is none.
std::u16string GetVersionInfoString(std::u16string_view key);

// The same lookup on any record (none = no record at all), with the user's default
// language given, so every path of the lookup can be exercised.
std::u16string GetVersionInfoString(const VersionRecord* record, std::u16string_view key,
                                    std::uint16_t userLanguage);

// The user's default language as a Windows language identifier, from the locale named
// by LC_ALL, LC_MESSAGES or LANG (0x0409 when none is set or it is not known).
std::uint16_t UserDefaultLanguageId();
std::uint16_t LanguageIdFromLocaleName(std::string_view localeName);

// FileVersion of the program as plain ASCII, for the converter's --version.
std::string ProgramVersionString();

}  // namespace tazu
