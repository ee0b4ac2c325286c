/*
 * Checks that GetFontSize() turns free text into a size from 10 to 70, and pins the values that a
 * newly made ConversionOptions starts with.
 */
#include <gtest/gtest.h>

#include "ConversionOptions.h"

namespace tazu {
namespace {

TEST(GetFontSize, ReadsClampsAndDefaults) {
    struct Case {
        std::u16string text;
        int size;
        bool writeDefault;
    };
    // Only empty text gives the default 30 and asks for it to be written. Text without a number
    // ends at the minimum, 10, and a number too long for an int at the maximum, 70.
    const Case cases[] = {
        {u"", 30, true},     {u"abc", 10, false},    {u"100", 70, false},
        {u"40", 40, false},  {u"  25px", 25, false}, {u"-5", 10, false},
        {u"+65", 65, false}, {u"9", 10, false},      {u"99999999999999999999", 70, false},
    };
    for (const Case& c : cases) {
        FontSizeReading reading = GetFontSize(c.text);
        EXPECT_EQ(reading.size, c.size) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(reading.writeDefault, c.writeDefault);
    }
}

TEST(ConversionOptions, InitialValues) {
    ConversionOptions o;
    EXPECT_TRUE(o.preserveSpaces);
    EXPECT_EQ(o.embedding, 1);
    EXPECT_TRUE(o.autoConvert);
    EXPECT_EQ(o.digitMode, DigitMode::ContextDigits);
    EXPECT_EQ(o.conversionMode, ConversionMode::LayoutOnly);
    EXPECT_EQ(o.tabWidth, 8);
    EXPECT_EQ(o.fontSize, 30);
    EXPECT_TRUE(o.fontFace.empty());
    EXPECT_FALSE(o.justify || o.reverseLetters || o.reverseWords || o.escapeFor3dsMax ||
                 o.escapeForAutoCad || o.partialLetterReversal);
}

}  // namespace
}  // namespace tazu
