// The Unicode properties line layout reads from its tables, against Unicode's own data
// (ArabicShaping.txt, Debian's unicode-data) and ICU asked directly.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <fstream>
#include <sstream>
#include <string>

#include "UnicodeProperties.h"

namespace tazu {
namespace {

constexpr const char* kArabicShaping = "/usr/share/unicode/ArabicShaping.txt";

TEST(UnicodeProperties, JoiningSidesAreThoseOfArabicShapingTxt) {
    std::ifstream file(kArabicShaping);
    if (!file) {
        GTEST_SKIP() << kArabicShaping << " is missing (package unicode-data)";
    }
    int checked = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string code, name, type;
        std::getline(fields, code, ';');
        std::getline(fields, name, ';');
        std::getline(fields, type, ';');
        type.erase(0, type.find_first_not_of(' '));
        const auto c = char32_t(std::stoul(code, nullptr, 16));
        if (u_charType(UChar32(c)) == U_UNASSIGNED) {
            continue;  // newer than the ICU we run on
        }
        // In right-to-left order: R joins what comes before, L what comes after.
        const bool backward = type == "D" || type == "R" || type == "C";
        const bool forward = type == "D" || type == "L" || type == "C";
        EXPECT_EQ(JoinsBackward(c), backward) << code << " " << type;
        EXPECT_EQ(JoinsForward(c), forward) << code << " " << type;
        ++checked;
    }
    EXPECT_GT(checked, 500);
    // Not listed: non-joining, or transparent for marks and format characters.
    EXPECT_FALSE(JoinsForward(U'a') || JoinsBackward(U'a'));
    EXPECT_FALSE(JoinsForward(0x064E) || JoinsBackward(0x064E));
}

TEST(UnicodeProperties, TablesAnswerAsIcuDoes) {
    for (char32_t c = 0; c < 0x10000; ++c) {
        UErrorCode error = U_ZERO_ERROR;
        ASSERT_EQ(ScriptOf(c), int(uscript_getScript(UChar32(c), &error)))
            << std::hex << unsigned(c);
        ASSERT_EQ(DirectionOf(c), u_charDirection(UChar32(c))) << std::hex << unsigned(c);
        ASSERT_EQ(JoiningType(c), u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE))
            << std::hex << unsigned(c);
        ASSERT_EQ(JoiningGroup(c), u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_GROUP))
            << std::hex << unsigned(c);
    }
}

}  // namespace
}  // namespace tazu
