/*
 * Pins down the settings word, a set of bits that stores conversion options, from three sides: the
 * presets, the option table and the two functions that decode and encode it. Most checks apply a
 * word to an options object, flatten the covered fields into one string with a shared helper and
 * compare that with a literal. Others encode the options again and expect the same word, which
 * holds only for words with exactly one digit bit and no unused bits. The table test then proves
 * that the option rows divide the used bits among themselves without overlap.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ControlIds.h"
#include "OptionTable.h"
#include "Presets.h"
#include "SettingsWord.h"

namespace tazu {
namespace {

using namespace settings_bits;

// The options a word gives when applied to the initial options.
ConversionOptions Applied(SettingsWord word) {
    // The initial options are not blank: they encode to 0x2030. A word of 0 that decodes to all
    // zeros therefore shows that applying a word clears fields as well as setting them.
    ConversionOptions options;
    ApplySettingsWord(word, options);
    return options;
}

// Every field the word covers, in one comparable line.
std::string Fields(const ConversionOptions& o) {
    std::string s;
    // The order of this list fixes what each character in the expected strings means, so a field
    // added or moved here shifts every literal below. The first character is reverseLetters and
    // the sixteenth is spacingHarakat.
    for (bool b :
         {o.reverseLetters, o.reverseWords, o.preserveSpaces, o.keepJoinedLetters,
          o.joinFirstToPrevious, o.joinLastToNext, o.ignoreRightLeftOrder, o.ignoreDigitOrder,
          o.ignoreSymbolOrder, o.keepBracketDirection, o.justify, o.escapeFor3dsMax,
          o.escapeForAutoCad, o.partialLetterReversal, o.bidiVisualOrder, o.spacingHarakat}) {
        s += b ? '1' : '0';
    }
    s += " digits=" + std::to_string(static_cast<int>(o.digitMode));
    s += " embedding=" + std::to_string(o.embedding);
    s += " mode=" + std::to_string(static_cast<int>(o.conversionMode));
    return s;
}

TEST(Presets, NamesWordsAndAliasesInBoxOrder) {
    struct Row {
        std::u16string_view name;
        SettingsWord word;
        std::string_view alias;
    };
    // Decimal and hexadecimal words mix here: 8240 is 0x2030, 532528 is 0x82030 and 532521 is
    // 0x82029. The row order matters too, since a preset's position is also the number FindPreset
    // accepts.
    const Row rows[] = {
        {u"إعدادات عامة", 8240, "general"},
        {u"فلاش", 0x202032, "flash"},
        {u"3DS Max", 0x242032, "3dsmax"},
        {u"اوتوكاد - خط قياسي", 532528, "autocad-standard"},
        {u"اوتوكاد - كلمات مقلوبة", 0x282032, "autocad-reversed-words"},
        {u"اوتوكاد - حروف مقلوبة", 532521, "autocad-reversed-letters"},
        {u"اوتوكاد - قلب جزئي للحروف", 0x382032, "autocad-partial"},
    };
    // Fatal, because the loop below indexes Presets() by the length of this array.
    ASSERT_EQ(Presets().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(Presets()[i].name, rows[i].name) << i;
        EXPECT_EQ(Presets()[i].word, rows[i].word) << i;
        EXPECT_EQ(Presets()[i].alias, rows[i].alias) << i;
    }
}

// Each expected string can be traced from its word. Going from 0x2030 to 0x202032 adds bits 1 and
// 21, and the second and fifteenth flags, reverseWords and bidiVisualOrder, turn on. Going from
// 0x2030 to 0x82030 adds bit 19, and the thirteenth, escapeForAutoCad, turns on.
TEST(Presets, EachSetsItsOptionsAndWritesBackTheSameWord) {
    // reverseLetters reverseWords preserveSpaces keepJoined joinFirst joinLast ignoreRL
    // ignoreDigit ignoreSymbol keepBracket justify esc3dsMax escAutoCad partial visualOrder
    // spacingHarakat
    const std::string expected[] = {
        "0010000000000000 digits=0 embedding=1 mode=0",
        "0110000000000010 digits=0 embedding=1 mode=0",
        "0110000000010010 digits=0 embedding=1 mode=0",
        "0010000000001000 digits=0 embedding=1 mode=0",
        "0110000000001010 digits=0 embedding=1 mode=0",
        "1010000000001000 digits=1 embedding=1 mode=0",
        "0110000000001110 digits=0 embedding=1 mode=0",
    };
    for (std::size_t i = 0; i < Presets().size(); ++i) {
        // Start from everything on, so every field the preset clears shows.
        ConversionOptions options = Applied(kUsedBits);
        ApplySettingsWord(Presets()[i].word, options);
        EXPECT_EQ(Fields(options), expected[i]) << i;
        EXPECT_EQ(ToSettingsWord(options), Presets()[i].word) << i;
    }
}

TEST(ApplySettingsWord, DecodeRules) {
    struct Case {
        SettingsWord word;
        std::string fields;
    };
    // The rows with kUsedBits or all 32 bits also test precedence, because every mode and digit
    // bit is then set at once: the mode must come out as 2 and the digits as 3.
    const Case cases[] = {
        {0, "0000000000000000 digits=0 embedding=0 mode=0"},
        {kTableOnly, "0000000000000000 digits=0 embedding=0 mode=1"},
        {kTableThenLayout, "0000000000000000 digits=0 embedding=0 mode=3"},
        {kLayoutThenTable, "0000000000000000 digits=0 embedding=0 mode=2"},
        // A later mode bit overrides an earlier one.
        {kTableOnly | kLayoutThenTable, "0000000000000000 digits=0 embedding=0 mode=2"},
        {kTableOnly | kTableThenLayout, "0000000000000000 digits=0 embedding=0 mode=3"},
        {kTableOnly | kTableThenLayout | kLayoutThenTable,
         "0000000000000000 digits=0 embedding=0 mode=2"},
        // Arabic digits win over English; the context bit is ignored.
        {kArabicDigits | kEnglishDigits, "0000000000000000 digits=3 embedding=0 mode=0"},
        {kEnglishDigits | kContextDigits, "0000000000000000 digits=1 embedding=0 mode=0"},
        {kContextDigits, "0000000000000000 digits=0 embedding=0 mode=0"},
        // Both escapes may be on together.
        {kEscapeFor3dsMax | kEscapeForAutoCad, "0000000000011000 digits=0 embedding=0 mode=0"},
        {kUsedBits, "1111111111111111 digits=3 embedding=1 mode=2"},
        {kBidiVisualOrder, "0000000000000010 digits=0 embedding=0 mode=0"},
        {kSpacingHarakat, "0000000000000001 digits=0 embedding=0 mode=0"},
        // Bits 23 to 31 change nothing.
        {0xFF800000u, "0000000000000000 digits=0 embedding=0 mode=0"},
        {0xFFFFFFFFu, "1111111111111111 digits=3 embedding=1 mode=2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fields(Applied(c.word)), c.fields) << std::hex << c.word;
    }
}

TEST(ApplySettingsWord, LeavesFontSizeWidthsAndAutoConvert) {
    ConversionOptions options;
    options.fontFace = u"Amiri";
    options.fontSize = 44;
    options.justifyWidth = 300;
    options.tabWidth = 3;
    options.autoConvert = false;
    // Unlike the five fields above, embedding is covered by the word. It is an integer there but a
    // single bit in the word, so 7 is replaced by 1 and not kept.
    options.embedding = 7;
    ApplySettingsWord(0xFFFFFFFFu, options);
    EXPECT_EQ(options.fontFace, u"Amiri");
    EXPECT_EQ(options.fontSize, 44);
    EXPECT_EQ(options.justifyWidth, 300);
    EXPECT_EQ(options.tabWidth, 3);
    EXPECT_FALSE(options.autoConvert);
    EXPECT_EQ(options.embedding, 1);
}

TEST(ToSettingsWord, OneDigitBitAndNothingAboveBit22) {
    EXPECT_EQ(ToSettingsWord(ConversionOptions{}), 0x2030u);  // the initial options
    for (DigitMode mode :
         {DigitMode::ContextDigits, DigitMode::EnglishDigits, DigitMode::ArabicDigits}) {
        // With everything else on, a digit bit left over from the earlier mode, or one written for
        // another option, would show up in the mask below.
        ConversionOptions options = Applied(kUsedBits);
        options.digitMode = mode;
        SettingsWord word = ToSettingsWord(options);
        SettingsWord digits = word & (kArabicDigits | kEnglishDigits | kContextDigits);
        // Comparing the masked value with each single bit fails both when no digit bit is written
        // and when two are.
        EXPECT_TRUE(digits == kArabicDigits || digits == kEnglishDigits || digits == kContextDigits)
            << std::hex << word;
        EXPECT_EQ(word & ~kUsedBits, 0u);
        EXPECT_EQ(Applied(word).digitMode, mode);
    }

    // Every single option bit survives the trip through the options and back.
    for (SettingsWord bit = 1; bit <= kBidiVisualOrder; bit <<= 1) {
        // Digit bits are left out because they do not combine: kArabicDigits with kContextDigits
        // comes back as kArabicDigits alone. The loop above covers them.
        if (bit == kArabicDigits || bit == kEnglishDigits || bit == kContextDigits) {
            continue;
        }
        // The context bit is added because encoding always writes one digit bit. A lone option bit
        // would come back with kContextDigits added and the comparison would fail.
        EXPECT_EQ(ToSettingsWord(Applied(bit | kContextDigits)), bit | kContextDigits)
            << std::hex << bit;
    }
}

// The stored bits are the list files' and the profile's: each belongs to one option.
TEST(OptionTable, EachBitFlagAndControlBelongsToOneOption) {
    SettingsWord owned = 0;
    std::set<std::string_view> flags;
    std::set<std::string_view> controls;
    // Claims a bit for one option; zero means the row or value has none. A single bit ANDed with
    // itself minus one gives 0, as in 0x20 & 0x1F, while 0x30 & 0x2F leaves 0x20 and fails.
    const auto own = [&](SettingsWord bit, std::string_view member) {
        if (bit == 0) {
            return;
        }
        EXPECT_EQ(bit & (bit - 1), 0u) << member << ": one bit";
        EXPECT_EQ(owned & bit, 0u) << member << ": a bit of its own";
        owned |= bit;
    };
    // A control name has to resolve to a known control and may be used once in the whole table;
    // insert reports false for a repeat.
    const auto control = [&](std::string_view name, std::string_view member) {
        EXPECT_TRUE(ControlNamed(name).has_value()) << member << ": " << name;
        EXPECT_TRUE(controls.insert(name).second) << name;
    };
    for (const OptionRow& row : OptionTable()) {
        // Comparing addresses shows that the lookup returns the table's own row, and that no
        // earlier row has the same member name.
        EXPECT_EQ(FindOption(row.member), &row);
        if (!row.flag.empty()) {
            EXPECT_TRUE(flags.insert(row.flag).second) << row.flag;
        }
        own(row.bit, row.member);
        // A Choice row is not asked for a control of its own; its controls come from its values
        // below.
        if (row.kind != OptionKind::Choice) {
            control(OwnControl(row), row.member);
        }
        for (const OptionValue& value : row.values) {
            own(value.bit, row.member);
            if (!value.control.empty()) {
                control(value.control, row.member);
            }
            // These value names share one set with the row flags, so a value cannot reuse the flag
            // of another option.
            if (row.valuesAreFlags) {
                EXPECT_TRUE(flags.insert(value.name).second) << value.name;
            }
        }
        // Exclusion has to be mutual: if one row names another, that one must name it back. The
        // fatal check comes first because the next line dereferences the result.
        if (!row.excludes.empty()) {
            ASSERT_NE(FindOption(row.excludes), nullptr) << row.member;
            EXPECT_EQ(FindOption(row.excludes)->excludes, row.member);
        }
        if (!row.width.empty()) {
            ASSERT_NE(FindOption(row.width), nullptr) << row.member;
            EXPECT_EQ(FindOption(row.width)->kind, OptionKind::Number);
        }
    }
    // Since no bit was claimed twice, equality here means that every used bit has an owner and
    // that no option claims a bit outside kUsedBits.
    EXPECT_EQ(owned, kUsedBits);
}

TEST(FindPreset, ByNumberNameOrAlias) {
    struct Case {
        std::string key;
        std::optional<std::size_t> index;
    };
    // Keys match as a whole and aliases ignore case, so "autocad", the start of four aliases,
    // finds nothing. "3DS Max" is found by name at index 2 although it begins with a digit. There
    // are seven presets, so "6" is the last valid number and "7" gives no result.
    const Case cases[] = {
        {"0", 0},
        {"6", 6},
        {"flash", 1},
        {"AutoCAD-Partial", 6},
        {"3DS Max", 2},
        {"اوتوكاد - حروف مقلوبة", 5},
        {"7", std::nullopt},
        {"", std::nullopt},
        {"autocad", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindPreset(c.key), c.index) << c.key;
    }
}

}  // namespace
}  // namespace tazu
