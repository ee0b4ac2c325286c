#include "LongLinePieces.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <utility>

#include "Utf8.h"

namespace tazu {

namespace {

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

}  // namespace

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

std::u16string JoinPieces(std::size_t count, PieceOrder order,
                          const std::function<PieceText(std::size_t)>& convert) {
    std::u16string converted;
    if (order == PieceOrder::InOrder) {
        for (std::size_t i = 0; i < count; ++i) {
            converted += convert(i).text;
        }
    } else if (order == PieceOrder::Reversed) {
        std::vector<std::u16string> texts;
        for (std::size_t i = 0; i < count; ++i) {
            texts.push_back(convert(i).text);
        }
        for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
            converted += *text;
            *text = {};
        }
    } else {
        std::vector<std::u16string> openRun;  // the parts of the run the last cut went through
        for (std::size_t i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            PieceText text = convert(i);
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
    return converted;
}

}  // namespace tazu
