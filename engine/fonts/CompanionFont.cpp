#include "CompanionFont.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "FontFitness.h"
#include "Handles.h"
#include "Utf8.h"

namespace tazu {

namespace {

using BlobPtr = Owned<hb_blob_t>;
using FacePtr = Owned<hb_face_t>;
using SetPtr = Owned<hb_set_t>;
using BufferPtr = Owned<hb_buffer_t>;

constexpr hb_tag_t kCmapTag = HB_TAG('c', 'm', 'a', 'p');
constexpr hb_tag_t kNameTag = HB_TAG('n', 'a', 'm', 'e');

std::string_view BlobBytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return data == nullptr ? std::string_view() : std::string_view(data, length);
}

// Big-endian fields of a table; 0 past its end.
class TableReader {
  public:
    explicit TableReader(std::string_view data) : data_(data) {}

    bool Has(std::size_t offset, std::size_t size) const {
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    std::uint16_t U16(std::size_t offset) const {
        if (!Has(offset, 2)) {
            return 0;
        }
        return static_cast<std::uint16_t>((Byte(offset) << 8) | Byte(offset + 1));
    }
    std::uint32_t U32(std::size_t offset) const {
        if (!Has(offset, 4)) {
            return 0;
        }
        return (std::uint32_t(U16(offset)) << 16) | U16(offset + 2);
    }
    std::string_view Bytes(std::size_t offset, std::size_t size) const {
        return Has(offset, size) ? data_.substr(offset, size) : std::string_view();
    }

  private:
    unsigned Byte(std::size_t offset) const { return static_cast<unsigned char>(data_[offset]); }

    std::string_view data_;
};

void PutU16(std::string& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value) {
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}

// ---- cmap ------------------------------------------------------------------------------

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

// The font's format 14 subtable (variation sequences) as it stands, or empty.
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

// ---- name ------------------------------------------------------------------------------

struct NameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t nameId = 0;
    std::string bytes;
};

struct NameTable {
    std::vector<NameRecord> records;
    std::vector<std::string> languageTags;  // format 1 only
    bool format1 = false;
};

NameTable ReadNameTable(std::string_view bytes) {
    const TableReader table(bytes);
    NameTable names;
    const unsigned count = table.U16(2);
    const std::size_t storage = table.U16(4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t r = 6 + 12 * std::size_t(i);
        if (!table.Has(r, 12)) {
            break;
        }
        NameRecord record{table.U16(r), table.U16(r + 2), table.U16(r + 4), table.U16(r + 6), {}};
        record.bytes = std::string(table.Bytes(storage + table.U16(r + 10), table.U16(r + 8)));
        names.records.push_back(std::move(record));
    }
    if (table.U16(0) == 1) {
        names.format1 = true;
        const std::size_t tags = 6 + 12 * std::size_t(count);
        const unsigned tagCount = table.U16(tags);
        for (unsigned i = 0; i < tagCount; ++i) {
            const std::size_t r = tags + 2 + 4 * std::size_t(i);
            names.languageTags.emplace_back(table.Bytes(storage + table.U16(r + 2), table.U16(r)));
        }
    }
    return names;
}

std::optional<std::string> WriteNameTable(NameTable names) {
    std::sort(names.records.begin(), names.records.end(),
              [](const NameRecord& a, const NameRecord& b) {
                  return std::tie(a.platform, a.encoding, a.language, a.nameId) <
                         std::tie(b.platform, b.encoding, b.language, b.nameId);
              });
    std::string storage;
    std::map<std::string, std::size_t> stored;  // equal strings are stored once
    auto store = [&](const std::string& bytes) {
        auto [it, added] = stored.emplace(bytes, storage.size());
        if (added) {
            storage += bytes;
        }
        return it->second;
    };
    const std::size_t count = names.records.size();
    const std::size_t tagCount = names.format1 ? names.languageTags.size() : 0;
    const std::size_t storageOffset = 6 + 12 * count + (names.format1 ? 2 + 4 * tagCount : 0);
    std::string out;
    PutU16(out, names.format1 ? 1 : 0);
    PutU16(out, static_cast<unsigned>(count));
    PutU16(out, static_cast<unsigned>(storageOffset));
    for (const NameRecord& record : names.records) {
        PutU16(out, record.platform);
        PutU16(out, record.encoding);
        PutU16(out, record.language);
        PutU16(out, record.nameId);
        PutU16(out, static_cast<unsigned>(record.bytes.size() & 0xFFFF));
        PutU16(out, static_cast<unsigned>(store(record.bytes) & 0xFFFF));
    }
    if (names.format1) {
        PutU16(out, static_cast<unsigned>(tagCount));
        for (const std::string& tag : names.languageTags) {
            PutU16(out, static_cast<unsigned>(tag.size() & 0xFFFF));
            PutU16(out, static_cast<unsigned>(store(tag) & 0xFFFF));
        }
    }
    if (count > 0xFFFF || storageOffset > 0xFFFF || storage.size() > 0xFFFF) {
        return std::nullopt;
    }
    return out + storage;
}

std::string Utf16BigEndian(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        PutU16(out, c);
    }
    return out;
}

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

std::u16string EnglishName(hb_face_t* face, hb_ot_name_id_t id) {
    const hb_language_t english = hb_language_from_string("en", -1);
    unsigned size = hb_ot_name_get_utf16(face, id, english, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::vector<std::uint16_t> text(size + 1);
    ++size;
    hb_ot_name_get_utf16(face, id, english, &size, text.data());
    return std::u16string(text.begin(), text.begin() + size);
}

// Letters, digits and the punctuation PostScript allows, at most `limit` of them.
std::string PostScriptPart(std::u16string_view text, std::size_t limit) {
    std::string part;
    for (const char16_t c : text) {
        if (c > 0x20 && c < 0x7F &&
            std::u16string_view(u"[](){}<>/%").find(c) == std::u16string_view::npos) {
            part += static_cast<char>(c);
        }
    }
    return part.substr(0, limit);
}

std::string HexHash(std::u16string_view text) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the UTF-8 bytes
    for (const char byte : Utf16ToUtf8(text)) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    }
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
    const std::string styleName = PostScriptPart(style, 62 - name.size());
    return styleName.empty() ? name : name + "-" + styleName;
}

struct NewNames {
    std::u16string family;
    std::u16string style;
    std::u16string full;
    std::u16string postScript;
    std::u16string unique;
};

std::optional<std::string> CompanionNameTable(std::string_view original, const NewNames& names) {
    NameTable table = ReadNameTable(original);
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
        if (record.platform == 3 && record.encoding == 1 && record.language == 0x409 &&
            record.nameId < 7) {
            windowsEnglish[record.nameId] = true;
        }
        if (replacement == nullptr) {
            records.push_back(std::move(record));
            continue;
        }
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

// ---- what the font shapes --------------------------------------------------------------

// The one glyph HarfBuzz gives `text` (joiners dropped), or none.
std::optional<GlyphId> ShapedGlyph(hb_font_t* font, hb_buffer_t* buffer, std::u16string_view text) {
    ShapeArabicAlone(font, buffer, text);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    if (count != 1 || infos[0].codepoint == 0 || infos[0].codepoint > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<GlyphId>(infos[0].codepoint);
}

struct PresentationForm {
    char32_t codePoint;
    std::u16string letters;  // one letter, or lam and an alef
    bool joinedToPrevious;
    bool joinedToNext;
};

// The presentation forms that are one letter (or lam-alef) in one joining form, from ICU's
// decomposition data.
const std::vector<PresentationForm>& PresentationForms() {
    static const std::vector<PresentationForm> forms = [] {
        std::vector<PresentationForm> list;
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
        if (U_FAILURE(status)) {
            return list;
        }
        auto add = [&](char32_t cp) {
            const auto type = static_cast<UDecompositionType>(
                u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_DECOMPOSITION_TYPE));
            const bool previous = type == U_DT_FINAL || type == U_DT_MEDIAL;
            const bool next = type == U_DT_INITIAL || type == U_DT_MEDIAL;
            if (!previous && !next && type != U_DT_ISOLATED) {
                return;
            }
            UChar raw[8];
            UErrorCode error = U_ZERO_ERROR;
            const int length =
                unorm2_getRawDecomposition(nfkd, static_cast<UChar32>(cp), raw, 8, &error);
            if (U_FAILURE(error) || length < 1 || length > 2) {
                return;
            }
            std::u16string letters(raw, raw + length);
            const bool letter = length == 1 && letters[0] >= u'\u0620' && letters[0] <= u'\u06FF' &&
                                u_isalpha(letters[0]);
            const bool lamAlef =
                length == 2 && letters[0] == u'\u0644' &&
                std::u16string_view(u"\u0622\u0623\u0625\u0627").find(letters[1]) !=
                    std::u16string_view::npos;
            if (letter || lamAlef) {
                list.push_back({cp, std::move(letters), previous, next});
            }
        };
        for (char32_t cp = 0xFB50; cp <= 0xFDFF; ++cp) {
            add(cp);
        }
        for (char32_t cp = 0xFE70; cp <= 0xFEFC; ++cp) {
            add(cp);
        }
        return list;
    }();
    return forms;
}

bool ShapedInArabicRuns(char32_t cp) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
    return U_SUCCESS(status) &&
           (script == USCRIPT_ARABIC || script == USCRIPT_COMMON || script == USCRIPT_INHERITED);
}

// The glyphs that the Arabic script's substitutions can make from the characters shaped in
// Arabic runs, whatever the feature or language.
SetPtr ArabicClosure(hb_face_t* face, const CharacterMap& own) {
    SetPtr glyphs(hb_set_create());
    for (const auto& [cp, glyph] : own) {
        if (ShapedInArabicRuns(cp)) {
            hb_set_add(glyphs.get(), glyph);
        }
    }
    hb_tag_t arabic[] = {HB_TAG('a', 'r', 'a', 'b')};
    unsigned scriptIndex = 0;
    hb_tag_t chosen = HB_TAG_NONE;
    hb_ot_layout_table_select_script(face, HB_OT_TAG_GSUB, 1, arabic, &scriptIndex, &chosen);
    if (chosen != HB_TAG_NONE) {
        const hb_tag_t scripts[] = {chosen, HB_TAG_NONE};
        SetPtr lookups(hb_set_create());
        hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, scripts, nullptr, nullptr,
                                     lookups.get());
        hb_ot_layout_lookups_substitute_closure(face, lookups.get(), glyphs.get());
    }
    return glyphs;
}

bool HasTable(hb_face_t* face, hb_tag_t tag) {
    BlobPtr table(hb_face_reference_table(face, tag));
    return hb_blob_get_length(table.get()) > 0;
}

// What is wrong with the face's table directory, checked against the file it was read
// from: a directory past the end of the file, or a table whose offset and length reach past
// it (a file cut short). HarfBuzz reads such a table as empty, so a copy would lose it.
// Nothing when every table lies in the file, or when the face has no file to check.
std::optional<std::u16string> DamagedTables(hb_face_t* face) {
    BlobPtr file(hb_face_reference_blob(face));
    const std::string_view bytes = BlobBytes(file.get());
    if (bytes.empty()) {
        return std::nullopt;
    }
    const TableReader reader(bytes);
    std::size_t directory = 0;
    if (reader.U32(0) == HB_TAG('t', 't', 'c', 'f')) {
        const unsigned index = hb_face_get_index(face);
        if (index >= reader.U32(8) || !reader.Has(12 + 4 * std::size_t(index), 4)) {
            return u"its collection header is cut short";
        }
        directory = reader.U32(12 + 4 * std::size_t(index));
    }
    const std::size_t tables = reader.U16(directory + 4);
    if (!reader.Has(directory, 12 + 16 * tables)) {
        return u"its table directory is cut short";
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = directory + 12 + 16 * i;
        if (!reader.Has(reader.U32(record + 8), reader.U32(record + 12))) {
            char tag[5] = {};
            hb_tag_to_string(reader.U32(record), tag);
            return u"its table '" + Utf8ToUtf16(tag) + u"' reaches past the end of the file";
        }
    }
    return std::nullopt;
}

CompanionFont Failure(CompanionFontError error, std::u16string text) {
    CompanionFont result;
    result.error = error;
    result.messages.push_back({MessageKind::Error, std::move(text)});
    return result;
}

std::u16string Trimmed(std::u16string_view text) {
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return std::u16string(text);
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](auto x, auto y) { return fold(x) == fold(y); });
}

// Why no companion font is made of this font under this name; error None when it can be.
CompanionFont Refusal(const Font& font, hb_face_t* face, const std::u16string& family,
                      const std::u16string& originalFamily) {
    const bool control = std::any_of(family.begin(), family.end(), [](char16_t c) {
        return c < 0x20 || c == 0x7F || (c >= 0x200E && c <= 0x200F) ||
               (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    });
    if (control || family.size() > 63) {
        return Failure(CompanionFontError::InvalidName,
                       u"The name \"" + family +
                           u"\" cannot be a font's name: use at most 63 characters and no "
                           u"control characters");
    }
    if (SameIgnoringCase(family, originalFamily) || SameIgnoringCase(family, font.Face())) {
        return Failure(CompanionFontError::InvalidName,
                       u"The new font needs a name of its own, not \"" + family + u"\"");
    }
    if (!HasTable(face, HB_TAG('g', 'l', 'y', 'f')) &&
        !HasTable(face, HB_TAG('C', 'F', 'F', ' ')) &&
        !HasTable(face, HB_TAG('C', 'F', 'F', '2'))) {
        return Failure(CompanionFontError::BitmapOnly,
                       u"\"" + font.Face() +
                           u"\" has bitmaps only and no outlines; no companion font is made "
                           u"from it");
    }
    BlobPtr os2(hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2')));
    const unsigned fsType = TableReader(BlobBytes(os2.get())).U16(8);
    // Restricted licence embedding, or bitmap embedding only: the outlines are not to travel.
    if ((fsType & 0x000F) == 0x0002 || (fsType & 0x0200) != 0) {
        return Failure(CompanionFontError::RestrictedLicence,
                       u"The licence of \"" + font.Face() +
                           u"\" does not allow embedding it (OS/2 fsType is restricted); "
                           u"no modified copy is made");
    }
    return {};
}

// The font's own mappings, those to the missing glyph aside.
CharacterMap OwnMappings(hb_face_t* face, hb_font_t* font) {
    CharacterMap own;
    SetPtr unicodes(hb_set_create());
    hb_face_collect_unicodes(face, unicodes.get());
    for (hb_codepoint_t cp = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &cp);) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, cp, &glyph) && glyph != 0 && glyph <= 0xFFFF) {
            own.emplace_back(static_cast<char32_t>(cp), static_cast<GlyphId>(glyph));
        }
    }
    return own;
}

// Maps the presentation form of each joined form the font shapes as one glyph, where the
// font lacks that code point; returns how many.
int AddPresentationForms(hb_font_t* font, std::map<char32_t, GlyphId>& map, hb_set_t* reached) {
    int added = 0;
    BufferPtr buffer(hb_buffer_create());
    const std::u16string zwj(1, u'\u200D');
    for (const PresentationForm& form : PresentationForms()) {
        if (map.count(form.codePoint) != 0 ||
            !std::all_of(form.letters.begin(), form.letters.end(),
                         [&](char16_t c) { return map.count(c) != 0; })) {
            continue;
        }
        const std::u16string text =
            (form.joinedToPrevious ? zwj : u"") + form.letters + (form.joinedToNext ? zwj : u"");
        if (const std::optional<GlyphId> glyph = ShapedGlyph(font, buffer.get(), text)) {
            map.emplace(form.codePoint, *glyph);
            hb_set_add(reached, *glyph);
            ++added;
        }
    }
    return added;
}

NewNames CompanionNames(hb_face_t* face, const std::u16string& family,
                        const std::u16string& originalFamily) {
    NewNames names;
    names.family = family;
    names.style = EnglishName(face, HB_OT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    if (names.style.empty()) {
        names.style = EnglishName(face, HB_OT_NAME_ID_FONT_SUBFAMILY);
    }
    if (names.style.empty()) {
        names.style = u"Regular";
    }
    names.full = SameIgnoringCase(names.style, u"Regular") ? family : family + u" " + names.style;
    names.postScript = Utf8ToUtf16(PostScriptName(family, names.style));
    const std::u16string version = EnglishName(face, HB_OT_NAME_ID_VERSION_STRING);
    names.unique = (version.empty() ? u"" : version + u";") + names.postScript + u";companion of " +
                   originalFamily;
    return names;
}

// The font file: the new cmap and name, every other table of `face` as it is.
std::optional<std::string> Assembled(hb_face_t* face, const std::string& cmap,
                                     const std::string& name) {
    FacePtr builder(hb_face_builder_create());
    auto add = [&](hb_tag_t tag, const std::string& bytes) {
        BlobPtr blob(hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                    HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
        return hb_face_builder_add_table(builder.get(), tag, blob.get());
    };
    bool added = add(kCmapTag, cmap) && add(kNameTag, name);
    for (unsigned offset = 0;;) {
        hb_tag_t tags[32];
        unsigned count = 32;
        hb_face_get_table_tags(face, offset, &count, tags);
        for (unsigned i = 0; i < count; ++i) {
            if (tags[i] != kCmapTag && tags[i] != kNameTag) {
                BlobPtr table(hb_face_reference_table(face, tags[i]));
                added = hb_face_builder_add_table(builder.get(), tags[i], table.get()) && added;
            }
        }
        if (count < 32) {
            break;
        }
        offset += count;
    }
    BlobPtr file(hb_face_reference_blob(builder.get()));
    const std::string_view bytes = BlobBytes(file.get());
    FacePtr check(hb_face_create(file.get(), 0));
    if (!added || bytes.empty() ||
        hb_face_get_glyph_count(check.get()) != hb_face_get_glyph_count(face)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

}  // namespace

std::u16string DefaultCompanionName(std::u16string_view family) {
    return std::u16string(family) + u" Tazu";
}

std::u16string FontFamilyName(const Font& font) {
    hb_face_t* face = font.HarfBuzzFont() ? hb_font_get_face(font.HarfBuzzFont()) : nullptr;
    if (face != nullptr) {
        for (const hb_ot_name_id_t id :
             {HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_OT_NAME_ID_FONT_FAMILY}) {
            std::u16string name = EnglishName(face, id);
            if (!name.empty()) {
                return name;
            }
        }
    }
    return font.Face();
}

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

CompanionFont MakeCompanionFont(FontServices& fonts, std::u16string_view face,
                                std::u16string_view name) {
    FontResult made = fonts.MakeFont(face, 30, FontQuality::Antialiased);
    if (!made.font) {
        CompanionFont result;
        result.error = CompanionFontError::NotInstalled;
        result.messages = std::move(made.messages);
        return result;
    }
    return MakeCompanionFont(*made.font, name);
}

CompanionFont MakeCompanionFont(const Font& font, std::u16string_view requestedName) {
    hb_font_t* hbFont = font.HarfBuzzFont();
    hb_face_t* face = hbFont ? hb_font_get_face(hbFont) : nullptr;
    if (const std::optional<std::u16string> damage =
            face != nullptr ? DamagedTables(face) : std::nullopt) {
        return Failure(
            CompanionFontError::CannotBuild,
            u"The font file of \"" + font.Face() + u"\" is damaged or cut short: " + *damage);
    }
    if (face == nullptr || hb_face_get_glyph_count(face) == 0) {
        return Failure(CompanionFontError::CannotBuild,
                       u"The font file of \"" + font.Face() + u"\" cannot be read");
    }
    const std::u16string originalFamily = FontFamilyName(font);
    std::u16string family = Trimmed(requestedName);
    if (family.empty()) {
        family = DefaultCompanionName(originalFamily);
    }
    if (CompanionFont refused = Refusal(font, face, family, originalFamily);
        refused.error != CompanionFontError::None) {
        return refused;
    }

    CompanionFont result;
    const CharacterMap own = OwnMappings(face, hbFont);
    std::map<char32_t, GlyphId> map(own.begin(), own.end());
    SetPtr reached(hb_set_create());
    for (const auto& entry : own) {
        hb_set_add(reached.get(), entry.second);
    }
    result.presentationForms = AddPresentationForms(hbFont, map, reached.get());

    // Every other glyph that Arabic shaping can give, under a free Private Use code point.
    SetPtr unreached = ArabicClosure(face, own);
    hb_set_subtract(unreached.get(), reached.get());
    hb_set_del(unreached.get(), 0);
    hb_set_del_range(unreached.get(), hb_face_get_glyph_count(face), HB_SET_VALUE_INVALID - 1);
    std::vector<char32_t> freeCodePoints;
    for (char32_t cp = kFirstPrivateUse; cp <= kLastPrivateUse; ++cp) {
        if (map.count(cp) == 0) {
            freeCodePoints.push_back(cp);
        }
    }
    const unsigned needed = hb_set_get_population(unreached.get());
    if (needed > freeCodePoints.size()) {
        return Failure(CompanionFontError::TooManyGlyphs,
                       u"\"" + font.Face() + u"\" has " + Utf8ToUtf16(std::to_string(needed)) +
                           u" glyphs without a code point, more than the " +
                           Utf8ToUtf16(std::to_string(freeCodePoints.size())) +
                           u" free Private Use code points U+E000 to U+F8FF can reach");
    }
    std::size_t next = 0;
    for (hb_codepoint_t glyph = HB_SET_VALUE_INVALID; hb_set_next(unreached.get(), &glyph);) {
        map.emplace(freeCodePoints[next++], static_cast<GlyphId>(glyph));
    }
    result.privateUseGlyphs = static_cast<int>(needed);

    BlobPtr originalCmap(hb_face_reference_table(face, kCmapTag));
    const std::optional<std::string> cmap = CmapTable(
        CharacterMap(map.begin(), map.end()), VariationSubtable(BlobBytes(originalCmap.get())));
    const NewNames names = CompanionNames(face, family, originalFamily);
    BlobPtr originalName(hb_face_reference_table(face, kNameTag));
    const std::optional<std::string> name =
        CompanionNameTable(BlobBytes(originalName.get()), names);
    if (!cmap || !name) {
        return Failure(CompanionFontError::CannotBuild,
                       u"The new tables of \"" + font.Face() + u"\" are too large for a font");
    }
    std::optional<std::string> bytes = Assembled(face, *cmap, *name);
    if (!bytes) {
        return Failure(CompanionFontError::CannotBuild,
                       u"The companion font of \"" + font.Face() + u"\" could not be assembled");
    }
    result.bytes = std::move(*bytes);
    result.family = family;
    result.postScriptName = Utf16ToUtf8(names.postScript);
    result.fileName =
        result.postScriptName + (HasTable(face, HB_TAG('g', 'l', 'y', 'f')) ? ".ttf" : ".otf");
    return result;
}

}  // namespace tazu
