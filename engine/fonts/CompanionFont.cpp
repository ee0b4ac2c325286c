#include "CompanionFont.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "BigEndian.h"
#include "CompanionGlyphs.h"
#include "CompanionNames.h"
#include "Utf8.h"

namespace tazu {

namespace {

struct BlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;

constexpr hb_tag_t kCmapTag = HB_TAG('c', 'm', 'a', 'p');
constexpr hb_tag_t kNameTag = HB_TAG('n', 'a', 'm', 'e');

std::string_view BlobBytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return data == nullptr ? std::string_view() : std::string_view(data, length);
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
    const CompanionMapping mapping = CompanionCharacterMap(face, hbFont);
    if (!mapping.Fits()) {
        return Failure(CompanionFontError::TooManyGlyphs,
                       u"\"" + font.Face() + u"\" has " +
                           Utf8ToUtf16(std::to_string(mapping.privateUseGlyphs)) +
                           u" glyphs without a code point, more than the " +
                           Utf8ToUtf16(std::to_string(mapping.freePrivateUse)) +
                           u" free Private Use code points U+E000 to U+F8FF can reach");
    }
    result.presentationForms = mapping.presentationForms;
    result.privateUseGlyphs = static_cast<int>(mapping.privateUseGlyphs);

    BlobPtr originalCmap(hb_face_reference_table(face, kCmapTag));
    const std::optional<std::string> cmap =
        CmapTable(mapping.map, VariationSubtable(BlobBytes(originalCmap.get())));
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
