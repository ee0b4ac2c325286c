// Pictures of one line of text rasterised with FreeType in a font's own file at its pixel
// size: as a program that does not shape draws it (each code point's cmap glyph, advance
// after advance), and as the line laid out properly (bidi, then HarfBuzz shaping with
// positioning); and how far two drawings agree.
//
// Pens move by fractional advances, 64 units per pixel, as FreeType and HarfBuzz give them,
// and glyphs are drawn at quarter-pixel offsets across, as programs that draw text do.
//
// The match figure of two drawings A and B (LineDrawer::Compare) asks, glyph by glyph,
// whether each glyph is drawn where it should be:
//  - Each glyph weighs the ink pixels of its picture; glyphs without ink weigh nothing.
//  - Two glyphs look the same when they are the same glyph of the font or their pictures
//    are the same (a font may hold one shape twice, as a joined form and as a presentation
//    form).
//  - The glyphs of each drawing are taken from left to right. Both share the baseline; B is
//    first placed so that its ink box meets A's at the left edges, at the right edges or at
//    the centres, and the best of the three counts.
//  - A glyph of A agrees when B draws a glyph that looks the same, not yet taken, with its
//    origin within the tolerance (a pixel, or a sixteenth of the em when that is more) of
//    where A's glyph is, as the agreeing glyph before it placed B against A. Both glyphs
//    then agree, and B's place for the next glyphs follows this pair: a drift of the pen
//    (kerning the target cannot do) costs nothing while each step stays within the
//    tolerance.
//  - A glyph of A that B draws elsewhere, among B's next few glyphs after the last one
//    taken, does not agree, but B's place for the next glyphs follows it: a gap or an
//    inserted glyph costs the glyphs it moves, once.
//  - Figure = 100 × (agreeing ink of A + agreeing ink of B) ÷ (ink of A + ink of B).
//    A glyph drawn elsewhere, in another shape or in another order costs its share, at every
//    size: a line whose words or letters come out reversed scores low.
//  - Two drawings without ink (an empty line, a line of spaces) agree fully: 100. A
//    drawing without ink against one with ink: 0.
//  - The figure of a whole text adds up the counts of its lines, so long lines weigh more.
//
// CompareInk compares two pictures without glyphs, pixel by pixel:
//  - A pixel is ink when its coverage reaches kInkThreshold (half of full coverage).
//  - Both pictures share the baseline. B is moved so that its ink box meets A's at the
//    left edges, at the right edges or at the centres, and vertically at the tops, at the
//    bottoms or not at all (as drawn, on the shared baseline); the best of these nine
//    placements counts. Equal ink boxes therefore meet exactly.
//  - An ink pixel agrees when the other picture has ink within one pixel of it (any of
//    the nine pixels around it, itself included).
//  - Figure = 100 × (agreeing ink of A + agreeing ink of B) ÷ (ink of A + ink of B), with
//    the same rules for pictures without ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionOptions.h"
#include "FontServices.h"

namespace tazu {

inline constexpr std::uint8_t kInkThreshold = 128;

// Of a longer line only the rightmost this many pixels are drawn into its coverage and ink
// bits (a right-to-left line starts at the right); its ink box and glyphs are whole.
inline constexpr int kMaxDrawnWidth = 16384;

// A rectangle of pixels, right and bottom excluded. x grows to the right and y downwards;
// (0, 0) is where the pen starts, on the baseline.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }

    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// One glyph of a drawing and where its origin is.
struct DrawnGlyph {
    std::uint32_t glyph = 0;
    std::int32_t y = 0;  // whole pixels, downwards
    std::int64_t x = 0;  // 64 units per pixel
};

struct LineDrawing {
    // The picture's extent: the pen's way from 0 to `advance` between the font's ascent and
    // descent, grown to hold all ink; no wider than kMaxDrawnWidth, at the line's right end.
    PixelBox frame;
    PixelBox ink;        // the box of the ink pixels, the whole line's; empty when there are none
    int inkPixels = 0;   // within the frame
    int glyphCount = 0;  // glyphs drawn, blanks included
    int advance = 0;     // where the pen ends, in whole pixels
    std::vector<DrawnGlyph> glyphs;  // in the order drawn

    // Coverage, frame.Width() × frame.Height() bytes row after row (0 none, 255 full);
    // only filled when asked for.
    std::vector<std::uint8_t> coverage;

    // The ink pixels, one bit each, over the ink box grown by a pixel on every side (empty
    // without ink): bit i of word w of a row is pixel bitsBox.left + 64 w + i.
    PixelBox bitsBox;
    std::vector<std::uint64_t> inkBits;
    int wordsPerRow = 0;

    // Coverage at pen coordinates; 0 outside the frame or when no coverage was asked for.
    std::uint8_t CoverageAt(int x, int y) const;
    bool InkAt(int x, int y) const;
};

// The counts behind a match figure; those of several lines add up.
struct InkAgreement {
    std::int64_t agreeing = 0;
    std::int64_t ink = 0;

    double Percent() const { return ink == 0 ? 100.0 : 100.0 * double(agreeing) / double(ink); }
    InkAgreement& operator+=(const InkAgreement& other) {
        agreeing += other.agreeing;
        ink += other.ink;
        return *this;
    }
};

// The match of two pictures without glyphs, as this header's first comment describes it.
InkAgreement CompareInk(const LineDrawing& a, const LineDrawing& b);

// How the properly laid out picture is laid out.
struct ProperLayout {
    bool rightToLeft = true;  // the paragraph direction
    DigitMode digits = DigitMode::ContextDigits;
    bool ligatures = true;
};

// The direction, digits and ligatures the conversion options ask for.
ProperLayout ProperLayoutOf(const ConversionOptions& options);

// How much of a drawing is made: its extent and ink box only; its frame grown to hold every
// glyph's bitmap as well; or that frame with the coverage filled in.
enum class Coverage {
    None,
    Extent,
    Pixels,
};

// How much of a long line is held at once while it is drawn and compared. Glyphs are made
// in batches, and made again from the start when a drawing needs a second pass; a longer
// word is shaped in pieces cut where HarfBuzz says cutting changes nothing; the match keeps
// the glyphs of B from `marginPixels` behind the place it has come to. A match these bands
// cannot give exactly is made again with both drawings whole. `banded` false draws every
// line whole, as the reference the bands must agree with. A preview picture holds the
// pictures of its lines up to `heldPictureBytes` between drawing them and writing their
// rows, and draws the others again.
struct DrawingBands {
    std::size_t batchGlyphs = 8192;
    std::size_t wordUnits = 4096;
    int marginPixels = 2048;
    bool banded = true;
    std::size_t heldPictureBytes = std::size_t(16) << 20;
};

// How the target program draws the text it is given. Neither model joins letters: each code
// point is drawn with its own cmap glyph, advance after advance, from left to right.
enum class TargetModel : std::int32_t {
    LeftToRight = 0,  // in the order of the text
    BidiOrder = 1,    // in the order the bidi algorithm gives it (mirrored where it mirrors)
};

// The model the options write for: text whose letters come out in visual order is for a
// program that draws strictly left to right; text in logical order (the table conversion's,
// or the layout's with the letters reversed back) for one that orders it itself.
TargetModel TargetModelOf(const ConversionOptions& options);

class LineDrawer {
  public:
    // Draws in the file and at the pixels per em of `font`, whose HarfBuzz font shapes the
    // laid-out pictures. Null when FreeType cannot open the font.
    static std::unique_ptr<LineDrawer> Make(std::shared_ptr<const Font> font);
    ~LineDrawer();

    LineDrawer(const LineDrawer&) = delete;
    LineDrawer& operator=(const LineDrawer&) = delete;

    // A program that does not shape: no joining, no kerning; each code point's glyph at the
    // pen, the pen moved by the glyph's own advance (a mark with no advance stays where its
    // own metrics put it), in the order `model` gives.
    LineDrawing DrawAsTarget(std::u16string_view line, bool withCoverage,
                             TargetModel model = TargetModel::LeftToRight);

    // The line laid out properly: the bidi algorithm's runs in visual order, each shaped by
    // HarfBuzz with the whole line as context, glyphs placed by their positions. Default
    // ignorable characters draw nothing.
    LineDrawing DrawLaidOut(std::u16string_view line, const ProperLayout& layout,
                            bool withCoverage);

    // The pictures DrawAsTarget and DrawLaidOut make, without their glyphs, drawn band by
    // band: a long line's glyphs are never all held at once.
    LineDrawing DrawAsTargetPicture(std::u16string_view line, TargetModel model, Coverage coverage);
    LineDrawing DrawLaidOutPicture(std::u16string_view line, const ProperLayout& layout,
                                   Coverage coverage);

    // The width of `line` laid out properly, in whole pixels.
    int LaidOutWidth(std::u16string_view line, const ProperLayout& layout);

    // The match figure of two drawings of this drawer, as this header's first comment
    // describes it; drawings without glyphs are compared as pictures (CompareInk).
    InkAgreement Compare(const LineDrawing& a, const LineDrawing& b);

    // `original` laid out properly into `laidOut` and `converted` as the target draws it into
    // `asTarget`, both without their glyphs, and their match figure: what Compare gives for
    // DrawLaidOut and DrawAsTarget, made band by band.
    InkAgreement DrawAndMatch(std::u16string_view original, const ProperLayout& layout,
                              std::u16string_view converted, TargetModel model, Coverage coverage,
                              LineDrawing& laidOut, LineDrawing& asTarget);

    void SetBands(const DrawingBands& bands);
    const DrawingBands& Bands() const;

    const Font& DrawingFont() const { return *font_; }

  private:
    struct Impl;
    LineDrawer(std::shared_ptr<const Font> font, std::unique_ptr<Impl> impl);

    std::shared_ptr<const Font> font_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tazu
