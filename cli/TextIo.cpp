#include "TextIo.h"

#include <cerrno>
#include <cstring>

namespace tazu::cli {

namespace {

constexpr std::size_t kFlushSize = 1 << 20;

enum class Encoding { Utf8, Utf16Le, Utf16Be };

// "line 3, column 7 (byte 42)" for the character that starts at `offset`.
std::string Position(std::string_view bytes, std::size_t offset, Encoding encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool utf16 = encoding != Encoding::Utf8;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = utf16 ? 2 : 0; i < offset; i += utf16 ? 2 : 1) {
        unsigned unit = p[i];
        if (encoding == Encoding::Utf16Le) {
            unit |= unsigned(p[i + 1]) << 8;
        } else if (encoding == Encoding::Utf16Be) {
            unit = (unit << 8) | p[i + 1];
        }
        if (unit == '\n') {
            ++line;
            column = 1;
        } else if (utf16 ? (unit < 0xDC00 || unit > 0xDFFF) : (unit & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
           std::to_string(offset) + ")";
}

// The length of the UTF-8 sequence at `i`, 0 when it is not a valid one.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t remaining, char32_t& cp) {
    const unsigned char b = p[0];
    const auto cont = [&](std::size_t k) { return k < remaining && (p[k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
        if (!cont(1)) {
            return 0;
        }
        cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return 0;  // overlong, or an encoded surrogate
        }
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) {
            return 0;
        }
        return 4;
    }
    return 0;
}

const char kNulError[] = "contains a NUL character at ";

DecodedText DecodeUtf8(std::string_view bytes, std::size_t start) {
    DecodedText result;
    result.text.resize(bytes.size() - start);
    char16_t* out = result.text.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = start;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x01 && b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            *out++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b == 0) {
            result.error = kNulError + Position(bytes, i, Encoding::Utf8) +
                           "; UTF-16 input needs a byte-order mark";
            return result;
        }
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceLength(p + i, n - i, cp);
        if (length == 0) {
            result.error = "invalid UTF-8 at " + Position(bytes, i, Encoding::Utf8);
            return result;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
        i += length;
    }
    result.text.resize(static_cast<std::size_t>(out - result.text.data()));
    return result;
}

DecodedText DecodeUtf16(std::string_view bytes, bool bigEndian) {
    DecodedText result;
    if (bytes.size() % 2 != 0) {
        result.error = "invalid UTF-16: the last character is cut off (odd number of bytes)";
        return result;
    }
    const std::size_t count = bytes.size() / 2 - 1;
    result.text.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned lo = p[2 * k + (bigEndian ? 1 : 0)];
        const unsigned hi = p[2 * k + (bigEndian ? 0 : 1)];
        result.text[k] = static_cast<char16_t>(lo | (hi << 8));
    }
    const Encoding encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
    for (std::size_t k = 0; k < count; ++k) {
        const char16_t c = result.text[k];
        const std::size_t offset = 2 + 2 * k;
        if (c == 0) {
            result.error = kNulError + Position(bytes, offset, encoding);
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (k + 1 < count && result.text[k + 1] >= 0xDC00 && result.text[k + 1] <= 0xDFFF) {
                ++k;
                continue;
            }
            result.error = "invalid UTF-16 at " + Position(bytes, offset, encoding) +
                           ": a lone high surrogate";
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            result.error =
                "invalid UTF-16 at " + Position(bytes, offset, encoding) + ": a lone low surrogate";
        }
        if (!result.error.empty()) {
            result.text.clear();
            return result;
        }
    }
    return result;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        return DecodeUtf16(bytes, false);
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        return DecodeUtf16(bytes, true);
    }
    const bool utf8Bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
    return DecodeUtf8(bytes, utf8Bom ? 3 : 0);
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
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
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

bool ReadInput(const std::string& path, std::string& bytes, std::string& error) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    const std::string name = standardInput ? "standard input" : "'" + path + "'";
    if (file == nullptr) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::size_t size = 0;
    for (;;) {
        if (bytes.size() - size < (1 << 16)) {
            bytes.resize(bytes.size() < (1 << 20) ? (1 << 20) : bytes.size() * 2);
        }
        const std::size_t got = std::fread(bytes.data() + size, 1, bytes.size() - size, file);
        size += got;
        if (got == 0) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    bytes.resize(size);
    if (!standardInput) {
        std::fclose(file);
    }
    if (failed) {
        error = "cannot read " + name + ": " + std::strerror(readErrno);
        return false;
    }
    return true;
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
