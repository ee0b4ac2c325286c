/*
 * Pairs the lines of an original text with those of its conversion, measures how well each pair
 * matches when drawn, and paints the pairs with their figures into a palette picture. Text is cut
 * into lines by LineViews, after escapes are read back where the options wrote them, and MatchLine
 * has a LineDrawer draw and compare one pair. MatchText adds up the counts of the lines;
 * DrawPreviewPicture instead keeps the drawings, places them in a first pass and paints them in a
 * second. The second pass hands out the picture band by band through PictureRows, Begin first and
 * then Add from top to bottom. Palette indexes tie Ink, kInkColours, PicturePalette, Entry and
 * Paint together, so a change to one concerns them all.
 */
#include "TargetPreview.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Convert.h"
#include "TextPreparation.h"

namespace tazu {

namespace {

// Cuts at U+0020 only, so a tab stays inside its word. Runs of spaces, and spaces at either end,
// give no empty words: " a  b " gives "a" and "b".
std::vector<std::u16string> Words(std::u16string_view line) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == u' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != u' ') {
            ++i;
        }
        if (i > start) {
            words.emplace_back(line.substr(start, i - start));
        }
    }
    return words;
}

// The inks of the picture, each in kInkLevels shades over white.
enum Ink : int {
    // The values are indexes into kInkColours and factors in Entry, so the order here and the
    // order of the colours must stay the same.
    kOriginalInk,
    kConvertedInk,
    kSeparatorInk,
    kGoodInk,
    kFairInk,
    kPoorInk,
    // Not an ink: it sizes the colour table, and so must stay last.
    kInkCount,
};

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kInkColours[kInkCount] = {
    {0, 0, 0}, {20, 50, 130}, {210, 210, 210}, {30, 130, 50}, {200, 125, 0}, {200, 40, 40},
};
// A pixel is one byte: entry 0 for the background and kInkLevels entries for each ink. With six
// inks that leaves room for 42 shades at most (1 + 6 × 42 = 253).
static_assert(1 + kInkCount * kInkLevels <= 256);

Ink GradeInk(MatchGrade grade) {
    switch (grade) {
        case MatchGrade::Good:
            return kGoodInk;
        case MatchGrade::Fair:
            return kFairInk;
        case MatchGrade::Poor:
            break;
    }
    return kPoorInk;
}

// Entry 0 is the background; after it come the shades of each ink in turn, from the palest to the
// full colour. Entry computes its indexes from this order, and Paint relies on a darker shade
// having the higher index.
std::vector<Rgb> PicturePalette() {
    std::vector<Rgb> palette{kBackground};
    for (const Rgb& ink : kInkColours) {
        for (int level = 1; level <= kInkLevels; ++level) {
            const auto blend = [level](std::uint8_t under, std::uint8_t over) {
                // Half the divisor is added so that the division rounds to the nearest value. At
                // level kInkLevels the background's share is zero and the ink's own colour comes
                // out exactly.
                return static_cast<std::uint8_t>(
                    (under * (kInkLevels - level) + over * level + kInkLevels / 2) / kInkLevels);
            };
            palette.push_back({blend(kBackground.red, ink.red), blend(kBackground.green, ink.green),
                               blend(kBackground.blue, ink.blue)});
        }
    }
    return palette;
}

// Level 0 is the background whatever the ink. Otherwise ink n takes the entries from 1 + n ×
// kInkLevels to (n + 1) × kInkLevels, so (entry - 1) / kInkLevels gives the ink back, as Paint
// uses it.
std::uint8_t Entry(Ink ink, int level) {
    return static_cast<std::uint8_t>(level == 0 ? 0 : 1 + ink * kInkLevels + level - 1);
}

// Rows [top, top + height) of a picture `width` pixels wide.
struct Band {
    // Not owned; width × height bytes, the first of them column 0 of the picture's row `top`.
    std::uint8_t* pixels;
    int width;
    int top;
    int height;
};

// Draws `drawing` with its pen origin at (x, y) of the picture, into the rows of `band`:
// each pixel the shade of `ink` its coverage gives, where it is darker than what is there.
void Paint(const Band& band, const LineDrawing& drawing, int x, int y, Ink ink) {
    if (drawing.coverage.empty()) {
        return;
    }
    const PixelBox& frame = drawing.frame;
    // The limits are in the drawing's own coordinates, clipped to its frame and to the band.
    // Picture column x + column must lie in [0, width): with a width of 100 and x = 90, columns
    // stop before 10. Rows are cut the same way, so a drawing that crosses bands is painted piece
    // by piece with the same x and y.
    const int left = std::max(frame.left, -x);
    const int right = std::min(frame.right, band.width - x);
    const int from = std::max(frame.top, band.top - y);
    const int to = std::min(frame.bottom, band.top + band.height - y);
    for (int row = from; row < to; ++row) {
        const std::uint8_t* in =
            drawing.coverage.data() + std::size_t(row - frame.top) * frame.Width();
        std::uint8_t* out = band.pixels + std::size_t(y + row - band.top) * band.width;
        for (int column = left; column < right; ++column) {
            // Rounds to the nearest shade: 255 gives kInkLevels, and coverage too faint for the
            // first shade gives 0 and leaves the pixel as it is.
            const int level = (in[column - frame.left] * kInkLevels + 127) / 255;
            if (level > 0) {
                const std::uint8_t entry = Entry(ink, level);
                std::uint8_t& pixel = out[x + column];
                // Entries of one ink grow with the shade; another ink's is drawn over.
                if (pixel == 0 || (pixel - 1) / kInkLevels != ink || pixel < entry) {
                    pixel = entry;
                }
            }
        }
    }
}

// `y`, `left` and `right` are picture coordinates, right excluded. A row outside the band is
// passed over and the ends are clipped to the picture's width.
void FillRow(const Band& band, int y, int left, int right, Ink ink) {
    if (y < band.top || y >= band.top + band.height) {
        return;
    }
    left = std::max(left, 0);
    right = std::min(right, band.width);
    if (right > left) {
        std::fill_n(band.pixels + std::size_t(y - band.top) * band.width + left, right - left,
                    Entry(ink, kInkLevels));
    }
}

void LetGoOfInk(LineDrawing& drawing) {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<std::uint64_t>().swap(drawing.inkBits);
}

// The frame and the other measures stay, so a drawing can still be used for placing after its
// pixels are gone; Paint then draws nothing for it.
void LetGoOfPixels(LineDrawing& drawing) {
    LetGoOfInk(drawing);
    std::vector<std::uint8_t>().swap(drawing.coverage);
}

// The digits the original line is laid out with: as its converted line has them.
ProperLayout LayoutOf(std::u16string_view original, std::u16string_view converted,
                      const ConversionOptions& options) {
    ProperLayout layout = ProperLayoutOf(options);
    // Starts from the digits the options ask for, and overrides them when the converted line shows
    // that its digits were left as typed.
    layout.digits = DigitsWritten(original, converted, layout.digits);
    return layout;
}

// The original line with its tabs expanded as the conversion expands them; none when it
// has no tab.
std::optional<std::u16string> ExpandedOriginal(LineDrawer& drawer, std::u16string_view original,
                                               const ConversionOptions& options,
                                               const ProperLayout& layout) {
    if (original.find(u'\t') == std::u16string_view::npos) {
        return std::nullopt;
    }
    LineList lines{std::u16string(original)};
    // Widths are measured with the same drawer and layout the line is then drawn with, so the
    // layout's digits must be settled before this call.
    ExpandTabs(lines, options.tabWidth, drawer.LaidOutWidth(u" ", layout),
               drawer.DrawingFont().AverageWidth(),
               [&](std::u16string_view text) { return drawer.LaidOutWidth(text, layout); });
    return std::move(lines.front());
}

LinePreview MatchLine(LineDrawer& drawer, std::u16string_view original,
                      std::u16string_view converted, const ConversionOptions& options,
                      TargetModel model, Coverage coverage) {
    const ProperLayout layout = LayoutOf(original, converted, options);
    // Owns the expanded text that the view passed to DrawAndMatch points into, so it has to live
    // until that call returns.
    const std::optional<std::u16string> expanded =
        ExpandedOriginal(drawer, original, options, layout);
    LinePreview preview;
    preview.agreement =
        drawer.DrawAndMatch(expanded ? std::u16string_view(*expanded) : original, layout, converted,
                            model, coverage, preview.laidOut, preview.asTarget);
    return preview;
}

// The lines of a text as SplitTextLines gives them, where they are.
std::vector<std::u16string_view> LineViews(std::u16string_view text) {
    // The views point into `text`, which must outlive them. "\r\n" is one break, while a lone "\r"
    // or "\n" is one each: "a\r\nb\n" gives "a", "b" and an empty last line. Even an empty text
    // gives one line, so the result is never empty and callers may use back().
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Collects the rows into one image.
class ImageRows final : public PictureRows {
  public:
    // Keeps a reference, so the image must outlive this object. Begin has to come before Add,
    // which takes the length of a row from the image's width.
    explicit ImageRows(PaletteImage& image) : image_(image) {}

    bool Begin(int width, int height, const std::vector<Rgb>& palette) override {
        image_.width = width;
        image_.height = height;
        image_.palette = palette;
        // Room for the whole picture at once, so that adding bands does not reallocate and copy
        // the rows already there.
        image_.pixels.reserve(std::size_t(width) * height);
        return true;
    }
    bool Add(const std::uint8_t* rows, int count) override {
        image_.pixels.insert(image_.pixels.end(), rows, rows + std::size_t(count) * image_.width);
        return true;
    }

  private:
    PaletteImage& image_;
};

std::u16string FigureText(double percent) {
    std::u16string text = u"تطابق ";
    // ShownPercent gives 0 to 100, so these are plain ASCII digits and each char widens directly
    // to its code unit.
    for (const char c : std::to_string(ShownPercent(percent))) {
        text += static_cast<char16_t>(c);
    }
    return text + u" %";
}

}  // namespace

DigitMode DigitsWritten(std::u16string_view original, std::u16string_view converted,
                        DigitMode asked) {
    const auto european = [](std::u16string_view text) {
        // Only the ASCII digits are counted, and counts alone are compared, not places. For an
        // original "12 + 3" a conversion that still has three of them means EnglishDigits; one
        // with two or none gives `asked`. A line without such digits also gives `asked`, through
        // the test that `kept` is above zero.
        return std::count_if(text.begin(), text.end(),
                             [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    const auto kept = european(converted);
    // None replaced: the digits stay as typed. All or some replaced: as the options say.
    return kept > 0 && kept == european(original) ? DigitMode::EnglishDigits : asked;
}

std::u16string ReadBackEscapes(std::u16string_view text) {
    // The conversion writes a capital U; "\u+" is text of the user's.
    auto unitAt = [&](std::size_t i) {
        // The next unit is checked to exist before it is read, so a backslash at the very end of
        // the text is taken as itself.
        return i + 1 < text.size() && text[i + 1] == u'U' ? EscapedCodeUnitAt(text, i)
                                                          : std::nullopt;
    };
    // A first pass counts the units of the result, so that the second fills a string reserved
    // once. An escape is seven units and gives one: "a\U+0627b" has nine units and gives three.
    // Both passes must step alike, which is why they share unitAt.
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++length) {
        i += unitAt(i) ? 7 : 1;
    }
    std::u16string result;
    result.reserve(length);
    for (std::size_t i = 0; i < text.size();) {
        if (const std::optional<char16_t> unit = unitAt(i)) {
            result += *unit;
            i += 7;
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    for (const std::u16string_view line : LineViews(text)) {
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<PreviewPair> PairPreviewLines(std::u16string_view original,
                                          std::u16string_view converted,
                                          const ConversionOptions& options, std::size_t most,
                                          std::size_t* count) {
    // Declared out here because `converted` and the views in `results` point into it until the
    // pairs have been copied out.
    std::u16string readBack;
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        readBack = ReadBackEscapes(converted);
        converted = readBack;
    }
    const std::vector<std::u16string_view> originals = LineViews(original);
    const std::vector<std::u16string_view> results = LineViews(converted);
    // The count is of all converted lines, before `most` cuts the list, so a caller can tell that
    // some were left out.
    if (count != nullptr) {
        *count = results.size();
    }
    const std::size_t made = std::min(results.size(), most);
    std::vector<PreviewPair> pairs;
    pairs.reserve(made);
    // With as many lines on both sides, line i belongs to line i and its spacing is kept as it is.
    // Otherwise the conversion broke its lines elsewhere, and the words are dealt out below.
    if (originals.size() == results.size()) {
        for (std::size_t i = 0; i < made; ++i) {
            pairs.push_back({std::u16string(originals[i]), std::u16string(results[i])});
        }
        return pairs;
    }
    // The original's words in order, a line of them at a time.
    std::vector<std::u16string> words;
    // `words`, `next` and `line` carry on from one converted line to the next. An original "a b c"
    // against converted lines of two words and one word gives "a b" and then "c". Original words
    // left over after the last pair made are not shown.
    std::size_t next = 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < made; ++i) {
        PreviewPair pair{{}, std::u16string(results[i])};
        // Only the number of words matters, not what they are. An empty converted line wants none
        // and is paired with an empty original.
        const std::size_t wanted = Words(results[i]).size();
        for (std::size_t k = 0; k < wanted; ++k, ++next) {
            // A loop, because an original line without words leaves `next` equal to the size again
            // and has to be passed over as well.
            while (next == words.size() && line < originals.size()) {
                words = Words(originals[line++]);
                next = 0;
            }
            // The original has run out: this pair keeps the words it has, and the pairs after it
            // get an empty original.
            if (next == words.size()) {
                break;
            }
            if (!pair.original.empty()) {
                pair.original += u' ';
            }
            pair.original += words[next];
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

LinePreview PreviewLine(LineDrawer& drawer, const PreviewPair& pair,
                        const ConversionOptions& options, TargetModel model, bool withCoverage) {
    return MatchLine(drawer, pair.original, pair.converted, options, model,
                     withCoverage ? Coverage::Pixels : Coverage::None);
}

// Draws without coverage, since only the agreement of each line is kept.
TextMatch MatchText(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                    const ConversionOptions& options, TargetModel model) {
    TextMatch match;
    match.lines.reserve(pairs.size());
    for (const PreviewPair& pair : pairs) {
        match.lines.push_back(PreviewLine(drawer, pair, options, model, false).agreement);
        match.total += match.lines.back();
    }
    return match;
}

TextMatch MatchText(LineDrawer& drawer, std::u16string_view original, std::u16string_view converted,
                    const ConversionOptions& options, TargetModel model, bool dropEmptyLast) {
    std::u16string readBack;
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        readBack = ReadBackEscapes(converted);
    }
    const std::vector<std::u16string_view> originals = LineViews(original);
    // An empty `readBack` means that nothing was to be read back or that `converted` is itself
    // empty, since a text with any unit in it reads back to at least one. Either way `converted`
    // is the right text.
    const std::vector<std::u16string_view> results =
        LineViews(readBack.empty() ? converted : std::u16string_view(readBack));
    if (originals.size() != results.size()) {
        // Passes `converted` as it came, not `readBack`: PairPreviewLines reads the escapes back
        // itself, and doing it twice could turn text that only looks like an escape after the
        // first time into a character.
        std::vector<PreviewPair> pairs = PairPreviewLines(original, converted, options);
        if (dropEmptyLast && !pairs.empty() && pairs.back().original.empty() &&
            pairs.back().converted.empty()) {
            pairs.pop_back();
        }
        return MatchText(drawer, pairs, options, model);
    }
    std::size_t count = originals.size();
    // Dropped only when both last lines are empty, as when both texts end in a line break. If it
    // was the only line, no lines remain and the total, having no ink, counts as 100.
    if (dropEmptyLast && originals.back().empty() && results.back().empty()) {
        --count;
    }
    TextMatch match;
    match.lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        match.lines.push_back(
            MatchLine(drawer, originals[i], results[i], options, model, Coverage::None).agreement);
        match.total += match.lines.back();
    }
    return match;
}

// Takes the figure unrounded. As the bounds are whole numbers and ShownPercent rounds down, grade
// and shown figure agree: 94.9 is Fair and is shown as 94.
MatchGrade GradeOf(double percent) {
    if (percent >= 95.0) {
        return MatchGrade::Good;
    }
    if (percent >= 80.0) {
        return MatchGrade::Fair;
    }
    return MatchGrade::Poor;
}

std::u16string_view TargetModelName(TargetModel model) {
    switch (model) {
        case TargetModel::LeftToRight:
            break;
        case TargetModel::BidiOrder:
            return u"برنامج يرتّب ثنائي الاتجاه ولا يصل الحروف";
    }
    return u"برنامج يرسم من اليسار إلى اليمين ولا يصل الحروف";
}

int ShownPercent(double percent) {
    // Rounds down, so that 100 is shown only for full agreement: 99.9 is shown as 99.
    return static_cast<int>(std::floor(std::clamp(percent, 0.0, 100.0)));
}

PreviewPicture DrawPreviewPicture(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                                  const ConversionOptions& options, TargetModel model,
                                  LineDrawer* labelDrawer) {
    PreviewPicture picture;
    // Writes straight into picture.image, which therefore holds the whole picture at a byte per
    // pixel.
    ImageRows rows(picture.image);
    picture.linesShown = DrawPreviewPicture(drawer, pairs, options, model, labelDrawer, rows);
    return picture;
}

std::size_t DrawPreviewPicture(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                               const ConversionOptions& options, TargetModel model,
                               LineDrawer* labelDrawer, PictureRows& rows) {
    constexpr int kMargin = 12;
    constexpr int kGap = 16;
    // A block is at least kGap rows high, so the height limit is reached before kMostPictureLines
    // blocks are placed.
    static_assert(std::size_t(kGap) * kMostPictureLines >= std::size_t(kMaxPictureSide));
    const std::size_t mostHeld = drawer.Bands().heldPictureBytes;
    ProperLayout labelLayout;
    labelLayout.digits = DigitMode::EnglishDigits;
    LineDrawer& labels = labelDrawer != nullptr ? *labelDrawer : drawer;

    struct Block {
        LinePreview preview;
        LineDrawing figure;
        bool held = false;
        int top = 0;  // the row its original starts at
    };
    std::vector<Block> blocks;
    std::size_t held = 0;
    int labelWidth = 0;
    int drawingWidth = 0;
    int height = kMargin;
    for (const PreviewPair& pair : pairs) {
        Block block;
        // Decided before the pair is drawn, so the last held block may pass the limit by its own
        // size: with a limit of 16 MiB and 15 held, a block of 3 is still held and the next is
        // not. Blocks not held are measured now and drawn again for their band. Extent gives the
        // same frame as Pixels, so the places worked out here still fit then.
        block.held = held < mostHeld;
        block.preview = MatchLine(drawer, pair.original, pair.converted, options, model,
                                  block.held ? Coverage::Pixels : Coverage::Extent);
        // Only the coverage is painted.
        LetGoOfInk(block.preview.laidOut);
        LetGoOfInk(block.preview.asTarget);
        block.figure = labels.DrawLaidOutPicture(FigureText(block.preview.agreement.Percent()),
                                                 labelLayout, Coverage::Pixels);
        const LineDrawing& laidOut = block.preview.laidOut;
        const LineDrawing& asTarget = block.preview.asTarget;
        const int blockHeight = laidOut.frame.Height() + asTarget.frame.Height() + kGap;
        // Stops at the first pair that does not fit, even if a later one would. That keeps
        // blocks[j] the block of pairs[j], which the redrawing below depends on.
        if (height + blockHeight + kMargin > kMaxPictureSide) {
            break;
        }
        block.top = height;
        height += blockHeight;
        labelWidth = std::max(labelWidth, block.figure.frame.Width());
        drawingWidth = std::max({drawingWidth, laidOut.frame.Width(), asTarget.frame.Width()});
        held += laidOut.coverage.size() + asTarget.coverage.size();
        blocks.push_back(std::move(block));
    }
    // The drawings are set against the right margin, so when the width is capped, a line that is
    // too long loses its left end to the clipping in Paint.
    const int width =
        std::min(kMargin + labelWidth + kGap + drawingWidth + kMargin, kMaxPictureSide);
    // `height` already has the gap after the last block; half of it stays, with the margin below.
    // One block with 40 rows of drawings gives 12 + 56 + 12 - 8 = 72. Without blocks the sum would
    // be 16, and two margins, 24, are taken instead.
    height = std::max(height + kMargin - kGap / 2, 2 * kMargin);
    if (!rows.Begin(width, height, PicturePalette())) {
        return blocks.size();
    }
    const int right = width - kMargin;
    // Where each block's figure has its baseline.
    auto figureBaseline = [&](const Block& block) {
        const int middle =
            block.top +
            (block.preview.laidOut.frame.Height() + block.preview.asTarget.frame.Height()) / 2;
        // Sets the middle of the figure's frame on the middle of the two drawings. With block.top
        // 12 and drawings of 20 rows each the middle is 32; a figure frame from -14 to 4 has its
        // centre at -5, so the baseline is 37 and the figure fills rows 23 to 40.
        return middle - (block.figure.frame.top + block.figure.frame.bottom) / 2;
    };
    // A band a block, from the row of the separator above it to the next one's: each band
    // holds its block's lines whole; only a figure may reach into another's.
    std::vector<std::uint8_t> pixels;
    // Runs once even without blocks, so that the blank picture announced to Begin gets its rows.
    for (std::size_t i = 0; i == 0 || i < blocks.size(); ++i) {
        // The first band also takes in the top margin and the last runs to the picture's end, so
        // the bands adjoin and their rows add up to `height`. Blocks starting at 12 and 68 give
        // the bands 0 to 60 and 60 to `height`.
        const int top = i == 0 || blocks.empty() ? 0 : blocks[i].top - kGap / 2;
        const int bottom = i + 1 < blocks.size() ? blocks[i + 1].top - kGap / 2 : height;
        pixels.assign(std::size_t(width) * (bottom - top), 0);  // white
        const Band band{pixels.data(), width, top, bottom - top};
        // Goes through all blocks for each band, because a figure higher than its block's drawings
        // may reach into a neighbouring band; of the other blocks only such figures are painted.
        for (std::size_t j = 0; j < blocks.size(); ++j) {
            Block& block = blocks[j];
            const int baseline = figureBaseline(block);
            if (j == i) {
                if (!block.held) {
                    const PreviewPair& pair = pairs[j];
                    // The same layout and tab expansion as in MatchLine; with others the frames
                    // could differ from those the block was placed by. The match itself is not
                    // made again.
                    const ProperLayout layout = LayoutOf(pair.original, pair.converted, options);
                    const std::optional<std::u16string> expanded =
                        ExpandedOriginal(drawer, pair.original, options, layout);
                    block.preview.laidOut = drawer.DrawLaidOutPicture(
                        expanded ? std::u16string_view(*expanded) : pair.original, layout,
                        Coverage::Pixels);
                    block.preview.asTarget =
                        drawer.DrawAsTargetPicture(pair.converted, model, Coverage::Pixels);
                    LetGoOfInk(block.preview.laidOut);
                    LetGoOfInk(block.preview.asTarget);
                }
                const LineDrawing& laidOut = block.preview.laidOut;
                const LineDrawing& asTarget = block.preview.asTarget;
                if (j > 0) {
                    FillRow(band, block.top - kGap / 2, kMargin, right, kSeparatorInk);
                }
                // Subtracting frame.right puts the frame's right edge at the margin, and
                // subtracting frame.top puts its first row at block.top. The converted line
                // follows directly below, in the rows after the original's frame.
                Paint(band, laidOut, right - laidOut.frame.right, block.top - laidOut.frame.top,
                      kOriginalInk);
                Paint(band, asTarget, right - asTarget.frame.right,
                      block.top + laidOut.frame.Height() - asTarget.frame.top, kConvertedInk);
                // Freed before the next band, so the pixels of only one redrawn pair are in memory
                // at a time.
                if (!block.held) {
                    LetGoOfPixels(block.preview.laidOut);
                    LetGoOfPixels(block.preview.asTarget);
                }
            } else if (baseline + block.figure.frame.bottom <= top ||
                       baseline + block.figure.frame.top >= bottom) {
                continue;
            }
            Paint(band, block.figure, kMargin - block.figure.frame.left, baseline,
                  GradeInk(GradeOf(block.preview.agreement.Percent())));
        }
        // The receiver wants no more rows. The count returned is still that of the blocks placed,
        // not of those handed over.
        if (!rows.Add(pixels.data(), bottom - top)) {
            break;
        }
    }
    return blocks.size();
}

}  // namespace tazu
