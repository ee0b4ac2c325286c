/*
 * Compares text laid out properly with the converted text drawn as a target would show it, and
 * turns the comparison into a score or a picture. Converted text is first split into lines and
 * paired with the original by PairPreviewLines; those pairs then go to MatchText for figures alone
 * or to DrawPreviewPicture for an image. Both go through PreviewLine, so the score and the picture
 * rest on the same drawings and the same ink comparison. No state is kept between calls; fonts and
 * measuring belong to the LineDrawer passed in.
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

// Splits at U+0020 only, so a tab stays inside its word. Leading, trailing and repeated spaces
// give no empty words, and a blank line gives an empty list.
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

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kOriginalInk{0, 0, 0};
constexpr Rgb kConvertedInk{20, 50, 130};
constexpr Rgb kSeparator{210, 210, 210};

// Poor leaves the switch for the last return, which gives the function a value on every path.
Rgb GradeColour(MatchGrade grade) {
    switch (grade) {
        case MatchGrade::Good:
            return {30, 130, 50};
        case MatchGrade::Fair:
            return {200, 125, 0};
        case MatchGrade::Poor:
            break;
    }
    return {200, 40, 40};
}

// Draws `drawing` with its pen origin at (x, y), its coverage blending `ink` over the image.
void Paint(RgbImage& image, const LineDrawing& drawing, int x, int y, Rgb ink) {
    // Frame coordinates are relative to the pen origin and may be negative; right and bottom are
    // exclusive. Pixels outside the image are skipped one by one, so a drawing may hang over any
    // edge.
    for (int row = drawing.frame.top; row < drawing.frame.bottom; ++row) {
        const int py = y + row;
        if (py < 0 || py >= image.height) {
            continue;
        }
        for (int column = drawing.frame.left; column < drawing.frame.right; ++column) {
            const int px = x + column;
            const std::uint8_t alpha = drawing.CoverageAt(column, row);
            if (alpha == 0 || px < 0 || px >= image.width) {
                continue;
            }
            std::uint8_t* out = image.pixels.data() + (std::size_t(py) * image.width + px) * 3;
            // Adding 127 rounds to nearest instead of down. White 255 under ink 20 at alpha 128
            // gives (32385 + 2560 + 127) / 255 = 137; alpha 255 gives exactly the ink.
            const auto blend = [alpha](std::uint8_t under, std::uint8_t over) {
                return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) /
                                                 255);
            };
            out[0] = blend(out[0], ink.red);
            out[1] = blend(out[1], ink.green);
            out[2] = blend(out[2], ink.blue);
        }
    }
}

// Paints one row from left up to, but not including, right, clipped to the image.
void FillRow(RgbImage& image, int y, int left, int right, Rgb colour) {
    if (y < 0 || y >= image.height) {
        return;
    }
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
        std::uint8_t* out = image.pixels.data() + (std::size_t(y) * image.width + x) * 3;
        out[0] = colour.red;
        out[1] = colour.green;
        out[2] = colour.blue;
    }
}

// ShownPercent stays within 0 to 100, so the number holds ASCII digits only, with no sign, and can
// be widened one char at a time.
std::u16string FigureText(double percent) {
    std::u16string text = u"تطابق ";
    for (const char c : std::to_string(ShownPercent(percent))) {
        text += static_cast<char16_t>(c);
    }
    return text + u" %";
}

}  // namespace

// Turns escapes such as "\U+0633" back into the single code unit they stand for and copies
// everything else unchanged. Surrogates need no special care: two neighbouring escapes put their
// halves side by side again.
std::u16string ReadBackEscapes(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size() / 7 + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        // The conversion writes a capital U; "\u+" is text of the user's.
        const bool capital = i + 1 < text.size() && text[i + 1] == u'U';
        if (const std::optional<char16_t> unit =
                capital ? EscapedCodeUnitAt(text, i) : std::nullopt) {
            result += *unit;
            i += 7;
        } else {
            result += text[i++];
        }
    }
    return result;
}

// CR, LF and CR LF each end one line. The text after the last break is a line too, so empty text
// gives one empty line and "a\r\n" gives "a" and "".
std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is gathered.
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            continue;
        }
        line += c;
    }
    lines.push_back(std::move(line));
    return lines;
}

// With equal line counts, lines pair by index. Otherwise the conversion is taken to have wrapped
// the text, and the original's words are dealt out by number, not by content: "a b c d" against
// lines of three and one words gives "a b c" and "d". Result lines left over once the words run
// out get a shorter or empty original.
std::vector<PreviewPair> PairPreviewLines(std::u16string_view original,
                                          std::u16string_view converted,
                                          const ConversionOptions& options) {
    const bool escaped = options.escapeFor3dsMax || options.escapeForAutoCad;
    const std::vector<std::u16string> originals = SplitTextLines(original);
    // The temporary string behind the view lives until the end of this statement, which is enough
    // because SplitTextLines returns copies.
    const std::vector<std::u16string> results =
        SplitTextLines(escaped ? std::u16string_view(ReadBackEscapes(converted)) : converted);
    std::vector<PreviewPair> pairs;
    pairs.reserve(results.size());
    if (originals.size() == results.size()) {
        for (std::size_t i = 0; i < results.size(); ++i) {
            pairs.push_back({originals[i], results[i]});
        }
        return pairs;
    }
    std::vector<std::u16string> words;
    for (const std::u16string& line : originals) {
        for (std::u16string& word : Words(line)) {
            words.push_back(std::move(word));
        }
    }
    std::size_t next = 0;
    for (const std::u16string& result : results) {
        PreviewPair pair{{}, result};
        const std::size_t count = Words(result).size();
        for (std::size_t k = 0; k < count && next < words.size(); ++k, ++next) {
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
                        const ConversionOptions& options, bool withCoverage) {
    const ProperLayout layout = ProperLayoutOf(options);
    LinePreview preview;
    if (pair.original.find(u'\t') != std::u16string::npos) {
        LineList lines{pair.original};
        const Font& font = drawer.DrawingFont();
        // Widths are measured with the drawer and layout that draw the line below, so the tab
        // expansion fits the drawing.
        ExpandTabs(lines, options.tabWidth, drawer.LaidOutWidth(u" ", layout), font.AverageWidth(),
                   [&](std::u16string_view text) { return drawer.LaidOutWidth(text, layout); });
        preview.laidOut = drawer.DrawLaidOut(lines.front(), layout, withCoverage);
    } else {
        preview.laidOut = drawer.DrawLaidOut(pair.original, layout, withCoverage);
    }
    preview.asTarget = drawer.DrawAsTarget(pair.converted, withCoverage);
    preview.agreement = CompareInk(preview.laidOut, preview.asTarget);
    return preview;
}

// Asks for no coverage because nothing is painted here. The total gathers the agreements
// themselves, not their percentages.
TextMatch MatchText(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                    const ConversionOptions& options) {
    TextMatch match;
    match.lines.reserve(pairs.size());
    for (const PreviewPair& pair : pairs) {
        match.lines.push_back(PreviewLine(drawer, pair, options, false).agreement);
        match.total += match.lines.back();
    }
    return match;
}

// Both limits are inclusive and apply to the unrounded percentage: 94.9 is Fair and is shown as
// 94.
MatchGrade GradeOf(double percent) {
    if (percent >= 95.0) {
        return MatchGrade::Good;
    }
    if (percent >= 80.0) {
        return MatchGrade::Fair;
    }
    return MatchGrade::Poor;
}

// Rounds down so that 99.7 shows as 99 and 100 appears only for a full match. As the grade limits
// are whole numbers, the figure shown never falls on the other side of one.
int ShownPercent(double percent) {
    return static_cast<int>(std::floor(std::clamp(percent, 0.0, 100.0)));
}

// Works in two passes: the first draws and measures the blocks, since the image size depends on
// them, and the second paints them. Without a labelDrawer the figures are drawn with the main
// drawer.
PreviewPicture DrawPreviewPicture(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                                  const ConversionOptions& options, LineDrawer* labelDrawer) {
    constexpr int kMargin = 12;
    constexpr int kGap = 16;
    ProperLayout labelLayout;
    labelLayout.digits = DigitMode::EnglishDigits;
    LineDrawer& labels = labelDrawer != nullptr ? *labelDrawer : drawer;

    struct Block {
        LinePreview preview;
        LineDrawing figure;
    };
    std::vector<Block> blocks;
    int labelWidth = 0;
    int drawingWidth = 0;
    int height = kMargin;
    for (const PreviewPair& pair : pairs) {
        Block block{PreviewLine(drawer, pair, options, true), {}};
        block.figure =
            labels.DrawLaidOut(FigureText(block.preview.agreement.Percent()), labelLayout, true);
        const int blockHeight =
            block.preview.laidOut.frame.Height() + block.preview.asTarget.frame.Height() + kGap;
        // Stops before the block that would exceed the height limit, so the picture holds the
        // leading pairs and linesShown tells how many.
        if (height + blockHeight + kMargin > kMaxPictureSide) {
            break;
        }
        height += blockHeight;
        labelWidth = std::max(labelWidth, block.figure.frame.Width());
        drawingWidth = std::max({drawingWidth, block.preview.laidOut.frame.Width(),
                                 block.preview.asTarget.frame.Width()});
        blocks.push_back(std::move(block));
    }
    PreviewPicture picture;
    picture.linesShown = blocks.size();
    RgbImage& image = picture.image;
    image.width = std::min(kMargin + labelWidth + kGap + drawingWidth + kMargin, kMaxPictureSide);
    // The last block's gap is already in height, and half of it is taken back. One block of 60
    // rows gives 88 + 12 - 8 = 92. With no blocks the sum is 16, so the two margins set the height
    // at 24.
    image.height = std::max(height + kMargin - kGap / 2, 2 * kMargin);
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = kBackground.red;
        image.pixels[i + 1] = kBackground.green;
        image.pixels[i + 2] = kBackground.blue;
    }
    const int right = image.width - kMargin;
    int y = kMargin;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        const LineDrawing& laidOut = block.preview.laidOut;
        const LineDrawing& asTarget = block.preview.asTarget;
        if (i > 0) {
            FillRow(image, y - kGap / 2, kMargin, right, kSeparator);
        }
        // Taking away frame.top puts the frame's first row at y: with top -20 and y 12 the
        // baseline is 32. Right edges are lined up the same way through frame.right.
        const int laidOutBaseline = y - laidOut.frame.top;
        Paint(image, laidOut, right - laidOut.frame.right, laidOutBaseline, kOriginalInk);
        const int targetBaseline = y + laidOut.frame.Height() - asTarget.frame.top;
        Paint(image, asTarget, right - asTarget.frame.right, targetBaseline, kConvertedInk);
        const int middle = y + (laidOut.frame.Height() + asTarget.frame.Height()) / 2;
        Paint(image, block.figure, kMargin - block.figure.frame.left,
              middle - (block.figure.frame.top + block.figure.frame.bottom) / 2,
              GradeColour(GradeOf(block.preview.agreement.Percent())));
        // Must advance by the same sum as blockHeight in the first pass, or the blocks would no
        // longer fit the measured height.
        y += laidOut.frame.Height() + asTarget.frame.Height() + kGap;
    }
    return picture;
}

}  // namespace tazu
