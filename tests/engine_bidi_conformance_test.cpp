// The engine's itemisation and run order against Unicode's BidiCharacterTest.txt: for every
// case with a left-to-right or right-to-left paragraph (the directions the embedding level
// can give), with every override flag off, the levels and the visual order must agree.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HarfBuzzScriptEngine.h"

namespace tazu {
namespace {

constexpr const char* kTestFile = "/usr/share/unicode/BidiCharacterTest.txt";

// Cases where ICU 72's own levels differ from the file, by their code points and paragraph
// direction: nonspacing marks after a paired bracket (they should take the bracket's
// direction), isolates inside overrides, 64 nested bracket pairs (past the bracket stack),
// and an embedding in a paragraph with no right-to-left character (ICU leaves every level
// at 0; the visual order is the same).
std::set<std::string> KnownIcuDifferences() {
    std::set<std::string> known = {
        "202E 0061 202A 0062 202C 2066 0063 2069 202A 0064 202C 0065 202C;1",
        "202D 0661 202B 0662 202C 2068 0663 2069 202B 0664 202C 0665 202C;0",
        "0061 0028 0062 0029 0331;1",
        "0061 0028 0332 0062 0029 0333;1",
        "05D0 0028 05D1 0029 0331;0",
        "05D0 0028 0332 05D1 0029 0333;0",
        "0661 0028 0662 0029 0331;0",
        "0661 0028 0332 0662 0029 0333;0",
        "0041 200F 005B 05D0 005D 200D 20D6;0",
        "0041 200F 005B 200D 20D6 05D0 005D 200D 20D6;0",
        "0041 200F 005B 200D 200B 20D6 05D0 005D 200B 200D 20D6;0",
        "0061 202A 0062 202C 0020 0031 0020 0032;0",
    };
    std::string nested = "0061";
    for (int i = 0; i < 64; ++i) {
        nested += " 0028";
    }
    nested += " 0062";
    for (int i = 0; i < 64; ++i) {
        nested += " 0029";
    }
    known.insert(nested + ";1");
    return known;
}

struct BidiCase {
    int lineNumber = 0;
    std::vector<char32_t> codePoints;
    int direction = 0;
    std::vector<int> levels;  // -1 for a character the algorithm removes
    std::vector<int> order;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(text);
    std::string field;
    while (std::getline(stream, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

bool Parse(const std::string& line, BidiCase& c) {
    const std::vector<std::string> fields = Split(line, ';');
    if (fields.size() < 5) {
        return false;
    }
    std::istringstream points(fields[0]);
    for (std::string hex; points >> hex;) {
        c.codePoints.push_back(char32_t(std::stoul(hex, nullptr, 16)));
    }
    c.direction = std::stoi(fields[1]);
    std::istringstream levels(fields[3]);
    for (std::string level; levels >> level;) {
        c.levels.push_back(level == "x" ? -1 : std::stoi(level));
    }
    std::istringstream order(fields[4]);
    for (int index; order >> index;) {
        c.order.push_back(index);
    }
    return c.levels.size() == c.codePoints.size();
}

// What the engine makes of one case: the level of each code point and the visual order.
// With `tight`, the engine is first given room for one item, and then for as many as it
// says the case needs: that second call reuses the first one's bidi pass.
std::string Check(HarfBuzzScriptEngine& engine, const BidiCase& c, bool tight) {
    std::u16string text;
    std::vector<int> pointOf;  // per code unit, the index of its code point
    for (std::size_t i = 0; i < c.codePoints.size(); ++i) {
        const char32_t cp = c.codePoints[i];
        if (cp > 0xFFFF) {
            text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            pointOf.insert(pointOf.end(), 2, int(i));
        } else {
            text += char16_t(cp);
            pointOf.push_back(int(i));
        }
    }
    LineFlags flags;
    flags.level = std::uint8_t(c.direction);
    int room = int(text.size()) + 1;
    std::vector<tazu::Run> items(static_cast<std::size_t>(room));
    int count = 0;
    if (tight) {
        const ScriptStatus first = engine.Itemize(text, flags, {items.data(), 1}, count);
        if (first == ScriptStatus::BufferTooSmall) {
            if (count < 2 || count > room) {
                return "needs " + std::to_string(count) + " items, it says";
            }
            room = count;
        } else if (first != ScriptStatus::Success || count != 1) {
            return "itemisation in one item failed";
        }
    }
    if (engine.Itemize(text, flags, {items.data(), std::size_t(room)}, count) !=
        ScriptStatus::Success) {
        return "itemisation failed";
    }
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const tazu::Run& item = items[std::size_t(i)];
        levels[std::size_t(i)] = item.level;
        for (int u = item.start; u < item.start + item.length; ++u) {
            const int expected = c.levels[std::size_t(pointOf[std::size_t(u)])];
            if (expected >= 0 && expected != levels[std::size_t(i)]) {
                return "level of code point " + std::to_string(pointOf[std::size_t(u)]) + " is " +
                       std::to_string(levels[std::size_t(i)]) + ", expected " +
                       std::to_string(expected);
            }
        }
    }
    std::vector<int> visual(static_cast<std::size_t>(count));
    engine.OrderRuns(levels, visual);
    std::vector<int> order;
    for (int v : visual) {
        const tazu::Run& item = items[std::size_t(v)];
        const int start = item.start;
        const int end = item.start + item.length;
        const bool rtl = item.Rtl();
        for (int k = 0; k < end - start; ++k) {
            const int u = rtl ? end - 1 - k : start + k;
            const int point = pointOf[std::size_t(u)];
            if (c.levels[std::size_t(point)] < 0 || (!order.empty() && order.back() == point)) {
                continue;  // removed, or the second unit of a surrogate pair
            }
            order.push_back(point);
        }
    }
    if (order != c.order) {
        return "visual order differs";
    }
    return {};
}

void CheckEveryCase(bool tight) {
    std::ifstream file(kTestFile);
    ASSERT_TRUE(file) << kTestFile << " is missing (Debian package unicode-data)";
    HarfBuzzScriptEngine engine;
    const std::set<std::string> known = KnownIcuDifferences();
    int checked = 0;
    int knownFailed = 0;
    int failed = 0;
    int lineNumber = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        BidiCase c;
        c.lineNumber = lineNumber;
        ASSERT_TRUE(Parse(line, c)) << "line " << lineNumber;
        if (c.direction != 0 && c.direction != 1) {
            continue;
        }
        ++checked;
        const std::string problem = Check(engine, c, tight);
        if (!problem.empty() && known.count(line.substr(0, line.find(';', line.find(';') + 1)))) {
            ++knownFailed;
        } else if (!problem.empty()) {
            if (++failed <= 10) {
                ADD_FAILURE() << "line " << lineNumber << ": " << problem << "\n  " << line;
            }
        }
    }
    EXPECT_GT(checked, 50000);
    EXPECT_EQ(failed, 0) << "of " << checked;
    EXPECT_LE(knownFailed, int(known.size()));
}

TEST(BidiConformanceTest, LevelsAndOrderAgreeWithBidiCharacterTest) {
    CheckEveryCase(false);
}

TEST(BidiConformanceTest, AskingAgainWithTheRoomNeededGivesTheSameItems) {
    CheckEveryCase(true);
}

}  // namespace
}  // namespace tazu
