// The presentation forms table, generated from Unicode's data files, checked against ICU's
// copy of the same properties: decomposition types and mappings, joining groups.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>

#include <set>
#include <string>

#include "JoinedForms.h"

namespace tazu {
namespace {

// Code points with another decomposition type, or with no decomposition, give None, which the test
// below takes to mean that the table must not hold them.
JoiningForm IcuForm(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)) {
        case U_DT_INITIAL:
            return JoiningForm::Initial;
        case U_DT_MEDIAL:
            return JoiningForm::Medial;
        case U_DT_FINAL:
            return JoiningForm::Final;
        case U_DT_ISOLATED:
            return JoiningForm::Isolated;
        default:
            return JoiningForm::None;
    }
}

TEST(PresentationForms, EveryJoiningFormOfIcuWithItsDecomposition) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it is not closed here.
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    ASSERT_TRUE(U_SUCCESS(status));
    int forms = 0;
    // Walks the whole code space, so an entry for a code point without a joining form is caught as
    // well as a lacking one.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const JoiningForm form = IcuForm(c);
        const PresentationFormEntry* entry = FindPresentationForm(char32_t(c));
        if (form == JoiningForm::None) {
            EXPECT_EQ(entry, nullptr) << std::hex << c;
            continue;
        }
        ++forms;
        ASSERT_NE(entry, nullptr) << std::hex << c;
        EXPECT_EQ(entry->form, form) << std::hex << c;
        UChar raw[32];
        UErrorCode error = U_ZERO_ERROR;
        // The raw mapping is a single step. U+FEF5 gives U+0644 U+0622, where full NFKD would
        // split the alef further into U+0627 U+0653 and no longer match the table.
        const int length = unorm2_getRawDecomposition(nfkd, c, raw, 32, &error);
        ASSERT_TRUE(U_SUCCESS(error)) << std::hex << c;
        EXPECT_EQ(entry->letters, std::u16string(raw, raw + length)) << std::hex << c;
    }
    // Catches surplus rows, such as duplicates, which a lookup by code point would not reveal.
    EXPECT_EQ(forms, int(PresentationForms().size()));
}

TEST(PresentationForms, KindsAsTheLettersAre) {
    // A set, because an alef comes up in both an isolated and a final ligature, and because its
    // sorted order is what the comparison at the end relies on.
    std::set<char16_t> alefs;
    for (const PresentationFormEntry& entry : PresentationForms()) {
        const std::u16string_view letters = entry.letters;
        // Marks and the tatweel do not count: their general category is not "other letter".
        const auto letter = [](char16_t c) {
            return u_charType(c) == U_OTHER_LETTER &&
                   u_getIntPropertyValue(c, UCHAR_SCRIPT) == USCRIPT_ARABIC;
        };
        if (entry.kind == FormKind::Letter) {
            EXPECT_EQ(letters.size(), 1u) << std::hex << unsigned(entry.presentation);
            EXPECT_TRUE(letter(letters[0])) << std::hex << unsigned(entry.presentation);
        } else if (entry.kind == FormKind::LamAlef) {
            // Stops the test here, since letters[1] is read next.
            ASSERT_EQ(letters.size(), 2u);
            EXPECT_EQ(letters[0], u'\u0644');
            EXPECT_EQ(u_getIntPropertyValue(letters[1], UCHAR_JOINING_GROUP), U_JG_ALEF);
            alefs.insert(letters[1]);
            // The lookup takes the form of the lam, not of the ligature. A lam joined to the
            // letter before it is medial, so U+0627 with Medial gives the final ligature U+FEFC,
            // and with Initial the isolated U+FEFB.
            EXPECT_EQ(LamAlefLigature(letters[1], entry.form == JoiningForm::Final
                                                      ? JoiningForm::Medial
                                                      : JoiningForm::Initial),
                      entry.presentation);
        } else {
            // What is left must fit neither kind above, such as U+FDF2, which decomposes into four
            // letters.
            const bool oneLetter = letters.size() == 1 && letter(letters[0]);
            const bool lamAlef =
                letters.size() == 2 && letters[0] == u'\u0644' &&
                u_getIntPropertyValue(letters[1], UCHAR_JOINING_GROUP) == U_JG_ALEF;
            EXPECT_FALSE(oneLetter || lamAlef) << std::hex << unsigned(entry.presentation);
        }
    }
    // The four alefs of Unicode's lam-alef ligatures U+FEF5..U+FEFC.
    const std::u16string expected = u"\u0622\u0623\u0625\u0627";
    // The order counts too: LamAlefAlefs has to list them by ascending code point.
    EXPECT_EQ(std::u16string(LamAlefAlefs().begin(), LamAlefAlefs().end()), expected);
    EXPECT_EQ(std::u16string(alefs.begin(), alefs.end()), expected);
}

}  // namespace
}  // namespace tazu
