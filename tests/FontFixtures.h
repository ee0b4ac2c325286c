// Font files made for a test from an installed one: some tables replaced or dropped, the
// file assembled by HarfBuzz's face builder; and the tables of a font file as HarfBuzz reads
// them.
#pragma once

#include <hb.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace tazu::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every table of the font file's first face, by tag.
inline std::map<hb_tag_t, std::string> FontTables(const std::string& bytes) {
    std::map<hb_tag_t, std::string> tables;
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_tag_t tags[64];
    for (unsigned offset = 0;; offset += 64) {
        unsigned count = 64;
        hb_face_get_table_tags(face, offset, &count, tags);
        for (unsigned i = 0; i < count; ++i) {
            hb_blob_t* table = hb_face_reference_table(face, tags[i]);
            unsigned length = 0;
            const char* data = hb_blob_get_data(table, &length);
            tables[tags[i]] = std::string(data == nullptr ? "" : data, length);
            hb_blob_destroy(table);
        }
        if (count < 64) {
            break;
        }
    }
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return tables;
}

// The font in `file` with each table of `changes` replaced by its bytes, or dropped for none.
inline std::string RebuiltFont(const std::string& file,
                               const std::map<hb_tag_t, std::optional<std::string>>& changes) {
    std::map<hb_tag_t, std::string> tables = FontTables(ReadFile(file));
    for (const auto& [tag, bytes] : changes) {
        if (bytes) {
            tables[tag] = *bytes;
        } else {
            tables.erase(tag);
        }
    }
    hb_face_t* builder = hb_face_builder_create();
    for (const auto& [tag, bytes] : tables) {
        hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                         HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
        hb_face_builder_add_table(builder, tag, blob);
        hb_blob_destroy(blob);
    }
    hb_blob_t* font = hb_face_reference_blob(builder);
    unsigned length = 0;
    const char* data = hb_blob_get_data(font, &length);
    std::string bytes(data == nullptr ? "" : data, length);
    hb_blob_destroy(font);
    hb_face_destroy(builder);
    return bytes;
}

}  // namespace tazu::test
