/*
 * Turns history rows into the bytes of a list file and back, without touching a file itself.
 * Composing writes lines of little-endian code units, and a separate size calculation mirrors that
 * layout so that a caller can check the length first. Parsing runs a line reader over the decoded
 * units twice, once to count the rows and once to fill them. A row's text may hold line breaks of
 * its own, so it is taken by its stored length, while the other fields end at the next CR.
 */
#include "ListFileFormat.h"

#include <algorithm>
#include <limits>

namespace tazu {

namespace {

constexpr char16_t kCr = u'\r';

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Low byte first: U+0627 gives 27 06. Surrogate pairs need no special care, since their two units
// are simply written one after the other.
void AppendUnits(std::string& bytes, std::u16string_view units) {
    for (char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
}

void AppendAscii(std::string& bytes, std::string_view ascii) {
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
}

void AppendLine(std::string& bytes, std::u16string_view line) {
    AppendUnits(bytes, line);
    AppendAscii(bytes, "\r\n");
}

void AppendNumberLine(std::string& bytes, std::uint64_t number) {
    AppendAscii(bytes, std::to_string(number));
    AppendAscii(bytes, "\r\n");
}

// Reads the content line by line; `p` may pass the end, which then means "no more lines".
class LineReader {
  public:
    explicit LineReader(std::u16string_view content) : content_(content) {}

    bool AtEnd() const { return p_ >= content_.size(); }

    void SkipEmptyLines() {
        // An empty line is known by a CR at the position. The character after it is skipped
        // unchecked, so a lone CR at the end leaves `p_` one past the size.
        while (p_ < content_.size() && content_[p_] == kCr) {
            p_ += 2;
        }
    }

    // The characters up to the next CR; the CR and the character after it are passed over.
    bool ReadLine(std::u16string_view& line) {
        if (AtEnd()) {
            return false;
        }
        std::size_t cr = content_.find(kCr, p_);
        if (cr == std::u16string_view::npos) {
            line = content_.substr(p_);
            p_ = content_.size();
        } else {
            line = content_.substr(p_, cr - p_);
            p_ = cr + 2;
        }
        // A CR that is the very last character does not count as an ended line, because its LF has
        // been cut off.
        lineEnded_ = cr != std::u16string_view::npos && cr + 1 < content_.size();
        return true;
    }

    // Whether the line read last ended with its CR LF rather than with the content.
    bool LineEnded() const { return lineEnded_; }

    // The `length` code units at the position, then the two characters after them, unread.
    bool ReadCounted(std::int64_t length, std::u16string_view& text) {
        // `p_` may lie past the end, so it is compared before the subtraction, which would
        // otherwise wrap round. The length is compared as 64 bits before it is narrowed to size_t.
        if (length < 0 || p_ > content_.size() ||
            static_cast<std::uint64_t>(length) > content_.size() - p_) {
            return false;
        }
        const auto n = static_cast<std::size_t>(length);
        text = content_.substr(p_, n);
        p_ += n + 2;
        return true;
    }

  private:
    std::u16string_view content_;
    std::size_t p_ = 0;
    bool lineEnded_ = false;
};

}  // namespace

std::int64_t ReadDecimal(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i] - u'0';
        // Tests for overflow before multiplying. At 922337203685477580 a further 7 gives exactly
        // the maximum, while an 8 lowers the limit to 922337203685477579 and the value sticks at
        // the maximum, where later digits leave it. Negating the maximum cannot overflow.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::uint32_t ReadDecimal32(std::u16string_view text) {
    // Keeps the low 32 bits: "-1" gives 4294967295 and "4294967296" gives 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ReadDecimal(text)));
}

std::string ComposeListEntry(const HistoryEntry& entry, std::size_t number) {
    std::string bytes;
    bytes.reserve(2 * (entry.text.size() + entry.font.size() + entry.size.size() +
                       entry.justifyWidth.size() + entry.tabWidth.size() + 64));
    AppendUnits(bytes, kEntryHeaderStart);
    AppendAscii(bytes, std::to_string(number));
    AppendAscii(bytes, "-----\r\n");
    // The length counts UTF-16 code units, not characters, which is also how the reader measures
    // the text.
    AppendNumberLine(bytes, entry.text.size());
    AppendLine(bytes, entry.text);
    AppendLine(bytes, entry.font);
    AppendLine(bytes, entry.size);
    AppendLine(bytes, entry.justifyWidth);
    AppendLine(bytes, entry.tabWidth);
    AppendNumberLine(bytes, entry.settings);
    return bytes;
}

std::string ComposeListFile(std::span<const HistoryEntry> rows) {
    std::string bytes = "\xFF\xFE";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bytes += ComposeListEntry(rows[i], i + 1);
    }
    return bytes;
}

namespace {

std::uintmax_t DecimalDigits(std::uintmax_t number) {
    std::uintmax_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

// Has to change together with ComposeListEntry, whose lines it adds up. One row with a text of 3
// units, the font "Arial", size "25", widths "0" and "8" and settings 0 takes 21 units for the
// header, 3 for the length, 12 + 10 for the five text lines and 3 for the settings: 49 units, so 2
// + 2 * 49 = 100 bytes.
std::uintmax_t ListFileSize(std::span<const HistoryEntry> rows) {
    constexpr std::uintmax_t kHeaderUnits = 13 + 7;  // "----- encode " and "-----\r\n"
    std::uintmax_t units = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HistoryEntry& row = rows[i];
        units += kHeaderUnits + DecimalDigits(i + 1);
        units += DecimalDigits(row.text.size()) + 2;
        units += row.text.size() + row.font.size() + row.size.size() + row.justifyWidth.size() +
                 row.tabWidth.size() + 5 * 2;
        units += DecimalDigits(row.settings) + 2;
    }
    return 2 + 2 * units;
}

bool BeginsLikeAList(std::u16string_view content) {
    std::size_t p = 0;
    while (p < content.size() && content[p] == kCr) {
        p += 2;
    }
    // The position is tested first because substr throws when it starts past the end.
    return p >= content.size() || content.substr(p).starts_with(kEntryHeaderStart);
}

std::u16string DecodeListContent(std::string_view bytes) {
    std::u16string units;
    if (bytes.size() < 2) {
        return units;
    }
    bytes.remove_prefix(2);
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended into the
        // high half.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == u'\0') {
            break;
        }
        units.push_back(unit);
    }
    return units;
}

std::u16string_view ContentBeforeNul(std::u16string_view units) {
    return units.substr(0, std::min(units.find(u'\0'), units.size()));
}

namespace {

// One pass over the content. Without `rows` it only counts the rows a pass with them would
// append, so that the real pass can reserve room once instead of growing as it goes.
// `complete` counts the rows whose settings line ended with its CR LF.
bool ParseRows(std::u16string_view content, std::vector<HistoryEntry>* rows, std::size_t& count,
               std::size_t& complete) {
    LineReader reader(content);
    std::u16string_view line;
    HistoryEntry counted;
    for (;;) {
        // Empty lines are skipped only before the header and before the length. After the text
        // they count as empty fields, so a row without a font still keeps its later fields in
        // place.
        reader.SkipEmptyLines();
        if (!reader.ReadLine(line)) {  // the header; what it says is not checked
            return true;
        }
        reader.SkipEmptyLines();
        if (!reader.ReadLine(line)) {
            return true;
        }
        std::u16string_view text;
        if (!reader.ReadCounted(ReadDecimal(line), text)) {
            return false;
        }
        ++count;
        // The counting pass has no row to fill, so its settings value goes to a scratch entry.
        HistoryEntry& row = rows != nullptr ? rows->emplace_back() : counted;
        if (rows != nullptr) {
            row.text.assign(text);
        }
        std::u16string_view fields[4];
        int fieldsRead = 0;
        while (fieldsRead < 4 && reader.ReadLine(fields[fieldsRead])) {
            ++fieldsRead;
        }
        if (rows != nullptr) {
            std::u16string* targets[4] = {&row.font, &row.size, &row.justifyWidth, &row.tabWidth};
            for (int i = 0; i < fieldsRead; ++i) {
                targets[i]->assign(fields[i]);
            }
        }
        if (fieldsRead < 4 || !reader.ReadLine(line)) {
            return true;
        }
        row.settings = ReadDecimal32(line);
        if (reader.LineEnded()) {
            ++complete;
        }
    }
}

}  // namespace

bool ParseListContent(std::u16string_view content, std::vector<HistoryEntry>& rows,
                      std::size_t* completeRows) {
    // Both passes take the same path through the content, so the count also fits when the parse
    // ends in an error. The counters restart for the second pass because ParseRows adds to them.
    std::size_t count = 0;
    std::size_t complete = 0;
    ParseRows(content, nullptr, count, complete);
    rows.reserve(rows.size() + count);
    count = 0;
    complete = 0;
    const bool parsed = ParseRows(content, &rows, count, complete);
    if (completeRows != nullptr) {
        *completeRows = complete;
    }
    return parsed;
}

}  // namespace tazu
