#include "FormLetters.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string_view>

namespace tazu::restore {

namespace {

constexpr char16_t kTatweel = 0x0640;

// A space or tatweel followed by marks only.
bool IsMarkForm(std::u16string_view decomposition) {
    if (decomposition.size() < 2 || (decomposition[0] != u' ' && decomposition[0] != kTatweel)) {
        return false;
    }
    for (char16_t c : decomposition.substr(1)) {
        if (u_charType(c) != U_NON_SPACING_MARK) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<FormLetters> LettersOfForm(UChar32 c) {
    Form form = Form::Unknown;
    switch (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)) {
        case U_DT_INITIAL:
            form = Form::Initial;
            break;
        case U_DT_MEDIAL:
            form = Form::Medial;
            break;
        case U_DT_FINAL:
            form = Form::Final;
            break;
        case U_DT_ISOLATED:
            form = Form::Isolated;
            break;
        default:
            return std::nullopt;
    }
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error);
    icu::UnicodeString decomposition;
    if (U_FAILURE(error) || !nfkc->getRawDecomposition(c, decomposition)) {
        return std::nullopt;
    }
    FormLetters letters;
    letters.letters.assign(reinterpret_cast<const char16_t*>(decomposition.getBuffer()),
                           std::size_t(decomposition.length()));
    // The forms of marks (U+FE70..., the shadda ligatures) stand for the marks alone: the
    // space or tatweel they decompose with is how a mark is drawn by itself or on a joined
    // letter, not a character of the text.
    if (IsMarkForm(letters.letters)) {
        letters.letters.erase(0, 1);
    }
    letters.form = form;
    return letters;
}

}  // namespace tazu::restore
