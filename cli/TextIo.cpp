#include "TextIo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tazu::cli {

namespace {

constexpr std::size_t kFlushSize = 1 << 20;
constexpr std::size_t kReadSize = 1 << 16;

// Moves a line and column on over `text`.
void Advance(std::u16string_view text, std::size_t& line, std::size_t& column) {
    const std::size_t lastLine = text.rfind(u'\n');
    if (lastLine != std::u16string_view::npos) {
        line += std::size_t(std::count(text.begin(), text.end(), u'\n'));
        column = 1;
        text.remove_prefix(lastLine + 1);
    }
    column += text.size() - std::size_t(std::count_if(text.begin(), text.end(), [](char16_t c) {
                  return c >= 0xDC00 && c <= 0xDFFF;
              }));
}

// "line 3, column 7 (byte 42)" for the character that starts at byte `offset`, whose
// text before it decoded to `before` after `line` and `column`.
std::string Position(std::size_t line, std::size_t column, std::u16string_view before,
                     std::uintmax_t offset) {
    Advance(before, line, column);
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
           std::to_string(offset) + ")";
}

// The length of the UTF-8 sequence that `lead` begins, 0 when no sequence begins so.
std::size_t Utf8LeadLength(unsigned char lead) {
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
            return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3:
            cp = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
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

// Whether the bytes at `p`, fewer than their sequence needs, may still begin a valid one.
bool Utf8Prefix(const unsigned char* p, std::size_t available) {
    for (std::size_t k = 1; k < available; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            return false;
        }
    }
    if (available >= 2) {
        const unsigned second = p[1];
        if ((p[0] == 0xE0 && second < 0xA0) || (p[0] == 0xED && second > 0x9F) ||
            (p[0] == 0xF0 && second < 0x90) || (p[0] == 0xF4 && second > 0x8F)) {
            return false;
        }
    }
    return true;
}

const char kNulError[] = "contains a NUL character at ";

}  // namespace

bool TextDecoder::Feed(std::string_view bytes) {
    if (!result_.error.empty()) {
        return false;
    }
    pending_.append(bytes);
    Decode(false);
    return result_.error.empty();
}

DecodedText TextDecoder::Finish() {
    if (result_.error.empty()) {
        Decode(true);
    }
    if (!result_.error.empty()) {
        result_.text.clear();
    }
    pending_.clear();
    return std::move(result_);
}

void TextDecoder::Fail(std::size_t at, std::string_view what, std::string_view after) {
    result_.error = std::string(what) +
                    Position(takenLine_, takenColumn_, result_.text, offset_ + at) +
                    std::string(after);
}

void TextDecoder::TakeText(std::u16string& out) {
    Advance(result_.text, takenLine_, takenColumn_);
    out += result_.text;
    result_.text.clear();
}

void TextDecoder::Decode(bool atEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(pending_.data());
    const std::size_t n = pending_.size();
    std::size_t i = 0;
    if (encoding_ == Encoding::Unknown) {
        if (n < 3 && !atEnd) {
            return;  // a byte-order mark may still be arriving
        }
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
            encoding_ = Encoding::Utf16Le;
            i = 2;
        } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
            encoding_ = Encoding::Utf16Be;
            i = 2;
        } else {
            encoding_ = Encoding::Utf8;
            if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
                i = 3;  // a UTF-8 byte-order mark is dropped
            }
        }
    }
    std::u16string& text = result_.text;
    if (encoding_ == Encoding::Utf8) {
        // No byte gives more than one code unit: the text grows once, by the bytes' count.
        const std::size_t start = text.size();
        text.resize(start + (n - i));
        char16_t* const first = text.data() + start;
        char16_t* o = first;
        const auto fail = [&](std::string_view what, std::string_view after) {
            text.resize(start + std::size_t(o - first));
            Fail(i, what, after);
        };
        while (i < n) {
            const unsigned char b = p[i];
            if (b >= 0x01 && b < 0x80) {
                *o++ = b;
                ++i;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
                i += 2;
                continue;
            }
            if (b == 0) {
                fail(kNulError, "; UTF-16 input needs a byte-order mark");
                return;
            }
            const std::size_t length = Utf8LeadLength(b);
            if (length != 0 && i + length > n) {
                if (!atEnd && Utf8Prefix(p + i, n - i)) {
                    break;  // the rest of the sequence comes with the next bytes
                }
                fail("invalid UTF-8 at ", "");
                return;
            }
            const std::optional<char32_t> cp =
                length == 0 ? std::nullopt : Utf8Sequence(p + i, length);
            if (!cp) {
                fail("invalid UTF-8 at ", "");
                return;
            }
            if (*cp >= 0x10000) {
                const char32_t v = *cp - 0x10000;
                *o++ = static_cast<char16_t>(0xD800 + (v >> 10));
                *o++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            } else {
                *o++ = static_cast<char16_t>(*cp);
            }
            i += length;
        }
        text.resize(start + std::size_t(o - first));
    } else {
        const bool bigEndian = encoding_ == Encoding::Utf16Be;
        const auto unitAt = [&](std::size_t k) {
            const unsigned lo = p[k + (bigEndian ? 1 : 0)];
            const unsigned hi = p[k + (bigEndian ? 0 : 1)];
            return static_cast<char16_t>(lo | (hi << 8));
        };
        while (i + 1 < n) {
            const char16_t c = unitAt(i);
            if (c == 0) {
                Fail(i, kNulError, "");
                return;
            }
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 3 >= n) {
                    if (!atEnd) {
                        break;  // its low half comes with the next bytes
                    }
                } else if (const char16_t low = unitAt(i + 2); low >= 0xDC00 && low <= 0xDFFF) {
                    text.push_back(c);
                    text.push_back(low);
                    i += 4;
                    continue;
                }
                Fail(i, "invalid UTF-16 at ", ": a lone high surrogate");
                return;
            }
            if (c >= 0xDC00 && c <= 0xDFFF) {
                Fail(i, "invalid UTF-16 at ", ": a lone low surrogate");
                return;
            }
            text.push_back(c);
            i += 2;
        }
        if (atEnd && i < n) {
            result_.error = "invalid UTF-16: the last character is cut off (odd number of bytes)";
            return;
        }
    }
    pending_.erase(0, i);
    offset_ += i;
}

DecodedText DecodeText(std::string_view bytes) {
    TextDecoder decoder;
    decoder.Feed(bytes);
    return decoder.Finish();
}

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
        result.lineEnd = finalLineEnd;
    }
    return result;
}

void PipelinePieces::Add(std::u16string_view text) {
    pending_ += text;
}

bool PipelinePieces::Next(std::u16string& piece) {
    if (pending_.size() < size_) {
        return false;
    }
    // A cut goes after a line end that is followed by something else: so the line end is
    // not the text's last, a CR LF is never parted, and a run of line ends stays whole.
    for (std::size_t i = std::max<std::size_t>(scanned_, 1); i < pending_.size(); ++i) {
        const char16_t before = pending_[i - 1];
        const char16_t c = pending_[i];
        if ((before == u'\n' || before == u'\r') && c != u'\n' && c != u'\r') {
            cut_ = i;
        }
    }
    scanned_ = pending_.size();
    if (cut_ == 0) {
        return false;
    }
    PipelineText text = ToPipelineText(std::u16string_view(pending_).substr(0, cut_));
    if (!firstLineEnd_) {
        firstLineEnd_ = text.lineEnd;
    }
    piece = std::move(text.text);
    piece += u"\r\n";
    pending_.erase(0, cut_);
    scanned_ -= cut_;
    cut_ = 0;
    return true;
}

PipelineText PipelinePieces::Finish() {
    PipelineText text = ToPipelineText(pending_);
    if (firstLineEnd_) {
        text.lineEnd = *firstLineEnd_;
    }
    pending_.clear();
    scanned_ = 0;
    cut_ = 0;
    return text;
}

std::u16string FromPipelineText(std::u16string_view text, LineEnd lineEnd) {
    if (lineEnd == LineEnd::CrLf) {
        return std::u16string(text);
    }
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
        if (got == 0 || !(valid = decoder.Feed(std::string_view(chunk.data(), got)))) {
            break;
        }
    }
    const bool failed = valid && std::ferror(file) != 0;
    const int readErrno = errno;
    if (!standardInput) {
        std::fclose(file);
    }
    result = decoder.Finish();
    if (failed) {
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
    start_ = -1;
    copy_ = std::tmpfile();  // a pipe or a device; without a file, kept in memory
    return true;
}

std::string InputText::Check() {
    if (!Open()) {
        return "cannot open " + name_ + ": " + std::strerror(errno);
    }
    TextDecoder decoder;
    std::u16string decoded;
    std::string chunk(kReadSize, '\0');
    bool valid = true;
    bool kept = true;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file_);
        if (got == 0) {
            break;
        }
        const std::string_view bytes(chunk.data(), got);
        if (start_ < 0) {
            if (copy_ != nullptr) {
                kept = kept && std::fwrite(bytes.data(), 1, bytes.size(), copy_) == bytes.size();
            } else {
                kept_.append(bytes);
            }
        }
        valid = decoder.Feed(bytes);
        decoded.clear();
        decoder.TakeText(decoded);
        if (!valid) {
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
    const bool rewound =
        start_ >= 0        ? fseeko(file_, start_, SEEK_SET) == 0
        : copy_ != nullptr ? kept && std::fflush(copy_) == 0 && std::fseek(copy_, 0, SEEK_SET) == 0
                           : true;
    if (!rewound) {
        return "cannot read " + name_ + " again: " + std::strerror(errno);
    }
    return {};
}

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
    std::string chunk(kReadSize, '\0');
    const std::size_t got = ReadBytes(chunk);
    if (got > 0 && decoder_.Feed(std::string_view(chunk.data(), got))) {
        decoder_.TakeText(text);
        return true;
    }
    ended_ = true;
    const DecodedText result = decoder_.Finish();
    if (error_.empty() && !result.error.empty()) {
        error_ = name_ + " changed while it was read: " + result.error;
    }
    text += result.text;
    return !result.text.empty();
}

void AppendUtf8(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* o = out.data() + start;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
                *o++ = static_cast<char>(0xF0 | (c >> 18));
                *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
                continue;
            }
            c = 0xFFFD;
        }
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void AppendUtf16Le(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 2);
    char* o = out.data() + start;
    for (char16_t c : text) {
        *o++ = static_cast<char>(c & 0xFF);
        *o++ = static_cast<char>(c >> 8);
    }
}

OutputWriter::OutputWriter(std::FILE* stream, bool utf16) : stream_(stream), utf16_(utf16) {
    if (utf16_) {
        buffer_ = "\xFF\xFE";
    }
}

OutputWriter::~OutputWriter() {
    Flush();
}

void OutputWriter::Write(std::u16string_view text) {
    if (utf16_) {
        AppendUtf16Le(text, buffer_);
    } else {
        AppendUtf8(text, buffer_);
    }
    if (buffer_.size() >= kFlushSize) {
        Flush();
    }
}

bool OutputWriter::Flush() {
    if (!buffer_.empty() && !failed_) {
        failed_ = std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size();
    }
    buffer_.clear();
    if (!failed_) {
        failed_ = std::fflush(stream_) != 0;
    }
    return !failed_;
}

}  // namespace tazu::cli
