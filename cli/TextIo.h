// Bytes in and out of the converter: decoding with precise error positions, the line-end
// handling between files and the pipeline, and buffered output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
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
// A decoder that only measures checks the bytes the same way and counts the text they
// decode to without making it.
class TextDecoder {
  public:
    enum class Output { Text, Measures };
    explicit TextDecoder(Output output = Output::Text) : measures_(output == Output::Measures) {}

    // False once an error has been found; later bytes are not looked at.
    bool Feed(std::string_view bytes);
    // The same, the text decoded from these bytes appended to `out` (nothing on an error).
    bool Feed(std::string_view bytes, std::u16string& out);
    // The end of the bytes: a sequence cut off there is an error too.
    DecodedText Finish();
    // Moves the text decoded so far to the end of `out`, so that a long input need not be
    // held whole; the positions of later errors still count from the input's start.
    void TakeText(std::u16string& out);

    // The code units of the text so far, and of its longest line (line ends aside).
    std::size_t Units() const { return std::size_t(units_); }
    std::size_t LongestLine() const;
    // Measuring: whether a line of the text so far ends in CR (alone or before an LF).
    bool SawCr() const { return sawCr_; }

  private:
    enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };

    // Decides the encoding from the first bytes in pending_; false while a byte-order mark
    // may still be arriving.
    bool Start(bool atEnd);
    // Decodes what it can of `bytes` into `text` and returns how many it took; an error
    // leaves its message in result_.
    std::size_t Decode(std::string_view bytes, bool atEnd, std::u16string& text);
    std::size_t DecodeUtf8(std::string_view bytes, bool atEnd, std::u16string& text);
    std::size_t DecodeUtf16(std::string_view bytes, bool atEnd, std::u16string& text);
    std::size_t MeasureUtf8(std::string_view bytes, bool atEnd);
    std::size_t MeasureUtf16(std::string_view bytes, bool atEnd);
    bool DecodePending(bool atEnd, std::u16string& text);
    // The error at byte `at` of the bytes being decoded, after `units` code units of text.
    void Fail(std::size_t at, std::uintmax_t units, std::string_view what, std::string_view after);

    bool measures_;
    Encoding encoding_ = Encoding::Unknown;
    std::string pending_;        // bytes not decoded yet: a byte-order mark or a cut sequence
    std::uintmax_t offset_ = 0;  // of pending_'s first byte in the whole input
    DecodedText result_;
    std::u16string apart_;  // text decoded apart from the caller's
    // Where the text decoded so far ends, for the positions of errors: its code units, its
    // line feeds, and the units and surrogate pairs before its last line.
    std::uintmax_t units_ = 0;
    std::uintmax_t lines_ = 0;
    std::uintmax_t lineUnits_ = 0;
    std::uintmax_t pairs_ = 0;
    std::uintmax_t linePairs_ = 0;
    // Measuring: where the last line began (after a CR or an LF), the longest before it.
    std::uintmax_t lineStart_ = 0;
    std::uintmax_t longest_ = 0;
    bool sawCr_ = false;
};

// A text as the pipeline takes it: every line end as CR LF, without the one line end
// that terminates the input, which is given back after the result.
struct PipelineText {
    std::u16string text;
    LineEnd lineEnd = LineEnd::Lf;  // the first line end of the input; LF when it has none
    bool endsWithLineEnd = false;
};

PipelineText ToPipelineText(std::u16string_view text);
// The same, made in the text's own buffer.
PipelineText ToPipelineText(std::u16string&& text);

// A decoded text cut into pieces of whole lines as it arrives, so that it can be converted
// and written piece by piece. Each piece but the last ends with a CR LF that a character
// other than a line end follows in the text; the pieces one after the other are
// ToPipelineText's text, and Finish gives its line ends.
// For a text whose lines all end in LF alone, and a conversion that takes such lines as it
// takes lines ending in CR LF, the pieces can keep their LF line ends instead: the same
// pieces, each CR LF an LF.
class PipelinePieces {
  public:
    enum class LineEnds { CrLf, KeptLf };

    // Pieces of about `size` code units, longer where a line is; SIZE_MAX: the whole text.
    explicit PipelinePieces(std::size_t size, LineEnds lineEnds = LineEnds::CrLf)
        : size_(size), keepsLf_(lineEnds == LineEnds::KeptLf) {}

    // Room for `units` code units of text waiting to be given out, so that it never grows
    // by doubling, which would hold a long line twice over.
    void Reserve(std::size_t units);

    void Add(std::u16string_view text);
    // The text waiting to be given out, for a reader to decode into in place of Add.
    std::u16string& Pending() { return pending_; }
    // Moves the next piece into `piece` when one is ready; false while none is. Whatever
    // `piece` held is dropped, its room kept for the text that waits.
    bool Next(std::u16string& piece);
    // After the last Add: the last piece (what is left), with the text's line ends.
    PipelineText Finish();

    // The first line end of the text; known once a piece has been given out.
    std::optional<LineEnd> FirstLineEnd() const { return firstLineEnd_; }

  private:
    std::size_t size_;
    bool keepsLf_;
    std::size_t reserved_ = 0;
    std::u16string pending_;
    std::size_t scanned_ = 0;  // where the search for a cut goes on
    std::size_t cut_ = 0;      // the last place found to cut at, 0 for none
    std::optional<LineEnd> firstLineEnd_;
};

// Every CR LF of `text` written as `lineEnd`.
std::u16string FromPipelineText(std::u16string_view text, LineEnd lineEnd);

// The line end as text.
std::u16string_view LineEndText(LineEnd lineEnd);

// The whole of a file, or of standard input for "-", decoded as it is read; reading stops
// at the first unit that is not valid. The error names the input and what is wrong.
DecodedText ReadInputText(const std::string& path);

// A file, or standard input for "-", read twice: once to check that all of it decodes,
// holding none of it, then again piece by piece for converting. An input that is not a
// regular file (a pipe, a terminal) is kept aside in a temporary file between the two.
class InputText {
  public:
    explicit InputText(std::string path);
    ~InputText();
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    // The first reading; empty when all of the input decodes, else what is wrong and
    // where, naming the input.
    std::string Check();
    // What the first reading found: the code units of the text, and those of its longest
    // line (line ends aside).
    std::size_t Units() const { return units_; }
    std::size_t LongestLine() const { return longestLine_; }
    // Whether every line of the text that ends, ends in LF alone.
    bool OnlyLf() const { return onlyLf_; }
    // The second reading: appends the next decoded part to `text`; false at the end, with
    // Error() saying whether something went wrong on the way.
    bool Read(std::u16string& text);
    const std::string& Error() const { return error_; }

  private:
    bool Open();
    std::size_t ReadBytes(std::string& chunk);

    std::string path_;
    std::string name_;
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    off_t start_ = -1;           // where a regular file's text starts
    std::FILE* copy_ = nullptr;  // standard input kept aside
    std::string kept_;           // or its bytes, when no temporary file could be made
    std::size_t keptRead_ = 0;
    std::string chunk_;  // the bytes of one read
    TextDecoder decoder_;
    bool ended_ = false;
    std::string error_;
    std::size_t units_ = 0;
    std::size_t longestLine_ = 0;
    bool onlyLf_ = false;
};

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
    // A pipeline text, with every CR LF written as `lineEnd`.
    void WriteLines(std::u16string_view text, LineEnd lineEnd);
    // False when something could not be written.
    bool Flush();

  private:
    // Encodes `text` into the buffer, each CR LF as `single` where that is not 0.
    void Encode(std::u16string_view text, char16_t single);

    std::FILE* stream_;
    bool utf16_;
    bool failed_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace tazu::cli
