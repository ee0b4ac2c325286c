#include "JoinedForms.h"

#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace tazu {

namespace {

#include "PresentationForms.inc"

// The letters Unicode gives presentation forms: Arabic, Arabic Supplement and Extended.
constexpr char32_t kLettersFirst = 0x0600;
constexpr char32_t kLettersEnd = 0x0900;
// Arabic Presentation Forms-A and -B.
constexpr char32_t kFormsFirst = 0xFB50;
constexpr char32_t kFormsEnd = 0xFF00;

constexpr std::size_t FormIndex(JoiningForm form) {
    return std::size_t(form) - 1;
}

// What a presentation form stands for.
struct FormOf {
    char32_t letter = 0;  // the alef for a lam-alef ligature
    JoiningForm form = JoiningForm::None;
    bool lamAlef = false;
};

struct FormTables {
    std::array<std::array<char16_t, 4>, kLettersEnd - kLettersFirst> letterForms{};
    std::array<std::array<char16_t, 2>, kLettersEnd - kLettersFirst> lamAlefForms{};
    std::array<FormOf, kFormsEnd - kFormsFirst> formOf{};
    std::array<const PresentationFormEntry*, kFormsEnd - kFormsFirst> entries{};
    std::vector<char16_t> lamAlefAlefs;

    FormTables() {
        for (const PresentationFormEntry& entry : kPresentationForms) {
            entries[entry.presentation - kFormsFirst] = &entry;
            if (entry.kind == FormKind::Letter) {
                const char32_t letter = entry.letters[0];
                char16_t& form = letterForms[letter - kLettersFirst][FormIndex(entry.form)];
                if (form == 0) {  // the first of a letter and a form, should there be two
                    form = entry.presentation;
                    formOf[entry.presentation - kFormsFirst] = {letter, entry.form, false};
                }
            } else if (entry.kind == FormKind::LamAlef) {
                const char16_t alef = entry.letters[1];
                lamAlefForms[alef - kLettersFirst][entry.form == JoiningForm::Final ? 1 : 0] =
                    entry.presentation;
                formOf[entry.presentation - kFormsFirst] = {alef, entry.form, true};
                if (std::find(lamAlefAlefs.begin(), lamAlefAlefs.end(), alef) ==
                    lamAlefAlefs.end()) {
                    lamAlefAlefs.push_back(alef);
                }
            }
        }
        std::sort(lamAlefAlefs.begin(), lamAlefAlefs.end());
    }
};

const FormTables& Tables() {
    static const FormTables tables;
    return tables;
}

enum class Joining : std::uint8_t {
    NonJoining,
    Transparent,
    Causing,  // joins both ways and takes no form
    Dual,
    Right,  // joins the letter before it only
    Left,   // joins the letter after it only
};

Joining IcuJoining(char32_t c) {
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE)) {
        case U_JT_TRANSPARENT:
            return Joining::Transparent;
        case U_JT_JOIN_CAUSING:
            return Joining::Causing;
        case U_JT_DUAL_JOINING:
            return Joining::Dual;
        case U_JT_RIGHT_JOINING:
            return Joining::Right;
        case U_JT_LEFT_JOINING:
            return Joining::Left;
        default:
            return Joining::NonJoining;
    }
}

// Asked per code unit: from a table for Basic Latin to Arabic Extended, from ICU beyond.
Joining UnicodeJoining(char32_t c) {
    static const auto table = [] {
        std::array<Joining, kLettersEnd> joining{};
        for (char32_t cp = 0; cp < kLettersEnd; ++cp) {
            joining[cp] = IcuJoining(cp);
        }
        return joining;
    }();
    return c < kLettersEnd ? table[c] : IcuJoining(c);
}

bool JoinsBefore(Joining j) {
    return j == Joining::Dual || j == Joining::Right || j == Joining::Causing;
}

bool JoinsAfter(Joining j) {
    return j == Joining::Dual || j == Joining::Left || j == Joining::Causing;
}

bool TakesForms(Joining j) {
    return j == Joining::Dual || j == Joining::Right || j == Joining::Left ||
           j == Joining::NonJoining;
}

JoiningForm FormFor(bool joinedBefore, bool joinedAfter) {
    if (joinedBefore) {
        return joinedAfter ? JoiningForm::Medial : JoiningForm::Final;
    }
    return joinedAfter ? JoiningForm::Initial : JoiningForm::Isolated;
}

// The joining of a text whose characters have `types` (one per code unit; None for the
// second unit of a pair): the form of each character that takes forms, by the characters
// around it that are not transparent.
void Join(const std::vector<Joining>& types, const std::vector<bool>& second, bool joinBefore,
          bool joinAfter, std::vector<JoiningForm>& forms) {
    const std::size_t count = types.size();
    forms.assign(count, JoiningForm::None);
    // A character's form is settled once the next one that is not transparent is seen.
    std::size_t previous = count;  // none
    bool previousJoinedBefore = false;
    bool previousJoinsAfter = joinBefore;
    auto settle = [&](bool joinedAfter) {
        if (previous != count && TakesForms(types[previous])) {
            forms[previous] = FormFor(previousJoinedBefore, joinedAfter);
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (second[i] || types[i] == Joining::Transparent) {
            continue;
        }
        const bool joined = previousJoinsAfter && JoinsBefore(types[i]);
        settle(joined);
        previous = i;
        previousJoinedBefore = joined;
        previousJoinsAfter = JoinsAfter(types[i]);
    }
    settle(previous != count && joinAfter && JoinsAfter(types[previous]));
}

// The letter a code unit is, presentation forms read back.
FormOf LetterOf(char32_t c) {
    if (c >= kFormsFirst && c < kFormsEnd) {
        const FormOf& form = Tables().formOf[c - kFormsFirst];
        if (form.letter != 0) {
            return form;
        }
    }
    return {c, JoiningForm::None, false};
}

bool HasForm(char32_t letter, JoiningForm form) {
    return PresentationForm(letter, form) != 0;
}

// How ICU's table shaping joins a letter it gives forms: its form between two behs. None
// (NonJoining aside) for the letters it leaves as they are.
std::optional<Joining> IcuTableJoining(char32_t letter) {
    static const auto table = [] {
        std::array<std::optional<Joining>, kLettersEnd - kLettersFirst> joining{};
        for (char32_t c = kLettersFirst; c < kLettersEnd; ++c) {
            const char16_t text[] = {u'\u0628', char16_t(c), u'\u0628'};
            char16_t shaped[8] = {};
            UErrorCode error = U_ZERO_ERROR;
            const int32_t length =
                u_shapeArabic(text, 3, shaped, 8,
                              U_SHAPE_LETTERS_SHAPE_TASHKEEL_ISOLATED |
                                  U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK,
                              &error);
            if (U_FAILURE(error) || length != 3 || shaped[1] == c) {
                continue;
            }
            switch (LetterOf(shaped[1]).form) {
                case JoiningForm::Medial:
                    joining[c - kLettersFirst] = Joining::Dual;
                    break;
                case JoiningForm::Final:
                    joining[c - kLettersFirst] = Joining::Right;
                    break;
                case JoiningForm::Initial:
                    joining[c - kLettersFirst] = Joining::Left;
                    break;
                default:
                    joining[c - kLettersFirst] = Joining::NonJoining;
                    break;
            }
        }
        return joining;
    }();
    return letter >= kLettersFirst && letter < kLettersEnd ? table[letter - kLettersFirst]
                                                           : std::nullopt;
}

// How a letter joins when it is written in presentation forms: as ICU joins it where ICU
// gives it forms (alef maksura, dual in Unicode, is right-joining there), else only the ways
// its forms allow. A letter without forms joins nothing.
Joining TableJoining(char32_t letter) {
    const Joining unicode = UnicodeJoining(letter);
    if (unicode != Joining::Dual && unicode != Joining::Right && unicode != Joining::Left) {
        return unicode;
    }
    if (const std::optional<Joining> icu = IcuTableJoining(letter)) {
        return *icu;
    }
    const bool isolated = HasForm(letter, JoiningForm::Isolated);
    const bool final = HasForm(letter, JoiningForm::Final);
    const bool initial = HasForm(letter, JoiningForm::Initial);
    const bool medial = HasForm(letter, JoiningForm::Medial);
    if (unicode == Joining::Dual && isolated && final && initial && medial) {
        return Joining::Dual;
    }
    if (unicode != Joining::Left && isolated && final) {
        return Joining::Right;
    }
    if (unicode == Joining::Left && isolated && initial) {
        return Joining::Left;
    }
    return Joining::NonJoining;
}

// The isolated tashkeel the table conversion writes are marks to joining; the forms that
// carry a tatweel join like it.
Joining TashkeelFormJoining(char32_t c) {
    if (c == 0xFE73) {
        return Joining::NonJoining;  // the tail fragment
    }
    return (c & 1) != 0 ? Joining::Causing : Joining::Transparent;
}

}  // namespace

void LineJoiningForms(std::u16string_view line, bool joinBefore, bool joinAfter,
                      std::vector<JoiningForm>& forms) {
    std::vector<Joining> types(line.size(), Joining::NonJoining);
    std::vector<bool> second(line.size(), false);
    for (std::size_t i = 0; i < line.size(); ++i) {
        char32_t c = line[i];
        if (U16_IS_LEAD(c) && i + 1 < line.size() && U16_IS_TRAIL(line[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, line[i + 1]);
            second[i + 1] = true;
        }
        if (!second[i]) {
            types[i] = UnicodeJoining(c);
        }
    }
    Join(types, second, joinBefore, joinAfter, forms);
}

std::span<const PresentationFormEntry> PresentationForms() {
    return kPresentationForms;
}

const PresentationFormEntry* FindPresentationForm(char32_t c) {
    return c >= kFormsFirst && c < kFormsEnd ? Tables().entries[c - kFormsFirst] : nullptr;
}

std::span<const char16_t> LamAlefAlefs() {
    return Tables().lamAlefAlefs;
}

char32_t PresentationForm(char32_t letter, JoiningForm form) {
    if (letter < kLettersFirst || letter >= kLettersEnd || form == JoiningForm::None) {
        return 0;
    }
    return Tables().letterForms[letter - kLettersFirst][FormIndex(form)];
}

char32_t LamAlefLigature(char32_t alef, JoiningForm lamForm) {
    if (alef < kLettersFirst || alef >= kLettersEnd) {
        return 0;
    }
    const bool final = lamForm == JoiningForm::Medial || lamForm == JoiningForm::Final;
    return Tables().lamAlefForms[alef - kLettersFirst][final ? 1 : 0];
}

bool IsTransparentToJoining(char32_t c) {
    return UnicodeJoining(c) == Joining::Transparent;
}

bool IsDefaultIgnorable(char32_t c) {
    return c >= 0xAD && u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

void CompleteJoinedForms(std::u16string& shaped) {
    // Line by line: no letter joins across a line end, and a line is the same whatever the
    // lines around it hold.
    std::vector<Joining> types;
    std::vector<bool> second;
    std::vector<FormOf> letters;
    std::vector<JoiningForm> forms;
    static const auto joiningLetters = [] {
        std::bitset<kLettersEnd - kLettersFirst> table;
        for (char32_t c = kLettersFirst; c < kLettersEnd; ++c) {
            const Joining joining = UnicodeJoining(c);
            table[c - kLettersFirst] =
                joining == Joining::Dual || joining == Joining::Right || joining == Joining::Left;
        }
        return table;
    }();
    const auto incomplete = [&](char16_t c) {
        return c >= kLettersFirst && c < kLettersEnd && joiningLetters[c - kLettersFirst];
    };
    const auto lineEnd = [](char16_t c) { return c == u'\r' || c == u'\n'; };
    for (std::size_t start = 0; start < shaped.size();) {
        // The next joining letter ICU left without its form; the lines before it have every
        // letter's form already, and there is nothing to complete in them.
        std::size_t at = start;
        while (at < shaped.size() && !incomplete(shaped[at])) {
            ++at;
        }
        if (at == shaped.size()) {
            break;
        }
        std::size_t first = at;
        while (first > start && !lineEnd(shaped[first - 1])) {
            --first;
        }
        std::size_t end = at;
        while (end < shaped.size() && !lineEnd(shaped[end])) {
            ++end;
        }
        start = end + 1;
        const std::size_t count = end - first;
        types.assign(count, Joining::NonJoining);
        second.assign(count, false);
        letters.assign(count, FormOf{});
        for (std::size_t i = 0; i < count; ++i) {
            const char32_t c = shaped[first + i];
            if (U16_IS_SURROGATE(c)) {
                second[i] = U16_IS_TRAIL(c) && i > 0 && U16_IS_LEAD(shaped[first + i - 1]);
                continue;  // no Arabic letter lies beyond the BMP
            }
            letters[i] = LetterOf(c);
            if (letters[i].lamAlef) {
                types[i] = Joining::Right;  // the lam joins before it, the alef ends the ligature
            } else if (c >= 0xFE70 && c <= 0xFE7F) {
                types[i] = TashkeelFormJoining(c);
            } else {
                types[i] = TableJoining(letters[i].letter);
            }
        }
        Join(types, second, false, false, forms);

        for (std::size_t i = 0; i < count; ++i) {
            const FormOf& letter = letters[i];
            if (forms[i] == JoiningForm::None || letter.letter == 0) {
                continue;
            }
            const char32_t form =
                letter.lamAlef ? LamAlefLigature(letter.letter, forms[i] == JoiningForm::Final
                                                                    ? JoiningForm::Medial
                                                                    : JoiningForm::Initial)
                               : PresentationForm(letter.letter, forms[i]);
            if (form != 0) {
                shaped[first + i] = char16_t(form);
            }
        }
    }
}

}  // namespace tazu
