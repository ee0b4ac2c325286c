// The text the shaper sees for a run: the run with a few code units of context on either
// side, a joiner where the line is to join what stands before or after it, control
// characters as blanks, and European digits as Arabic-Indic ones where the digit settings
// and the text before them ask.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

int HarfBuzzScriptEngine::Impl::PrepareText(std::u16string_view line, int first, int count,
                                            const Run& run, const LineFlags& flags) {
    const int length = int(line.size());
    const int end = first + count;
    int windowStart = std::max(0, first - kContextUnits);
    if (windowStart > 0 && U16_IS_TRAIL(line[std::size_t(windowStart)])) {
        --windowStart;
    }
    int windowEnd = std::min(length, end + kContextUnits);
    if (windowEnd < length && U16_IS_TRAIL(line[std::size_t(windowEnd)])) {
        ++windowEnd;
    }
    const bool joinBefore = run.joinBefore && first == 0;
    const bool joinAfter = run.joinAfter && end == length;

    work.clear();
    if (joinBefore) {
        work.push_back(kZeroWidthJoiner);
    }
    const int workStart = int(work.size()) + first - windowStart;
    work.append(line.substr(std::size_t(windowStart), std::size_t(windowEnd - windowStart)));
    for (std::size_t i = std::size_t(workStart - (first - windowStart)); i < work.size(); ++i) {
        // A control character (a tab that stands for a space) shapes as a blank.
        if (IsControl(work[i])) {
            work[i] = u' ';
        }
    }
    if (joinAfter) {
        work.push_back(kZeroWidthJoiner);
    }
    if (flags.nationalDigits) {
        SubstituteDigits(line, first, count, workStart, flags);
    }
    return workStart;
}

void HarfBuzzScriptEngine::Impl::SubstituteDigits(std::u16string_view line, int first, int count,
                                                  int workStart, const LineFlags& flags) {
    const int end = first + count;
    bool hasDigit = false;
    for (int i = first; i < end && !hasDigit; ++i) {
        hasDigit = line[std::size_t(i)] >= u'0' && line[std::size_t(i)] <= u'9';
    }
    if (!hasDigit) {
        return;
    }
    // Context digits follow the nearest strong character before them; at the start of the
    // line, the paragraph direction.
    const bool paragraphRtl = (flags.level & 0x1F & 1) != 0;
    bool arabic = !flags.contextDigits || paragraphRtl;
    if (flags.contextDigits) {
        for (int i = first - 1; i >= 0; --i) {
            const UCharDirection dir = DirectionOf(line[std::size_t(i)]);
            if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
                arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
                break;
            }
        }
    }
    for (int i = first; i < end; ++i) {
        const char16_t c = line[std::size_t(i)];
        if (flags.contextDigits) {
            const UCharDirection dir = DirectionOf(CodePointAt(line, std::size_t(i)));
            if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
                arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
            }
        }
        if (arabic && c >= u'0' && c <= u'9') {
            work[std::size_t(workStart + i - first)] = char16_t(kArabicIndicZero + (c - u'0'));
        }
    }
}

}  // namespace tazu
