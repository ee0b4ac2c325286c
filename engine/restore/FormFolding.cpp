#include "FormFolding.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "FormLetters.h"
#include "JoinedForms.h"
#include "UnicodeProperties.h"

namespace tazu {

namespace {

using restore::Form;
using restore::FormLetters;
using restore::LettersOfForm;

constexpr char16_t kZwnj = 0x200C;
constexpr char16_t kZwj = 0x200D;
constexpr char16_t kFathatan = 0x064B;
struct Unit {
    std::u16string text;  // the letters or the mark it stands for
    Form form = Form::Unknown;
    UJoiningType first = U_JT_NON_JOINING;  // joining type of its first and last letter
    UJoiningType last = U_JT_NON_JOINING;
    bool ligatureOfLamAlef = false;
};

bool IsTransparent(const Unit& u) {
    return u.first == U_JT_TRANSPARENT;
}

bool ShowsJoinBackward(Form f) {
    return f == Form::Final || f == Form::Medial;
}

bool ShowsJoinForward(Form f) {
    return f == Form::Initial || f == Form::Medial;
}

bool ShowsBreakBackward(Form f) {
    return f == Form::Initial || f == Form::Isolated;
}

bool ShowsBreakForward(Form f) {
    return f == Form::Final || f == Form::Isolated;
}

// The joining type of the first or last character of `text` that is not a mark.
UJoiningType JoiningTypeAt(std::u16string_view text, bool last) {
    UJoiningType type = U_JT_NON_JOINING;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        const auto t = UJoiningType(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
        if (t == U_JT_TRANSPARENT && type != U_JT_NON_JOINING) {
            continue;
        }
        type = t;
        if (!last && t != U_JT_TRANSPARENT) {
            break;
        }
    }
    return type;
}

// A presentation form as a unit; nothing for every other character.
std::optional<Unit> MakePresentationForm(UChar32 c) {
    std::optional<FormLetters> letters = LettersOfForm(c);
    if (!letters) {
        return std::nullopt;
    }
    Unit unit;
    unit.text = std::move(letters->letters);
    unit.form = letters->form;
    unit.first = JoiningTypeAt(unit.text, false);
    unit.last = JoiningTypeAt(unit.text, true);
    unit.ligatureOfLamAlef = letters->lamAlef;
    return unit;
}

// The presentation forms' units, made once: every form is met again and again.
constexpr UChar32 kFormsFirst = 0xFB50;
constexpr UChar32 kFormsEnd = 0xFF00;

const std::optional<Unit>* PresentationForm(UChar32 c) {
    static const std::vector<std::optional<Unit>> forms = [] {
        std::vector<std::optional<Unit>> made;
        made.reserve(std::size_t(kFormsEnd - kFormsFirst));
        for (UChar32 f = kFormsFirst; f < kFormsEnd; ++f) {
            made.push_back(MakePresentationForm(f));
        }
        return made;
    }();
    if (c < kFormsFirst || c >= kFormsEnd) {
        // Only the presentation form blocks hold forms.
        return nullptr;
    }
    const std::optional<Unit>& form = forms[std::size_t(c - kFormsFirst)];
    return form ? &form : nullptr;
}

// What a line's folding needs to know of the whole line when it folds the line in pieces.
struct LineTraits {
    bool forms = false;    // it holds presentation forms
    bool persian = false;  // it is written with Persian letters
};

bool HasForm(const std::vector<Unit>& units) {
    return std::any_of(units.begin(), units.end(),
                       [](const Unit& u) { return u.form != Form::Unknown; });
}

std::vector<Unit> Units(std::u16string_view line, const std::optional<LineTraits>& traits) {
    std::vector<Unit> units;
    units.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(line.data(), i, line.size(), c);
        if (const std::optional<Unit>* form = PresentationForm(c)) {
            units.push_back(**form);
            continue;
        }
        Unit unit;
        unit.text.assign(line.substr(start, i - start));
        unit.first = unit.last = UJoiningType(JoiningType(char32_t(c)));
        units.push_back(std::move(unit));
    }
    // A font draws a letter standing alone with the glyph of the letter itself, so in a line
    // written in forms a letter that has forms stands for its isolated form.
    const bool forms = traits ? traits->forms : HasForm(units);
    for (Unit& u : units) {
        if (forms && u.form == Form::Unknown && u.text.size() == 1 &&
            (JoinsForward(u.first) || JoinsBackward(u.first)) && u.first != U_JT_JOIN_CAUSING &&
            tazu::PresentationForm(u.text[0], JoiningForm::Isolated) != 0) {
            u.form = Form::Isolated;
        }
    }
    return units;
}

bool IsPersianLetter(char16_t c) {
    return c == 0x067E || c == 0x0686 || c == 0x0698 || c == 0x06A9 || c == 0x06AF || c == 0x06CC;
}

// A font may give a ligature with Persian yeh the code point of the ligature with alef
// maksura or Arabic yeh, whose glyph looks the same; in a line written with Persian letters
// the ligature stands for Persian yeh.
bool HasPersianLetter(const std::vector<Unit>& units) {
    for (const Unit& u : units) {
        for (char16_t c : u.text) {
            if (IsPersianLetter(c)) {
                return true;
            }
        }
    }
    return false;
}

void SpellLigaturesPersian(std::vector<Unit>& units, const std::optional<LineTraits>& traits) {
    if (!(traits ? traits->persian : HasPersianLetter(units))) {
        return;
    }
    for (Unit& u : units) {
        if (u.text.size() < 2 || u.form == Form::Unknown) {
            continue;
        }
        for (char16_t& c : u.text) {
            if (c == 0x0649 || c == 0x064A) {
                c = 0x06CC;
            }
        }
    }
}

// U+FDF2 decomposes to the whole word «الله», but many fonts draw it as «لله» only and
// shape the word as an alef followed by that ligature: after an alef, the ligature stands
// for the rest of the word.
void FoldAllahAfterAlef(std::vector<Unit>& units) {
    static constexpr char16_t kAllah[] = u"\u0627\u0644\u0644\u0647";
    const Unit* previous = nullptr;
    for (Unit& u : units) {
        if (IsTransparent(u)) {
            continue;
        }
        if (u.text == kAllah && u.form != Form::Unknown && previous &&
            previous->text == u"\u0627") {
            u.text.erase(0, 1);
            u.first = U_JT_DUAL_JOINING;
        }
        previous = &u;
    }
}

// The joiner to put between two neighbouring letters, or 0. A join or break counts only
// where the forms show it and neither form contradicts it (fonts may share one glyph
// between two forms, so one form alone can mislead).
char16_t JoinerBetween(const Unit* before, const Unit* after) {
    const Form a = before ? before->form : Form::Unknown;
    const Form b = after ? after->form : Form::Unknown;
    const bool canJoin =
        before && after && JoinsForward(before->last) && JoinsBackward(after->first);
    if (canJoin) {
        const bool shownJoined = ShowsJoinForward(a) || ShowsJoinBackward(b);
        const bool shownApart = ShowsBreakForward(a) || ShowsBreakBackward(b);
        return !shownJoined && shownApart ? kZwnj : 0;
    }
    const bool shownJoined = (before && ShowsJoinForward(a) && !ShowsBreakBackward(b)) ||
                             (after && ShowsJoinBackward(b) && !ShowsBreakForward(a));
    return shownJoined ? kZwj : 0;
}

bool IsJoinControl(const Unit& u) {
    return u.text.size() == 1 && (u.text[0] == kZwnj || u.text[0] == kZwj);
}

// FoldJoinedForms of a piece of a line; `traits`: of the whole line, when it is a piece.
std::u16string FoldPiece(std::u16string_view line, bool joinedBefore, bool joinedAfter,
                         const std::optional<LineTraits>& traits) {
    std::vector<Unit> units = Units(line, traits);
    SpellLigaturesPersian(units, traits);
    FoldAllahAfterAlef(units);
    std::u16string out;
    out.reserve(line.size() + 8);
    const Unit* previous = nullptr;  // the last letter or other character that is no mark
    bool previousIsFirst = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (IsTransparent(u)) {
            out += u.text;
            continue;
        }
        const bool controlled = IsJoinControl(u) || (previous && IsJoinControl(*previous));
        if (!controlled && !(previousIsFirst && joinedBefore)) {
            if (const char16_t joiner = JoinerBetween(previous, &u)) {
                out += joiner;
            }
        }
        if (u.ligatureOfLamAlef) {
            // The marks after a lam-alef belong to its lam, but for a tanween on the alef.
            std::size_t end = i + 1;
            while (end < units.size() && IsTransparent(units[end])) {
                ++end;
            }
            out += u.text[0];
            std::u16string alefMarks;
            for (std::size_t k = i + 1; k < end; ++k) {
                (units[k].text == std::u16string(1, kFathatan) ? alefMarks : out) += units[k].text;
            }
            out += u.text[1];
            out += alefMarks;
            i = end - 1;
        } else {
            out += u.text;
        }
        previous = &u;
        previousIsFirst = false;
    }
    if (previous && !joinedAfter && !IsJoinControl(*previous)) {
        if (JoinerBetween(previous, nullptr) != 0) {
            out += kZwj;
        }
    }
    return out;
}

}  // namespace

std::u16string FoldJoinedForms(std::u16string_view line, bool joinedBefore, bool joinedAfter) {
    // Joins never cross a space: a long line is folded a piece at a time, each piece from a
    // space on, so that what is held per code unit stays within the piece.
    constexpr std::size_t kPiece = 4096;
    if (line.size() <= kPiece) {
        return FoldPiece(line, joinedBefore, joinedAfter, std::nullopt);
    }
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = kPiece; at < line.size();) {
        const std::size_t space = line.find(u' ', at);
        if (space == std::u16string_view::npos) {
            break;
        }
        cuts.push_back(space);
        at = space + kPiece;
    }
    cuts.push_back(line.size());
    LineTraits traits;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::vector<Unit> units = Units(line.substr(cuts[k], cuts[k + 1] - cuts[k]), {});
        traits.forms = traits.forms || HasForm(units);
        traits.persian = traits.persian || HasPersianLetter(units);
    }
    std::u16string out;
    out.reserve(line.size() + 8);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        out += FoldPiece(line.substr(cuts[k], cuts[k + 1] - cuts[k]), k == 0 && joinedBefore,
                         k + 2 == cuts.size() && joinedAfter, traits);
    }
    return out;
}

}  // namespace tazu
