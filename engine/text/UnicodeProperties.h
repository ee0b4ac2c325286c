// The Unicode properties that line layout asks of every code unit (script, bidi class,
// joining type and group): ICU's answers, read from tables for the blocks lines mostly
// hold (Basic Latin to Arabic Extended, and for the script the presentation forms) and from
// ICU beyond them.
#pragma once

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <cstdint>

namespace tazu {

struct PropertyTables {
    static constexpr char32_t kEnd = 0x0900;
    std::array<std::int16_t, kEnd> script{};
    std::array<std::uint8_t, kEnd> joiningType{};
    std::array<std::uint8_t, kEnd> joiningGroup{};
    std::array<std::uint8_t, kEnd> direction{};
    // The scripts of the presentation forms as well: converted text is made of them.
    static constexpr char32_t kFormsFirst = 0xFB50;
    static constexpr char32_t kFormsEnd = 0xFF00;
    std::array<std::int16_t, kFormsEnd - kFormsFirst> formsScript{};

    PropertyTables();
};

extern const PropertyTables kPropertyTables;

// The ICU script code (UScriptCode) of `c`.
inline int ScriptOf(char32_t c) {
    if (c < PropertyTables::kEnd) {
        return kPropertyTables.script[c];
    }
    if (c >= PropertyTables::kFormsFirst && c < PropertyTables::kFormsEnd) {
        return kPropertyTables.formsScript[c - PropertyTables::kFormsFirst];
    }
    UErrorCode error = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &error);
}

inline UCharDirection DirectionOf(char32_t c) {
    return c < PropertyTables::kEnd ? UCharDirection(kPropertyTables.direction[c])
                                    : u_charDirection(UChar32(c));
}

// UJoiningType.
inline int JoiningType(char32_t c) {
    return c < PropertyTables::kEnd ? kPropertyTables.joiningType[c]
                                    : u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE);
}

// UJoiningGroup.
inline int JoiningGroup(char32_t c) {
    return c < PropertyTables::kEnd ? kPropertyTables.joiningGroup[c]
                                    : u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_GROUP);
}

// Whether a character of the joining type joins the character before it, or the one after
// it. Right and left are the sides of right-to-left text (ArabicShaping.txt): a
// right-joining letter joins what precedes it, a left-joining one what follows.
inline bool JoinsBackward(UJoiningType type) {
    return type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING || type == U_JT_JOIN_CAUSING;
}
inline bool JoinsForward(UJoiningType type) {
    return type == U_JT_DUAL_JOINING || type == U_JT_LEFT_JOINING || type == U_JT_JOIN_CAUSING;
}
inline bool JoinsBackward(char32_t c) {
    return JoinsBackward(UJoiningType(JoiningType(c)));
}
inline bool JoinsForward(char32_t c) {
    return JoinsForward(UJoiningType(JoiningType(c)));
}

}  // namespace tazu
