#include "LayoutConversion.h"

#include <hb.h>

#include <algorithm>
#include <tuple>

#include "JoinedForms.h"
#include "Utf8.h"
#include "VisualOrder.h"

namespace tazu {

namespace {

// Fill characters are copied from runs of this many.
constexpr std::size_t kRunCharacters = 64;

std::u16string CharText(char32_t cp) {
    std::u16string text;
    AppendUtf16(text, cp);
    return text;
}

// The runs of a laid-out line in the order assembly walks them: the order of the text, or
// with `screenOrder` the order on screen, left to right.
void AssemblyRuns(const LineLayout& layout, bool screenOrder, std::vector<MappedRun>& runs) {
    runs.clear();
    const auto layoutRuns = layout.Runs();
    const auto visualOrder = layout.VisualOrder();
    for (std::size_t k = 0; k < layoutRuns.size(); ++k) {
        const std::size_t index = screenOrder ? std::size_t(visualOrder[k]) : k;
        const LayoutRun& run = layoutRuns[index];
        runs.push_back({run.Rtl(), run.start, run.length, run.firstGlyph, run.glyphCount});
    }
}

int AdvanceSum(std::span<const Glyph> glyphs) {
    int width = 0;
    for (const Glyph& glyph : glyphs) {
        width += glyph.advance;
    }
    return width;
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
    writtenWordWidths_.Clear();
    writtenLineWidths_.Clear();
    drawnAdvances_.assign(0x10000, -1);
    assembly_.font = nullptr;  // what it remembers held for the old font
    present_.reset();
    widthsOptions_ = options;
    fontFace_ = options.fontFace;
    fontSize_ = options.fontSize;
    return true;
}

namespace {

// The width `measure` gives `text`, remembered in `words` or `lines` by its length in code
// units: a longer text is rarely measured again.
template <typename Memory, typename Measure>
int RememberedWidth(std::u16string_view text, Memory& words, Memory& lines, Measure measure) {
    constexpr std::size_t kWord = 32;
    constexpr std::size_t kLine = 512;
    Memory* memory = text.size() <= kWord ? &words : text.size() <= kLine ? &lines : nullptr;
    if (memory != nullptr) {
        if (const int* width = memory->Find(text)) {
            return *width;
        }
    }
    const int width = measure();
    if (memory != nullptr) {
        memory->Remember(text, width);
    }
    return width;
}

}  // namespace

int LayoutConversion::TextWidth(std::u16string_view text) {
    if (text.empty() || layoutFont_.handle == nullptr) {
        return 0;
    }
    return RememberedWidth(text, wordWidths_, lineWidths_, [&] {
        if (!layout_.LayoutLine(layoutFont_, text, measureOptions_, 0)) {
            layoutFailed_ = true;
            return 0;
        }
        return AdvanceSum(layout_.Glyphs());
    });
}

int LayoutConversion::DrawnAdvance(char32_t c) {
    int* known = c < drawnAdvances_.size() ? &drawnAdvances_[c] : nullptr;
    if (known != nullptr && *known >= 0) {
        return *known;
    }
    const GlyphId glyph = font_->CharToGlyph(c).value_or(0);
    const int advance = RoundedPixels(hb_font_get_glyph_h_advance(font_->HarfBuzzFont(), glyph));
    if (known != nullptr) {
        *known = advance;
    }
    return advance;
}

int LayoutConversion::DrawnWidth(std::u16string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The advances known already, outside surrogate pairs, straight from the table.
        if (const char16_t c = text[i]; (c < 0xD800 || c > 0xDFFF) && c < drawnAdvances_.size()) {
            if (const int known = drawnAdvances_[c]; known >= 0) {
                width += known;
                ++i;
                continue;
            }
        }
        std::size_t units = 1;
        width += DrawnAdvance(DecodeUtf16At(text, i, units));
        i += units;
    }
    return width;
}

int LayoutConversion::WrittenWidth(std::u16string_view text) {
    if (text.empty() || layoutFont_.handle == nullptr) {
        return 0;
    }
    // The blank between two words is asked for most often: it is kept apart.
    const bool blank = text.size() == 1 && text.front() == u' ';
    if (blank && writtenBlankWidth_ >= 0) {
        return writtenBlankWidth_;
    }
    const int measured = RememberedWidth(text, writtenWordWidths_, writtenLineWidths_, [&] {
        if (!layout_.LayoutLine(layoutFont_, text, measureOptions_, 0)) {
            layoutFailed_ = true;
            return 0;
        }
        // A glyph written as its own code point is drawn with itself; only where a cluster
        // is written as its characters does the drawing differ from the layout.
        const auto glyphs = layout_.Glyphs();
        int width = 0;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const std::optional<char32_t> c = font_->GlyphToChar(glyphs[g].id);
            if (!c || IsControlCharacter(*c)) {
                AssemblyRuns(layout_, measureOptions_.bidiVisualOrder, mappedRuns_);
                return DrawnWidth(AssembleLine(Mapped(measureOptions_), text, *font_, false, false,
                                               fill_, nullptr, nullptr, &assembly_)
                                      .text);
            }
            width += glyphs[g].advance;
        }
        return width;
    });
    if (blank && !layoutFailed_) {
        writtenBlankWidth_ = measured;
    }
    return measured;
}

MappedLine LayoutConversion::Mapped(const ConversionOptions& options) {
    return MappedLine{mappedRuns_,
                      layout_.Glyphs(),
                      {},  // fill goes in afterwards, by what is written
                      true,
                      options.joinFirstToPrevious,
                      options.joinLastToNext,
                      !options.keepJoinedLetters,
                      options.keepBracketDirection ? nullptr : &MirroredCharacter};
}

void LayoutConversion::Fill(std::u16string_view text, int room, bool glyphForGlyph,
                            std::u16string& out) {
    if (fillSlots_.empty()) {
        out += text;
        return;
    }
    // The layout was justified by what the wrap measured; where the line as written is
    // wider or narrower, the fill is spread again over what it really lacks.
    const auto glyphs = layout_.Glyphs();
    const int lacking = justifyWidth_ - (glyphForGlyph ? AdvanceSum(glyphs) : DrawnWidth(text));
    std::span<const std::int32_t> justified = layout_.JustifiedAdvances();
    if (lacking != room || !layout_.Justified()) {
        justified_.resize(glyphs.size());
        engine_.Justify(layoutFont_, glyphs, RoundedJustifyDelta(lacking, drawnKashidaWidth_), 1,
                        justified_);
        justified = justified_;
    }
    const std::size_t slots = fillSlots_.size();
    fillExtras_.resize(slots);
    fillWidths_.resize(slots);
    const int blankWidth = fill_.blank && *fill_.blank != 0 ? drawnBlankWidth_ : 0;
    const int kashidaWidth = fill_.kashida && *fill_.kashida != 0 ? drawnKashidaWidth_ : 0;
    for (std::size_t s = 0; s < slots; ++s) {
        const auto g = static_cast<std::size_t>(fillSlots_[s].glyph);
        fillExtras_[s] = justified[g] - glyphs[g].advance;
        fillWidths_[s] =
            FillsWithBlanks(glyphs[g].justification & 0x0F) ? blankWidth : kashidaWidth;
    }
    FillCounts(fillExtras_, fillWidths_, lacking, fillCounts_);
    std::size_t from = 0;
    for (std::size_t s = 0; s < slots; ++s) {
        auto count = static_cast<std::size_t>(fillCounts_[s]);
        if (count == 0) {
            continue;
        }
        const auto g = static_cast<std::size_t>(fillSlots_[s].glyph);
        const std::u16string& run =
            FillsWithBlanks(glyphs[g].justification & 0x0F) ? blankRun_ : kashidaRun_;
        out.append(text.substr(from, fillSlots_[s].at - from));
        // The run holds whole characters, kRunCharacters of them.
        const std::size_t units = run.size() / kRunCharacters;
        for (; count > kRunCharacters; count -= kRunCharacters) {
            out += run;
        }
        out.append(run, 0, count * units);
        from = fillSlots_[s].at;
    }
    out.append(text.substr(from));
}

void LayoutConversion::Run(std::u16string_view input, const ConversionOptions& options,
                           std::u16string& output, Messages& messages) {
    if (input.empty()) {
        return;
    }
    if (options.fontFace.empty()) {
        messages.push_back({MessageKind::Error, MessageId::NoFaceSelected});
        return;
    }
    if (!SelectFont(options, messages)) {
        return;
    }
    if (font_->HarfBuzzFont() == nullptr) {
        messages.push_back({MessageKind::Error, MessageId::FontNotPrepared});
        return;
    }
    if (font_->UnicodeRanges().empty()) {
        // Nothing could map back: every line would come out empty, which looks like success.
        messages.push_back({MessageKind::Error, MessageId::CharacterMapUnreadable});
        return;
    }
    engine_.FreeCache(layoutFont_);  // each conversion starts with an empty shaping cache
    layoutFont_.handle = font_->HarfBuzzFont();

    options_ = options;
    measureOptions_ = options;
    if (!SameShaping(widthsOptions_, options)) {
        wordWidths_.Clear();  // widths hold for one font and one set of shaping flags
        lineWidths_.Clear();
        writtenWordWidths_.Clear();
        writtenLineWidths_.Clear();
        widthsOptions_ = options;
    }
    measureOptions_.justify = false;
    writtenBlankWidth_ = -1;
    missingGlyphs_ = false;
    usedPresentationForms_ = false;
    usedPlainLetters_ = false;
    layoutFailed_ = false;
    const std::size_t outputStart = output.size();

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
    blankRun_.clear();
    kashidaRun_.clear();
    for (std::size_t n = 0; n < kRunCharacters; ++n) {
        if (fill_.blank) {
            AppendUtf16(blankRun_, *fill_.blank);
        }
        if (fill_.kashida) {
            AppendUtf16(kashidaRun_, *fill_.kashida);
        }
    }
    drawnBlankWidth_ = fill_.blank ? DrawnAdvance(*fill_.blank) : 0;
    drawnKashidaWidth_ = fill_.kashida ? DrawnAdvance(*fill_.kashida) : 0;

    drainFrom_ = outputStart;
    if (options.justify) {
        // A justified text is measured, wrapped and filled by what is written for it, as
        // the target program draws it; its width is that of its widest word when wider.
        // Two passes, so that only the line being filled is held: the width, then the lines.
        const TextWidthFunction textWidth = [this](std::u16string_view text) {
            return TextWidth(text);
        };
        const TextWidthFunction wrapWidth = [this](std::u16string_view text) {
            return WrittenWidth(text);
        };
        justifyWidth_ = JustificationWidth(input, options, fill_.blankWidth, font_->AverageWidth(),
                                           textWidth, wrapWidth, &tokenWidths_);
        ForEachJustifiedLine(input, options, justifyWidth_, fill_.blankWidth, font_->AverageWidth(),
                             textWidth, wrapWidth, tokenWidths_,
                             [&](std::u16string_view entry, int entryWidth) {
                                 if (IsBreakEntry(entry)) {
                                     output += entry;
                                 } else {
                                     ConvertLine(entry, justifyWidth_ - entryWidth, output);
                                 }
                                 Drain(output);
                                 return !layoutFailed_;
                             });
    } else {
        // Line by line, as the lines come: no list of them all.
        justifyWidth_ = 0;
        ForEachPreparedLine(
            input, options, fill_.blankWidth, font_->AverageWidth(),
            [this](std::u16string_view text) { return TextWidth(text); },
            [&](std::u16string_view entry) {
                if (IsBreakEntry(entry)) {
                    output += entry;
                } else {
                    ConvertLine(entry, 0, output);
                }
                Drain(output);
                return !layoutFailed_;
            });
    }
    if (layoutFailed_) {
        output.resize(outputStart);
        messages.push_back({MessageKind::Error, MessageId::LayoutFailed});
        engine_.FreeCache(layoutFont_);
        return;
    }

    if (missingGlyphs_) {
        messages.push_back({MessageKind::Warning, MessageId::MissingGlyphs});
    }
    if (usedPresentationForms_) {
        messages.push_back({MessageKind::Warning, MessageId::PresentationForms});
    }
    if (usedPlainLetters_) {
        messages.push_back({MessageKind::Warning, MessageId::PlainLetters});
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
        // Characters that draw nothing are left out of the line, so need no glyph; each
        // of the others is asked for once.
        if (!present_[c] && !asked_[c] && !IsDefaultIgnorable(c)) {
            unknownUnits_ += c;
            asked_[c] = true;
        }
    }
    for (const char16_t c : unknownUnits_) {
        asked_[c] = false;  // so that the next line starts with none asked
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

void LayoutConversion::Drain(std::u16string& output) {
    constexpr std::size_t kDrainUnits = std::size_t(1) << 16;
    if (drain_ && output.size() >= drainFrom_ + kDrainUnits) {
        drain_(std::u16string_view(output).substr(drainFrom_));
        output.resize(drainFrom_);
    }
}

void LayoutConversion::ConvertLine(std::u16string_view line, int room, std::u16string& output) {
    // The layout holds every glyph of its line at once, so a very long line would cost many
    // times its size. It is laid out piece by piece where that gives the same text, which
    // is never with justification, the reversed-letters walk or an observer, which look at
    // the whole line. With preserved spaces the tabs keep the words of a converted line in
    // the line's order whatever the direction, so the pieces' texts follow one another.
    // With spaces as spaces only right-to-left lines are cut, inside a right-to-left run of
    // Arabic letters: the pieces come in reverse in visual order, and in the line's order
    // the run each cut goes through is written from its last part to its first.
    const bool tabs = HandsSpacesAsTabs(options_);
    const bool rightToLeft = (options_.embedding & 1) != 0;
    std::vector<std::size_t> starts;
    if (longLinePiece_ > 0 && line.size() > longLinePiece_ && (tabs || rightToLeft) &&
        !options_.justify && !options_.reverseLetters && !observer_) {
        starts = PieceStarts(line, tabs ? PieceCut::DirectionLetters : PieceCut::ArabicLetters,
                             rightToLeft, longLinePiece_, *font_);
    }
    if (starts.size() <= 1 && !ReversesWordOrder(options_)) {
        ConvertPiece(line, room, true, true, &output);
        return;
    }
    if (tabs && !ReversesWordOrder(options_)) {
        // Pieces in order that nothing reorders afterwards go out one by one, so that the
        // converted line is never held whole.
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
            ConvertPiece(line.substr(starts[i], end - starts[i]), room, i == 0,
                         i + 1 == starts.size(), &output);
            Drain(output);
        }
        return;
    }
    std::u16string converted;
    if (starts.size() <= 1) {
        converted = ConvertPiece(line, room, true, true).text;
    } else {
        const PieceOrder order = tabs                       ? PieceOrder::InOrder
                                 : options_.bidiVisualOrder ? PieceOrder::Reversed
                                                            : PieceOrder::RunsReassembled;
        converted = JoinPieces(starts.size(), order, [&](std::size_t i) {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
            return ConvertPiece(line.substr(starts[i], end - starts[i]), room, i == 0,
                                i + 1 == starts.size());
        });
    }
    if (ReversesWordOrder(options_)) {
        converted = ReverseWordOrder(converted);
    }
    output += converted;
}

PieceText LayoutConversion::ConvertPiece(std::u16string_view line, int room, bool first, bool last,
                                         std::u16string* output) {
    ConversionOptions pieceOptions = options_;
    pieceOptions.joinFirstToPrevious = first && options_.joinFirstToPrevious;
    pieceOptions.joinLastToNext = last && options_.joinLastToNext;
    layoutText_.assign(line);
    if (HandsSpacesAsTabs(options_)) {
        std::replace(layoutText_.begin(), layoutText_.end(), u' ', u'\t');
    }
    // A long line whose glyphs nothing needs all at once is laid out a part at a time, each
    // part written as it is laid out. Justification, an observer and the visual order look
    // at the whole line; a piece written in parts needs its runs apart.
    PieceText piece;
    if (longLinePiece_ > 0 && line.size() > longLinePiece_ && !options_.justify && !observer_ &&
        !options_.bidiVisualOrder && ((first && last) || HandsSpacesAsTabs(options_))) {
        std::u16string& text = output != nullptr ? *output : piece.text;
        ConvertInParts(line, pieceOptions, text, output != nullptr);
        return piece;
    }
    int justifyDelta = 0;
    if (options_.justify) {
        justifyDelta = RoundedJustifyDelta(room, drawnKashidaWidth_);
    }
    if (!layout_.LayoutLine(layoutFont_, layoutText_, pieceOptions, justifyDelta)) {
        layoutFailed_ = true;
        if (observer_) {
            observer_(line, layout_, {});
        }
        return {};
    }

    missingGlyphs_ = missingGlyphs_ || LacksGlyphs(line);

    AssemblyRuns(layout_, options_.bidiVisualOrder, mappedRuns_);
    MappedLine mapped = Mapped(pieceOptions);
    // Justified lines are never cut, so their fill goes in once the whole line is written.
    fillSlots_.clear();
    bool glyphForGlyph = true;
    piece.runs = mappedRuns_.size();
    // A piece of a line in the line's order is written in three parts, so that the runs
    // it shares with its neighbours can be put in place: its first run, the runs between,
    // its last run.
    const bool parts = !(first && last) && !options_.bidiVisualOrder && piece.runs > 1;
    // A whole line that nothing looks at once written goes straight to the output.
    const bool direct = output != nullptr && !parts && !options_.justify && !observer_;
    std::u16string& text = direct ? *output : piece.text;
    const std::span<const MappedRun> runs = mappedRuns_;
    const std::size_t ends[] = {1, piece.runs - 1, piece.runs};
    std::size_t begin = 0;
    for (const std::size_t end : parts ? std::span(ends) : std::span(ends).last(1)) {
        mapped.runs = runs.subspan(begin, end - begin);
        if (end == piece.runs && parts) {
            piece.lastRunStart = piece.text.size();
        }
        const AssembledLine assembled =
            AssembleLine(mapped, line, *font_, options_.reverseLetters, options_.justify, fill_,
                         options_.justify ? &fillSlots_ : nullptr, &text, &assembly_);
        usedPresentationForms_ = usedPresentationForms_ || assembled.usedPresentationForms;
        usedPlainLetters_ = usedPlainLetters_ || assembled.usedPlainLetters;
        glyphForGlyph = glyphForGlyph && assembled.glyphForGlyph;
        if (begin == 0) {
            piece.firstRunEnd = piece.text.size();
        }
        begin = end;
    }
    if (options_.justify) {
        if (output != nullptr && !observer_) {
            Fill(piece.text, room, glyphForGlyph, *output);
            piece.text.clear();
            return piece;
        }
        std::u16string filled;
        Fill(piece.text, room, glyphForGlyph, filled);
        piece.text = std::move(filled);
    }
    if (observer_) {
        // Lines with an observer are never cut, so this is the whole line; the words are
        // reversed as the caller will.
        observer_(line, layout_,
                  ReversesWordOrder(options_) ? ReverseWordOrder(piece.text) : piece.text);
    }
    if (output != nullptr && !direct) {
        *output += piece.text;
        piece.text.clear();
    }
    return piece;
}

void LayoutConversion::ConvertInParts(std::u16string_view line,
                                      const ConversionOptions& pieceOptions, std::u16string& text,
                                      bool drains) {
    // Parts of a quarter of the length from which lines go in pieces: few enough that
    // each costs little beside its glyphs, small enough that they cost nothing beside the
    // line.
    const int units = int(std::max<std::size_t>(longLinePiece_ / 4, 1));
    layout_.BeginParts(layoutFont_, layoutText_, pieceOptions, !options_.reverseLetters);
    while (layout_.NextPart(units)) {
        AssemblyRuns(layout_, false, mappedRuns_);
        const AssembledLine assembled =
            AssembleLine(Mapped(pieceOptions), line, *font_, options_.reverseLetters, false, fill_,
                         nullptr, &text, &assembly_);
        usedPresentationForms_ = usedPresentationForms_ || assembled.usedPresentationForms;
        usedPlainLetters_ = usedPlainLetters_ || assembled.usedPlainLetters;
        if (drains) {
            Drain(text);
        }
    }
    if (layout_.PartFailed()) {
        layoutFailed_ = true;
        return;
    }
    missingGlyphs_ = missingGlyphs_ || LacksGlyphs(line);
}

}  // namespace tazu
