/*
 * Turns the bytes of a name table into records that own their strings, and such records back into
 * bytes. Reading keeps the records in file order and stops at a cut-off one; writing sorts them,
 * pools their strings and fails if the result is too large. Utf16BigEndian encodes text for a
 * record's bytes.
 */
#include "NameTable.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "BigEndian.h"

namespace tazu {

NameTable ReadNameTable(std::string_view bytes) {
    const TableReader table(bytes);
    NameTable names;
    const unsigned count = table.U16(2);
    const std::size_t storage = table.U16(4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t r = 6 + 12 * std::size_t(i);
        // The count may promise more records than the table holds; those read so far are kept.
        if (!table.Has(r, 12)) {
            break;
        }
        NameRecord record{table.U16(r), table.U16(r + 2), table.U16(r + 4), table.U16(r + 6), {}};
        record.bytes = std::string(table.Bytes(storage + table.U16(r + 10), table.U16(r + 8)));
        names.records.push_back(std::move(record));
    }
    if (table.U16(0) == 1) {
        names.format1 = true;
        // The language tags follow the declared number of records, even if fewer were read.
        const std::size_t tags = 6 + 12 * std::size_t(count);
        const unsigned tagCount = table.U16(tags);
        for (unsigned i = 0; i < tagCount; ++i) {
            const std::size_t r = tags + 2 + 4 * std::size_t(i);
            names.languageTags.emplace_back(table.Bytes(storage + table.U16(r + 2), table.U16(r)));
        }
    }
    return names;
}

std::optional<std::string> WriteNameTable(NameTable names) {
    std::sort(names.records.begin(), names.records.end(),
              [](const NameRecord& a, const NameRecord& b) {
                  return std::tie(a.platform, a.encoding, a.language, a.nameId) <
                         std::tie(b.platform, b.encoding, b.language, b.nameId);
              });
    std::string storage;
    std::map<std::string, std::size_t> stored;  // equal strings are stored once
    // Gives a string's offset in the storage, appending it only when new: "ab", "cd", "ab" get 0,
    // 2, 0.
    auto store = [&](const std::string& bytes) {
        auto [it, added] = stored.emplace(bytes, storage.size());
        if (added) {
            storage += bytes;
        }
        return it->second;
    };
    const std::size_t count = names.records.size();
    const std::size_t tagCount = names.format1 ? names.languageTags.size() : 0;
    // Three records put the storage at 6 + 36 = 42 in format 0, or at 48 in format 1 with one tag.
    const std::size_t storageOffset = 6 + 12 * count + (names.format1 ? 2 + 4 * tagCount : 0);
    std::string out;
    PutU16(out, names.format1 ? 1 : 0);
    PutU16(out, static_cast<unsigned>(count));
    PutU16(out, static_cast<unsigned>(storageOffset));
    for (const NameRecord& record : names.records) {
        PutU16(out, record.platform);
        PutU16(out, record.encoding);
        PutU16(out, record.language);
        PutU16(out, record.nameId);
        PutU16(out, static_cast<unsigned>(record.bytes.size() & 0xFFFF));
        PutU16(out, static_cast<unsigned>(store(record.bytes) & 0xFFFF));
    }
    if (names.format1) {
        PutU16(out, static_cast<unsigned>(tagCount));
        for (const std::string& tag : names.languageTags) {
            PutU16(out, static_cast<unsigned>(tag.size() & 0xFFFF));
            PutU16(out, static_cast<unsigned>(store(tag) & 0xFFFF));
        }
    }
    // Checked last, when the storage is complete. Every length and offset written is at most the
    // storage's size, so none was cut by the 0xFFFF masks in a table that passes.
    if (count > 0xFFFF || storageOffset > 0xFFFF || storage.size() > 0xFFFF) {
        return std::nullopt;
    }
    return out + storage;
}

std::string Utf16BigEndian(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        PutU16(out, c);
    }
    return out;
}

}  // namespace tazu
