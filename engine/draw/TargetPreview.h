// The preview of a conversion: each line of the original beside the converted line that a
// program which does not shape will draw, the match figure of the two pictures
// (LineDrawing.h says how it is measured) per line and for the whole text, and the whole
// preview as one picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionOptions.h"
#include "LineDrawing.h"

namespace tazu {

// Every "\U+xxxx" (four hexadecimal digits) becomes the code unit it names; the rest stays.
std::u16string ReadBackEscapes(std::u16string_view text);

// The lines of a text, split at CR LF, LF and a lone CR.
std::vector<std::u16string> SplitTextLines(std::u16string_view text);

struct PreviewPair {
    std::u16string original;   // as typed, tabs included
    std::u16string converted;  // as the target program receives it, escapes read back
};

// The original's lines beside the converted text's. When the counts differ (justification
// wraps the text anew), each converted line is given as many of the original's words, in
// order, as it holds itself. Only the first `most` pairs are made; `count`, when given,
// receives how many there are in all.
std::vector<PreviewPair> PairPreviewLines(std::u16string_view original,
                                          std::u16string_view converted,
                                          const ConversionOptions& options,
                                          std::size_t most = SIZE_MAX,
                                          std::size_t* count = nullptr);

// The digits the reference draws, as the converted line has them: as typed when the
// conversion replaced none of the European digits (the table conversion, or English digits),
// else as the options ask.
DigitMode DigitsWritten(std::u16string_view original, std::u16string_view converted,
                        DigitMode asked);

struct LinePreview {
    LineDrawing laidOut;   // the original laid out properly
    LineDrawing asTarget;  // the converted line as the target draws it
    InkAgreement agreement;
};

// One line of the preview, the converted line drawn as `model` draws it; tabs of the
// original are expanded as the conversion expands them, and the original's digits are
// drawn as the converted line has them.
LinePreview PreviewLine(LineDrawer& drawer, const PreviewPair& pair,
                        const ConversionOptions& options, TargetModel model, bool withCoverage);

struct TextMatch {
    std::vector<InkAgreement> lines;
    InkAgreement total;
};

TextMatch MatchText(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                    const ConversionOptions& options, TargetModel model);

// The figures MatchText gives for PairPreviewLines(original, converted, options), less the
// last line's when `dropEmptyLast` and that line is empty on both sides; lines that pair one
// to one are matched where they are, without copies.
TextMatch MatchText(LineDrawer& drawer, std::u16string_view original, std::u16string_view converted,
                    const ConversionOptions& options, TargetModel model, bool dropEmptyLast);

// How a figure is shown: green from 95 %, amber from 80 %, red below.
enum class MatchGrade {
    Good,
    Fair,
    Poor,
};

MatchGrade GradeOf(double percent);

// The name of a target model, as the preview shows it beside the figures.
std::u16string_view TargetModelName(TargetModel model);

// The whole percent shown for a figure: rounded down, so only a full match shows 100.
int ShownPercent(double percent);

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A picture of few colours: each pixel is an entry of the palette.
struct PaletteImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // one entry per pixel, row after row
    std::vector<Rgb> palette;          // at most 256 colours

    Rgb ColourAt(int x, int y) const { return palette[pixels[std::size_t(y) * width + x]]; }
};

inline constexpr int kInkLevels = 42;

// Beyond this width or height a picture is cut: lines that do not fit are left out.
inline constexpr int kMaxPictureSide = 16384;

// More lines than a picture can ever show: each line takes at least 16 rows of it, the gap
// between two lines.
inline constexpr std::size_t kMostPictureLines = kMaxPictureSide / 16;

struct PreviewPicture {
    PaletteImage image;
    std::size_t linesShown = 0;
};

// Takes a picture a band of rows at a time, from the top.
class PictureRows {
  public:
    virtual ~PictureRows() = default;
    // Before the first row: the picture's size and colours. False stops the drawing.
    virtual bool Begin(int width, int height, const std::vector<Rgb>& palette) = 0;
    // The next `count` rows, `width` palette entries each, row after row. False stops the
    // drawing.
    virtual bool Add(const std::uint8_t* rows, int count) = 0;
};

// The preview as one picture: per line the original laid out above and the converted line
// as the target draws it below, both right-aligned, and the line's figure at the left in its
// grade's colour, drawn by `labelDrawer` (a font that has Latin digits) or, when null, by
// `drawer`. Each ink is drawn in kInkLevels shades over white, so that the picture needs a
// palette of few colours.
PreviewPicture DrawPreviewPicture(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                                  const ConversionOptions& options, TargetModel model,
                                  LineDrawer* labelDrawer);

// The same picture given to `rows` band by band, one line's band at a time, so that the
// whole picture is never held: the lines are drawn and matched first, and those whose
// pictures would be too many to hold are drawn again for their band. Returns how many lines
// the picture shows.
std::size_t DrawPreviewPicture(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                               const ConversionOptions& options, TargetModel model,
                               LineDrawer* labelDrawer, PictureRows& rows);

}  // namespace tazu
