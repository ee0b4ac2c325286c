#include "RunOrder.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "BidiClasses.h"
#include "BidiLevels.h"
#include "Handles.h"
#include "TextPreparation.h"
#include "TypedText.h"

namespace tazu::restore {

namespace {

// Candidates tried for one line before the first guess is taken as it is.
constexpr int kMaxOrderTries = 6;
// Other readings of a line tried, at most; fewer for long lines, each reading being a few
// passes of the bidi algorithm over the whole line.
constexpr int kMaxReadings = 8;
constexpr std::size_t kReadingUnits = 200000;

// ICU's inverse of the bidi reordering: the logical text that the bidi algorithm would
// show as `visual`. A first guess for a line in screen order.
std::u16string InverseReordered(std::u16string_view visual, UBiDiLevel level, bool mirror,
                                UBiDiReorderingMode mode) {
    Owned<UBiDi> bidi{ubidi_open()};
    if (!bidi || visual.empty()) {
        return std::u16string(visual);
    }
    ubidi_setReorderingMode(bidi.get(), mode);
    UErrorCode error = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(visual.data()),
                  std::int32_t(visual.size()), level, nullptr, &error);
    std::u16string logical;
    if (U_SUCCESS(error)) {
        // Written from the levels as ICU would write it, where the text allows.
        UErrorCode reading = U_ZERO_ERROR;
        const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &reading);
        if (U_SUCCESS(reading) && levels != nullptr &&
            WriteInVisualOrder(visual, levels, mirror, logical)) {
            return logical;
        }
    }
    // Without inserted marks the text keeps its length; room for more only if ICU asks.
    logical.assign(visual.size(), u'\0');
    std::int32_t written = 0;
    for (int tries = 0; tries < 2; ++tries) {
        UErrorCode writing = error;
        written = ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(logical.data()),
                                       std::int32_t(logical.size()),
                                       mirror ? UBIDI_DO_MIRRORING : 0, &writing);
        if (writing == U_BUFFER_OVERFLOW_ERROR && written > std::int32_t(logical.size())) {
            logical.resize(std::size_t(written));
            continue;
        }
        if (U_FAILURE(writing) || written < 0) {
            return std::u16string(visual);
        }
        logical.resize(std::size_t(written));
        return logical;
    }
    return std::u16string(visual);
}

bool IsStrongOrDigit(char16_t c) {
    const UCharDirection dir = u_charDirection(c);
    return dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC ||
           dir == U_EUROPEAN_NUMBER || dir == U_ARABIC_NUMBER || U16_IS_SURROGATE(c);
}

// The logical line whose walk gives `walked`. The walk writes every run whole, so a guess
// whose runs are the true ones gives the true line: cut `walked` into the guess's runs in
// the order they are written, undo each and put it back in its place. Each guess's runs
// make the next guess, until one walks back to `walked`; where none does, the first guess
// stands. Where several lines walk to the same text (a bracket between a left-to-right run
// and a number is written alike from either side), the one whose brackets look most like
// written text wins.
struct Reading {
    std::u16string line;
    bool verified = false;
    int oddness = 0;
};

Reading SearchRunOrder(std::u16string_view walked, LayoutRuns& runs) {
    std::u16string reversedWords;
    if (runs.ReversesWords()) {
        reversedWords = ReverseWordOrder(walked);
    }
    const std::u16string_view target = runs.ReversesWords() ? reversedWords : walked;
    std::optional<std::u16string> first;
    auto solve = [&](std::u16string guess) -> std::optional<std::u16string> {
        for (int attempt = 0;
             attempt < kMaxOrderTries && !(attempt > 0 && runs.Spent(target.size())); ++attempt) {
            std::u16string next = runs.Undo(target, runs.Of(guess));
            if (runs.WalksTo(next, walked)) {
                return next;
            }
            if (!first) {
                first = next;
            }
            if (SameText(next, guess)) {
                break;
            }
            guess = std::move(next);
        }
        return std::nullopt;
    };

    // The first guesses: in screen order ICU's inverse reorderings, each made only where the
    // ones before found no line that looks typed; then the text itself.
    static constexpr UBiDiReorderingMode kInverseModes[] = {
        UBIDI_REORDER_INVERSE_LIKE_DIRECT, UBIDI_REORDER_INVERSE_NUMBERS_AS_L,
        UBIDI_REORDER_INVERSE_FOR_NUMBERS_SPECIAL};
    const std::size_t seedCount = runs.ScreenOrder() ? std::size(kInverseModes) + 1 : 1;
    std::u16string found;
    bool solved = false;
    int oddness = 0;
    for (std::size_t k = 0; k < seedCount && !(k > 0 && runs.Spent(target.size())); ++k) {
        if (k + 1 < seedCount) {
            runs.Charge(target.size());
        }
        std::u16string seed;
        if (k + 1 == seedCount) {
            seed.assign(target);
        } else {
            const std::u16string european =
                runs.EuropeanDigits() ? runs.AsItemised(target) : std::u16string();
            seed = InverseReordered(runs.EuropeanDigits() ? std::u16string_view(european) : target,
                                    UBiDiLevel(runs.BaseLevel()), runs.Mirrors(), kInverseModes[k]);
        }
        if (std::optional<std::u16string> line = solve(std::move(seed))) {
            const int odd = TextOddness(*line);
            if (!solved || odd < oddness) {
                found = std::move(*line);
                oddness = odd;
                solved = true;
            }
            if (oddness == 0) {
                break;
            }
        }
    }
    if (!solved) {
        return {first ? std::move(*first) : std::u16string(target), false, 0};
    }
    // Other readings, each as a new first guess: a bracket turned the other way, or a
    // character that is neither letter nor digit moved into the run beside it. The reading
    // that looks most like written text wins.
    const int maxReadings =
        std::min<int>(kMaxReadings, int(kReadingUnits / std::max<std::size_t>(1, target.size())));
    int solves = 0;
    auto tryReading = [&](std::u16string seed) {
        ++solves;
        std::optional<std::u16string> other = solve(std::move(seed));
        if (other && TextOddness(*other) < oddness) {
            found = std::move(*other);
            oddness = TextOddness(found);
            return true;
        }
        return false;
    };
    auto more = [&] { return solves < maxReadings && !runs.Spent(target.size()); };
    for (bool better = true; better && oddness > 0 && more();) {
        better = false;
        for (std::size_t i = 0; !better && i < found.size() && more(); ++i) {
            if (u_getIntPropertyValue(found[i], UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE) {
                std::u16string seed = found;
                Mirror(seed, i, 1);
                better = tryReading(std::move(seed));
            }
        }
        std::vector<LayoutRuns::Span> spans = runs.Of(found);
        for (std::size_t k = 0; !better && k + 1 < spans.size() && more(); ++k) {
            for (const bool toLeft : {true, false}) {
                LayoutRuns::Span& left = spans[k];
                LayoutRuns::Span& right = spans[k + 1];
                const std::size_t moved = toLeft ? right.first : left.first + left.count - 1;
                if ((toLeft ? right.count : left.count) < 2 || IsStrongOrDigit(found[moved])) {
                    continue;
                }
                const LayoutRuns::Span leftWas = left;
                const LayoutRuns::Span rightWas = right;
                if (toLeft) {
                    ++left.count;
                    ++right.first;
                    --right.count;
                } else {
                    --left.count;
                    --right.first;
                    ++right.count;
                }
                std::u16string seed = runs.Undo(target, spans);
                left = leftWas;
                right = rightWas;
                if ((better = tryReading(std::move(seed)))) {
                    break;
                }
            }
        }
    }
    return {found, true, oddness};
}

bool IsArabicIndicDigit(char16_t c) {
    return c >= 0x0660 && c <= 0x0669;
}

// Context digits draw a European digit after an Arabic letter as an Arabic-Indic one, so
// which of the two was typed cannot be known: a number that stands inside a left-to-right
// block (touching a Latin letter, as in "12B", or with a decimal point, as in "3.11") is
// taken to be typed with European digits, one between Arabic words with Arabic-Indic digits.
// The choice is kept only where the line still walks to `walked`.
std::u16string TypedDigits(const std::u16string& line, std::u16string_view walked,
                           LayoutRuns& runs) {
    std::u16string typed = line;
    for (std::size_t i = 0; i < typed.size();) {
        if (!IsArabicIndicDigit(typed[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        bool decimal = false;
        while (end < typed.size()) {
            if (IsArabicIndicDigit(typed[end])) {
                ++end;
            } else if (typed[end] == u'.' && end + 1 < typed.size() &&
                       IsArabicIndicDigit(typed[end + 1])) {
                decimal = true;
                end += 2;
            } else {
                break;
            }
        }
        const bool latin = (i > 0 && IsLatinLetter(typed[i - 1])) ||
                           (end < typed.size() && IsLatinLetter(typed[end]));
        if (latin || decimal) {
            RestoreEuropeanDigits(typed, i, end);
        }
        i = end;
    }
    std::u16string european = line;
    RestoreEuropeanDigits(european, 0, european.size());
    const std::u16string* const candidates[] = {&typed, &line, &european};
    for (const std::u16string* candidate : candidates) {
        if (runs.WalksTo(*candidate, walked)) {
            return *candidate;
        }
    }
    return line;
}

bool IsArabicLetterOrFormAt(std::u16string_view text, std::size_t i) {
    return IsArabicLetterOrForm(text[i]);
}

// Where a long line written run after run may be cut, so that each piece is searched alone:
// between an Arabic letter and a Latin one side by side (always two runs), outside every
// bracket pair as the bidi algorithm pairs them, at most one cut in `every` code units.
// None in a line with explicit embeddings or isolates.
std::vector<std::size_t> RunCuts(std::u16string_view text, std::size_t every) {
    std::vector<std::size_t> cuts;
    for (const char16_t c : text) {
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            return cuts;
        }
    }
    // Bracket pairs: a stack of 63 openings at most, as the bidi algorithm keeps.
    std::vector<int> depth(text.size() + 1, 0);  // pairs open across the gap before i
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const auto type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_OPEN) {
            if (open.size() == 63) {
                break;  // the algorithm pairs no bracket past this one
            }
            open.push_back(i);
        } else if (type == U_BPT_CLOSE) {
            for (std::size_t k = open.size(); k-- > 0;) {
                if (u_getBidiPairedBracket(text[open[k]]) == UChar32(c)) {
                    ++depth[open[k] + 1];
                    --depth[i + 1];
                    open.resize(k);
                    break;
                }
            }
        }
    }
    int enclosing = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        enclosing += depth[i];
        if (enclosing != 0 || i - last < every) {
            continue;
        }
        // Spaces between the two letters belong to the Latin side: a right-to-left run
        // written reversed would have put its own spaces at its far end.
        auto latinAfter = [&](std::size_t k) {
            while (k < text.size() && text[k] == u' ') {
                ++k;
            }
            return k < text.size() && IsAsciiLetter(text[k]);
        };
        auto latinBefore = [&](std::size_t k) {  // k: one past
            while (k > 0 && text[k - 1] == u' ') {
                --k;
            }
            return k > 0 && IsAsciiLetter(text[k - 1]);
        };
        if ((IsArabicLetterOrFormAt(text, i - 1) && latinAfter(i)) ||
            (IsArabicLetterOrFormAt(text, i) && latinBefore(i))) {
            cuts.push_back(i);
            last = i;
        }
    }
    return cuts;
}

// One line, or one piece of a long one.
std::u16string UndoRunOrderOf(std::u16string_view walked, LayoutRuns& runs) {
    runs.StartSearch();
    Reading best = SearchRunOrder(walked, runs);
    const bool arabicIndic = std::any_of(walked.begin(), walked.end(),
                                         [](char16_t c) { return c >= 0x0660 && c <= 0x0669; });
    if (arabicIndic && runs.ContextDigits()) {
        // Read with the digits as typed European ones too, unless the reading found looks
        // typed already.
        if ((!best.verified || best.oddness > 0) && !runs.Spent(walked.size())) {
            runs.SetEuropeanDigits(true);
            Reading european = SearchRunOrder(walked, runs);
            runs.SetEuropeanDigits(false);
            if (european.verified && (!best.verified || european.oddness <= best.oddness)) {
                best = std::move(european);
            }
        }
        if (best.verified) {
            return TypedDigits(best.line, walked, runs);
        }
    }
    return best.line;
}

}  // namespace

std::u16string UndoRunOrder(std::u16string_view walked, LayoutRuns& runs) {
    constexpr std::size_t kPiece = 2048;
    if (walked.size() <= 2 * kPiece || runs.ScreenOrder() || runs.ReversesWords()) {
        return UndoRunOrderOf(walked, runs);
    }
    std::u16string line;
    line.reserve(walked.size());
    std::size_t start = 0;
    for (const std::size_t cut : RunCuts(walked, kPiece)) {
        line += UndoRunOrderOf(walked.substr(start, cut - start), runs);
        start = cut;
    }
    line += UndoRunOrderOf(walked.substr(start), runs);
    return line;
}

}  // namespace tazu::restore
