// Reading and writing an OpenType name table (formats 0 and 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazu {

struct NameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t nameId = 0;
    std::string bytes;
};

struct NameTable {
    std::vector<NameRecord> records;
    std::vector<std::string> languageTags;  // format 1 only
    bool format1 = false;
};

// The records (and the language tags of format 1) of the name table `bytes`; what lies
// past its end is read as empty.
NameTable ReadNameTable(std::string_view bytes);

// The table of `names`, its records sorted and equal strings stored once; none when it
// does not fit the table's 16-bit offsets.
std::optional<std::string> WriteNameTable(NameTable names);

// `text` as the UTF-16BE bytes of a Unicode or Windows name record.
std::string Utf16BigEndian(std::u16string_view text);

}  // namespace tazu
