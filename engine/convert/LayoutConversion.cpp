#include "LayoutConversion.h"

#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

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
    writtenWordWidths_.Clear();
    writtenLineWidths_.Clear();
    drawnAdvances_.assign(0x10000, -1);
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
        const auto advances = layout_.Advances();
        return std::accumulate(advances.begin(), advances.end(), 0);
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
    return RememberedWidth(text, writtenWordWidths_, writtenLineWidths_, [&] {
        if (!layout_.LayoutLine(layoutFont_, text, measureOptions_, 0)) {
            layoutFailed_ = true;
            return 0;
        }
        // A glyph written as its own code point is drawn with itself; only where a cluster
        // is written as its characters does the drawing differ from the layout.
        const auto glyphs = layout_.Glyphs();
        const auto advances = layout_.Advances();
        int width = 0;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const std::optional<char32_t> c = font_->GlyphToChar(glyphs[g]);
            if (!c || IsControlCharacter(*c)) {
                AssemblyRuns(layout_, measureOptions_.bidiVisualOrder, mappedRuns_);
                return DrawnWidth(
                    AssembleLine(Mapped(measureOptions_), text, *font_, false, false, fill_).text);
            }
            width += advances[g];
        }
        return width;
    });
}

MappedLine LayoutConversion::Mapped(const ConversionOptions& options) {
    return MappedLine{mappedRuns_,
                      layout_.Glyphs(),
                      layout_.VisAttrs(),
                      layout_.Advances(),
                      {},  // fill goes in afterwards, by what is written
                      layout_.GlyphClusters(),
                      options.joinFirstToPrevious,
                      options.joinLastToNext,
                      !options.keepJoinedLetters,
                      options.keepBracketDirection ? nullptr : &MirroredCharacter};
}

void LayoutConversion::Fill(std::u16string& text, int room, bool glyphForGlyph) {
    if (fillSlots_.empty()) {
        return;
    }
    // The layout was justified by what the wrap measured; where the line as written is
    // wider or narrower, the fill is spread again over what it really lacks.
    const auto attrs = layout_.VisAttrs();
    const auto advances = layout_.Advances();
    const int lacking =
        justifyWidth_ -
        (glyphForGlyph ? std::accumulate(advances.begin(), advances.end(), 0) : DrawnWidth(text));
    std::span<const std::int32_t> justified = layout_.JustifiedAdvances();
    if (lacking != room || !layout_.Justified()) {
        justified_.resize(advances.size());
        engine_.Justify(layoutFont_, attrs, advances,
                        RoundedJustifyDelta(lacking, drawnKashidaWidth_), 1, justified_);
        justified = justified_;
    }
    fillExtras_.clear();
    fillWidths_.clear();
    for (const FillSlot& slot : fillSlots_) {
        const auto g = static_cast<std::size_t>(slot.glyph);
        const bool blanks = FillsWithBlanks(attrs[g].justification & 0x0F);
        const std::optional<char32_t>& filler = blanks ? fill_.blank : fill_.kashida;
        fillExtras_.push_back(justified[g] - advances[g]);
        fillWidths_.push_back(
            filler && *filler != 0 ? (blanks ? drawnBlankWidth_ : drawnKashidaWidth_) : 0);
    }
    FillCounts(fillExtras_, fillWidths_, lacking, fillCounts_);
    if (std::all_of(fillCounts_.begin(), fillCounts_.end(), [](int n) { return n == 0; })) {
        return;
    }
    const std::u16string blank = fill_.blank ? CharText(*fill_.blank) : std::u16string();
    const std::u16string kashida = fill_.kashida ? CharText(*fill_.kashida) : std::u16string();
    std::u16string filled;
    filled.reserve(text.size() + 2 * static_cast<std::size_t>(std::accumulate(
                                         fillCounts_.begin(), fillCounts_.end(), 0)));
    std::size_t from = 0;
    for (std::size_t s = 0; s < fillSlots_.size(); ++s) {
        const auto count = static_cast<std::size_t>(fillCounts_[s]);
        if (count == 0) {
            continue;
        }
        const auto g = static_cast<std::size_t>(fillSlots_[s].glyph);
        const std::u16string& character =
            FillsWithBlanks(attrs[g].justification & 0x0F) ? blank : kashida;
        filled.append(text, from, fillSlots_[s].at - from);
        if (character.size() == 1) {
            filled.append(count, character.front());
        } else {
            for (std::size_t n = 0; n < count; ++n) {
                filled += character;
            }
        }
        from = fillSlots_[s].at;
    }
    filled.append(text, from);
    text = std::move(filled);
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
    drawnBlankWidth_ = fill_.blank ? DrawnAdvance(*fill_.blank) : 0;
    drawnKashidaWidth_ = fill_.kashida ? DrawnAdvance(*fill_.kashida) : 0;

    // A justified text is measured, wrapped and filled by what is written for it, as the
    // target program draws it.
    const PreparedLines prepared = PrepareLines(
        input, options, fill_.blankWidth, font_->AverageWidth(),
        [this](std::u16string_view text) { return TextWidth(text); },
        [this](std::u16string_view text) { return WrittenWidth(text); });
    justifyWidth_ = prepared.width;
    for (std::size_t i = 0; i < prepared.lines.size(); ++i) {
        if (layoutFailed_) {
            break;
        }
        const std::u16string& entry = prepared.lines[i];
        if (IsBreakEntry(entry)) {
            output += entry;
        } else {
            output += ConvertLine(entry, options.justify ? prepared.width - prepared.widths[i] : 0);
        }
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

// Where a piece may start: after a space between two letters of the paragraph's direction
// (spaces handed to the layout as tabs), or after a space between two Arabic letters of a
// right-to-left paragraph (spaces handed as spaces).
enum class PieceCut { DirectionLetters, ArabicLetters };

// Whether a piece may begin with `c`, or end with `c` and the space after it. Its script
// must be its own: a character of the Common script (the Arabic question mark, the tatweel,
// a right-to-left mark) takes the script of the text before it, which a piece lacks.
bool IsCutLetter(char32_t c, PieceCut cut, bool rightToLeft) {
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(c), &error);
    if (U_FAILURE(error) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
        script == USCRIPT_UNKNOWN) {
        return false;
    }
    const UCharDirection direction = u_charDirection(UChar32(c));
    if (cut == PieceCut::ArabicLetters) {
        return direction == U_RIGHT_TO_LEFT_ARABIC && script == USCRIPT_ARABIC;
    }
    return rightToLeft ? direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC
                       : direction == U_LEFT_TO_RIGHT;
}

// The code point that ends just before `end`, a surrogate pair read whole.
char32_t CodePointBefore(std::u16string_view line, std::size_t end) {
    const char16_t last = line[end - 1];
    if (U16_IS_TRAIL(last) && end >= 2 && U16_IS_LEAD(line[end - 2])) {
        return char32_t(U16_GET_SUPPLEMENTARY(line[end - 2], last));
    }
    return last;
}

// Embeddings, overrides, isolates and paragraph separators reach past any space.
bool HasBidiControls(std::u16string_view line) {
    return std::any_of(line.begin(), line.end(), [](char16_t c) {
        switch (u_charDirection(c)) {
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_POP_DIRECTIONAL_FORMAT:
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
            case U_POP_DIRECTIONAL_ISOLATE:
            case U_BLOCK_SEPARATOR:
                return true;
            default:
                return false;
        }
    });
}

// The bracket a bidi bracket pair is matched by, canonical equivalents made one.
char32_t CanonicalBracket(char32_t c) {
    return c == 0x2329 ? 0x3008 : c == 0x232A ? 0x3009 : c;
}

// The bracket pairs of the bidi algorithm in `line`, as the positions of each pair's opening
// and closing bracket, in the order of the openings. False when more brackets stood open at
// once than the algorithm follows: past that, what a piece would pair is not known.
bool BracketPairs(std::u16string_view line,
                  std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    constexpr std::size_t kMaxOpenBrackets = 63;
    struct Opening {
        char32_t closing;
        std::size_t at;
    };
    std::vector<Opening> open;
    for (std::size_t p = 0; p < line.size(); ++p) {
        const char16_t c = line[p];
        const auto type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_OPEN) {
            if (open.size() == kMaxOpenBrackets) {
                return false;
            }
            open.push_back({CanonicalBracket(char32_t(u_getBidiPairedBracket(c))), p});
        } else if (type == U_BPT_CLOSE) {
            const auto match = std::find_if(
                open.rbegin(), open.rend(),
                [&](const Opening& opening) { return opening.closing == CanonicalBracket(c); });
            if (match != open.rend()) {
                pairs.emplace_back(match->at, p);
                open.erase(match.base() - 1, open.end());
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return true;
}

// The starts of the pieces a long line is laid out in, the first at 0, each piece at least
// `piece` code units long. A piece starts only after a space that stands between two
// letters `cut` allows: that space resolves to the paragraph's level, so no reordering
// crosses it, and no letter joins across it. Nor may a bracket pair of the bidi algorithm
// enclose a start (its direction comes from what it encloses), and a line with explicit
// directions is not cut at all.
std::vector<std::size_t> PieceStarts(std::u16string_view line, PieceCut cut, bool rightToLeft,
                                     std::size_t piece, const Font& font) {
    std::vector<std::size_t> starts{0};
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    if (HasBidiControls(line) || !BracketPairs(line, pairs)) {
        return starts;
    }
    std::size_t opened = 0;    // the pairs opened before p
    std::size_t enclosed = 0;  // one past the last closing bracket of those
    for (std::size_t p = piece; p + 1 < line.size(); ++p) {
        for (; opened < pairs.size() && pairs[opened].first < p; ++opened) {
            enclosed = std::max(enclosed, pairs[opened].second + 1);
        }
        if (enclosed > p || p < starts.back() + piece || p < 2 || line[p - 1] != u' ') {
            continue;
        }
        std::size_t units = 1;
        const char32_t after = DecodeUtf16At(line, p, units);
        const char32_t before = CodePointBefore(line, p - 1);
        // A run the cut goes through keeps its script only when each part has a letter the
        // font has: a run of letters the font lacks is shaped as no script at all.
        if (IsCutLetter(before, cut, rightToLeft) && IsCutLetter(after, cut, rightToLeft) &&
            (cut != PieceCut::ArabicLetters ||
             (font.CharToGlyph(before).has_value() && font.CharToGlyph(after).has_value()))) {
            starts.push_back(p);
        }
    }
    return starts;
}

}  // namespace

std::u16string LayoutConversion::ConvertLine(std::u16string_view line, int room) {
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
    std::u16string converted;
    auto piece = [&](std::size_t i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
        return ConvertPiece(line.substr(starts[i], end - starts[i]), room, i == 0,
                            i + 1 == starts.size());
    };
    if (starts.size() <= 1) {
        converted = ConvertPiece(line, room, true, true).text;
    } else if (tabs) {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            converted += piece(i).text;
        }
    } else if (options_.bidiVisualOrder) {
        std::vector<std::u16string> texts;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            texts.push_back(piece(i).text);
        }
        for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
            converted += *text;
            *text = {};
        }
    } else {
        std::vector<std::u16string> openRun;  // the parts of the run the last cut went through
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const bool last = i + 1 == starts.size();
            PieceText text = piece(i);
            std::size_t from = 0;
            if (i > 0) {
                if (text.runs == 1 && !last) {
                    openRun.push_back(std::move(text.text));
                    continue;
                }
                converted.append(text.text, 0, text.firstRunEnd);
                for (auto part = openRun.rbegin(); part != openRun.rend(); ++part) {
                    converted += *part;
                }
                openRun.clear();
                from = text.firstRunEnd;
            }
            const std::size_t to = last ? text.text.size() : std::max(from, text.lastRunStart);
            converted.append(text.text, from, to - from);
            if (!last) {
                openRun.push_back(text.text.substr(to));
            }
        }
    }
    if (ReversesWordOrder(options_)) {
        converted = ReverseWordOrder(converted);
    }
    return converted;
}

LayoutConversion::PieceText LayoutConversion::ConvertPiece(std::u16string_view line, int room,
                                                           bool first, bool last) {
    ConversionOptions pieceOptions = options_;
    pieceOptions.joinFirstToPrevious = first && options_.joinFirstToPrevious;
    pieceOptions.joinLastToNext = last && options_.joinLastToNext;
    layoutText_.assign(line);
    if (HandsSpacesAsTabs(options_)) {
        std::replace(layoutText_.begin(), layoutText_.end(), u' ', u'\t');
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
    PieceText piece;
    piece.runs = mappedRuns_.size();
    // A piece of a line in the line's order is written in three parts, so that the runs
    // it shares with its neighbours can be put in place: its first run, the runs between,
    // its last run.
    const bool parts = !(first && last) && !options_.bidiVisualOrder && piece.runs > 1;
    const std::span<const MappedRun> runs = mappedRuns_;
    const std::size_t ends[] = {1, piece.runs - 1, piece.runs};
    std::size_t begin = 0;
    for (const std::size_t end : parts ? std::span(ends) : std::span(ends).last(1)) {
        mapped.runs = runs.subspan(begin, end - begin);
        if (end == piece.runs && parts) {
            piece.lastRunStart = piece.text.size();
        }
        AssembledLine assembled =
            AssembleLine(mapped, line, *font_, options_.reverseLetters, options_.justify, fill_,
                         options_.justify ? &fillSlots_ : nullptr);
        usedPresentationForms_ = usedPresentationForms_ || assembled.usedPresentationForms;
        usedPlainLetters_ = usedPlainLetters_ || assembled.usedPlainLetters;
        glyphForGlyph = glyphForGlyph && assembled.glyphForGlyph;
        piece.text += assembled.text;
        if (begin == 0) {
            piece.firstRunEnd = piece.text.size();
        }
        begin = end;
    }
    if (options_.justify) {
        Fill(piece.text, room, glyphForGlyph);
    }
    if (observer_) {
        // Lines with an observer are never cut, so this is the whole line; the words are
        // reversed as the caller will.
        observer_(line, layout_,
                  ReversesWordOrder(options_) ? ReverseWordOrder(piece.text) : piece.text);
    }
    return piece;
}

}  // namespace tazu
