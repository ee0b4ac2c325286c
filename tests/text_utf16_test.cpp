// The engine's UTF-16 helpers against ICU's own macros, over every code point and the ill-formed
// sequences (lone and reversed surrogates).
#include <gtest/gtest.h>
#include <unicode/utf16.h>

#include <string>

#include "Utf8.h"

namespace tazu {
namespace {

// Gives the expected units for `c`. U16_APPEND moves `length` on by one or two, so U+1F600 gives
// D83D DE00 and a length of 2; two units are room enough for every code point.
std::u16string IcuEncoded(char32_t c) {
    UChar units[2];
    std::int32_t length = 0;
    UBool error = false;
    U16_APPEND(units, length, 2, UChar32(c), error);
    EXPECT_FALSE(error);
    return std::u16string(reinterpret_cast<const char16_t*>(units), std::size_t(length));
}

TEST(Utf16, EveryCodePointIsWrittenAndReadBackAsIcuDoes) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogate values are not characters to encode; the next test reads them on their own.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        // The neighbours put `c` at index 1 and show that appending keeps what is there. The
        // backward read starts just before `b`: at 3 for a pair, at 2 for a single unit.
        std::u16string text = u"a";
        AppendUtf16(text, c);
        text += u'b';
        const std::u16string expected = u"a" + IcuEncoded(c) + u"b";
        ASSERT_EQ(text, expected) << std::hex << unsigned(c);
        std::size_t units = 0;
        ASSERT_EQ(DecodeUtf16At(text, 1, units), c) << std::hex << unsigned(c);
        ASSERT_EQ(units, c > 0xFFFF ? 2u : 1u) << std::hex << unsigned(c);
        ASSERT_EQ(CodePointAt(text, 1), c) << std::hex << unsigned(c);
        ASSERT_EQ(CodePointBefore(text, text.size() - 1), c) << std::hex << unsigned(c);
    }
}

TEST(Utf16, IllFormedUnitsAreReadAsThemselvesLikeIcu) {
    const std::u16string texts[] = {
        u"\xD800",
        u"\xDC00",
        u"a\xD83D",
        u"\xDE00z",
        u"\xDE00\xD83D",
        u"\xD83D\xD83D\xDE00",
        u"\xD83D\xDE00\xDE00",
    };
    for (const std::u16string& text : texts) {
        // Every index is a start, the middle of a pair too: in D83D DE00 DE00, index 0 reads
        // U+1F600 over two units, index 1 the lone DE00.
        for (std::size_t i = 0; i < text.size(); ++i) {
            UChar32 next = 0;
            std::size_t after = i;
            U16_NEXT(text.data(), after, text.size(), next);
            std::size_t units = 0;
            EXPECT_EQ(DecodeUtf16At(text, i, units), char32_t(next)) << i;
            EXPECT_EQ(units, after - i) << i;

            UChar32 previous = 0;
            // U16_PREV steps back before it reads, so starting at `i + 1` makes unit `i` the last
            // one read.
            std::size_t before = i + 1;
            U16_PREV(text.data(), 0, before, previous);
            EXPECT_EQ(CodePointBefore(text, i + 1), char32_t(previous)) << i;
        }
    }
}

}  // namespace
}  // namespace tazu
