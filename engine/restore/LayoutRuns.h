// The layout conversion's walk of a line, without a font: the runs the engine's own
// itemisation and merging cut a logical line into, the order they are written in, and what
// the walk does to each (mirrored, reversed). Restoring runs it forwards to check a guess
// and backwards (`Undo`) to make the next one.
#pragma once

#include <unicode/ubidi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Convert.h"
#include "HarfBuzzScriptEngine.h"
#include "LineLayout.h"

namespace tazu::restore {

// The search of one line itemises at most this many times the line, plus the slack: its
// cost grows with the line, linearly, whatever the text.
inline constexpr std::size_t kSearchPasses = 16;
inline constexpr std::size_t kSearchSlack = 256;

class LayoutRuns {
  public:
    struct Span {
        std::size_t first = 0;
        std::size_t count = 0;
        bool rtl = false;
        UBiDiLevel level = 0;
    };

    LayoutRuns(const ConversionOptions& options, bool screenOrder)
        : options_(options), screenOrder_(screenOrder), flags_(MakeLineFlags(options)) {
        kept_.reserve(kKeptLines);
    }

    bool ScreenOrder() const { return screenOrder_; }

    // The search of a line of `size` code units begins, or has spent its budget.
    void StartSearch() { itemised_ = 0; }
    // A pass over the line made elsewhere (ICU's inverse reordering) counts as well.
    void Charge(std::size_t units) { itemised_ += units; }
    bool Spent(std::size_t size) const { return itemised_ > kSearchPasses * size + kSearchSlack; }

    // Context digits are laid out as the European digits they were typed as, most often:
    // itemise Arabic-Indic digits as European ones.
    bool ContextDigits() const {
        return UsesLayout(options_.conversionMode) &&
               options_.digitMode == DigitMode::ContextDigits;
    }
    void SetEuropeanDigits(bool on) { europeanDigits_ = on; }
    bool EuropeanDigits() const { return europeanDigits_; }
    // Right-to-left runs keep each mark after its letter, as the table mode writes them.
    void SetMarksAfterLetters(bool on) { marksAfterLetters_ = on; }

    // `text` with its digits as they are itemised.
    std::u16string AsItemised(std::u16string_view text) const;

    // The runs of `line`, as the user gave it: spaces, not the tabs the layout is handed.
    const std::vector<Span>& Of(std::u16string_view line);

    // The line that `walked` (word order undone) is the walk of, if `spans` are its runs.
    std::u16string Undo(std::u16string_view walked, const std::vector<Span>& spans);

    // `line` with its digits as the layout draws them: context digits take the script of
    // the nearest strong character before them (at the start, the line's direction).
    std::u16string Shown(std::u16string_view line) const;
    // Whether Shown(line) is `line` itself.
    bool ShownAsGiven(std::u16string_view line) const;

    // What the layout's walk makes of a logical line, in order only: the right-to-left runs
    // mirrored and (unless the letters are reversed) reversed, then the word order; the
    // digits as they are drawn.
    std::u16string Walk(std::u16string_view typed);
    // Whether Walk(typed) == walked, found run by run.
    bool WalksTo(std::u16string_view typed, std::u16string_view walked);

    bool ReversesWords() const { return options_.reverseWords && !screenOrder_; }
    int BaseLevel() const { return options_.embedding & 0x1F; }
    bool Mirrors() const { return !options_.keepBracketDirection; }

    // The walk of one span; it is its own inverse.
    void ApplyToSpan(std::u16string& text, const Span& span) const;

  private:
    // A line itemised, with its runs and the order they are written in.
    struct Itemised {
        std::u16string text;   // as given
        std::size_t hash = 0;  // of the text
        bool european = false;
        std::vector<Span> spans;
        std::vector<std::size_t> order;
        bool haveOrder = false;
        std::uint64_t used = 0;
    };
    static constexpr std::size_t kKeptLines = 16;
    static constexpr std::size_t kKeptUnits = 8192;
    // A long line's pieces: about this long, each itemised alone.
    static constexpr std::size_t kPieceUnits = 512;
    struct CompactSpan {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool rtl = false;
        UBiDiLevel level = 0;
    };
    struct Piece {
        std::size_t start = 0;
        std::size_t count = 0;
        std::vector<CompactSpan> spans;  // from the piece's start
    };

    Itemised* Find(std::u16string_view line, std::size_t hash);
    Itemised& Make(std::u16string_view line);
    void Itemise(std::u16string_view line, std::vector<Span>& spans);
    // The engine's runs of `text`, each moved by `offset`; false where it fails.
    bool ItemiseText(std::u16string_view text, std::size_t offset, std::vector<Span>& spans);
    // `line` itemised a piece at a time; false where it is to be itemised whole.
    bool ItemisePieces(std::u16string_view line, std::vector<Span>& spans);
    // `line` as the engine is given it: digits as itemised, spaces as tabs where kept.
    void PrepareForItemising(std::u16string_view line, std::u16string& text) const;
    const std::vector<std::size_t>& OrderOf(const std::vector<Span>& spans);
    // Runs in the order they are written: their own order, or their order on screen.
    void WriteOrder(const std::vector<Span>& spans, std::vector<std::size_t>& order);

    ConversionOptions options_;
    bool screenOrder_ = false;
    bool europeanDigits_ = false;
    bool marksAfterLetters_ = false;
    HarfBuzzScriptEngine engine_;
    LineFlags flags_;
    std::size_t itemised_ = 0;  // code units itemised since the line's search began
    std::vector<Itemised> kept_;
    Itemised* last_ = nullptr;  // the line itemised last
    std::uint64_t uses_ = 0;
    std::u16string text_;
    std::u16string piece_;
    std::vector<Run> items_;
    std::u16string piecesText_;  // the line `pieces_` were itemised from
    bool piecesEuropean_ = false;
    std::vector<Piece> pieces_;
    std::vector<std::size_t> open_;
    std::vector<std::pair<std::size_t, std::size_t>> paired_;
    std::vector<std::size_t> cuts_;
    std::vector<Span> scratch_;
    std::vector<std::size_t> order_;
    std::vector<UBiDiLevel> levels_;
    std::vector<UBiDiLevel> unitLevels_;  // of the text itemised last, where it is plain
    std::vector<std::int32_t> visual_;
};

// Whether two texts hold the same code units, compared as bytes.
inline bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Arabic letters and their presentation forms: the bulk of every line restored, none of
// them mirrored, all of them Arabic letters to the bidi algorithm.
bool IsArabicLetterOrForm(char16_t c);

// Every mirrored character of the span replaced by its mirror image (an involution).
void Mirror(std::u16string& text, std::size_t first, std::size_t count);

// Whether a mark of a line in screen order stands before its letter, as where each code
// point of a right-to-left run was turned round: then a word can begin with a mark.
bool MarksBeforeTheirLetters(std::u16string_view line);

// Digits the conversion turned into Arabic-Indic digits, put back.
void RestoreEuropeanDigits(std::u16string& line, std::size_t first, std::size_t end);

}  // namespace tazu::restore
