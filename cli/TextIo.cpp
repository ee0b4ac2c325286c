/*
 * Turns input bytes into UTF-16 text and text back into output bytes, in chunks, so that a long
 * text need not be held in each form at once. TextDecoder picks the encoding by the byte-order
 * mark, keeps a sequence cut at a chunk's end for the next chunk, and stops at the first invalid
 * one with its position. InputText goes through its source twice: Check validates and measures,
 * then Read decodes. PipelinePieces and ToPipelineText bring line ends to CR LF, or keep LF where
 * so set, and note the first style found, which FromPipelineText and OutputWriter::WriteLines can
 * put back.
 */
#include "TextIo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tazu::cli {

namespace {

// OutputWriter writes once 1 MiB has gathered; input is read 64 KiB at a time.
constexpr std::size_t kFlushSize = 1 << 20;
constexpr std::size_t kReadSize = 1 << 16;

// The length of the UTF-8 sequence that `lead` begins, 0 when no sequence begins so.
std::size_t Utf8LeadLength(unsigned char lead) {
    // C0 and C1 are left out because they could only begin overlong forms of U+0000 to U+007F, and
    // F5 upwards because it would pass U+10FFFF. A continuation byte gives 0 as well.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The code point of the complete sequence of `length` bytes at `p`, or nothing when it is
// not valid (a byte that does not continue it, an overlong form, a surrogate, past U+10FFFF).
std::optional<char32_t> Utf8Sequence(const unsigned char* p, std::size_t length) {
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            return std::nullopt;
        }
    }
    char32_t cp = 0;
    switch (length) {
        case 2:
            // No range check is needed, as a lead from C2 up gives at least U+0080. D8 A7 gives
            // (0x18 << 6) | 0x27, which is U+0627.
            return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3:
            cp = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // E0 80 AF, for example, would give U+002F, which has a one-byte form.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                return std::nullopt;
            }
            return cp;
        case 4:
            cp = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                 (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) {
                return std::nullopt;
            }
            return cp;
        default:
            return std::nullopt;
    }
}

// The code point of the three bytes at `p` when they are a valid sequence, else 0.
char32_t Utf8Three(const unsigned char* p) {
    // 0 can stand for failure because a valid sequence of three bytes is never below U+0800. The
    // caller makes sure that three bytes are there and that the lead is from E0 to EF.
    if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) {
        return 0;
    }
    const char32_t cp =
        (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : cp;
}

// Whether the bytes at `p`, fewer than their sequence needs, may still begin a valid one.
bool Utf8Prefix(const unsigned char* p, std::size_t available) {
    for (std::size_t k = 1; k < available; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            return false;
        }
    }
    if (available >= 2) {
        // The second byte alone can rule a sequence out: below A0 after E0 and below 90 after F0
        // it is overlong, above 9F after ED a surrogate, above 8F after F4 past U+10FFFF. Found
        // here, the error is reported now and not only once more bytes have come.
        const unsigned second = p[1];
        if ((p[0] == 0xE0 && second < 0xA0) || (p[0] == 0xED && second > 0x9F) ||
            (p[0] == 0xF0 && second < 0x90) || (p[0] == 0xF4 && second > 0x8F)) {
            return false;
        }
    }
    return true;
}

// The UTF-8 sequence at `p` that the fast paths leave (neither Basic Latin nor a valid
// two- or three-byte sequence), `available` bytes there: its length and code point, or
// nothing. `cut` says the bytes end inside a sequence that more bytes may still complete.
std::optional<char32_t> Utf8SequenceAt(const unsigned char* p, std::size_t available, bool atEnd,
                                       std::size_t& length, bool& cut) {
    length = Utf8LeadLength(p[0]);
    cut = false;
    if (length != 0 && length > available) {
        // At the end of the input nothing can complete the sequence, so a short one is then
        // invalid and not cut.
        cut = !atEnd && Utf8Prefix(p, available);
        return std::nullopt;
    }
    return length == 0 ? std::nullopt : Utf8Sequence(p, length);
}

const char kNulError[] = "contains a NUL character at ";

}  // namespace

// Gathers the text in the decoder itself, from where TakeText or Finish hands it over.
bool TextDecoder::Feed(std::string_view bytes) {
    return Feed(bytes, result_.text);
}

bool TextDecoder::Feed(std::string_view bytes, std::u16string& out) {
    // The first error stays: later bytes are ignored, and Finish reports it.
    if (!result_.error.empty()) {
        return false;
    }
    const std::size_t given = out.size();
    // Cuts out back to its length at the call, so that the caller does not get the valid beginning
    // of a failing chunk.
    const auto failed = [&] {
        out.resize(given);
        return false;
    };
    if (encoding_ == Encoding::Unknown) {
        pending_.append(bytes);
        // While fewer than three bytes have come, Start decides nothing and this returns true with
        // the bytes still pending. Once the encoding is known, the pending bytes without their
        // mark are decoded at once.
        return !Start(false) || DecodePending(false, out) || failed();
    }
    if (!pending_.empty()) {
        // A sequence cut at the end of the bytes before: completed by the first few of these,
        // so that the rest is decoded where it stands.
        const std::size_t before = pending_.size();
        // Four bytes complete any pending sequence: a UTF-8 one lacks at most three, and so does a
        // UTF-16 pair of which one byte is there.
        const std::size_t borrowed = std::min<std::size_t>(bytes.size(), 4);
        pending_.append(bytes.substr(0, borrowed));
        const std::uintmax_t at = offset_;
        if (!DecodePending(false, out)) {
            return failed();
        }
        const std::size_t taken = std::size_t(offset_ - at);
        if (taken < before) {  // still cut off: these bytes were too few
            pending_.append(bytes.substr(borrowed));
            return DecodePending(false, out) || failed();
        }
        // With D8 pending and A7 41 42 D8 B1 arriving, the borrowed bytes make D8 A7 41 42 D8.
        // Four of these are taken, one of them old, so three are removed here and D8 B1 is decoded
        // below. What pending_ still holds is a copy of bytes that are decoded there, so it is
        // dropped.
        bytes.remove_prefix(taken - before);
        pending_.clear();
    }
    const std::size_t used = Decode(bytes, false, out);
    if (!result_.error.empty()) {
        return failed();
    }
    offset_ += used;
    // What is left is a sequence cut at the end, three bytes at most.
    pending_.assign(bytes.substr(used));
    return true;
}

// offset_ moves only after a success, since Fail adds its index to the position at which these
// bytes begin. Feed also relies on that move to learn how many bytes were taken.
bool TextDecoder::DecodePending(bool atEnd, std::u16string& text) {
    const std::size_t used = Decode(pending_, atEnd, text);
    if (!result_.error.empty()) {
        return false;
    }
    pending_.erase(0, used);
    offset_ += used;
    return true;
}

DecodedText TextDecoder::Finish() {
    // Start(true) settles the encoding of an input shorter than three bytes, an empty one
    // included. The pending bytes are then decoded with nothing to follow, so a cut sequence
    // becomes an error.
    if (result_.error.empty() && (encoding_ != Encoding::Unknown || Start(true))) {
        DecodePending(true, result_.text);
    }
    if (!result_.error.empty()) {
        result_.text.clear();
    }
    pending_.clear();
    // The text and error are moved out, but the counters stay: InputText::Check reads them after
    // this call.
    return std::move(result_);
}

// Only the text is handed over. The pending bytes and the counters stay, so feeding can go on and
// later errors still name the right place.
void TextDecoder::TakeText(std::u16string& out) {
    out += result_.text;
    result_.text.clear();
}

std::size_t TextDecoder::LongestLine() const {
    // The difference is the length of the last line, which no line end has closed. The decoding
    // functions do not keep longest_ and lineStart_, so the result has a meaning only for a
    // decoder that measures.
    return std::size_t(std::max(longest_, units_ - lineStart_));
}

void TextDecoder::Fail(std::size_t at, std::uintmax_t units, std::string_view what,
                       std::string_view after) {
    // The column counts characters, so each surrogate pair since the line's start is taken off
    // once: after a single pair, 2 units less 1 pair plus 1 gives column 2. The units are passed
    // in because units_ is brought up to date only at the end of a chunk.
    const std::uintmax_t column = units - lineUnits_ - (pairs_ - linePairs_) + 1;
    result_.error = std::string(what) + "line " + std::to_string(lines_ + 1) + ", column " +
                    std::to_string(column) + " (byte " + std::to_string(offset_ + at) + ")" +
                    std::string(after);
}

bool TextDecoder::Start(bool atEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(pending_.data());
    const std::size_t n = pending_.size();
    if (n < 3 && !atEnd) {
        return false;  // a byte-order mark may still be arriving
    }
    std::size_t mark = 0;
    // FF and FE do not occur in valid UTF-8, so testing for these marks first cannot take a valid
    // UTF-8 text for UTF-16.
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        encoding_ = Encoding::Utf16Le;
        mark = 2;
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        encoding_ = Encoding::Utf16Be;
        mark = 2;
    } else {
        encoding_ = Encoding::Utf8;
        if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            mark = 3;  // a UTF-8 byte-order mark is dropped
        }
    }
    // The mark is counted in offset_, so that byte numbers in errors are those of the input as it
    // came.
    pending_.erase(0, mark);
    offset_ += mark;
    return true;
}

std::size_t TextDecoder::Decode(std::string_view bytes, bool atEnd, std::u16string& text) {
    if (measures_) {
        return encoding_ == Encoding::Utf8 ? MeasureUtf8(bytes, atEnd) : MeasureUtf16(bytes, atEnd);
    }
    // The text is made room for as many units as there are bytes, then cut back. Where the
    // room its owner reserved is too short for that, it is decoded apart and appended, so
    // that the text outgrows that room only by what the bytes decode to.
    std::u16string& to =
        text.capacity() - text.size() < bytes.size() && !text.empty() ? apart_ : text;
    // Emptied first because the decoding functions append to what they are given, and only the
    // text of these bytes may be added below.
    apart_.clear();
    const std::size_t used =
        encoding_ == Encoding::Utf8 ? DecodeUtf8(bytes, atEnd, to) : DecodeUtf16(bytes, atEnd, to);
    if (&to != &text && result_.error.empty()) {
        text += apart_;
    }
    return used;
}

// Returns how many bytes were used, fewer than given when a sequence is cut at their end. The text
// is made long enough for the worst case, filled through o, and cut to what was written on each
// way out.
std::size_t TextDecoder::DecodeUtf8(std::string_view bytes, bool atEnd, std::u16string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // No byte gives more than one code unit: the text grows once, by the bytes' count.
    const std::size_t start = text.size();
    text.resize(start + n);
    char16_t* const first = text.data() + start;
    char16_t* o = first;
    const auto fail = [&](std::string_view what, std::string_view after) {
        text.resize(start + std::size_t(o - first));
        Fail(i, units_ + std::uintmax_t(o - first), what, after);
        return i;
    };
    while (i < n) {
        const unsigned char b = p[i];
        // Arabic letters first, then Basic Latin but for LF, NUL and the controls below LF.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b > '\n' && b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
            // A 0 goes on to the slow path below, which finds the sequence invalid and reports it.
            if (const char32_t cp = Utf8Three(p + i)) {
                *o++ = static_cast<char16_t>(cp);
                i += 3;
                continue;
            }
        }
        if (b == '\n') {
            *o++ = b;
            ++i;
            ++lines_;
            // A line begins after its LF. Only LF counts for the line numbers in errors, so CR LF
            // is one line and a single CR none.
            lineUnits_ = units_ + std::uintmax_t(o - first);
            linePairs_ = pairs_;
            continue;
        }
        if (b != 0 && b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        if (b == 0) {
            // Basic Latin letters in UTF-16 have a zero byte each, so such a text without a mark
            // ends up here; hence the hint.
            return fail(kNulError, "; UTF-16 input needs a byte-order mark");
        }
        std::size_t length = 0;
        bool cut = false;
        const std::optional<char32_t> cp = Utf8SequenceAt(p + i, n - i, atEnd, length, cut);
        if (cut) {
            break;  // the rest of the sequence comes with the next bytes
        }
        if (!cp) {
            return fail("invalid UTF-8 at ", "");
        }
        if (*cp >= 0x10000) {
            // U+1F600 leaves v = 0xF600: its upper bits 0x3D give D83D, its lower ten bits 0x200
            // give DE00.
            const char32_t v = *cp - 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (v >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            ++pairs_;
        } else {
            *o++ = static_cast<char16_t>(*cp);
        }
        i += length;
    }
    text.resize(start + std::size_t(o - first));
    units_ += std::uintmax_t(o - first);
    return i;
}

// Must accept and refuse what DecodeUtf8 does and count the same units, since the second reading
// of an InputText expects what this one found. It makes no text, but also finds the longest line
// and whether there is a CR.
std::size_t TextDecoder::MeasureUtf8(std::string_view bytes, bool atEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::uintmax_t units = units_;
    const auto fail = [&](std::string_view what, std::string_view after) {
        Fail(i, units, what, after);
        return i;
    };
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            ++units;
            i += 2;
            continue;
        }
        // The bound is CR, not LF as in DecodeUtf8, because a CR also ends a line for the
        // measuring and must reach the branch below.
        if (b > '\r' && b < 0x80) {
            ++units;
            ++i;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF && i + 2 < n && Utf8Three(p + i) != 0) {
            ++units;
            i += 3;
            continue;
        }
        if (b == '\n' || b == '\r') {
            // In "ab\r\ncd" the CR closes a line of 2 units and the LF an empty one, so CR LF
            // needs no case of its own. The line end itself is counted in units but in no line.
            longest_ = std::max(longest_, units - lineStart_);
            lineStart_ = ++units;
            if (b == '\n') {
                ++lines_;
                lineUnits_ = units;
                linePairs_ = pairs_;
            } else {
                sawCr_ = true;
            }
            ++i;
            continue;
        }
        if (b != 0 && b < 0x80) {
            ++units;
            ++i;
            continue;
        }
        if (b == 0) {
            return fail(kNulError, "; UTF-16 input needs a byte-order mark");
        }
        std::size_t length = 0;
        bool cut = false;
        const std::optional<char32_t> cp = Utf8SequenceAt(p + i, n - i, atEnd, length, cut);
        if (cut) {
            break;  // the rest of the sequence comes with the next bytes
        }
        if (!cp) {
            return fail("invalid UTF-8 at ", "");
        }
        if (*cp >= 0x10000) {
            units += 2;
            ++pairs_;
        } else {
            ++units;
        }
        i += length;
    }
    units_ = units;
    return i;
}

namespace {

char16_t Utf16UnitAt(const unsigned char* p, bool bigEndian) {
    // Put together from single bytes, so that neither the machine's byte order nor the alignment
    // of p matters. In little-endian order 27 06 gives U+0627.
    const unsigned lo = p[bigEndian ? 1 : 0];
    const unsigned hi = p[bigEndian ? 0 : 1];
    return static_cast<char16_t>(lo | (hi << 8));
}

}  // namespace

// Works as DecodeUtf8 does and has the same duty to return the bytes used, with two bytes for each
// unit.
std::size_t TextDecoder::DecodeUtf16(std::string_view bytes, bool atEnd, std::u16string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const bool bigEndian = encoding_ == Encoding::Utf16Be;
    std::size_t i = 0;
    const std::size_t start = text.size();
    text.resize(start + n / 2);
    char16_t* const first = text.data() + start;
    char16_t* o = first;
    const auto fail = [&](std::string_view what, std::string_view after) {
        text.resize(start + std::size_t(o - first));
        Fail(i, units_ + std::uintmax_t(o - first), what, after);
        return i;
    };
    // A last odd byte is not used here: it waits for the next bytes or, at the end of the input,
    // is the error below.
    while (i + 1 < n) {
        const char16_t c = Utf16UnitAt(p + i, bigEndian);
        if (c == 0) {
            return fail(kNulError, "");
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair needs four bytes from i on. With fewer, the high half waits; at the end of
            // the input it falls to the error below, as it does when the unit after it is no low
            // half.
            if (i + 3 >= n) {
                if (!atEnd) {
                    break;  // its low half comes with the next bytes
                }
            } else if (const char16_t low = Utf16UnitAt(p + i + 2, bigEndian);
                       low >= 0xDC00 && low <= 0xDFFF) {
                *o++ = c;
                *o++ = low;
                ++pairs_;
                i += 4;
                continue;
            }
            return fail("invalid UTF-16 at ", ": a lone high surrogate");
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return fail("invalid UTF-16 at ", ": a lone low surrogate");
        }
        *o++ = c;
        i += 2;
        if (c == u'\n') {
            ++lines_;
            lineUnits_ = units_ + std::uintmax_t(o - first);
            linePairs_ = pairs_;
        }
    }
    text.resize(start + std::size_t(o - first));
    units_ += std::uintmax_t(o - first);
    // The loop stops early only while more bytes may come, so at the end a remainder can only be
    // one odd byte.
    if (atEnd && i < n) {
        result_.error = "invalid UTF-16: the last character is cut off (odd number of bytes)";
    }
    return i;
}

// Does for DecodeUtf16 what MeasureUtf8 does for DecodeUtf8; the checks and counts of each pair
// must stay alike.
std::size_t TextDecoder::MeasureUtf16(std::string_view bytes, bool atEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const bool bigEndian = encoding_ == Encoding::Utf16Be;
    std::size_t i = 0;
    std::uintmax_t units = units_;
    const auto fail = [&](std::string_view what, std::string_view after) {
        Fail(i, units, what, after);
        return i;
    };
    while (i + 1 < n) {
        const char16_t c = Utf16UnitAt(p + i, bigEndian);
        if (c == 0) {
            return fail(kNulError, "");
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= n) {
                if (!atEnd) {
                    break;  // its low half comes with the next bytes
                }
            } else if (const char16_t low = Utf16UnitAt(p + i + 2, bigEndian);
                       low >= 0xDC00 && low <= 0xDFFF) {
                units += 2;
                ++pairs_;
                i += 4;
                continue;
            }
            return fail("invalid UTF-16 at ", ": a lone high surrogate");
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return fail("invalid UTF-16 at ", ": a lone low surrogate");
        }
        i += 2;
        if (c == u'\n' || c == u'\r') {
            longest_ = std::max(longest_, units - lineStart_);
            // Increased first, so that the new line starts after the line end.
            lineStart_ = ++units;
            if (c == u'\n') {
                ++lines_;
                lineUnits_ = units;
                linePairs_ = pairs_;
            } else {
                sawCr_ = true;
            }
            continue;
        }
        ++units;
    }
    units_ = units;
    if (atEnd && i < n) {
        result_.error = "invalid UTF-16: the last character is cut off (odd number of bytes)";
    }
    return i;
}

DecodedText DecodeText(std::string_view bytes) {
    TextDecoder decoder;
    // The result can be ignored: a failure stays in the decoder and comes back from Finish, with
    // an empty text.
    decoder.Feed(bytes);
    return decoder.Finish();
}

// Takes one line end off the end and notes it in endsWithLineEnd, then writes the others as CR LF.
// "a\nb\n" becomes "a\r\nb" with the flag set and the style LF.
PipelineText ToPipelineText(std::u16string_view text) {
    PipelineText result;
    bool styleKnown = false;
    LineEnd finalLineEnd = LineEnd::Lf;
    if (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
        result.endsWithLineEnd = true;
        if (text.size() >= 2 && text.substr(text.size() - 2) == u"\r\n") {
            finalLineEnd = LineEnd::CrLf;
            text.remove_suffix(2);
        } else {
            finalLineEnd = text.back() == u'\r' ? LineEnd::Cr : LineEnd::Lf;
            text.remove_suffix(1);
        }
    }
    result.text.reserve(text.size() + text.size() / 16);
    const auto lineEnd = [&text](std::size_t from) {
        const auto found = std::find_if(text.begin() + std::ptrdiff_t(from), text.end(),
                                        [](char16_t c) { return c == u'\r' || c == u'\n'; });
        return found == text.end() ? std::u16string_view::npos : std::size_t(found - text.begin());
    };
    std::size_t start = 0;
    // The test allows start to equal the size, where the append adds nothing and the loop ends.
    // "a\n\n" gets there: without its last LF it is "a\n", and start becomes 2.
    while (start <= text.size()) {
        const std::size_t end = lineEnd(start);
        if (end == std::u16string_view::npos) {
            result.text.append(text.substr(start));
            break;
        }
        result.text.append(text.substr(start, end - start));
        result.text.append(u"\r\n");
        LineEnd found = LineEnd::Lf;
        start = end + 1;
        if (text[end] == u'\r') {
            if (start < text.size() && text[start] == u'\n') {
                found = LineEnd::CrLf;
                ++start;
            } else {
                found = LineEnd::Cr;
            }
        }
        if (!styleKnown) {
            result.lineEnd = found;
            styleKnown = true;
        }
    }
    if (!styleKnown) {
        // No line end was left inside, so the one taken off the end gives the style; without that
        // it is LF.
        result.lineEnd = finalLineEnd;
    }
    return result;
}

// Gives the same result as the overload above but works in the text's own buffer, so a text whose
// line ends are all CR LF is not copied.
PipelineText ToPipelineText(std::u16string&& text) {
    PipelineText result;
    LineEnd finalLineEnd = LineEnd::Lf;
    if (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
        result.endsWithLineEnd = true;
        if (text.size() >= 2 && text[text.size() - 2] == u'\r' && text.back() == u'\n') {
            finalLineEnd = LineEnd::CrLf;
            text.resize(text.size() - 2);
        } else {
            finalLineEnd = text.back() == u'\r' ? LineEnd::Cr : LineEnd::Lf;
            text.pop_back();
        }
    }
    // The style of the first line end, and how many stand alone (each grows by a unit).
    std::optional<LineEnd> first;
    std::size_t single = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // value_or keeps the first style once one is set; later line ends do not change it.
            first = first.value_or(LineEnd::CrLf);
            ++i;
        } else if (text[i] == u'\r' || text[i] == u'\n') {
            first = first.value_or(text[i] == u'\r' ? LineEnd::Cr : LineEnd::Lf);
            ++single;
        }
    }
    result.lineEnd = first.value_or(finalLineEnd);
    if (single > 0) {
        // Widened where it stands, from the end.
        std::size_t from = text.size();
        // "a\nb" has one single line end and grows from 3 units to 4. From the end, b goes to
        // index 3, LF to 2, CR to 1 and a stays at 0. The write index never falls below the read
        // index, so no unit is overwritten before it is read.
        std::size_t to = from + single;
        text.resize(to);
        while (from > 0) {
            const char16_t c = text[--from];
            if (c == u'\n' || c == u'\r') {
                if (c == u'\n' && from > 0 && text[from - 1] == u'\r') {
                    --from;
                }
                text[--to] = u'\n';
                text[--to] = u'\r';
            } else {
                text[--to] = c;
            }
        }
    }
    result.text = std::move(text);
    return result;
}

void PipelinePieces::Reserve(std::size_t units) {
    // Kept for Next as well, which gives the same room to the buffer that takes the place of
    // pending_.
    reserved_ = units;
    pending_.reserve(units);
}

void PipelinePieces::Add(std::u16string_view text) {
    pending_ += text;
}

// Returns false until enough text with a place to cut has gathered; the caller then adds more.
// Finish gives what remains.
bool PipelinePieces::Next(std::u16string& piece) {
    if (pending_.size() < size_) {
        return false;
    }
    // A cut goes after a line end that is followed by something else: so the line end is
    // not the text's last, a CR LF is never parted, and a run of line ends stays whole. The
    // last such place is looked for from the end, where it usually is.
    const auto lineEnd = [](char16_t c) { return c <= u'\r' && (c == u'\n' || c == u'\r'); };
    // Places searched in an earlier call are skipped. The search still goes down to index
    // scanned_, which compares the last old unit with the first new one, so a line end at the seam
    // is found.
    for (std::size_t i = pending_.size(); i-- > std::max<std::size_t>(scanned_, 1);) {
        if (lineEnd(pending_[i - 1]) && !lineEnd(pending_[i])) {
            cut_ = i;
            break;
        }
    }
    scanned_ = pending_.size();
    // A line longer than size_ has no place to cut yet and goes on growing with the next Add.
    if (cut_ == 0) {
        return false;
    }
    // The piece is made in the text's own buffer, and what follows it moved out into the
    // buffer the piece held: after a long line only a little of the text follows, and the
    // line is not copied.
    piece.reserve(std::max(reserved_, pending_.size() - cut_));
    // With "ab\ncd" pending and cut_ at 3, the piece first takes "cd". After the swap it holds the
    // whole text and is cut to "ab\n", while pending_ is left with "cd".
    piece.assign(pending_, cut_);
    std::swap(piece, pending_);
    piece.resize(cut_);
    if (keepsLf_) {
        firstLineEnd_ = LineEnd::Lf;  // the piece ends with its LF, which stands for CR LF
    } else {
        // This takes off the piece's last line end, which the cut guarantees, so CR LF is put back
        // below. Only the first piece sets the style, as it holds the first line end of the text.
        PipelineText text = ToPipelineText(std::move(piece));
        if (!firstLineEnd_) {
            firstLineEnd_ = text.lineEnd;
        }
        piece = std::move(text.text);
        piece += u"\r\n";
    }
    // The rest has been searched and holds no other place to cut, since the last one was taken.
    scanned_ -= cut_;
    cut_ = 0;
    return true;
}

// Converts the text after the last piece, or the whole text when it was too short for one. A style
// known from an earlier piece replaces the one found here, as this is not the text's beginning.
PipelineText PipelinePieces::Finish() {
    PipelineText text;
    if (keepsLf_) {
        text.text = std::move(pending_);
        text.endsWithLineEnd = !text.text.empty() && text.text.back() == u'\n';
        if (text.endsWithLineEnd) {
            text.text.pop_back();
        }
    } else {
        text = ToPipelineText(std::move(pending_));
    }
    if (firstLineEnd_) {
        text.lineEnd = *firstLineEnd_;
    }
    pending_ = {};
    scanned_ = 0;
    cut_ = 0;
    return text;
}

std::u16string FromPipelineText(std::u16string_view text, LineEnd lineEnd) {
    if (lineEnd == LineEnd::CrLf) {
        return std::u16string(text);
    }
    // Only CR LF pairs are replaced below; a CR or LF that stands alone is copied. The final line
    // end that ToPipelineText took off is not added here, so the caller must see to it.
    const char16_t single = lineEnd == LineEnd::Lf ? u'\n' : u'\r';
    std::u16string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            result.append(text.substr(start));
            return result;
        }
        result.append(text.substr(start, end - start));
        result += single;
        start = end + 2;
    }
}

std::u16string_view LineEndText(LineEnd lineEnd) {
    switch (lineEnd) {
        case LineEnd::CrLf:
            return u"\r\n";
        case LineEnd::Cr:
            return u"\r";
        case LineEnd::Lf:
            break;
    }
    return u"\n";
}

DecodedText ReadInputText(const std::string& path) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    const std::string name = standardInput ? "standard input" : "'" + path + "'";
    DecodedText result;
    if (file == nullptr) {
        result.error = "cannot open " + name + ": " + std::strerror(errno);
        return result;
    }
    TextDecoder decoder;
    std::string chunk(kReadSize, '\0');
    bool valid = true;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        // A read of 0 ends the loop without touching valid, so after it a false valid means bytes
        // that could not be decoded, and ferror is asked only otherwise.
        if (got == 0 || !(valid = decoder.Feed(std::string_view(chunk.data(), got)))) {
            break;
        }
    }
    const bool failed = valid && std::ferror(file) != 0;
    // Saved at once, as fclose may change errno.
    const int readErrno = errno;
    if (!standardInput) {
        std::fclose(file);
    }
    result = decoder.Finish();
    if (failed) {
        // The text that came before the failure is dropped, so that a text never comes with an
        // error.
        result.text.clear();
        result.error = "cannot read " + name + ": " + std::strerror(readErrno);
    } else if (!result.error.empty()) {
        result.error = name + ": " + result.error;
    }
    return result;
}

InputText::InputText(std::string path)
    : path_(std::move(path)), name_(path_ == "-" ? "standard input" : "'" + path_ + "'") {}

InputText::~InputText() {
    // Standard input is not closed, as it was not opened here.
    if (ownsFile_ && file_ != nullptr) {
        std::fclose(file_);
    }
    if (copy_ != nullptr) {
        std::fclose(copy_);
    }
}

bool InputText::Open() {
    if (path_ == "-") {
        file_ = stdin;
    } else {
        file_ = std::fopen(path_.c_str(), "rb");
        ownsFile_ = true;
        if (file_ == nullptr) {
            return false;
        }
    }
    struct stat status {};
    if (fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode) &&
        (start_ = ftello(file_)) >= 0) {
        return true;  // a file: read again from where it stood
    }
    // A negative start_ marks a source that can be read only once; Check then copies its bytes
    // while it reads them.
    start_ = -1;
    copy_ = std::tmpfile();  // a pipe or a device; without a file, kept in memory
    return true;
}

// Must succeed before Read is called, as it opens the source and leaves it at its beginning for
// the second reading. Returns an empty string on success, otherwise the message.
std::string InputText::Check() {
    if (!Open()) {
        return "cannot open " + name_ + ": " + std::strerror(errno);
    }
    // Checked and measured without being decoded: the text is made in the second reading.
    TextDecoder decoder(TextDecoder::Output::Measures);
    chunk_.resize(kReadSize);
    bool valid = true;
    bool kept = true;
    for (;;) {
        const std::size_t got = std::fread(chunk_.data(), 1, chunk_.size(), file_);
        if (got == 0) {
            break;
        }
        const std::string_view bytes(chunk_.data(), got);
        if (start_ < 0) {
            if (copy_ != nullptr) {
                // After a short write the copy is of no use, so nothing more is added to it. The
                // input is still checked to its end, and the failure is reported where the copy
                // would be read again.
                kept = kept && std::fwrite(bytes.data(), 1, bytes.size(), copy_) == bytes.size();
            } else {
                kept_.append(bytes);
            }
        }
        if (!(valid = decoder.Feed(bytes))) {
            break;
        }
    }
    const bool failed = valid && std::ferror(file_) != 0;
    const int readErrno = errno;
    const DecodedText result = decoder.Finish();
    if (failed) {
        return "cannot read " + name_ + ": " + std::strerror(readErrno);
    }
    if (!result.error.empty()) {
        return name_ + ": " + result.error;
    }
    units_ = decoder.Units();
    longestLine_ = decoder.LongestLine();
    onlyLf_ = !decoder.SawCr();
    // The copy is flushed before the seek so that a write which fails only then is noticed. Bytes
    // kept in memory need no step, since keptRead_ has not moved yet.
    const bool rewound =
        start_ >= 0        ? fseeko(file_, start_, SEEK_SET) == 0
        : copy_ != nullptr ? kept && std::fflush(copy_) == 0 && std::fseek(copy_, 0, SEEK_SET) == 0
                           : true;
    if (!rewound) {
        return "cannot read " + name_ + " again: " + std::strerror(errno);
    }
    return {};
}

// Takes the bytes from memory, from the copy or from the file itself, whichever Open and Check set
// up. 0 means the end or a failure, and only a failure sets error_.
std::size_t InputText::ReadBytes(std::string& chunk) {
    if (start_ < 0 && copy_ == nullptr) {
        const std::size_t got = std::min(chunk.size(), kept_.size() - keptRead_);
        std::copy_n(kept_.data() + keptRead_, got, chunk.data());
        keptRead_ += got;
        return got;
    }
    std::FILE* from = copy_ != nullptr ? copy_ : file_;
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
    if (got == 0 && std::ferror(from) != 0) {
        error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    }
    return got;
}

bool InputText::Read(std::u16string& text) {
    if (ended_) {
        return false;
    }
    chunk_.resize(kReadSize);
    const std::size_t got = ReadBytes(chunk_);
    // True can come with nothing added to the text, for instance when the input so far is shorter
    // than three bytes; only false ends the reading.
    if (got > 0 && decoder_.Feed(std::string_view(chunk_.data(), got), text)) {
        return true;
    }
    ended_ = true;
    // Finish can still give text: an input of two letters stays pending, as a mark might be
    // arriving, and is decoded here. That last text is returned with true, and the next call
    // returns false.
    const DecodedText result = decoder_.Finish();
    if (error_.empty() && !result.error.empty()) {
        error_ = name_ + " changed while it was read: " + result.error;
    }
    text += result.text;
    return !result.text.empty();
}

namespace {

// Writes `text` as UTF-8 from `o` on, each CR LF as `single` where that is not 0; returns
// where it ends. Room for three bytes a code unit is enough.
char* EncodeUtf8(std::u16string_view text, char16_t single, char* o) {
    // A unit gives at most three bytes, since the four bytes of a surrogate pair come from two
    // units. The caller must provide that room, as nothing is checked here.
    const std::size_t n = text.size();
    const char16_t* const t = text.data();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = t[i];
        if (c < 0x80) {
            if (c == u'\r' && single != 0 && i + 1 < n && t[i + 1] == u'\n') {
                c = single;
                ++i;
            }
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {  // the presentation forms among them
            o[0] = static_cast<char>(0xE0 | (c >> 12));
            o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<char>(0x80 | (c & 0x3F));
            o += 3;
            continue;
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        // A surrogate.
        if (c <= 0xDBFF && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the index moves on by one for
            // the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        // A half without its partner has no valid UTF-8 form, so the replacement character is
        // written, as EF BF BD.
        c = 0xFFFD;
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return o;
}

// The same in UTF-16 little-endian; two bytes a code unit.
char* EncodeUtf16Le(std::u16string_view text, char16_t single, char* o) {
    const std::size_t n = text.size();
    const char16_t* const t = text.data();
    for (std::size_t i = 0; i < n; ++i) {
        // Units are copied as they are, so a lone surrogate passes unchanged here, unlike in
        // EncodeUtf8.
        char16_t c = t[i];
        if (c == u'\r' && single != 0 && i + 1 < n && t[i + 1] == u'\n') {
            c = single;
            ++i;
        }
        *o++ = static_cast<char>(c & 0xFF);
        *o++ = static_cast<char>(c >> 8);
    }
    return o;
}

// The output buffer's room: a slice of text in its longest form on top of a full buffer.
constexpr std::size_t kSliceUnits = kFlushSize / 4;
// Encode starts a slice with at most kFlushSize - 1 bytes in the buffer. A slice has up to
// kSliceUnits + 1 units of three bytes each, so it adds at most 3 * kSliceUnits + 3; the 8 covers
// that extra unit. Encode checks no bounds, so these sizes must change together.
constexpr std::size_t kBufferSize = kFlushSize + 3 * kSliceUnits + 8;

}  // namespace

void AppendUtf8(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    // Made long enough for three bytes a unit, then cut back to what was written.
    out.resize(start + text.size() * 3);
    char* const end = EncodeUtf8(text, 0, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendUtf16Le(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 2);
    // With no line ends replaced, exactly two bytes a unit are written, so the size set above is
    // already right.
    EncodeUtf16Le(text, 0, out.data() + start);
}

OutputWriter::OutputWriter(std::FILE* stream, bool utf16)
    : stream_(stream), utf16_(utf16), buffer_(new char[kBufferSize]) {
    // The byte-order mark goes into the buffer at once, so it is written even when no text
    // follows.
    if (utf16_) {
        buffer_[used_++] = '\xFF';
        buffer_[used_++] = '\xFE';
    }
}

OutputWriter::~OutputWriter() {
    // A failure here cannot be reported; a caller that needs to know calls Flush before.
    Flush();
}

void OutputWriter::Write(std::u16string_view text) {
    Encode(text, 0);
}

void OutputWriter::WriteLines(std::u16string_view text, LineEnd lineEnd) {
    // 0 tells the encoders to leave CR LF as it is; the other two styles are one unit long, so the
    // first one is enough.
    Encode(text, lineEnd == LineEnd::CrLf ? 0 : LineEndText(lineEnd)[0]);
}

void OutputWriter::Encode(std::u16string_view text, char16_t single) {
    // A slice at a time, so that a long text is never held whole in its output form.
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), kSliceUnits);
        // This holds within one call only. A surrogate pair or CR LF divided between two calls is
        // seen as two separate units, so callers must not cut the text there.
        if (n < text.size() && ((text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) ||
                                (text[n - 1] == u'\r' && text[n] == u'\n'))) {
            ++n;  // a surrogate pair, or a CR LF, is never parted
        }
        char* const from = buffer_.get() + used_;
        const std::u16string_view slice = text.substr(0, n);
        used_ += std::size_t(
            (utf16_ ? EncodeUtf16Le(slice, single, from) : EncodeUtf8(slice, single, from)) - from);
        text.remove_prefix(n);
        if (used_ >= kFlushSize) {
            Flush();
        }
    }
}

bool OutputWriter::Flush() {
    if (used_ != 0 && !failed_) {
        // A failure stays: after it nothing more is written, and each later call returns false.
        failed_ = std::fwrite(buffer_.get(), 1, used_, stream_) != used_;
    }
    // Emptied after a failure as well, since Encode relies on the room this makes.
    used_ = 0;
    if (!failed_) {
        failed_ = std::fflush(stream_) != 0;
    }
    return !failed_;
}

}  // namespace tazu::cli
