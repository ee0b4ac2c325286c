/*
 * Keeps a list of font families taken from font files in memory and makes fonts from it on
 * request. AddFont builds a trial font of each face to learn its name, script coverage, outline
 * kind and style, then stores these with the shared bytes, one entry per family. The other methods
 * only search entries_; MakeFont builds a new font from the stored bytes at the height asked for.
 */
#include "MemoryFontServices.h"

#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "CompanionFont.h"
#include "Handles.h"

namespace tazu {

namespace {

// The letters of the Arabic alphabet: a font that maps them all writes Arabic.
bool WritesArabic(const Font& font) {
    for (char32_t c = U'\u0621'; c <= U'\u064A'; ++c) {
        // U+063B to U+0640, the last being the tatweel, are not asked for, which leaves 36 letters
        // that must all be mapped.
        if ((c < U'\u063B' || c > U'\u0640') && !font.CharToGlyph(c)) {
            return false;
        }
    }
    return true;
}

bool HasTrueTypeOutlines(const std::string& bytes, unsigned index) {
    // The sfnt version of the face's table directory: 0x00010000 or 'true' for TrueType.
    std::size_t offset = 0;
    if (bytes.compare(0, 4, "ttcf") == 0) {
        // A collection lists its faces' 32-bit offsets from byte 12, so face 2 has its offset in
        // bytes 20 to 23.
        offset = 12 + 4 * std::size_t{index};
        if (bytes.size() < offset + 4) {
            return false;
        }
        offset = (std::size_t{static_cast<unsigned char>(bytes[offset])} << 24) |
                 (std::size_t{static_cast<unsigned char>(bytes[offset + 1])} << 16) |
                 (std::size_t{static_cast<unsigned char>(bytes[offset + 2])} << 8) |
                 std::size_t{static_cast<unsigned char>(bytes[offset + 3])};
    }
    // The literal starts with a zero byte, so its length is given; without it the string would be
    // empty.
    return bytes.size() >= offset + 4 &&
           (bytes.compare(offset, 4, std::string("\0\1\0\0", 4)) == 0 ||
            bytes.compare(offset, 4, "true") == 0);
}

// How far a face is from its family's regular style, as the fontconfig services choose it:
// upright first, then normal width, then normal weight (from the OS/2 table).
std::tuple<bool, int, int> DistanceFromRegular(const Font& font) {
    const Owned<hb_blob_t> os2(
        hb_face_reference_table(hb_font_get_face(font.HarfBuzzFont()), HB_TAG('O', 'S', '/', '2')));
    unsigned length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(os2.get(), &length));
    // Reads a big-endian 16-bit field. A missing or short table gives the fallbacks, so a face
    // without OS/2 data counts as regular.
    auto field = [&](unsigned offset, int fallback) {
        return data != nullptr && offset + 2 <= length ? (data[offset] << 8) | data[offset + 1]
                                                       : fallback;
    };
    const bool italic = (field(62, 0) & 1) != 0;
    // Tuples compare left to right: an upright face of width 3, (false, 2, 0), is nearer than an
    // italic of normal width, (true, 0, 0).
    const std::tuple<bool, int, int> distance{italic, std::abs(field(6, 5) - 5),
                                              std::abs(field(4, 400) - 400)};
    return distance;
}

}  // namespace

std::vector<std::u16string> MemoryFontServices::AddFont(FontData data, std::u16string family,
                                                        bool arabicOnly, std::string path) {
    const unsigned faces = FontDataFaceCount(data);
    // One given name cannot tell several faces apart, so a collection is refused whole when
    // `family` is set.
    if (faces == 0 || (!family.empty() && faces != 1)) {
        return {};
    }
    std::vector<std::u16string> added;
    for (unsigned index = 0; index < faces; ++index) {
        const FontResult made = MakeFontFromData(data, index, family, 30);
        if (!made.font) {
            continue;
        }
        Entry entry;
        entry.family = family.empty() ? FontFamilyName(*made.font) : family;
        entry.data = data;
        entry.index = index;
        entry.path = path;
        if (entry.family.empty()) {
            continue;
        }
        entry.arabic = WritesArabic(*made.font);
        if (arabicOnly && !entry.arabic) {
            continue;
        }
        entry.trueType = HasTrueTypeOutlines(*data, index);
        entry.distance = DistanceFromRegular(*made.font);
        // A family holds its regular style: another style of it added later is left out,
        // the same style (a font made anew) replaces it.
        const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return SameFaceName(e.family, entry.family);
        });
        // Strictly less, so a tie goes on to replace: with a regular at (false, 0, 0) held, a bold
        // at (false, 0, 300) is left out.
        if (same != entries_.end() && same->distance < entry.distance) {
            continue;
        }
        if (same != entries_.end()) {
            entries_.erase(same);
        }
        // The name is copied before the entry is moved from.
        added.push_back(entry.family);
        entries_.push_back(std::move(entry));
    }
    return added;
}

std::vector<FontFamily> MemoryFontServices::ArabicFamilies() {
    std::vector<FontFamily> families;
    for (const Entry& entry : entries_) {
        if (entry.arabic) {
            families.push_back({entry.family, entry.trueType ? kTrueTypeFontType : 0});
        }
    }
    // Only the copy is sorted; entries_ keeps its order, which DefaultArabicFamily depends on.
    std::sort(families.begin(), families.end(), [](const FontFamily& a, const FontFamily& b) {
        return FaceNameLess(a.face, b.face);
    });
    return families;
}

FontResult MemoryFontServices::MakeFont(std::u16string_view face, int cellHeight, FontQuality) {
    if (face.empty()) {
        return {nullptr, ErrorMessage(MessageId::NoFontFace)};
    }
    for (const Entry& entry : entries_) {
        if (SameFaceName(entry.family, face)) {
            // The font takes the spelling asked for, which may differ in case from the entry's.
            return MakeFontFromData(entry.data, entry.index, std::u16string(face), cellHeight,
                                    entry.path);
        }
    }
    return {nullptr, ErrorMessage(MessageId::FontNotInstalled, {std::u16string(face)})};
}

std::optional<std::u16string> MemoryFontServices::DefaultArabicFamily() {
    for (const Entry& entry : entries_) {
        if (entry.arabic) {
            return entry.family;
        }
    }
    return std::nullopt;
}

}  // namespace tazu
