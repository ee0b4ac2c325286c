/*
 * Remembers the widths of texts in a flat open-addressed table whose slots point into one shared
 * buffer of code units. Find and Remember start at the same hash position and step forward until
 * an empty slot, so one must always be free; Remember sees to that by growing the table before it
 * inserts.
 */
#include "TextWidthMemory.h"

#include <algorithm>
#include <cstring>

namespace tazu {

std::uint64_t TextWidthMemory::Hash(std::u16string_view text) {
    // Four code units at a time, each step mixed with a multiply and a shift.
    std::uint64_t h = 0x9E3779B97F4A7C15ull * (text.size() + 1);
    const char16_t* p = text.data();
    std::size_t n = text.size();
    for (; n >= 4; n -= 4, p += 4) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, sizeof v);
        h = (h ^ v) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    if (n > 0) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, n * sizeof(char16_t));
        h = (h ^ v) * 0xC4CEB9FE1A85EC53ull;
    }
    return h ^ (h >> 32);
}

const int* TextWidthMemory::Find(std::u16string_view text) const {
    if (slots_.empty() || text.empty()) {
        return nullptr;
    }
    const std::uint64_t h = Hash(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.length == 0) {
            return nullptr;
        }
        if (slot.hash == std::uint32_t(h) && slot.length == text.size() &&
            std::equal(text.begin(), text.end(), units_.begin() + slot.offset)) {
            return &slot.width;
        }
    }
}

void TextWidthMemory::Remember(std::u16string_view text, int width) {
    if (text.empty()) {
        return;
    }
    if (count_ >= maxTexts_ || units_.size() + text.size() > maxUnits_) {
        Clear();
    }
    // Counts the text about to be added: the first one makes 256 slots, and the 129th gives 2 *
    // 129 = 258 > 256 and doubles them.
    if (2 * (count_ + 1) > slots_.size()) {
        Grow();
    }
    const std::uint64_t h = Hash(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = std::size_t(h) & mask;
    while (slots_[i].length != 0) {
        i = (i + 1) & mask;
    }
    slots_[i] = {std::uint32_t(h), std::uint32_t(units_.size()), std::uint32_t(text.size()),
                 std::int32_t(width)};
    units_.append(text);
    ++count_;
}

void TextWidthMemory::Clear() {
    // The slots are emptied but keep their number, so refilling needs no new growth.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    units_.clear();
    count_ = 0;
}

void TextWidthMemory::Grow() {
    std::vector<Slot> old(std::max<std::size_t>(256, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.length == 0) {
            continue;
        }
        // The stored low 32 bits give the same start as the full hash while the mask fits in 32
        // bits, so no text is hashed again.
        std::size_t i = slot.hash & mask;
        while (slots_[i].length != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
}

}  // namespace tazu
