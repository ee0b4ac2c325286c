/*
 * Keeps font faces supplied as bytes and finds them again by family name. AddFont examines each
 * face and stores its name, data, index and two properties; the other methods only search those
 * entries, in the order they were added. Fonts are built from the stored bytes on each request and
 * are not kept here.
 */
#include "MemoryFontServices.h"

#include <algorithm>

#include "CompanionFont.h"

namespace tazu {

namespace {

// The letters of the Arabic alphabet: a font that maps them all writes Arabic.
bool WritesArabic(const Font& font) {
    for (char32_t c = U'\u0621'; c <= U'\u064A'; ++c) {
        // Skips U+063B to U+0640, so a font lacking those still passes.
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
        // A collection has a 12-byte header and then a 4-byte offset for each face, so the offset
        // of face 2 is at byte 20.
        offset = 12 + 4 * std::size_t{index};
        if (bytes.size() < offset + 4) {
            return false;
        }
        // The offset is stored high byte first. The casts keep bytes above 127 from turning
        // negative.
        offset = (std::size_t{static_cast<unsigned char>(bytes[offset])} << 24) |
                 (std::size_t{static_cast<unsigned char>(bytes[offset + 1])} << 16) |
                 (std::size_t{static_cast<unsigned char>(bytes[offset + 2])} << 8) |
                 std::size_t{static_cast<unsigned char>(bytes[offset + 3])};
    }
    // The size test has to come first, since compare throws when the offset lies past the end.
    return bytes.size() >= offset + 4 &&
           (bytes.compare(offset, 4, std::string("\0\1\0\0", 4)) == 0 ||
            bytes.compare(offset, 4, "true") == 0);
}

}  // namespace

std::vector<std::u16string> MemoryFontServices::AddFont(FontData data, std::u16string family,
                                                        bool arabicOnly) {
    const unsigned faces = FontDataFaceCount(data);
    // One given name cannot serve several faces, as each would replace the one before.
    if (faces == 0 || (!family.empty() && faces != 1)) {
        return {};
    }
    std::vector<std::u16string> added;
    for (unsigned index = 0; index < faces; ++index) {
        // Made only to read the name and test the letters; the entry keeps the data instead.
        const FontResult made = MakeFontFromData(data, index, family, 30);
        if (!made.font) {
            continue;
        }
        Entry entry{family.empty() ? FontFamilyName(*made.font) : family, data, index};
        if (entry.family.empty()) {
            continue;
        }
        entry.arabic = WritesArabic(*made.font);
        if (arabicOnly && !entry.arabic) {
            continue;
        }
        entry.trueType = HasTrueTypeOutlines(*data, index);
        // Done after the checks above, so a rejected face does not remove an existing one. The
        // newcomer goes to the end of the list.
        std::erase_if(entries_,
                      [&](const Entry& e) { return SameFaceName(e.family, entry.family); });
        // Copied before the move below, which leaves the entry's name unspecified.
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
    std::sort(families.begin(), families.end(), [](const FontFamily& a, const FontFamily& b) {
        return FaceNameLess(a.face, b.face);
    });
    return families;
}

// The quality is ignored. The font gets the name as the caller wrote it, which may differ from the
// stored spelling.
FontResult MemoryFontServices::MakeFont(std::u16string_view face, int cellHeight, FontQuality) {
    if (face.empty()) {
        return {nullptr, {Message{MessageKind::Error, u"No font face given"}}};
    }
    for (const Entry& entry : entries_) {
        if (SameFaceName(entry.family, face)) {
            return MakeFontFromData(entry.data, entry.index, std::u16string(face), cellHeight);
        }
    }
    return {nullptr,
            {Message{MessageKind::Error,
                     u"The font \"" + std::u16string(face) + u"\" is not installed"}}};
}

// Picks the Arabic entry added earliest, so adding a font again can change the answer by moving it
// to the end.
std::optional<std::u16string> MemoryFontServices::DefaultArabicFamily() {
    for (const Entry& entry : entries_) {
        if (entry.arabic) {
            return entry.family;
        }
    }
    return std::nullopt;
}

}  // namespace tazu
