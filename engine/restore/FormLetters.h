// What each Arabic presentation form stands for: its letters (or mark) and the joining form
// it shows, read from the generated table of presentation forms.
#pragma once

#include <unicode/umachine.h>

#include <optional>
#include <string>

namespace tazu::restore {

// Joining as the forms show it.
enum class Form { Unknown, Isolated, Initial, Medial, Final };

struct FormLetters {
    std::u16string letters;  // the letters or the mark the form stands for
    Form form = Form::Unknown;
    bool lamAlef = false;  // a lam-alef ligature
};

// A presentation form's letters and form; nothing for every other character.
std::optional<FormLetters> LettersOfForm(UChar32 c);

}  // namespace tazu::restore
