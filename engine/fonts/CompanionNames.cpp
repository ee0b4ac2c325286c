/*
 * Works out what a companion font calls itself and rewrites a name table to match. Style and
 * version are read from the face, the PostScript name is cut down from family and style, and the
 * unique name is built on that PostScript name, which therefore has to be made first. The finished
 * names then drive a pass over the original records that keeps, rewrites or drops each one, after
 * which absent Windows English records are appended.
 */
#include "CompanionNames.h"

#include <hb-ot.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "NameTable.h"
#include "Utf8.h"

namespace tazu {

namespace {

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Letters, digits and the punctuation PostScript allows, at most `limit` of them.
std::string PostScriptPart(std::u16string_view text, std::size_t limit) {
    std::string part;
    for (const char16_t c : text) {
        // The lower bound drops spaces as well as controls, so "Old Style" becomes "OldStyle". The
        // limit is applied after the filtering, so dropped characters do not use it up.
        if (c > 0x20 && c < 0x7F &&
            std::u16string_view(u"[](){}<>/%").find(c) == std::u16string_view::npos) {
            part += static_cast<char>(c);
        }
    }
    return part.substr(0, limit);
}

std::string HexHash(std::u16string_view text) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the UTF-8 bytes
    // The byte is made unsigned first, since a negative char would be sign-extended and disturb
    // the upper bits of the hash. The multiplication wraps at 32 bits, as the hash expects.
    for (const char byte : Utf16ToUtf8(text)) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    }
    // Eight digits, padded with zeros, and the terminator.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

// "<family>-<style>" from the ASCII of each; a family that is not all ASCII also gets a hash
// of its whole name, so two Arabic names never share a PostScript name (or a file).
std::string PostScriptName(std::u16string_view family, std::u16string_view style) {
    std::string name = PostScriptPart(family, 40);
    if (!IsAscii(family)) {
        name = (name.empty() ? "Tazu" : name) + HexHash(family);
    }
    // Keeps the whole name within 63 characters. A family part is at most 40 long, or 48 with its
    // hash, so the subtraction cannot go below zero: 48 leaves 14 for the style, and 48 + 1 + 14 =
    // 63.
    const std::string styleName = PostScriptPart(style, 62 - name.size());
    return styleName.empty() ? name : name + "-" + styleName;
}

}  // namespace

std::u16string EnglishName(hb_face_t* face, hb_ot_name_id_t id) {
    const hb_language_t english = hb_language_from_string("en", -1);
    // The first call only asks for the length, which leaves out the terminator. The second needs
    // room for it, hence the extra unit, and sets `size` back to the number of units written.
    unsigned size = hb_ot_name_get_utf16(face, id, english, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::vector<std::uint16_t> text(size + 1);
    ++size;
    hb_ot_name_get_utf16(face, id, english, &size, text.data());
    return std::u16string(text.begin(), text.begin() + size);
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](auto x, auto y) { return fold(x) == fold(y); });
}

NewNames CompanionNames(hb_face_t* face, const std::u16string& family,
                        const std::u16string& originalFamily) {
    NewNames names;
    names.family = family;
    // The typographic subfamily is asked for first because the older subfamily name is normally
    // held to Regular, Italic, Bold and Bold Italic, and so may not tell a Light from a Medium.
    names.style = EnglishName(face, HB_OT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    if (names.style.empty()) {
        names.style = EnglishName(face, HB_OT_NAME_ID_FONT_SUBFAMILY);
    }
    if (names.style.empty()) {
        names.style = u"Regular";
    }
    // Regular is left out of the full name: family "A" gives "A" for Regular in whatever case, and
    // "A Bold" for Bold.
    names.full = SameIgnoringCase(names.style, u"Regular") ? family : family + u" " + names.style;
    names.postScript = Utf8ToUtf16(PostScriptName(family, names.style));
    const std::u16string version = EnglishName(face, HB_OT_NAME_ID_VERSION_STRING);
    names.unique = (version.empty() ? u"" : version + u";") + names.postScript + u";companion of " +
                   originalFamily;
    return names;
}

std::optional<std::string> CompanionNameTable(std::string_view original, const NewNames& names) {
    NameTable table = ReadNameTable(original);
    // A null result means the record is kept as it stands; the style and version records are among
    // these.
    auto value = [&](std::uint16_t id) -> const std::u16string* {
        switch (id) {
            case 1:   // family
            case 16:  // typographic family
            case 21:  // WWS family
                return &names.family;
            case 3:
                return &names.unique;
            case 4:
            case 18:  // compatible full (Macintosh)
                return &names.full;
            case 6:
                return &names.postScript;
            default:
                return nullptr;
        }
    };
    std::vector<NameRecord> records;
    bool windowsEnglish[7] = {};
    for (NameRecord& record : table.records) {
        const std::u16string* replacement = value(record.nameId);
        // The test on nameId also bounds the index into windowsEnglish. Marking the record here is
        // sound because a platform 3 record is kept or rewritten below, but not dropped.
        if (record.platform == 3 && record.encoding == 1 && record.language == 0x409 &&
            record.nameId < 7) {
            windowsEnglish[record.nameId] = true;
        }
        if (replacement == nullptr) {
            records.push_back(std::move(record));
            continue;
        }
        // Unicode and Windows records hold big-endian UTF-16. A Macintosh record gets the new name
        // only if it is ASCII, where the UTF-8 bytes are the ASCII ones; otherwise it is dropped,
        // so that the old name does not linger.
        if (record.platform == 0 || record.platform == 3) {
            record.bytes = Utf16BigEndian(*replacement);
        } else if (record.platform == 1 && IsAscii(*replacement)) {
            record.bytes = Utf16ToUtf8(*replacement);
        } else {
            continue;  // an encoding the new name cannot be written in
        }
        records.push_back(std::move(record));
    }
    // Every font gets the Windows English names that programs look up first.
    const std::u16string* required[7] = {nullptr,          &names.family, &names.style,
                                         &names.unique,    &names.full,   nullptr,
                                         &names.postScript};
    for (std::uint16_t id = 1; id < 7; ++id) {
        if (required[id] != nullptr && !windowsEnglish[id]) {
            records.push_back({3, 1, 0x409, id, Utf16BigEndian(*required[id])});
        }
    }
    table.records = std::move(records);
    return WriteNameTable(std::move(table));
}

}  // namespace tazu
