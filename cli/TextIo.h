// Bytes in and out of the converter: decoding with precise error positions, the line-end
// handling between files and the pipeline, and buffered output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tazu::cli {

enum class LineEnd { Lf, CrLf, Cr };

struct DecodedText {
    std::u16string text;
    std::string error;  // empty: decoded; else what is wrong and where
};

// UTF-8, or UTF-16 when the bytes start with a byte-order mark (either byte order).
// A UTF-8 byte-order mark is dropped. A NUL character is refused: it would end the text
// in the middle for the table conversion.
DecodedText DecodeText(std::string_view bytes);

// DecodeText for bytes that arrive in pieces: each piece is decoded as it comes, and the
// first unit that is not valid stops the decoding, so a reader can stop reading there.
class TextDecoder {
  public:
    // False once an error has been found; later bytes are not looked at.
    bool Feed(std::string_view bytes);
    // The end of the bytes: a sequence cut off there is an error too.
    DecodedText Finish();

  private:
    enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };

    void Decode(bool atEnd);
    void Fail(std::size_t at, std::string_view what, std::string_view after);

    Encoding encoding_ = Encoding::Unknown;
    std::string pending_;        // bytes not decoded yet: a byte-order mark or a cut sequence
    std::uintmax_t offset_ = 0;  // of pending_'s first byte in the whole input
    DecodedText result_;
};

// A text as the pipeline takes it: every line end as CR LF, without the one line end
// that terminates the input, which is given back after the result.
struct PipelineText {
    std::u16string text;
    LineEnd lineEnd = LineEnd::Lf;  // the first line end of the input; LF when it has none
    bool endsWithLineEnd = false;
};

PipelineText ToPipelineText(std::u16string_view text);

// Every CR LF of `text` written as `lineEnd`.
std::u16string FromPipelineText(std::u16string_view text, LineEnd lineEnd);

// The line end as text.
std::u16string_view LineEndText(LineEnd lineEnd);

// The whole of a file, or of standard input for "-", decoded as it is read; reading stops
// at the first unit that is not valid. The error names the input and what is wrong.
DecodedText ReadInputText(const std::string& path);

// UTF-8; an unpaired surrogate becomes U+FFFD, which UTF-8 cannot hold otherwise.
void AppendUtf8(std::u16string_view text, std::string& out);

// UTF-16 little-endian, no byte-order mark.
void AppendUtf16Le(std::u16string_view text, std::string& out);

// Collects the output and writes it in large blocks.
class OutputWriter {
  public:
    OutputWriter(std::FILE* stream, bool utf16);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    void Write(std::u16string_view text);
    // False when something could not be written.
    bool Flush();

  private:
    std::FILE* stream_;
    bool utf16_;
    bool failed_ = false;
    std::string buffer_;
};

}  // namespace tazu::cli
