#include "TextWidthMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tazu {
namespace {

// The text of number n: texts of every length up to 40, some sharing their beginnings.
std::u16string TextOf(int n) {
    std::u16string text;
    for (unsigned k = unsigned(n); text.size() < std::size_t(1 + n % 40); k = k * 7 + 3) {
        text += char16_t(0x0621 + k % 40);
    }
    return text;
}

TEST(TextWidthMemory, FindsWhatItRemembersAndNothingElse) {
    TextWidthMemory memory(100000, 1000000);
    EXPECT_EQ(memory.Find(u"abc"), nullptr);
    // Enough texts that the table grows several times over.
    std::vector<std::u16string> texts;
    for (int n = 0; n < 5000; ++n) {
        const std::u16string text = TextOf(n);
        if (memory.Find(text) == nullptr) {
            memory.Remember(text, n);
            texts.push_back(text);
        }
    }
    ASSERT_GT(texts.size(), 1000u);
    for (const std::u16string& text : texts) {
        const int* width = memory.Find(text);
        ASSERT_NE(width, nullptr);
        EXPECT_EQ(TextOf(*width), text);
    }
    // Beginnings and continuations of what is known are texts of their own.
    const std::u16string known = texts.back();
    EXPECT_EQ(memory.Find(known.substr(0, known.size() - 1) + u"\uFFFF"), nullptr);
    EXPECT_EQ(memory.Find(known + u"\u0621\u0621\u0621\u0621\u0621"), nullptr);
    EXPECT_EQ(memory.Find(u""), nullptr);
    memory.Remember(u"", 5);
    EXPECT_EQ(memory.Find(u""), nullptr);

    memory.Clear();
    EXPECT_EQ(memory.Find(known), nullptr);
    memory.Remember(known, 7);
    ASSERT_NE(memory.Find(known), nullptr);
    EXPECT_EQ(*memory.Find(known), 7);
}

TEST(TextWidthMemory, StartsAgainPastItsBounds) {
    // At most three texts.
    TextWidthMemory texts(3, 1000);
    for (const char16_t* text : {u"a", u"b", u"c"}) {
        texts.Remember(text, 1);
    }
    EXPECT_NE(texts.Find(u"a"), nullptr);
    texts.Remember(u"d", 4);
    EXPECT_EQ(texts.Find(u"a"), nullptr);
    ASSERT_NE(texts.Find(u"d"), nullptr);
    EXPECT_EQ(*texts.Find(u"d"), 4);
    // At most eight code units.
    TextWidthMemory units(100, 8);
    units.Remember(u"abcde", 5);
    units.Remember(u"fgh", 3);
    EXPECT_NE(units.Find(u"abcde"), nullptr);
    units.Remember(u"i", 1);
    EXPECT_EQ(units.Find(u"abcde"), nullptr);
    EXPECT_NE(units.Find(u"i"), nullptr);
}

}  // namespace
}  // namespace tazu
