#include "TargetPreview.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Convert.h"
#include "TextPreparation.h"

namespace tazu {

namespace {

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
    kOriginalInk,
    kConvertedInk,
    kSeparatorInk,
    kGoodInk,
    kFairInk,
    kPoorInk,
    kInkCount,
};

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kInkColours[kInkCount] = {
    {0, 0, 0}, {20, 50, 130}, {210, 210, 210}, {30, 130, 50}, {200, 125, 0}, {200, 40, 40},
};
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

std::vector<Rgb> PicturePalette() {
    std::vector<Rgb> palette{kBackground};
    for (const Rgb& ink : kInkColours) {
        for (int level = 1; level <= kInkLevels; ++level) {
            const auto blend = [level](std::uint8_t under, std::uint8_t over) {
                return static_cast<std::uint8_t>(
                    (under * (kInkLevels - level) + over * level + kInkLevels / 2) / kInkLevels);
            };
            palette.push_back({blend(kBackground.red, ink.red), blend(kBackground.green, ink.green),
                               blend(kBackground.blue, ink.blue)});
        }
    }
    return palette;
}

std::uint8_t Entry(Ink ink, int level) {
    return static_cast<std::uint8_t>(level == 0 ? 0 : 1 + ink * kInkLevels + level - 1);
}

// Draws `drawing` with its pen origin at (x, y): each pixel the shade of `ink` its coverage
// gives, where it is darker than what is there.
void Paint(PaletteImage& image, const LineDrawing& drawing, int x, int y, Ink ink) {
    if (drawing.coverage.empty()) {
        return;
    }
    const PixelBox& frame = drawing.frame;
    const int left = std::max(frame.left, -x);
    const int right = std::min(frame.right, image.width - x);
    for (int row = std::max(frame.top, -y); row < std::min(frame.bottom, image.height - y); ++row) {
        const std::uint8_t* in =
            drawing.coverage.data() + std::size_t(row - frame.top) * frame.Width();
        std::uint8_t* out = image.pixels.data() + std::size_t(y + row) * image.width;
        for (int column = left; column < right; ++column) {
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

void FillRow(PaletteImage& image, int y, int left, int right, Ink ink) {
    if (y < 0 || y >= image.height) {
        return;
    }
    left = std::max(left, 0);
    right = std::min(right, image.width);
    if (right > left) {
        std::fill_n(image.pixels.data() + std::size_t(y) * image.width + left, right - left,
                    Entry(ink, kInkLevels));
    }
}

std::u16string FigureText(double percent) {
    std::u16string text = u"تطابق ";
    for (const char c : std::to_string(ShownPercent(percent))) {
        text += static_cast<char16_t>(c);
    }
    return text + u" %";
}

}  // namespace

DigitMode DigitsWritten(std::u16string_view original, std::u16string_view converted,
                        DigitMode asked) {
    const auto european = [](std::u16string_view text) {
        return std::count_if(text.begin(), text.end(),
                             [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    const auto kept = european(converted);
    // None replaced: the digits stay as typed. All or some replaced: as the options say.
    return kept > 0 && kept == european(original) ? DigitMode::EnglishDigits : asked;
}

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

std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(std::move(line));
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

std::vector<PreviewPair> PairPreviewLines(std::u16string_view original,
                                          std::u16string_view converted,
                                          const ConversionOptions& options) {
    const bool escaped = options.escapeFor3dsMax || options.escapeForAutoCad;
    const std::vector<std::u16string> originals = SplitTextLines(original);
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
                        const ConversionOptions& options, TargetModel model, bool withCoverage) {
    ProperLayout layout = ProperLayoutOf(options);
    layout.digits = DigitsWritten(pair.original, pair.converted, layout.digits);
    LinePreview preview;
    if (pair.original.find(u'\t') != std::u16string::npos) {
        LineList lines{pair.original};
        const Font& font = drawer.DrawingFont();
        ExpandTabs(lines, options.tabWidth, drawer.LaidOutWidth(u" ", layout), font.AverageWidth(),
                   [&](std::u16string_view text) { return drawer.LaidOutWidth(text, layout); });
        preview.laidOut = drawer.DrawLaidOut(lines.front(), layout, withCoverage);
    } else {
        preview.laidOut = drawer.DrawLaidOut(pair.original, layout, withCoverage);
    }
    preview.asTarget = drawer.DrawAsTarget(pair.converted, withCoverage, model);
    preview.agreement = drawer.Compare(preview.laidOut, preview.asTarget);
    return preview;
}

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
    return static_cast<int>(std::floor(std::clamp(percent, 0.0, 100.0)));
}

PreviewPicture DrawPreviewPicture(LineDrawer& drawer, const std::vector<PreviewPair>& pairs,
                                  const ConversionOptions& options, TargetModel model,
                                  LineDrawer* labelDrawer) {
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
        Block block{PreviewLine(drawer, pair, options, model, true), {}};
        // Only the coverage is painted: the rest goes at once, so that a long text's picture
        // holds no more than its pixels.
        for (LineDrawing* drawing : {&block.preview.laidOut, &block.preview.asTarget}) {
            drawing->glyphs = {};
            drawing->inkBits = {};
        }
        block.figure =
            labels.DrawLaidOut(FigureText(block.preview.agreement.Percent()), labelLayout, true);
        const int blockHeight =
            block.preview.laidOut.frame.Height() + block.preview.asTarget.frame.Height() + kGap;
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
    PaletteImage& image = picture.image;
    image.width = std::min(kMargin + labelWidth + kGap + drawingWidth + kMargin, kMaxPictureSide);
    image.height = std::max(height + kMargin - kGap / 2, 2 * kMargin);
    image.pixels.assign(std::size_t(image.width) * image.height, 0);  // white
    image.palette = PicturePalette();
    const int right = image.width - kMargin;
    int y = kMargin;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        const LineDrawing& laidOut = block.preview.laidOut;
        const LineDrawing& asTarget = block.preview.asTarget;
        if (i > 0) {
            FillRow(image, y - kGap / 2, kMargin, right, kSeparatorInk);
        }
        const int laidOutBaseline = y - laidOut.frame.top;
        Paint(image, laidOut, right - laidOut.frame.right, laidOutBaseline, kOriginalInk);
        const int targetBaseline = y + laidOut.frame.Height() - asTarget.frame.top;
        Paint(image, asTarget, right - asTarget.frame.right, targetBaseline, kConvertedInk);
        const int middle = y + (laidOut.frame.Height() + asTarget.frame.Height()) / 2;
        Paint(image, block.figure, kMargin - block.figure.frame.left,
              middle - (block.figure.frame.top + block.figure.frame.bottom) / 2,
              GradeInk(GradeOf(block.preview.agreement.Percent())));
        y += laidOut.frame.Height() + asTarget.frame.Height() + kGap;
    }
    return picture;
}

}  // namespace tazu
