#include "LayoutConversion.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>
#include <tuple>

#include "JoinedForms.h"
#include "Utf8.h"
#include "VisualOrder.h"

namespace tazu {

namespace {

std::u16string CharText(char32_t cp) {
    std::u16string text;
    if (cp < 0x10000) {
        text += static_cast<char16_t>(cp);
    } else {
        text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    return text;
}

// Whether two option sets lay text out alike when measuring (justification aside).
bool SameShaping(const ConversionOptions& a, const ConversionOptions& b) {
    auto key = [](const ConversionOptions& o) {
        return std::tuple(o.embedding & 0x1F, o.digitMode, o.keepJoinedLetters,
                          o.joinFirstToPrevious, o.joinLastToNext, o.ignoreRightLeftOrder,
                          o.ignoreDigitOrder, o.ignoreSymbolOrder, o.keepBracketDirection);
    };
    return key(a) == key(b);
}

}  // namespace

LayoutConversion::LayoutConversion(FontServices& fonts, ScriptEngine& engine)
    : fonts_(fonts), engine_(engine), layout_(engine) {}

LayoutConversion::~LayoutConversion() {
    engine_.FreeCache(layoutFont_);
    layout_.ReleaseLineLayout();
}

LayoutStage LayoutConversion::Stage() {
    return
        [this](std::u16string_view input, const ConversionOptions& options, std::u16string& output,
               Messages& messages) { Run(input, options, output, messages); };
}

std::optional<char32_t> LayoutConversion::GlyphToChar(GlyphId glyph) const {
    return font_ ? font_->GlyphToChar(glyph) : std::nullopt;
}

bool LayoutConversion::SelectFont(const ConversionOptions& options, Messages& messages) {
    if (font_ && options.fontFace == fontFace_ && options.fontSize == fontSize_) {
        return true;
    }
    engine_.FreeCache(layoutFont_);
    layoutFont_.handle = nullptr;
    font_.reset();
    FontResult made = fonts_.MakeFont(options.fontFace, options.fontSize, FontQuality::Antialiased);
    if (!made.font) {
        messages.insert(messages.end(), made.messages.begin(), made.messages.end());
        return false;
    }
    font_ = std::move(made.font);
    wordWidths_.Clear();  // none of the old font's widths hold
    lineWidths_.Clear();
    present_.reset();
    widthsOptions_ = options;
    fontFace_ = options.fontFace;
    fontSize_ = options.fontSize;
    return true;
}

void LayoutConversion::WidthMemory::Remember(std::u16string_view text, int width) {
    if (widths_.size() >= maxTexts_ || units_ + text.size() > maxUnits_) {
        Clear();
    }
    widths_.emplace(text, width);
    units_ += text.size();
}

int LayoutConversion::TextWidth(std::u16string_view text) {
    // In code units: a longer text is rarely measured again.
    constexpr std::size_t kWord = 32;
    constexpr std::size_t kLine = 512;
    if (text.empty() || layoutFont_.handle == nullptr) {
        return 0;
    }
    WidthMemory* memory = text.size() <= kWord   ? &wordWidths_
                          : text.size() <= kLine ? &lineWidths_
                                                 : nullptr;
    if (memory != nullptr) {
        if (const int* width = memory->Find(text)) {
            return *width;
        }
    }
    int width = 0;
    if (layout_.LayoutLine(layoutFont_, text, measureOptions_, 0)) {
        const auto advances = layout_.Advances();
        width = std::accumulate(advances.begin(), advances.end(), 0);
    }
    if (memory != nullptr) {
        memory->Remember(text, width);
    }
    return width;
}

void LayoutConversion::Run(std::u16string_view input, const ConversionOptions& options,
                           std::u16string& output, Messages& messages) {
    if (input.empty()) {
        return;
    }
    if (options.fontFace.empty()) {
        messages.push_back({MessageKind::Error, kNoFaceMessage});
        return;
    }
    if (!SelectFont(options, messages)) {
        return;
    }
    if (font_->HarfBuzzFont() == nullptr) {
        messages.push_back({MessageKind::Error, kDeviceContextMessage});
        return;
    }
    if (font_->UnicodeRanges().empty()) {
        // Nothing could map back: every line would come out empty, which looks like success.
        messages.push_back({MessageKind::Error, kCoverageMessage});
        return;
    }
    engine_.FreeCache(layoutFont_);  // each conversion starts with an empty shaping cache
    layoutFont_.handle = font_->HarfBuzzFont();

    options_ = options;
    measureOptions_ = options;
    if (!SameShaping(widthsOptions_, options)) {
        wordWidths_.Clear();  // widths hold for one font and one set of shaping flags
        lineWidths_.Clear();
        widthsOptions_ = options;
    }
    measureOptions_.justify = false;
    missingGlyphs_ = false;
    usedPresentationForms_ = false;

    fill_ = {};
    if (const auto blank = font_->BlankGlyph()) {
        fill_.blank = font_->GlyphToChar(*blank);
        if (fill_.blank && IsControlCharacter(*fill_.blank)) {
            fill_.blank = U' ';  // the blank glyph is the space's, whatever else maps to it
        }
    }
    if (const auto kashida = font_->KashidaGlyph()) {
        fill_.kashida = font_->GlyphToChar(*kashida);
    }
    fill_.blankWidth = fill_.blank ? TextWidth(CharText(*fill_.blank)) : 0;
    fill_.kashidaWidth = fill_.kashida ? TextWidth(CharText(*fill_.kashida)) : 0;

    const PreparedLines prepared =
        PrepareLines(input, options, fill_.blankWidth, font_->AverageWidth(),
                     [this](std::u16string_view text) { return TextWidth(text); });
    for (const std::u16string& entry : prepared.lines) {
        if (IsBreakEntry(entry)) {
            output += entry;
        } else {
            output += ConvertLine(entry, prepared.width);
        }
    }

    if (missingGlyphs_) {
        messages.push_back({MessageKind::Warning, kMissingGlyphsWarning});
    }
    if (usedPresentationForms_) {
        messages.push_back({MessageKind::Warning, kPresentationFormsWarning});
    }
    engine_.FreeCache(layoutFont_);
}

// Whether the font lacks a glyph for a code unit of `line`. A code unit outside a surrogate
// pair has its glyph whatever stands around it, so only those not yet seen in the font are
// asked for; a line with surrogates is asked for whole.
bool LayoutConversion::LacksGlyphs(std::u16string_view line) {
    const bool surrogates = std::any_of(line.begin(), line.end(),
                                        [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
    if (surrogates) {
        if (!font_->GlyphIndices(line, true, indices_) || indices_.size() != line.size()) {
            return false;
        }
        for (std::size_t i = 0; i < line.size();) {
            std::size_t units = 1;
            const char32_t c = DecodeUtf16At(line, i, units);
            if (indices_[i] == kMissingGlyph && !IsDefaultIgnorable(c)) {
                return true;
            }
            i += units;
        }
        return false;
    }
    unknownUnits_.clear();
    for (const char16_t c : line) {
        // Characters that draw nothing are left out of the line, so need no glyph.
        if (!present_[c] && !IsDefaultIgnorable(c)) {
            unknownUnits_ += c;
        }
    }
    if (unknownUnits_.empty() || !font_->GlyphIndices(unknownUnits_, true, indices_) ||
        indices_.size() != unknownUnits_.size()) {
        return false;
    }
    bool lacking = false;
    for (std::size_t i = 0; i < unknownUnits_.size(); ++i) {
        if (indices_[i] == kMissingGlyph) {
            lacking = true;
        } else {
            present_[unknownUnits_[i]] = true;
        }
    }
    return lacking;
}

namespace {

// Whether `c` is a letter of the direction given: R or AL for right to left, L else.
bool IsStrongOf(char16_t c, bool rightToLeft) {
    const UCharDirection direction = u_charDirection(c);
    return rightToLeft ? direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC
                       : direction == U_LEFT_TO_RIGHT;
}

// The starts of the pieces a long line is laid out in, the first at 0, each piece at least
// `piece` code units long. A piece starts only after a space that stands between two
// letters of the paragraph's direction: that space resolves to the paragraph's level, so no
// reordering crosses it, and no letter joins across it.
std::vector<std::size_t> PieceStarts(std::u16string_view line, bool rightToLeft,
                                     std::size_t piece) {
    std::vector<std::size_t> starts{0};
    for (std::size_t p = piece; p + 1 < line.size(); ++p) {
        if (p >= starts.back() + piece && p >= 2 && line[p - 1] == u' ' &&
            IsStrongOf(line[p - 2], rightToLeft) && IsStrongOf(line[p], rightToLeft)) {
            starts.push_back(p);
        }
    }
    return starts;
}

}  // namespace

std::u16string LayoutConversion::ConvertLine(std::u16string_view line, int width) {
    // The layout holds every glyph of its line at once, so a very long line would cost many
    // times its size. It is laid out piece by piece where that gives the same text: with
    // preserved spaces, whose tabs keep the words of a converted line in the line's order
    // whatever the direction, and without justification, the reversed-letters walk or the
    // whole line's visual order, which look at the whole line.
    std::vector<std::size_t> starts;
    if (longLinePiece_ > 0 && line.size() > longLinePiece_ && HandsSpacesAsTabs(options_) &&
        !options_.justify && !options_.reverseLetters && !observer_) {
        starts = PieceStarts(line, (options_.embedding & 1) != 0, longLinePiece_);
    }
    std::u16string converted;
    if (starts.size() <= 1) {
        converted = ConvertPiece(line, width, true, true);
    } else {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
            converted += ConvertPiece(line.substr(starts[i], end - starts[i]), width, i == 0,
                                      i + 1 == starts.size());
        }
    }
    if (ReversesWordOrder(options_)) {
        converted = ReverseWordOrder(converted);
    }
    return converted;
}

std::u16string LayoutConversion::ConvertPiece(std::u16string_view line, int width, bool first,
                                              bool last) {
    ConversionOptions pieceOptions = options_;
    pieceOptions.joinFirstToPrevious = first && options_.joinFirstToPrevious;
    pieceOptions.joinLastToNext = last && options_.joinLastToNext;
    layoutText_.assign(line);
    if (HandsSpacesAsTabs(options_)) {
        std::replace(layoutText_.begin(), layoutText_.end(), u' ', u'\t');
    }
    int justifyDelta = 0;
    if (options_.justify) {
        justifyDelta = RoundedJustifyDelta(width - TextWidth(line), fill_.kashidaWidth);
    }
    if (!layout_.LayoutLine(layoutFont_, layoutText_, pieceOptions, justifyDelta)) {
        if (observer_) {
            observer_(line, layout_, {});
        }
        return {};
    }

    missingGlyphs_ = missingGlyphs_ || LacksGlyphs(line);

    AssemblyRuns(layout_, options_.bidiVisualOrder, mappedRuns_);
    const bool justified = options_.justify && layout_.Justified();
    const MappedLine mapped{mappedRuns_,
                            layout_.Glyphs(),
                            layout_.VisAttrs(),
                            layout_.Advances(),
                            justified ? layout_.JustifiedAdvances() : std::span<const int>{},
                            layout_.GlyphClusters(),
                            pieceOptions.joinFirstToPrevious,
                            pieceOptions.joinLastToNext,
                            !options_.keepJoinedLetters,
                            options_.keepBracketDirection ? nullptr : &MirroredCharacter};
    AssembledLine assembled =
        AssembleLine(mapped, line, *font_, options_.reverseLetters, justified, fill_);
    usedPresentationForms_ = usedPresentationForms_ || assembled.usedPresentationForms;
    if (observer_) {
        // Lines with an observer are never cut, so this is the whole line; the words are
        // reversed as the caller will.
        observer_(line, layout_,
                  ReversesWordOrder(options_) ? ReverseWordOrder(assembled.text) : assembled.text);
    }
    return std::move(assembled.text);
}

}  // namespace tazu
