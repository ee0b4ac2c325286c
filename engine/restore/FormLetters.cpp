#include "FormLetters.h"

#include <unicode/uchar.h>

#include <string_view>

#include "JoinedForms.h"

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
    const PresentationFormEntry* entry = FindPresentationForm(char32_t(c));
    if (entry == nullptr) {
        return std::nullopt;
    }
    FormLetters letters;
    letters.letters.assign(entry->letters);
    // The forms of marks (U+FE70..., the shadda ligatures) stand for the marks alone: the
    // space or tatweel they decompose with is how a mark is drawn by itself or on a joined
    // letter, not a character of the text.
    if (IsMarkForm(letters.letters)) {
        letters.letters.erase(0, 1);
    }
    switch (entry->form) {
        case JoiningForm::Initial:
            letters.form = Form::Initial;
            break;
        case JoiningForm::Medial:
            letters.form = Form::Medial;
            break;
        case JoiningForm::Final:
            letters.form = Form::Final;
            break;
        default:
            letters.form = Form::Isolated;
            break;
    }
    letters.lamAlef = entry->kind == FormKind::LamAlef;
    return letters;
}

}  // namespace tazu::restore
