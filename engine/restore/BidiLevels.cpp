#include "BidiLevels.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace tazu::restore {

namespace {

// The bidi classes a plain paragraph holds, and the mark of a code unit outside them.
constexpr std::uint8_t L = 0, R = 1, AL = 2, EN = 3, ES = 4, ET = 5, AN = 6, CS = 7, WS = 8, S = 9,
                       ON = 10, kNotPlain = 11;
constexpr std::uint8_t kClassMask = 0x0F;
constexpr std::uint8_t kOpening = 0x10;  // a paired bracket, opening
constexpr std::uint8_t kClosing = 0x20;

using ClassTable = std::array<std::uint8_t, 0x10000>;

std::unique_ptr<ClassTable> MakeClasses() {
    auto table = std::make_unique<ClassTable>();
    for (UChar32 c = 0; c < 0x10000; ++c) {
        std::uint8_t kind = kNotPlain;
        switch (u_charDirection(c)) {
            case U_LEFT_TO_RIGHT:
                kind = L;
                break;
            case U_RIGHT_TO_LEFT:
                kind = R;
                break;
            case U_RIGHT_TO_LEFT_ARABIC:
                kind = AL;
                break;
            case U_EUROPEAN_NUMBER:
                kind = EN;
                break;
            case U_EUROPEAN_NUMBER_SEPARATOR:
                kind = ES;
                break;
            case U_EUROPEAN_NUMBER_TERMINATOR:
                kind = ET;
                break;
            case U_ARABIC_NUMBER:
                kind = AN;
                break;
            case U_COMMON_NUMBER_SEPARATOR:
                kind = CS;
                break;
            case U_WHITE_SPACE_NEUTRAL:
                kind = WS;
                break;
            case U_SEGMENT_SEPARATOR:
                kind = S;
                break;
            case U_OTHER_NEUTRAL:
                kind = ON;
                break;
            default:
                break;
        }
        if (U16_IS_SURROGATE(c)) {
            kind = kNotPlain;
        }
        if (kind == ON) {
            // The brackets that pair with a canonical equivalent are left to ICU.
            if (c == 0x2329 || c == 0x232A || c == 0x3008 || c == 0x3009) {
                kind = kNotPlain;
            } else {
                switch (u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE)) {
                    case U_BPT_OPEN:
                        kind |= kOpening;
                        break;
                    case U_BPT_CLOSE:
                        kind |= kClosing;
                        break;
                    default:
                        break;
                }
            }
        }
        (*table)[std::size_t(c)] = kind;
    }
    return table;
}

const ClassTable& Classes() {
    static const std::unique_ptr<ClassTable> table = MakeClasses();
    return *table;
}

// Brackets open at once, at most: the bidi algorithm's stack holds 63, and ICU pairs past
// it, so a paragraph nested deeper is left to ICU.
constexpr std::size_t kDeepest = 60;

// Scratch for lines up to this long is kept from one call to the next.
constexpr std::size_t kHeldUnits = 8192;

// The class each class is taken as from W3 on.
constexpr std::uint8_t kAfterW3[] = {L, R, R, EN, ES, ET, AN, CS, ON, ON, ON};

// The strong direction a resolved class counts as for the neutral rules (N0-N2): numbers
// count as right to left. 0 for left to right, 1 for right to left, 2 for none.
constexpr std::uint8_t kStrongDirection[] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2, 2};
int StrongDirection(std::uint8_t c) {
    return kStrongDirection[c];
}

// The level of a resolved strong class or number (I1, I2) in a paragraph at level 0 or 1.
constexpr UBiDiLevel kLevelOf[2][7] = {{0, 1, 1, 2, 0, 0, 2}, {2, 1, 1, 2, 1, 1, 2}};

}  // namespace

bool PlainBidiLevels(std::u16string_view text, UBiDiLevel paragraphLevel,
                     std::vector<UBiDiLevel>& levels) {
    if (paragraphLevel > 1) {
        return false;
    }
    const std::size_t n = text.size();
    const std::uint8_t* const classes = Classes().data();
    const bool rtl = (paragraphLevel & 1) != 0;
    const std::uint8_t sos = rtl ? R : L;  // also eos: the paragraph has one level run
    // Scratch kept between calls: the class of each unit as the rules resolve it, the
    // bracket pairs, and the brackets open.
    thread_local std::vector<std::uint8_t> scratchType;
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> scratchPairs;
    thread_local std::vector<std::pair<char16_t, std::uint32_t>> scratchOpen;
    std::vector<std::uint8_t>& type = scratchType;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs = scratchPairs;
    std::vector<std::pair<char16_t, std::uint32_t>>& open = scratchOpen;
    if (type.size() < n) {
        type.resize(n);
    }
    // A long line's scratch is not held after it.
    struct Release {
        std::vector<std::uint8_t>& scratch;
        ~Release() {
            if (scratch.size() > kHeldUnits) {
                std::vector<std::uint8_t>().swap(scratch);
            }
        }
    } release{type};
    pairs.clear();
    open.clear();
    unsigned present = 0;  // a bit for each class the text holds
    // The classes, the bracket pairs (BD16), and W2, W3: a European number after an Arabic
    // letter is an Arabic number, and Arabic letters are right to left.
    std::uint8_t strong = sos;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t kind = classes[text[i]];
        std::uint8_t c = kind & kClassMask;
        if (c == kNotPlain) {
            return false;
        }
        present |= 1u << c;
        if (c <= AL) {
            strong = c;
        } else if (c == EN && strong == AL) {
            c = AN;
        }
        // Arabic letters right to left; white space and separators are neutrals to every
        // rule but L1, which reads the text's own classes.
        type[i] = kAfterW3[c];
        if ((kind & (kOpening | kClosing)) == 0) {
            continue;
        }
        if ((kind & kOpening) != 0) {
            if (open.size() == kDeepest) {
                return false;
            }
            open.push_back({char16_t(u_getBidiPairedBracket(text[i])), std::uint32_t(i)});
            continue;
        }
        for (std::size_t k = open.size(); k-- > 0;) {
            if (open[k].first == text[i]) {
                pairs.push_back({open[k].second, std::uint32_t(i)});
                open.resize(k);
                break;
            }
        }
    }
    levels.resize(n);
    // ICU leaves a paragraph at its level where no character can resolve to the other
    // direction: a left-to-right paragraph without R and AL (an Arabic number counts only
    // next to a neutral), a right-to-left one without L and numbers.
    constexpr unsigned kRtl = 1u << R | 1u << AL;
    constexpr unsigned kLtr = 1u << L | 1u << EN | 1u << AN;
    constexpr unsigned kNeutral = 1u << ON | 1u << CS | 1u << ES | 1u << ET | 1u << WS | 1u << S;
    if (rtl ? (present & kLtr) == 0
            : (present & kRtl) == 0 && !((present & 1u << AN) != 0 && (present & kNeutral) != 0)) {
        std::fill(levels.begin(), levels.end(), paragraphLevel);
        return true;
    }
    if ((present & (1u << EN | 1u << ES | 1u << ET | 1u << AN | 1u << CS)) != 0) {
        // W4: one separator between two numbers of a kind; W5: terminators next to a
        // European number; W6: the remaining separators and terminators neutral; W7: a
        // European number after a left-to-right letter left to right. One pass, the units
        // on either side of one looked at as W3 left them: W4 changes no unit next to a
        // terminator or to a separator it changes, W5 none next to a separator.
        std::uint8_t previous = ON;  // the unit before, as W3 left it
        strong = sos;
        for (std::size_t i = 0; i < n;) {
            const std::uint8_t given = type[i];
            if (given == ET) {
                std::size_t end = i + 1;
                while (end < n && type[end] == ET) {
                    ++end;
                }
                const bool number = previous == EN || (end < n && type[end] == EN);
                const std::uint8_t resolved = !number ? ON : (strong == L ? L : EN);
                for (std::size_t k = i; k < end; ++k) {
                    type[k] = resolved;
                }
                previous = ET;
                i = end;
                continue;
            }
            std::uint8_t t = given;
            if (t == ES || t == CS) {
                const std::uint8_t after = i + 1 < n ? type[i + 1] : ON;
                t = previous == after && (after == EN || (t == CS && after == AN)) ? after : ON;
            }
            previous = given;
            if (t == L || t == R) {
                strong = t;
            } else if (t == EN && strong == L) {
                t = L;
            }
            type[i++] = t;
        }
    }
    // N0: bracket pairs in the order of their opening brackets.
    if (!pairs.empty()) {
        std::sort(pairs.begin(), pairs.end());
        const int embedding = rtl ? 1 : 0;
        for (const auto& [first, last] : pairs) {
            bool same = false;
            bool opposite = false;
            for (std::size_t k = first + 1; k < last && !same; ++k) {
                const int d = StrongDirection(type[k]);
                same = d == embedding;
                opposite = opposite || d == 1 - embedding;
            }
            int direction = -1;
            if (same) {
                direction = embedding;
            } else if (opposite) {
                int context = rtl ? 1 : 0;  // sos
                for (std::size_t k = first; k-- > 0;) {
                    const int d = StrongDirection(type[k]);
                    if (d != 2) {
                        context = d;
                        break;
                    }
                }
                direction = context == 1 - embedding ? 1 - embedding : embedding;
            }
            if (direction >= 0) {
                type[first] = type[last] = direction == 1 ? R : L;
            }
        }
    }
    // N1, N2: neutrals between two strong types of one direction take it, the others the
    // embedding direction; then I1, I2.
    const int embedding = rtl ? 1 : 0;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t t = type[i];
        if (t != ON) {
            levels[i++] = kLevelOf[paragraphLevel][t];
            continue;
        }
        std::size_t end = i;
        while (end < n && type[end] == ON) {
            ++end;
        }
        const int previous = i == 0 ? embedding : StrongDirection(type[i - 1]);
        const int next = end == n ? embedding : StrongDirection(type[end]);
        const int direction = previous == next ? previous : embedding;
        const UBiDiLevel level =
            UBiDiLevel(paragraphLevel + ((paragraphLevel & 1) != direction ? 1 : 0));
        std::fill(levels.begin() + std::ptrdiff_t(i), levels.begin() + std::ptrdiff_t(end), level);
        i = end;
    }
    // L1: segment separators, and the white space before one or at the end, at the
    // paragraph's level.
    if ((present & (1u << WS | 1u << S)) != 0) {
        std::size_t blanks = 0;  // where the white space before i begins
        for (std::size_t i = 0; i <= n; ++i) {
            const std::uint8_t c = i < n ? classes[text[i]] & kClassMask : S;
            if (c == WS) {
                continue;
            }
            if (c == S) {
                std::fill(levels.begin() + std::ptrdiff_t(blanks),
                          levels.begin() + std::ptrdiff_t(std::min(i + 1, n)), paragraphLevel);
            }
            blanks = i + 1;
        }
    }
    return true;
}

const char16_t* MirrorImages() {
    static const std::unique_ptr<char16_t[]> mirrors = [] {
        auto mirror = std::make_unique<char16_t[]>(0x10000);
        for (UChar32 c = 0; c < 0x10000; ++c) {
            const UChar32 image = U16_IS_SURROGATE(c) ? c : u_charMirror(c);
            mirror[std::size_t(c)] = char16_t(image <= 0xFFFF ? image : c);
        }
        return mirror;
    }();
    return mirrors.get();
}

bool WriteInVisualOrder(std::u16string_view text, const UBiDiLevel* levels, bool mirror,
                        std::u16string& out) {
    // Levels this deep take a pass each.
    constexpr UBiDiLevel kDeepest = 8;
    const std::size_t n = text.size();
    UBiDiLevel highest = 0;
    UBiDiLevel lowestOdd = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (U16_IS_SURROGATE(c) || c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) ||
            c == 0x85 || c == 0x2029) {
            return false;
        }
        const UBiDiLevel level = levels[i];
        if (level > kDeepest) {
            return false;
        }
        highest = std::max(highest, level);
        if ((level & 1) != 0) {
            lowestOdd = std::min(lowestOdd, level);
        }
    }
    thread_local std::vector<std::uint32_t> scratchOrder;
    std::vector<std::uint32_t>& order = scratchOrder;
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = std::uint32_t(i);
    }
    // L2: from the highest level down to the lowest odd one, each sequence at that level or
    // higher turned round.
    for (int level = highest; level >= int(lowestOdd); --level) {
        for (std::size_t i = 0; i < n;) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < n && levels[order[end]] >= level) {
                ++end;
            }
            std::reverse(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end));
            i = end;
        }
    }
    const char16_t* const image = MirrorImages();
    out.resize(n);
    for (std::size_t v = 0; v < n; ++v) {
        const std::uint32_t i = order[v];
        out[v] = mirror && (levels[i] & 1) != 0 ? image[text[i]] : text[i];
    }
    if (n > kHeldUnits) {
        std::vector<std::uint32_t>().swap(order);
    }
    return true;
}

}  // namespace tazu::restore
