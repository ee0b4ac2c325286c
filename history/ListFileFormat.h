// The list file's bytes: UTF-16 little-endian after a byte-order mark, eight CR LF lines per
// history row (header, text length, text, font, size, justification width, tab width,
// settings).
// Composing and parsing only; opening, sizing and replacing files is ListFile.h's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryEntry.h"

namespace tazu {

inline constexpr std::uintmax_t kMaxListFileBytes = 10 * 1024 * 1024;

// Leading blanks, one optional sign, then the leading digits; a text without digits gives 0.
// Values past the 64-bit range saturate.
std::int64_t ReadDecimal(std::u16string_view text);

// The same reading taken as a 32-bit value, as settings words and the number boxes hold it.
std::uint32_t ReadDecimal32(std::u16string_view text);

// The bytes of entry `number` (counted from 1), ready for one write.
std::string ComposeListEntry(const HistoryEntry& entry, std::size_t number);

// A whole file: the byte-order mark FF FE, then every entry from the top row.
std::string ComposeListFile(std::span<const HistoryEntry> rows);

// The length in bytes of ComposeListFile(rows), found without composing it.
std::uintmax_t ListFileSize(std::span<const HistoryEntry> rows);

// The first line of every entry begins with this.
inline constexpr std::u16string_view kEntryHeaderStart = u"----- encode ";

// Whether decoded content begins the way the writer begins a list: with nothing at all, or
// (past any empty lines) with an entry's header. Notes, or bytes that are no list, do not.
bool BeginsLikeAList(std::u16string_view content);

// The file's content as code units: the first two bytes skipped whatever they hold, an odd
// last byte dropped, and the content ending before the first U+0000.
std::u16string DecodeListContent(std::string_view bytes);

// The content cut before its first U+0000.
std::u16string_view ContentBeforeNul(std::u16string_view units);

// Appends the content's rows to `rows`. False on a format error (a negative length, or a
// text running past the end); the rows read before it are appended all the same. An entry
// cut off after its text ends the parse without error, its missing fields left empty.
// `completeRows`, when given, is set to the number of rows appended whose every line was
// read up to its CR LF: the rows to keep when the content was cut by damage.
bool ParseListContent(std::u16string_view content, std::vector<HistoryEntry>& rows,
                      std::size_t* completeRows = nullptr);

}  // namespace tazu
