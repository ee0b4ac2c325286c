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
enum Class : std::uint8_t { L, R, AL, EN, ES, ET, AN, CS, WS, S, ON, kNotPlain };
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

// The strong direction a resolved class counts as for the neutral rules (N0-N2): numbers
// count as right to left. 0 for left to right, 1 for right to left, 2 for none.
int StrongDirection(std::uint8_t c) {
    switch (c) {
        case L:
            return 0;
        case R:
        case EN:
        case AN:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

bool PlainBidiLevels(std::u16string_view text, UBiDiLevel paragraphLevel,
                     std::vector<UBiDiLevel>& levels) {
    if (paragraphLevel > 1) {
        return false;
    }
    const std::size_t n = text.size();
    const ClassTable& classes = Classes();
    // Thread-local scratch: the class of each unit as the rules resolve it, and the pairs.
    thread_local std::vector<std::uint8_t> type;
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    thread_local std::vector<std::pair<char16_t, std::uint32_t>> open;
    type.resize(n);
    pairs.clear();
    open.clear();
    unsigned present = 0;  // a bit for each class the text holds
    // The classes, and the bracket pairs (BD16), in one pass.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t kind = classes[text[i]];
        const std::uint8_t c = kind & kClassMask;
        if (c == kNotPlain) {
            return false;
        }
        type[i] = c;
        present |= 1u << c;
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
    const bool rtl = (paragraphLevel & 1) != 0;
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
    const bool anyWeak = (present & (1u << EN | 1u << ES | 1u << ET | 1u << AN | 1u << CS)) != 0;
    const std::uint8_t sos = rtl ? R : L;  // also eos: the paragraph has one level run
    if (anyWeak) {
        // W2, W3: a European number after an Arabic letter is an Arabic number.
        std::uint8_t strong = sos;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t& t = type[i];
            if (t == L || t == R || t == AL) {
                strong = t;
            } else if (t == EN && strong == AL) {
                t = AN;
            }
            if (t == AL) {
                t = R;
            }
        }
        // W4: one separator between two numbers of a kind.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            std::uint8_t& t = type[i];
            if (t == ES && type[i - 1] == EN && type[i + 1] == EN) {
                t = EN;
            } else if (t == CS && type[i - 1] == type[i + 1] &&
                       (type[i - 1] == EN || type[i - 1] == AN)) {
                t = type[i - 1];
            }
        }
        // W5: terminators next to a European number; W6: the remaining weak types neutral.
        for (std::size_t i = 0; i < n;) {
            if (type[i] != ET) {
                if (type[i] == ES || type[i] == CS) {
                    type[i] = ON;
                }
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < n && type[end] == ET) {
                ++end;
            }
            const bool number = (i > 0 && type[i - 1] == EN) || (end < n && type[end] == EN);
            for (std::size_t k = i; k < end; ++k) {
                type[k] = number ? EN : ON;
            }
            i = end;
        }
        // W7: a European number after a left-to-right letter is left to right.
        strong = sos;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t& t = type[i];
            if (t == L || t == R) {
                strong = t;
            } else if (t == EN && strong == L) {
                t = L;
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if (type[i] == AL) {
                type[i] = R;
            }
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
                int before = rtl ? 1 : 0;  // sos
                for (std::size_t k = first; k-- > 0;) {
                    const int d = StrongDirection(type[k]);
                    if (d != 2) {
                        before = d;
                        break;
                    }
                }
                direction = before == 1 - embedding ? 1 - embedding : embedding;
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
        if (t != ON && t != WS && t != S) {
            UBiDiLevel level = paragraphLevel;
            if (rtl) {
                level += t == R ? 0 : 1;
            } else {
                level += t == L ? 0 : (t == R ? 1 : 2);
            }
            levels[i++] = level;
            continue;
        }
        std::size_t end = i;
        while (end < n && (type[end] == ON || type[end] == WS || type[end] == S)) {
            ++end;
        }
        const int before = i == 0 ? embedding : StrongDirection(type[i - 1]);
        const int after = end == n ? embedding : StrongDirection(type[end]);
        const int direction = before == after ? before : embedding;
        const UBiDiLevel level =
            UBiDiLevel(paragraphLevel + ((paragraphLevel & 1) != direction ? 1 : 0));
        for (std::size_t k = i; k < end; ++k) {
            levels[k] = level;
        }
        i = end;
    }
    // L1: segment separators, and the white space before one or at the end, at the
    // paragraph's level.
    bool trailing = true;
    for (std::size_t i = n; i-- > 0;) {
        const std::uint8_t c = classes[text[i]] & kClassMask;
        if (c == S) {
            levels[i] = paragraphLevel;
            trailing = true;
        } else if (c == WS) {
            if (trailing) {
                levels[i] = paragraphLevel;
            }
        } else {
            trailing = false;
        }
    }
    return true;
}

}  // namespace tazu::restore
