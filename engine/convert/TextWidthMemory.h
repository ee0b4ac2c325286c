// Widths of texts laid out in one font with one set of shaping flags, kept so that a text
// measured again (a word repeats many times in a text) is looked up rather than shaped.
// One flat table: the texts' code units lie one after another in a single buffer, the
// slots of an open-addressed hash table point into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tazu {

class TextWidthMemory {
  public:
    // Holds at most `maxTexts` texts of `maxUnits` code units in all; past either it
    // starts again empty.
    TextWidthMemory(std::size_t maxTexts, std::size_t maxUnits)
        : maxTexts_(maxTexts), maxUnits_(maxUnits) {}

    // The width remembered for `text`, or null; valid until the next Remember or Clear.
    const int* Find(std::u16string_view text) const;
    // Remembers the width of a text that Find does not know; the empty text is never kept.
    void Remember(std::u16string_view text, int width);
    void Clear();

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t offset = 0;  // of the text in units_
        std::uint32_t length = 0;  // 0: an empty slot
        std::int32_t width = 0;
    };
    static std::uint64_t Hash(std::u16string_view text);
    void Grow();

    std::vector<Slot> slots_;  // a power of two of them, at most half in use
    std::u16string units_;
    std::size_t count_ = 0;
    std::size_t maxTexts_;
    std::size_t maxUnits_;
};

}  // namespace tazu
