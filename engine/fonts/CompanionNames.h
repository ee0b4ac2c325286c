// The names a companion font goes by: its family, style, full, unique and PostScript names,
// and its name table, which is the font's own with those names replaced.
#pragma once

#include <hb-ot.h>

#include <optional>
#include <string>
#include <string_view>

namespace tazu {

struct NewNames {
    std::u16string family;
    std::u16string style;
    std::u16string full;
    std::u16string postScript;
    std::u16string unique;
};

// The names of the companion font `family` of `face`, whose own family is `originalFamily`:
// the font's style (Regular where it names none), and a PostScript name of its own.
NewNames CompanionNames(hb_face_t* face, const std::u16string& family,
                        const std::u16string& originalFamily);

// The name table `original` with the family, full, unique and PostScript names replaced in
// every record that can hold them, and the Windows English records added where missing.
std::optional<std::string> CompanionNameTable(std::string_view original, const NewNames& names);

// The name `id` of `face` in English where there is one; empty when it has none.
std::u16string EnglishName(hb_face_t* face, hb_ot_name_id_t id);

// Whether two names are the same but for the case of their ASCII letters.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace tazu
