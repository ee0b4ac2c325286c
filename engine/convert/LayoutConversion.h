// The layout conversion: each line laid out in the chosen font with the complex-script
// engine, its glyphs read back as the font's own code points, blank or kashida fill where
// justification widened a glyph. One long-lived object holds the line layout and the
// conversion font, and keeps the font (and its reverse map) while face and size stay.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Convert.h"
#include "FontServices.h"
#include "GlyphBackMapping.h"
#include "LineLayout.h"
#include "LongLinePieces.h"
#include "TextPreparation.h"
#include "TextWidthMemory.h"

namespace tazu {

// The warnings in the order a conversion gives them. A line the script engine could not
// lay out (out of memory, most often) is an error, LayoutFailed: the conversion yields
// nothing rather than a text with the line missing.
inline constexpr MessageId kLayoutWarnings[] = {
    MessageId::MissingGlyphs, MessageId::PresentationForms, MessageId::PlainLetters};

// Whether the layout is handed the spaces of a line as tabs. Not in visual order: a tab is
// a segment separator to the bidi algorithm and would send its neighbours to the base level.
inline bool HandsSpacesAsTabs(const ConversionOptions& options) {
    return options.preserveSpaces && !options.bidiVisualOrder;
}

// Whether the converted line has its words put in reverse order; visual order leaves
// nothing for word reversal to do.
inline bool ReversesWordOrder(const ConversionOptions& options) {
    return options.reverseWords && !options.bidiVisualOrder;
}

class LayoutConversion {
  public:
    LayoutConversion(FontServices& fonts, ScriptEngine& engine);
    ~LayoutConversion();

    LayoutConversion(const LayoutConversion&) = delete;
    LayoutConversion& operator=(const LayoutConversion&) = delete;

    // Appends the converted form of `input` to `output`; errors and warnings go to
    // `messages`. The font is options.fontFace at options.fontSize pixels.
    void Run(std::u16string_view input, const ConversionOptions& options, std::u16string& output,
             Messages& messages);

    // Run, as the pipeline's layout stage; valid while this object lives.
    LayoutStage Stage();

    // Called for each text line once it is laid out and converted: the line as given,
    // the layout (still holding that line) and what was written for it.
    using LineObserver = std::function<void(std::u16string_view line, const LineLayout& layout,
                                            std::u16string_view converted)>;
    void SetLineObserver(LineObserver observer) { observer_ = std::move(observer); }

    // The conversion font of the last conversion; null before the first or after a failure.
    const std::shared_ptr<const Font>& CurrentFont() const { return font_; }

    // The code point of the conversion font drawn with `glyph`; none when there is none.
    std::optional<char32_t> GlyphToChar(GlyphId glyph) const;

    // The summed advances of `text` laid out in the conversion font with the options of the
    // conversion (justification aside), in one shaping pass. Only valid during a conversion,
    // or after one for its font.
    int TextWidth(std::u16string_view text);

    const LineLayout& Layout() const { return layout_; }

    // Lines longer than this many code units are laid out piece by piece, or a quarter of
    // it at a time, where that changes nothing (see ConvertLine and ConvertPiece); tests
    // set it low, or off with 0.
    void SetLongLinePiece(std::size_t units) { longLinePiece_ = units; }

    // Where converted text may go as it is made, so that a long text is never held whole:
    // a run then leaves only its last part in its output. Empty: none (the initial state).
    using OutputDrain = std::function<void(std::u16string_view converted)>;
    void SetOutputDrain(OutputDrain drain) { drain_ = std::move(drain); }

  private:
    bool SelectFont(const ConversionOptions& options, Messages& messages);
    // The advance a program that does not shape draws `c` with (its glyph's, or the missing
    // glyph's), and the sum of those of `text`, in whole pixels.
    int DrawnAdvance(char32_t c);
    int DrawnWidth(std::u16string_view text);
    // The drawn width of what is written for `text` laid out alone, fill aside: what
    // justification wraps by. Only valid during a conversion.
    int WrittenWidth(std::u16string_view text);
    // The current layout as the back-mapping reads it; its runs are in mappedRuns_.
    MappedLine Mapped(const ConversionOptions& options);
    // Appends `text` to `out` with the fill of the slots its assembly left, so that it is
    // drawn as close to the justification width as whole fill characters allow, never
    // wider; `room` is what the layout was justified by, `glyphForGlyph` the assembly's.
    void Fill(std::u16string_view text, int room, bool glyphForGlyph, std::u16string& out);
    // `room`: with justify on, what the line lacks of the justification width as the wrap
    // measured it.
    // Appends the converted line to `output`.
    void ConvertLine(std::u16string_view line, int room, std::u16string& output);
    // One piece of a line; `first` and `last` say whether it begins or ends the line.
    // With `output`, the text is appended there (and drained) instead of being returned.
    PieceText ConvertPiece(std::u16string_view piece, int room, bool first, bool last,
                           std::u16string* output = nullptr);
    // A long line (or piece) laid out and written a part at a time, appended to `text`;
    // with `drains`, `text` is the output and is drained as it grows.
    void ConvertInParts(std::u16string_view line, const ConversionOptions& pieceOptions,
                        std::u16string& text, bool drains);
    // Hands the output written since drainFrom_ to the drain, once there is enough of it.
    void Drain(std::u16string& output);
    bool LacksGlyphs(std::u16string_view line);

    FontServices& fonts_;
    ScriptEngine& engine_;
    LineLayout layout_;
    LayoutFont layoutFont_;
    std::shared_ptr<const Font> font_;
    std::u16string fontFace_;
    int fontSize_ = 0;

    // Working values of the current conversion.
    ConversionOptions options_;
    ConversionOptions measureOptions_;
    FillCharacters fill_;
    int justifyWidth_ = 0;  // the effective width of a justified text
    int drawnBlankWidth_ = 0;
    int drawnKashidaWidth_ = 0;
    int writtenBlankWidth_ = -1;  // WrittenWidth(u" ") in this conversion, -1 until asked
    bool missingGlyphs_ = false;
    bool usedPresentationForms_ = false;
    bool usedPlainLetters_ = false;
    bool layoutFailed_ = false;  // a line or a measured text could not be laid out
    std::u16string layoutText_;
    std::vector<GlyphId> indices_;
    std::u16string unknownUnits_;
    std::vector<MappedRun> mappedRuns_;
    std::vector<FillSlot> fillSlots_;
    AssemblyWorkspace assembly_;
    std::vector<int> fillExtras_;
    std::vector<int> fillWidths_;
    std::vector<int> fillCounts_;
    std::u16string blankRun_;  // fill characters, many of one kind, to copy from
    std::u16string kashidaRun_;
    std::vector<int> tokenWidths_;  // a justified text's, from the first pass for the second
    std::vector<std::int32_t> justified_;
    std::vector<int> drawnAdvances_;  // per BMP code point, -1 until asked
    // Widths of texts, kept while the font and the shaping flags stay: wrapping measures
    // every word twice, a text repeats its words, and the panel converts the same text (so
    // the same justified lines) again on every option change.
    // Words and space runs apart from whole lines, so that the many lookups of wrapping stay
    // in a small table.
    TextWidthMemory wordWidths_{65536, std::size_t(1) << 20};
    TextWidthMemory lineWidths_{65536, std::size_t(1) << 20};
    TextWidthMemory writtenWordWidths_{65536, std::size_t(1) << 20};
    TextWidthMemory writtenLineWidths_{65536, std::size_t(1) << 20};
    ConversionOptions widthsOptions_;
    // The code units (surrogates aside) that the font is known to have a glyph for.
    std::bitset<0x10000> present_;
    LineObserver observer_;
    OutputDrain drain_;
    std::size_t drainFrom_ = 0;   // where the current run's output begins
    std::bitset<0x10000> asked_;  // the code units LacksGlyphs asked the font for
    std::size_t longLinePiece_ = std::size_t(1) << 16;
};

}  // namespace tazu
