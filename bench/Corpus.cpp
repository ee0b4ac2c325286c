/*
 * Appends random words, numbers and punctuation to one string, line after line, until the
 * requested size is reached. The generator starts from the same state at each call, so a shorter
 * text is the beginning of a longer one. The size is checked only between lines, so the result can
 * exceed the request but does not stop in mid-line.
 */
#include "Corpus.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tazu::bench {

namespace {

// Keep the 40 equal to the number of words: a larger size would add empty views that can be drawn.
constexpr std::array<std::u16string_view, 40> kArabicWords{
    u"السلام",  u"عليكم",  u"مرحبا",   u"بكم",   u"في",     u"برنامج", u"تازو",    u"للكتابة",
    u"العربية", u"الخط",   u"القياسي", u"لا",    u"إلى",    u"أن",     u"الرسم",   u"الهندسي",
    u"مشروع",   u"المبنى", u"الطابق",  u"الأول", u"الثاني", u"مساحة",  u"الغرفة",  u"متر",
    u"مربع",    u"ملاحظة", u"هامة",    u"جدًا",   u"كتابة",  u"الحروف", u"المتصلة", u"قَلَم",
    u"مدرسة",   u"الطلاب", u"لأن",     u"شارع",  u"الملك",  u"فهد",    u"مخطط",    u"تفصيلي",
};

constexpr std::array<std::u16string_view, 10> kLatinWords{
    u"AutoCAD", u"3DS", u"Max", u"layer", u"A1", u"PDF", u"Flash", u"plan", u"v2", u"DWG",
};

constexpr std::array<std::u16string_view, 8> kPunctuation{
    u"،", u".", u"؟", u"!", u":", u" -", u"؛", u")",
};

// A small fixed generator, so every run and every machine sees the same text.
class Random {
  public:
    // Gives 0 to bound - 1, so bound must not be 0. The shift keeps the upper 31 bits, since the
    // low bits of such a generator repeat after short periods.
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((state_ >> 33) % bound);
    }

  private:
    std::uint64_t state_ = 0x7A2u;
};

}  // namespace

std::u16string GenerateCorpus(std::size_t codeUnits) {
    std::u16string text;
    text.reserve(codeUnits + 256);
    Random random;
    while (text.size() < codeUnits) {
        // Mostly short lines, now and then a long paragraph.
        const std::uint32_t words =
            random.Next(10) == 0 ? 20 + random.Next(60) : 1 + random.Next(12);
        for (std::uint32_t w = 0; w < words; ++w) {
            if (w > 0) {
                text += u' ';
            }
            const std::uint32_t kind = random.Next(20);
            if (kind < 15) {
                text += kArabicWords[random.Next(kArabicWords.size())];
            } else if (kind < 17) {
                text += kLatinWords[random.Next(kLatinWords.size())];
            } else {
                // n is drawn once, for 1 to 5 digits; the first may be 0.
                for (std::uint32_t d = 0, n = 1 + random.Next(5); d < n; ++d) {
                    text += static_cast<char16_t>(u'0' + random.Next(10));
                }
            }
            // One word in eight gets a mark directly attached; only the dash brings its own space.
            if (random.Next(8) == 0) {
                text += kPunctuation[random.Next(kPunctuation.size())];
            }
        }
        text += u"\r\n";
    }
    return text;
}

}  // namespace tazu::bench
