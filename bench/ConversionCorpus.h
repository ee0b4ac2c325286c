// A generated corpus of realistic lines: Arabic words, digits, Latin words and punctuation,
// 5 to 200 code units a line, the same every run.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace tazu::bench {

// Builds each line word by word until it reaches a drawn length, then cuts it to that length and
// strips spaces from its end. Every choice comes from one generator seeded inside the call, so a
// smaller lineCount gives the leading lines of a larger one. Adding or removing a single draw
// changes everything generated after it.
inline std::vector<std::u16string> ConversionCorpus(std::size_t lineCount) {
    static const char16_t* const kArabic[] = {
        u"السلام",  u"عليكم",   u"مرحبا",   u"بالعالم",  u"كتاب",  u"المدرسة", u"الطلاب",
        u"يكتبون",  u"الدرس",   u"في",      u"من",       u"إلى",   u"على",     u"لا",
        u"الله",    u"محمد",    u"السيارة", u"الجديدة",  u"جميلة", u"مهندس",   u"تصميم",
        u"برنامج",  u"الحاسوب", u"مستشفى",  u"الجامعة",  u"سلامٌ",  u"قَلَمٌ",     u"وَرَقَةٌ",
        u"استقلال", u"المملكة", u"العربية", u"السعودية", u"مصر",   u"بيروت",   u"شمس",
    };
    static const char16_t* const kLatin[] = {u"AutoCAD", u"3DS",     u"Max",   u"Flash",
                                             u"PDF",     u"version", u"layer", u"text"};
    static const char16_t* const kPunctuation[] = {u"،", u".", u"؟", u"!", u":",
                                                   u"(", u")", u"«", u"»", u"-"};
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> length(5, 200);
    std::uniform_int_distribution<int> kind(0, 19);
    std::vector<std::u16string> lines;
    lines.reserve(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        const auto target = static_cast<std::size_t>(length(random));
        std::u16string line;
        while (line.size() < target) {
            if (!line.empty()) {
                line += u' ';
            }
            // Of the 20 values, 0 to 13 give an Arabic word (70 %); the rest go in pairs to
            // two-digit numbers, Latin words and punctuation (10 % each).
            const int k = kind(random);
            if (k < 14) {
                line += kArabic[random() % std::size(kArabic)];
            } else if (k < 16) {
                line += std::u16string(1, char16_t(u'0' + random() % 10)) +
                        char16_t(u'0' + random() % 10);
            } else if (k < 18) {
                line += kLatin[random() % std::size(kLatin)];
            } else {
                line += kPunctuation[random() % std::size(kPunctuation)];
            }
        }
        // The loop ends at or past target, so this only shortens, possibly in mid-word.
        line.resize(target);
        // The cut can fall right after a separating space; dropping it leaves the line one unit
        // under its target.
        while (!line.empty() && line.back() == u' ') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tazu::bench
