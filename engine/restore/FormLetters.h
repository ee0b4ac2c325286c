// What each Arabic presentation form stands for: its letters (or mark) and the joining form
// it shows. The one place restoring reads presentation-form data from.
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
};

// A presentation form's letters and form; nothing for every other character.
std::optional<FormLetters> LettersOfForm(UChar32 c);

}  // namespace tazu::restore
