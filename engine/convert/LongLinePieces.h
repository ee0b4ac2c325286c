// Long lines in pieces: where a very long line may be cut so that laying its pieces out
// one by one gives the text the whole line would, and how the pieces' converted texts are
// put back together. Takes a line and the font; gives piece starts, then one text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FontServices.h"

namespace tazu {

// Where a piece may start: after a space between two letters of the paragraph's direction
// (spaces handed to the layout as tabs), or after a space between two Arabic letters of a
// right-to-left paragraph (spaces handed as spaces).
enum class PieceCut { DirectionLetters, ArabicLetters };

// The starts of the pieces a long line is laid out in, the first at 0, each piece at least
// `piece` code units long. A piece starts only after a space that stands between two
// letters `cut` allows: that space resolves to the paragraph's level, so no reordering
// crosses it, and no letter joins across it. Nor may a bracket pair of the bidi algorithm
// enclose a start (its direction comes from what it encloses), and a line with explicit
// directions is not cut at all.
std::vector<std::size_t> PieceStarts(std::u16string_view line, PieceCut cut, bool rightToLeft,
                                     std::size_t piece, const Font& font);

// The converted text of a piece of a line; where its first run's text ends and its last
// run's begins, when it is neither the whole line nor in visual order and has more than one
// run.
struct PieceText {
    std::u16string text;
    std::size_t runs = 0;
    std::size_t firstRunEnd = 0;
    std::size_t lastRunStart = 0;
};

// How the pieces' texts make the line's.
enum class PieceOrder {
    InOrder,          // one after another (spaces handed as tabs keep the words in order)
    Reversed,         // last piece first (a right-to-left line in visual order)
    RunsReassembled,  // in the line's order, each run a cut goes through from its last part
};

// The converted line from its `count` pieces; `convert(i)` converts piece i.
std::u16string JoinPieces(std::size_t count, PieceOrder order,
                          const std::function<PieceText(std::size_t)>& convert);

}  // namespace tazu
