#include "CmapTable.h"

#include <array>
#include <cstdint>
#include <map>

#include "BigEndian.h"

namespace tazu {

namespace {

struct Segment {
    char32_t first = 0;
    char32_t last = 0;
    std::vector<GlyphId> glyphs;  // empty: glyph = code point + delta
    unsigned delta = 0;
};

// Segments of consecutive code points; a stretch with one delta long enough to beat its
// glyph ids' place in the glyph array gets a segment of its own.
std::vector<Segment> Format4Segments(const CharacterMap& map) {
    constexpr std::size_t kWorthASegment = 8;  // a segment costs as much as 4 array entries
    std::vector<Segment> segments;
    std::size_t i = 0;
    while (i < map.size() && map[i].first < 0xFFFF) {
        std::size_t end = i + 1;  // one run of consecutive code points: [i, end)
        while (end < map.size() && map[end].first < 0xFFFF &&
               map[end].first == map[end - 1].first + 1) {
            ++end;
        }
        Segment pending;  // the array segment being gathered
        bool havePending = false;
        auto flushPending = [&] {
            if (havePending) {
                segments.push_back(std::move(pending));
                pending = Segment();
                havePending = false;
            }
        };
        std::size_t k = i;
        while (k < end) {
            const int delta = int(map[k].second) - int(map[k].first);
            std::size_t same = k + 1;
            while (same < end && int(map[same].second) - int(map[same].first) == delta) {
                ++same;
            }
            if (same - k >= kWorthASegment || (k == i && same == end)) {
                flushPending();
                segments.push_back(
                    {map[k].first, map[same - 1].first, {}, static_cast<unsigned>(delta) & 0xFFFF});
            } else {
                if (!havePending) {
                    pending.first = map[k].first;
                    havePending = true;
                }
                pending.last = map[same - 1].first;
                for (std::size_t j = k; j < same; ++j) {
                    pending.glyphs.push_back(map[j].second);
                }
            }
            k = same;
        }
        flushPending();
        i = end;
    }
    segments.push_back({0xFFFF, 0xFFFF, {}, 1});  // the closing segment, to glyph 0
    return segments;
}

std::optional<std::string> Format4(const CharacterMap& map) {
    const std::vector<Segment> segments = Format4Segments(map);
    const auto segCount = static_cast<unsigned>(segments.size());
    std::size_t arrayEntries = 0;
    for (const Segment& s : segments) {
        arrayEntries += s.glyphs.size();
    }
    const std::size_t length = 16 + 8 * std::size_t(segCount) + 2 * arrayEntries;
    if (length > 0xFFFF) {
        return std::nullopt;
    }
    unsigned searchRange = 2;
    unsigned entrySelector = 0;
    while (searchRange * 2 <= segCount * 2) {
        searchRange *= 2;
        ++entrySelector;
    }
    std::string out;
    out.reserve(length);
    PutU16(out, 4);
    PutU16(out, static_cast<unsigned>(length));
    PutU16(out, 0);  // language
    PutU16(out, segCount * 2);
    PutU16(out, searchRange);
    PutU16(out, entrySelector);
    PutU16(out, segCount * 2 - searchRange);
    for (const Segment& s : segments) {
        PutU16(out, s.last);
    }
    PutU16(out, 0);  // reserved pad
    for (const Segment& s : segments) {
        PutU16(out, s.first);
    }
    for (const Segment& s : segments) {
        PutU16(out, s.delta);
    }
    std::size_t arrayIndex = 0;
    for (unsigned i = 0; i < segCount; ++i) {
        if (segments[i].glyphs.empty()) {
            PutU16(out, 0);
            continue;
        }
        // From this idRangeOffset entry to the segment's first glyph array entry.
        const std::size_t offset = 2 * (segCount - i) + 2 * arrayIndex;
        if (offset > 0xFFFF) {
            return std::nullopt;
        }
        PutU16(out, static_cast<unsigned>(offset));
        arrayIndex += segments[i].glyphs.size();
    }
    for (const Segment& s : segments) {
        for (const GlyphId g : s.glyphs) {
            PutU16(out, g);
        }
    }
    return out;
}

std::string Format12(const CharacterMap& map) {
    std::vector<std::array<std::uint32_t, 3>> groups;
    for (const auto& [cp, glyph] : map) {
        if (!groups.empty() && groups.back()[1] + 1 == cp &&
            groups.back()[2] + (groups.back()[1] - groups.back()[0]) + 1 == glyph) {
            groups.back()[1] = cp;
        } else {
            groups.push_back({cp, cp, glyph});
        }
    }
    std::string out;
    PutU16(out, 12);
    PutU16(out, 0);
    PutU32(out, static_cast<std::uint32_t>(16 + 12 * groups.size()));
    PutU32(out, 0);  // language
    PutU32(out, static_cast<std::uint32_t>(groups.size()));
    for (const auto& group : groups) {
        for (const std::uint32_t field : group) {
            PutU32(out, field);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> CmapTable(const CharacterMap& map, std::string_view variationSubtable) {
    CharacterMap bmp;
    for (const auto& entry : map) {
        if (entry.first < 0x10000) {
            bmp.push_back(entry);
        }
    }
    const std::optional<std::string> format4 = Format4(bmp);
    if (!format4) {
        return std::nullopt;
    }
    const bool needs12 = bmp.size() < map.size();
    const std::string format12 = needs12 ? Format12(map) : std::string();

    struct Record {
        unsigned platform;
        unsigned encoding;
        const std::string* subtable;
    };
    const std::string variations(variationSubtable);
    std::vector<Record> records{{0, 3, &*format4}};
    if (needs12) {
        records.push_back({0, 4, &format12});
    }
    if (!variations.empty()) {
        records.push_back({0, 5, &variations});
    }
    records.push_back({3, 1, &*format4});
    if (needs12) {
        records.push_back({3, 10, &format12});
    }

    std::string out;
    PutU16(out, 0);
    PutU16(out, static_cast<unsigned>(records.size()));
    std::map<const std::string*, std::uint32_t> offsets;  // a subtable shared is written once
    std::string subtables;
    std::uint32_t next = static_cast<std::uint32_t>(4 + 8 * records.size());
    for (const Record& record : records) {
        auto [it, added] = offsets.emplace(record.subtable, next);
        if (added) {
            subtables += *record.subtable;
            next += static_cast<std::uint32_t>(record.subtable->size());
        }
        PutU16(out, record.platform);
        PutU16(out, record.encoding);
        PutU32(out, it->second);
    }
    return out + subtables;
}

std::string_view VariationSubtable(std::string_view cmap) {
    const TableReader table(cmap);
    const unsigned count = table.U16(2);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t record = 4 + 8 * std::size_t(i);
        if (table.U16(record) == 0 && table.U16(record + 2) == 5) {
            const std::uint32_t offset = table.U32(record + 4);
            if (table.U16(offset) == 14) {
                return table.Bytes(offset, table.U32(offset + 2));
            }
        }
    }
    return {};
}

}  // namespace tazu
