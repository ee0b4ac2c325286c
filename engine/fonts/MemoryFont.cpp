#include "MemoryFont.h"

#include <hb.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "BigEndian.h"
#include "Handles.h"
#include "Utf8.h"

namespace tazu {

namespace {

using BlobPtr = Owned<hb_blob_t>;
using FacePtr = Owned<hb_face_t>;
using HbFontPtr = Owned<hb_font_t>;
using SetPtr = Owned<hb_set_t>;
using BufferPtr = Owned<hb_buffer_t>;

constexpr char32_t kNoChar = 0xFFFFFFFF;

// A big-endian field of an OpenType table; 0 when the table is too short for it.
int ReadUint16(hb_blob_t* table, unsigned offset) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(table, &length);
    if (data == nullptr || offset + 2 > length) {
        return 0;
    }
    return (static_cast<unsigned char>(data[offset]) << 8) |
           static_cast<unsigned char>(data[offset + 1]);
}

int ReadInt16(hb_blob_t* table, unsigned offset) {
    const int value = ReadUint16(table, offset);
    return value >= 0x8000 ? value - 0x10000 : value;
}

// Table `tag` of face `index` as the file's own table directory places it, read without
// HarfBuzz and without allocating; empty when the face has no such table inside the file.
// HarfBuzz answers a failed allocation with an empty face, table or set, as it answers a
// damaged file: where the file holds what HarfBuzz gave nothing of, memory ran out.
// Whether a face's table directory at `directory` is one HarfBuzz reads.
bool DirectoryRead(const TableReader& file, std::size_t directory) {
    const std::uint32_t version = file.U32(directory);
    return (version == 0x00010000 || version == HB_TAG('O', 'T', 'T', 'O') ||
            version == HB_TAG('t', 'r', 'u', 'e')) &&
           file.Has(directory, 12 + 16 * std::size_t(file.U16(directory + 4)));
}

std::string_view FileTable(std::string_view bytes, unsigned index, hb_tag_t tag) {
    const TableReader file(bytes);
    std::size_t directory = 0;
    if (file.U32(0) == HB_TAG('t', 't', 'c', 'f')) {
        // HarfBuzz reads a collection only when it reads every face's directory.
        const std::size_t faces = file.U32(8);
        if (index >= faces || (file.U16(4) != 1 && file.U16(4) != 2) || !file.Has(12, 4 * faces)) {
            return {};
        }
        for (std::size_t i = 0; i < faces; ++i) {
            if (!DirectoryRead(file, file.U32(12 + 4 * i))) {
                return {};
            }
        }
        directory = file.U32(12 + 4 * std::size_t(index));
    } else if (index != 0 || !DirectoryRead(file, 0)) {
        return {};
    }
    const std::size_t tables = file.U16(directory + 4);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = directory + 12 + 16 * i;
        if (file.U32(record) == tag) {
            return file.Bytes(file.U32(record + 8), file.U32(record + 12));
        }
    }
    return {};
}

// The glyph count and the units per em the file gives face `index`; 0 where its maxp or
// head table is not one HarfBuzz reads.
std::pair<unsigned, unsigned> FileGlyphsAndUpem(std::string_view bytes, unsigned index) {
    const std::string_view maxpBytes = FileTable(bytes, index, HB_TAG('m', 'a', 'x', 'p'));
    const std::string_view headBytes = FileTable(bytes, index, HB_TAG('h', 'e', 'a', 'd'));
    const TableReader maxp(maxpBytes);
    const TableReader head(headBytes);
    const std::uint32_t version = maxp.U32(0);
    const bool maxpRead = (version == 0x00005000 && maxpBytes.size() >= 6) ||
                          (version == 0x00010000 && maxpBytes.size() >= 32);
    const bool headRead = headBytes.size() >= 54 && head.U16(0) == 1 && head.U32(12) == 0x5F0F3CF5;
    const unsigned upem = head.U16(18);
    return {maxpRead ? maxp.U16(4) : 0u, headRead && upem >= 16 && upem <= 16384 ? upem : 0u};
}

// Whether the file's character map has a Unicode subtable of a format HarfBuzz reads.
bool FileHasUnicodeMap(std::string_view bytes, unsigned index) {
    const std::string_view table = FileTable(bytes, index, HB_TAG('c', 'm', 'a', 'p'));
    const TableReader cmap(table);
    const std::size_t count = cmap.U16(2);
    for (std::size_t i = 0; i < count && cmap.Has(4 + 8 * i, 8); ++i) {
        const unsigned platform = cmap.U16(4 + 8 * i);
        const unsigned encoding = cmap.U16(6 + 8 * i);
        const std::size_t offset = cmap.U32(8 + 8 * i);
        const unsigned format = cmap.U16(offset);
        if (((platform == 0 && encoding != 5) ||
             (platform == 3 && (encoding == 1 || encoding == 10))) &&
            cmap.Has(offset, 8) && (format == 4 || format == 12)) {
            return true;
        }
    }
    return false;
}

// The table of the face, or std::bad_alloc where HarfBuzz gave nothing of one the file has.
BlobPtr ReferenceTable(hb_face_t* face, std::string_view bytes, unsigned index, hb_tag_t tag) {
    BlobPtr table(hb_face_reference_table(face, tag));
    if (hb_blob_get_length(table.get()) == 0 && !FileTable(bytes, index, tag).empty()) {
        throw std::bad_alloc();
    }
    return table;
}

class MemoryFont final : public Font {
  public:
    // `bytes`, face `index`, are what `hbFace` was made of: where HarfBuzz reads less of
    // them than they hold, memory ran out, which throws std::bad_alloc.
    MemoryFont(std::u16string face, std::string path, int cellHeight, FacePtr hbFace,
               std::string_view bytes, unsigned index)
        : face_(std::move(face)),
          path_(std::move(path)),
          cellHeight_(cellHeight),
          hbFace_(std::move(hbFace)) {
        const int upem = static_cast<int>(hb_face_get_upem(hbFace_.get()));
        BlobPtr os2 = ReferenceTable(hbFace_.get(), bytes, index, HB_TAG('O', 'S', '/', '2'));
        BlobPtr hhea = ReferenceTable(hbFace_.get(), bytes, index, HB_TAG('h', 'h', 'e', 'a'));
        int ascent = ReadUint16(os2.get(), 74);   // usWinAscent
        int descent = ReadUint16(os2.get(), 76);  // usWinDescent
        if (ascent + descent <= 0) {
            ascent = ReadInt16(hhea.get(), 4);
            descent = -ReadInt16(hhea.get(), 6);
        }
        if (ascent + descent <= 0) {
            ascent = upem;
            descent = 0;
        }
        const double designHeight = ascent + descent;
        ppem_ = cellHeight_ * upem / designHeight;
        ascent_ = static_cast<int>(std::lround(ascent * cellHeight_ / designHeight));
        descent_ = cellHeight_ - ascent_;

        hbFont_.reset(hb_font_create(hbFace_.get()));
        if (hbFont_.get() == hb_font_get_empty()) {
            throw std::bad_alloc();
        }
        const int scale = static_cast<int>(std::lround(ppem_ * 64));
        hb_font_set_scale(hbFont_.get(), scale, scale);
        const auto ppem = static_cast<unsigned>(std::lround(ppem_));
        hb_font_set_ppem(hbFont_.get(), ppem, ppem);

        CollectCharacterMap();
        if (codePoints_.empty() && FileHasUnicodeMap(bytes, index)) {
            throw std::bad_alloc();
        }

        const int xAvgCharWidth = ReadInt16(os2.get(), 2);
        if (xAvgCharWidth > 0) {
            averageWidth_ = static_cast<int>(std::lround(xAvgCharWidth * ppem_ / upem));
        } else {
            const auto x = CharToGlyph(U'x');
            const auto blank = BlankGlyph();
            if (x || blank) {
                averageWidth_ =
                    RoundedPixels(hb_font_get_glyph_h_advance(hbFont_.get(), x ? *x : *blank));
            }
        }
    }

    const std::u16string& Face() const override { return face_; }
    const std::string& FilePath() const override { return path_; }
    int CellHeight() const override { return cellHeight_; }
    double PixelsPerEm() const override { return ppem_; }
    int Ascent() const override { return ascent_; }
    int Descent() const override { return descent_; }
    int AverageWidth() const override { return averageWidth_; }
    const std::vector<UnicodeRange>& UnicodeRanges() const override { return ranges_; }

    bool GlyphIndices(std::u16string_view text, bool markMissing,
                      std::vector<GlyphId>& out) const override {
        out.resize(text.size());
        const GlyphId missing = markMissing ? kMissingGlyph : 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t units = 1;
            const char32_t ch = DecodeUtf16At(text, i, units);
            const auto glyph = CharToGlyph(ch);
            out[i] = glyph ? *glyph : missing;
            if (units == 2) {
                out[i + 1] = out[i];
                ++i;
            }
        }
        return true;
    }

    std::optional<GlyphId> CharToGlyph(char32_t ch) const override {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(hbFont_.get(), ch, &glyph) || glyph == 0 || glyph > 0xFFFF) {
            return std::nullopt;
        }
        return static_cast<GlyphId>(glyph);
    }

    std::optional<char32_t> GlyphToChar(GlyphId glyph) const override {
        EnsureReverseMap();
        if (glyph >= reverse_.size() || reverse_[glyph] == kNoChar) {
            return std::nullopt;
        }
        return reverse_[glyph];
    }

    bool SharesGlyph(GlyphId glyph) const override {
        EnsureReverseMap();
        return glyph < shared_.size() && shared_[glyph];
    }

    std::optional<GlyphId> BlankGlyph() const override { return CharToGlyph(U' '); }
    std::optional<GlyphId> KashidaGlyph() const override { return CharToGlyph(U'\u0640'); }

    int TextWidth(std::u16string_view text) const override {
        if (text.empty()) {
            return 0;
        }
        BufferPtr buffer(hb_buffer_create());
        hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.data()),
                            static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer.get());
        hb_buffer_set_flags(buffer.get(), HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        hb_shape(hbFont_.get(), buffer.get(), nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
        int width = 0;
        for (unsigned i = 0; i < count; ++i) {
            width += RoundedPixels(positions[i].x_advance);
        }
        return width;
    }

    hb_font_t* HarfBuzzFont() const override { return hbFont_.get(); }

  private:
    // Asked for every glyph written: once built, only a flag is read.
    void EnsureReverseMap() const {
        if (!reverseReady_.load(std::memory_order_acquire)) {
            std::call_once(reverseBuilt_, [this] {
                BuildReverseMap();
                reverseReady_.store(true, std::memory_order_release);
            });
        }
    }

    // The covered code points, without those the map sends to the missing glyph (as
    // CharToGlyph sees it), looked up all at once.
    void CollectCharacterMap() {
        SetPtr all(hb_set_create());
        hb_face_collect_unicodes(hbFace_.get(), all.get());
        if (!hb_set_allocation_successful(all.get())) {
            throw std::bad_alloc();
        }
        std::vector<hb_codepoint_t> points(hb_set_get_population(all.get()));
        points.resize(hb_set_next_many(all.get(), HB_SET_VALUE_INVALID, points.data(),
                                       static_cast<unsigned>(points.size())));
        std::vector<hb_codepoint_t> glyphs(points.size());
        codePoints_.reserve(points.size());
        // A lookup stops at a code point the map does not reach, and goes on after it.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::size_t mapped = hb_font_get_nominal_glyphs(
                hbFont_.get(), static_cast<unsigned>(points.size() - i), &points[i],
                sizeof(hb_codepoint_t), &glyphs[i], sizeof(hb_codepoint_t));
            for (const std::size_t end = i + mapped; i < end; ++i) {
                if (glyphs[i] != 0 && glyphs[i] <= 0xFFFF) {
                    AddToCharacterMap(static_cast<char32_t>(points[i]),
                                      static_cast<GlyphId>(glyphs[i]));
                }
            }
        }
    }

    void AddToCharacterMap(char32_t cp, GlyphId glyph) {
        if (!ranges_.empty() && ranges_.back().first + ranges_.back().count == cp) {
            ++ranges_.back().count;
        } else {
            ranges_.push_back({cp, 1});
        }
        codePoints_.push_back({cp, glyph});
    }

    // Ascending, so the first one found wins; a Private Use character (which no other font
    // draws the same way) only where no real one maps to the glyph, and a control character
    // only where nothing else does (some fonts map CR or tab to the blank glyph).
    void BuildReverseMap() const {
        reverse_.assign(hb_face_get_glyph_count(hbFace_.get()), kNoChar);
        shared_.assign(reverse_.size(), false);
        auto rank = [](char32_t cp) {
            return (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) ? 2 : IsPrivateUse(cp) ? 1 : 0;
        };
        for (const int pass : {0, 1, 2}) {
            for (const auto& [cp, glyph] : codePoints_) {
                if (rank(cp) != pass) {
                    continue;
                }
                if (glyph < reverse_.size()) {
                    if (reverse_[glyph] == kNoChar) {
                        reverse_[glyph] = cp;
                    } else {
                        shared_[glyph] = true;
                    }
                }
            }
        }
    }

    std::u16string face_;
    std::string path_;
    int cellHeight_ = 0;
    double ppem_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    int averageWidth_ = 0;
    FacePtr hbFace_;
    HbFontPtr hbFont_;
    std::vector<UnicodeRange> ranges_;
    std::vector<std::pair<char32_t, GlyphId>> codePoints_;  // the map, ascending
    mutable std::once_flag reverseBuilt_;
    mutable std::atomic<bool> reverseReady_{false};
    mutable std::vector<char32_t> reverse_;
    mutable std::vector<bool> shared_;  // per glyph: more than one code point gives it
};

// A blob over the bytes that keeps them alive for as long as HarfBuzz holds it.
BlobPtr MakeBlob(const FontData& data) {
    if (!data || data->empty()) {
        return nullptr;
    }
    auto* owner = new FontData(data);
    BlobPtr blob(hb_blob_create(data->data(), static_cast<unsigned>(data->size()),
                                HB_MEMORY_MODE_READONLY, owner,
                                [](void* p) { delete static_cast<FontData*>(p); }));
    if (blob.get() == hb_blob_get_empty()) {
        throw std::bad_alloc();  // the bytes are there: only the blob could not be made
    }
    return blob;
}

FacePtr MakeFace(const FontData& data, unsigned index) {
    BlobPtr blob = MakeBlob(data);
    if (!blob) {
        return nullptr;
    }
    return FacePtr(hb_face_create(blob.get(), index));
}

// The bytes read of each file, with the size and modification time they were read at.
struct ReadFile {
    off_t size = 0;
    struct timespec modified {};
    std::weak_ptr<const std::string> data;
};

}  // namespace

bool SameFaceName(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](auto x, auto y) { return fold(x) == fold(y); });
}

bool FaceNameLess(const std::u16string& a, const std::u16string& b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const bool less = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [&](auto x, auto y) { return fold(x) < fold(y); });
    if (less || !SameFaceName(a, b)) {
        return less;
    }
    return a < b;
}

FontDataResult ReadFontFile(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, ReadFile> known;

    auto failed = [&](const char* why) {
        return FontDataResult{nullptr, ErrorMessage(MessageId::FontDataUnreadable,
                                                    {Utf8ToUtf16(path), Utf8ToUtf16(why)})};
    };
    struct stat before {};
    if (stat(path.c_str(), &before) != 0) {
        return failed(std::strerror(errno));
    }
    if (!S_ISREG(before.st_mode)) {
        return failed("not a regular file");
    }
    {
        const std::lock_guard lock(mutex);
        auto it = known.find(path);
        if (it != known.end() && it->second.size == before.st_size &&
            it->second.modified.tv_sec == before.st_mtim.tv_sec &&
            it->second.modified.tv_nsec == before.st_mtim.tv_nsec) {
            if (FontData data = it->second.data.lock()) {
                return {std::move(data), {}};
            }
        }
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        return failed(std::strerror(errno));
    }
    // In one read of the size the file had, and on to its end should it have grown.
    std::string bytes(static_cast<std::size_t>(before.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        size += std::fread(bytes.data() + size, 1, bytes.size() - size, in);
        if (size < bytes.size()) {
            break;
        }
        bytes.resize(2 * bytes.size());
    }
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError) {
        return failed("read error");
    }
    bytes.resize(size);
    auto data = std::make_shared<const std::string>(std::move(bytes));
    if (data->empty()) {
        return failed("empty file");
    }
    const std::lock_guard lock(mutex);
    // Only a read the file did not change under is worth reusing.
    struct stat after {};
    if (stat(path.c_str(), &after) == 0 && after.st_size == before.st_size &&
        after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
        static_cast<off_t>(data->size()) == before.st_size) {
        known[path] = ReadFile{before.st_size, before.st_mtim, data};
    } else {
        known.erase(path);
    }
    return {std::move(data), {}};
}

FontResult MakeFontFromData(FontData data, unsigned index, std::u16string face, int cellHeight,
                            std::string path) {
    if (cellHeight <= 0) {
        return {nullptr, ErrorMessage(MessageId::InvalidFontSize)};
    }
    FacePtr hbFace = MakeFace(data, index);
    const unsigned glyphs = hbFace ? hb_face_get_glyph_count(hbFace.get()) : 0;
    const unsigned upem = hbFace ? hb_face_get_upem(hbFace.get()) : 0;
    // A face HarfBuzz reads less of than the file holds: an allocation failed on the way.
    const std::string_view bytes = data ? std::string_view(*data) : std::string_view();
    const auto [fileGlyphs, fileUpem] = FileGlyphsAndUpem(bytes, index);
    if (fileGlyphs > 0 && fileUpem > 0 && (glyphs != fileGlyphs || upem != fileUpem)) {
        throw std::bad_alloc();
    }
    if (!hbFace || glyphs == 0 || upem == 0) {
        return {nullptr, path.empty() ? ErrorMessage(MessageId::FontFileUnreadable, {face})
                                      : ErrorMessage(MessageId::FontFileUnreadableAt,
                                                     {face, Utf8ToUtf16(path)})};
    }
    return {std::make_shared<MemoryFont>(std::move(face), std::move(path), cellHeight,
                                         std::move(hbFace), bytes, index),
            {}};
}

unsigned FontDataFaceCount(const FontData& data) {
    BlobPtr blob = MakeBlob(data);
    if (!blob) {
        return 0;
    }
    const unsigned count = hb_face_count(blob.get());
    for (unsigned i = 0; i < count; ++i) {
        FacePtr face(hb_face_create(blob.get(), i));
        if (hb_face_get_glyph_count(face.get()) == 0 || hb_face_get_upem(face.get()) == 0) {
            return 0;
        }
    }
    return count;
}

}  // namespace tazu
