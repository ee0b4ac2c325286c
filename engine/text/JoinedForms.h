// Arabic joining by Unicode's joining types, and the presentation forms Unicode gives a
// letter in each joining form. Takes text in logical order; gives each letter's form, the
// code point of that form, what any presentation form stands for, and the table
// conversion's forms made whole. The forms come from one table generated from Unicode's
// data (PresentationForms.inc, by scripts/make_presentation_forms.py).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tazu {

enum class JoiningForm : std::uint8_t {
    None,  // not a letter that takes forms: a mark, a join causer, a space, a digit...
    Isolated,
    Final,
    Initial,
    Medial,
};

// What a presentation form stands for.
enum class FormKind : std::uint8_t {
    Letter,   // one Arabic letter
    LamAlef,  // lam and a letter of the alef joining group: the lam-alef ligatures
    Other,    // ligatures of other letters, the forms of marks, signs
};

// A character of Arabic Presentation Forms-A or -B that Unicode decomposes as one joining
// form.
struct PresentationFormEntry {
    char16_t presentation;
    JoiningForm form;  // the form it is of `letters` (of the lam, for a lam-alef)
    FormKind kind;
    std::u16string_view letters;  // its decomposition, in logical order
};

// Every presentation form, ascending by code point.
std::span<const PresentationFormEntry> PresentationForms();

// The entry of `c`; null when `c` is no presentation form.
const PresentationFormEntry* FindPresentationForm(char32_t c);

// The alefs that form a lam-alef ligature with a lam before them, ascending.
std::span<const char16_t> LamAlefAlefs();

// The form each code unit of `line` takes by its neighbours, as a shaper joins it: marks
// and other transparent characters are skipped, a join causer (tatweel, ZWJ) joins both
// ways. `joinBefore` / `joinAfter`: the line joins as if a join causer stood before / after
// it. The second unit of a surrogate pair gets None.
void LineJoiningForms(std::u16string_view line, bool joinBefore, bool joinAfter,
                      std::vector<JoiningForm>& forms);

// The presentation form of `letter` in `form`; 0 when Unicode has none.
char32_t PresentationForm(char32_t letter, JoiningForm form);

// The lam-alef ligature of lam + `alef` whose lam takes `lamForm` (Initial: the ligature
// is isolated, Medial: final); 0 when `alef` forms none.
char32_t LamAlefLigature(char32_t alef, JoiningForm lamForm);

// Marks and the other characters that joining looks through.
bool IsTransparentToJoining(char32_t c);

// Characters that draw nothing (Unicode's Default_Ignorable_Code_Point): shapers drop them.
bool IsDefaultIgnorable(char32_t c);

// C0 and C1 control characters.
inline bool IsControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Puts the forms the table conversion leaves out into its result (logical order): every
// letter that is still a base letter though Unicode has presentation forms for it takes them,
// and a letter without forms stands apart, so its neighbours take the forms they have beside
// a letter that does not join. Every form is chosen again by the neighbours in the text, so
// what joins is drawn joined on both sides.
void CompleteJoinedForms(std::u16string& shaped);

}  // namespace tazu
