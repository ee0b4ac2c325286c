#include "LineDrawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>

#include "BidiClasses.h"
#include "Handles.h"
#include "Utf8.h"

namespace tazu {

namespace {

using LibraryPtr = FreeTypeLibrary;
using FacePtr = FreeTypeFace;
using BlobPtr = Owned<hb_blob_t>;
using BufferPtr = Owned<hb_buffer_t>;

constexpr std::uint32_t kUnknownGlyph = 0xFFFFFFFF;

// A glyph's pictures are drawn at these many offsets across a pixel.
constexpr int kPhases = 4;

// A glyph rendered once at one offset from a whole-pixel origin; every later use copies it.
struct GlyphImage {
    std::int32_t advance = 0;  // 64 units per pixel
    int inkPixels = 0;
    int left = 0;  // the bitmap's place relative to the origin
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint64_t> bits;  // rows × words, the ink pixels
    int words = 0;
    PixelBox ink;  // relative to the origin
};

// Where a glyph's picture goes: the whole pixel left of its origin, and which of the
// pictures drawn across a pixel.
struct PixelPlace {
    int x;
    int phase;
};

PixelPlace PlaceOf(std::int64_t x) {
    const int whole = static_cast<int>(x >> 6);  // towards minus infinity
    const int phase = ((x & 63) + 32 / kPhases) / (64 / kPhases);
    return phase == kPhases ? PixelPlace{whole + 1, 0} : PixelPlace{whole, phase};
}

int Round64(std::int64_t position) {
    return static_cast<int>((position + 32) >> 6);
}

PixelBox Union(const PixelBox& a, const PixelBox& b) {
    if (a.Empty()) {
        return b;
    }
    if (b.Empty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

PixelBox Moved(PixelBox box, int dx, int dy) {
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
    return box;
}

// ORs the 64 pixels of `value` into `row` (of `words` words) starting at pixel `p`.
inline void OrWord(std::uint64_t* row, int words, std::uint64_t value, int p) {
    if (value == 0 || p >= words * 64 || p <= -64) {
        return;
    }
    if (p < 0) {
        row[0] |= value >> -p;
        return;
    }
    const int w = p / 64;
    const int s = p % 64;
    row[w] |= value << s;
    if (s != 0 && w + 1 < words) {
        row[w + 1] |= value >> (64 - s);
    }
}

// Bits counted without a call: the build targets no particular processor.
int PopCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The ink of a picture, with the pixels that lie within one pixel of ink.
struct InkGrid {
    const PixelBox& box;
    int words;
    const std::vector<std::uint64_t>& bits;
    std::vector<std::uint64_t> near;

    // Without `tolerance`, only the ink itself counts as near.
    explicit InkGrid(const LineDrawing& drawing, bool tolerance = true)
        : box(drawing.bitsBox),
          words(drawing.wordsPerRow),
          bits(drawing.inkBits),
          near(tolerance ? std::vector<std::uint64_t>(bits.size()) : bits) {
        if (!tolerance) {
            return;
        }
        // Across, then up and down.
        std::vector<std::uint64_t> across(bits.size());
        for (int y = box.top; y < box.bottom; ++y) {
            const std::uint64_t* row = Row(bits, y);
            std::uint64_t* out = Row(across, y);
            for (int w = 0; w < words; ++w) {
                const std::uint64_t before = w > 0 ? row[w - 1] >> 63 : 0;
                const std::uint64_t after = w + 1 < words ? row[w + 1] << 63 : 0;
                out[w] = row[w] | (row[w] << 1) | before | (row[w] >> 1) | after;
            }
        }
        for (int y = box.top; y < box.bottom; ++y) {
            std::uint64_t* out = Row(near, y);
            for (int dy = -1; dy <= 1; ++dy) {
                if (y + dy < box.top || y + dy >= box.bottom) {
                    continue;
                }
                const std::uint64_t* row = Row(across, y + dy);
                for (int w = 0; w < words; ++w) {
                    out[w] |= row[w];
                }
            }
        }
    }

    std::uint64_t* Row(std::vector<std::uint64_t>& grid, int y) const {
        return grid.data() + std::size_t(y - box.top) * words;
    }
    const std::uint64_t* Row(const std::vector<std::uint64_t>& grid, int y) const {
        return grid.data() + std::size_t(y - box.top) * words;
    }
};

struct PortableCount {
    static int Of(std::uint64_t x) { return PopCount(x); }
};
struct BuiltinCount {
    static int Of(std::uint64_t x) { return __builtin_popcountll(x); }
};

// The agreeing ink of `a` and of `b` moved by (dx, dy). Every agreeing pixel lies within
// one pixel of a's ink, so a's grid is all there is to look at.
template <typename Count>
[[gnu::always_inline]] inline std::int64_t CountAgreeingWith(const InkGrid& a, const InkGrid& b,
                                                             int dx, int dy) {
    // Pixel x of a's grid is pixel x + offset of b's: word w of a row of a takes the bits of
    // words w + q and w + q + 1 of b's row, shifted by s.
    const int offset = a.box.left - dx - b.box.left;
    const int q = offset >= 0 ? offset / 64 : -((63 - offset) / 64);
    const int s = offset - 64 * q;
    const int firstWord = std::max(0, -q - 1);
    const int endWord = std::min(a.words, b.words - q);
    std::int64_t count = 0;
    for (int y = std::max(a.box.top, b.box.top + dy); y < std::min(a.box.bottom, b.box.bottom + dy);
         ++y) {
        const std::uint64_t* aBits = a.Row(a.bits, y);
        const std::uint64_t* aNear = a.Row(a.near, y);
        const std::uint64_t* bBits = b.Row(b.bits, y - dy);
        const std::uint64_t* bNear = b.Row(b.near, y - dy);
        for (int w = firstWord; w < endWord; ++w) {
            const int low = w + q;
            std::uint64_t bitsOfB = 0;
            std::uint64_t nearB = 0;
            if (low >= 0) {
                bitsOfB = bBits[low] >> s;
                nearB = bNear[low] >> s;
            }
            if (s != 0 && low + 1 < b.words) {
                bitsOfB |= bBits[low + 1] << (64 - s);
                nearB |= bNear[low + 1] << (64 - s);
            }
            count += Count::Of(aBits[w] & nearB) + Count::Of(bitsOfB & aNear[w]);
        }
    }
    return count;
}

// Counting bits is most of the comparison; the processor's own instruction, where it has
// one, makes it several times faster than the portable count.
template <typename Count>
[[gnu::always_inline]] inline std::int64_t CountBitsWith(const std::vector<std::uint64_t>& bits) {
    std::int64_t count = 0;
    for (const std::uint64_t word : bits) {
        count += Count::Of(word);
    }
    return count;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target("popcnt")]] std::int64_t CountBitsByInstruction(
    const std::vector<std::uint64_t>& bits) {
    return CountBitsWith<BuiltinCount>(bits);
}

std::int64_t CountBits(const std::vector<std::uint64_t>& bits) {
    static const bool hasInstruction = __builtin_cpu_supports("popcnt");
    return hasInstruction ? CountBitsByInstruction(bits) : CountBitsWith<PortableCount>(bits);
}

[[gnu::target("popcnt")]] std::int64_t CountAgreeingByInstruction(const InkGrid& a,
                                                                  const InkGrid& b, int dx,
                                                                  int dy) {
    return CountAgreeingWith<BuiltinCount>(a, b, dx, dy);
}

std::int64_t CountAgreeing(const InkGrid& a, const InkGrid& b, int dx, int dy) {
    static const bool hasInstruction = __builtin_cpu_supports("popcnt");
    return hasInstruction ? CountAgreeingByInstruction(a, b, dx, dy)
                          : CountAgreeingWith<PortableCount>(a, b, dx, dy);
}
#else
std::int64_t CountBits(const std::vector<std::uint64_t>& bits) {
    return CountBitsWith<BuiltinCount>(bits);
}

std::int64_t CountAgreeing(const InkGrid& a, const InkGrid& b, int dx, int dy) {
    return CountAgreeingWith<BuiltinCount>(a, b, dx, dy);
}
#endif

// Glyphs are compared at this size, and look alike from this likeness on.
constexpr int kLikenessPixelsPerEm = 80;
constexpr double kAlike = 0.8;

// A glyph's picture placed with its origin at (x, y), whole pixels.
struct ImageAt {
    const GlyphImage* image;
    int x;
    int y;
};

// The ink of a few glyphs' pictures as a drawing of its own, for CompareInk.
LineDrawing PictureOf(const std::vector<ImageAt>& glyphs) {
    LineDrawing drawing;
    for (const ImageAt& g : glyphs) {
        drawing.ink = Union(drawing.ink, Moved(g.image->ink, g.x, g.y));
    }
    if (drawing.ink.Empty()) {
        return drawing;
    }
    drawing.frame = drawing.ink;
    const PixelBox& ink = drawing.ink;
    drawing.bitsBox = {ink.left - 1, ink.top - 1, ink.right + 1, ink.bottom + 1};
    const PixelBox& box = drawing.bitsBox;
    drawing.wordsPerRow = (box.Width() + 63) / 64;
    drawing.inkBits.assign(std::size_t(drawing.wordsPerRow) * box.Height(), 0);
    for (const ImageAt& g : glyphs) {
        const GlyphImage& image = *g.image;
        const int shift = g.x + image.left - box.left;
        for (int y = image.ink.top - image.top; y < image.ink.bottom - image.top; ++y) {
            std::uint64_t* row = drawing.inkBits.data() +
                                 std::size_t(g.y + image.top + y - box.top) * drawing.wordsPerRow;
            for (int w = 0; w < image.words; ++w) {
                OrWord(row, drawing.wordsPerRow, image.bits[std::size_t(y) * image.words + w],
                       shift + 64 * w);
            }
        }
    }
    drawing.inkPixels = static_cast<int>(CountBits(drawing.inkBits));
    return drawing;
}

// How much of their ink two pictures share exactly, as they are placed: 1 for the same
// picture, 0 for pictures that do not touch.
double SharedInk(const LineDrawing& a, const LineDrawing& b, bool tolerance = false) {
    if (a.inkPixels == 0 || b.inkPixels == 0) {
        return 0;
    }
    return double(CountAgreeing(InkGrid(a, tolerance), InkGrid(b, tolerance), 0, 0)) /
           double(a.inkPixels + b.inkPixels);
}

bool IsEuropeanDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Past this many code units a line's bidi arrays and shaping buffer are let go after use.
constexpr std::size_t kLongLine = std::size_t(1) << 16;

// A glyph with ink, as the match figure sees it.
struct InkedGlyph {
    std::int64_t x;  // 64 units per pixel
    std::int32_t y;  // whole pixels
    std::uint32_t glyph;
    int ink;
    // By each of the match's three first placements: 1 agreeing, 2 found out of its place.
    std::uint8_t taken[3];
};

bool OriginBefore(const InkedGlyph& left, const InkedGlyph& right) {
    return left.x < right.x;
}

// The script HarfBuzz guesses for a buffer holding `text`: that of its first character
// that has one of its own.
hb_script_t GuessedScript(std::u16string_view text) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::size_t units = 1;
    for (std::size_t i = 0; i < text.size(); i += units) {
        const hb_script_t script = hb_unicode_script(unicode, DecodeUtf16At(text, i, units));
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
            script != HB_SCRIPT_UNKNOWN) {
            return script;
        }
    }
    return HB_SCRIPT_INVALID;
}

}  // namespace

std::uint8_t LineDrawing::CoverageAt(int x, int y) const {
    if (coverage.empty() || x < frame.left || x >= frame.right || y < frame.top ||
        y >= frame.bottom) {
        return 0;
    }
    return coverage[std::size_t(y - frame.top) * frame.Width() + (x - frame.left)];
}

bool LineDrawing::InkAt(int x, int y) const {
    if (x < bitsBox.left || x >= bitsBox.right || y < bitsBox.top || y >= bitsBox.bottom) {
        return false;
    }
    const int bit = x - bitsBox.left;
    const std::uint64_t word = inkBits[std::size_t(y - bitsBox.top) * wordsPerRow + bit / 64];
    return (word >> (bit % 64)) & 1;
}

InkAgreement CompareInk(const LineDrawing& a, const LineDrawing& b) {
    InkAgreement agreement;
    agreement.ink = std::int64_t(a.inkPixels) + b.inkPixels;
    if (a.inkPixels == 0 || b.inkPixels == 0) {
        return agreement;
    }
    const InkGrid gridA(a);
    const InkGrid gridB(b);
    const int across[] = {a.ink.left - b.ink.left, a.ink.right - b.ink.right,
                          (a.ink.left + a.ink.right - b.ink.left - b.ink.right) / 2};
    const int down[] = {0, a.ink.top - b.ink.top, a.ink.bottom - b.ink.bottom};
    std::pair<int, int> tried[9];
    int triedCount = 0;
    for (const int dx : across) {
        for (const int dy : down) {
            const std::pair<int, int> placement(dx, dy);
            if (std::find(tried, tried + triedCount, placement) != tried + triedCount) {
                continue;
            }
            tried[triedCount++] = placement;
            agreement.agreeing = std::max(agreement.agreeing, CountAgreeing(gridA, gridB, dx, dy));
            if (agreement.agreeing == agreement.ink) {
                return agreement;
            }
        }
    }
    return agreement;
}

TargetModel TargetModelOf(const ConversionOptions& options) {
    if (options.bidiVisualOrder || options.reverseWords) {
        return TargetModel::LeftToRight;
    }
    // The table conversion keeps the text's order; the layout puts each run's letters in
    // visual order, which reversing the letters turns back.
    const bool logical = options.conversionMode == ConversionMode::TableOnly
                             ? !options.reverseLetters
                             : options.reverseLetters;
    return logical ? TargetModel::BidiOrder : TargetModel::LeftToRight;
}

ProperLayout ProperLayoutOf(const ConversionOptions& options) {
    ProperLayout layout;
    layout.rightToLeft = (options.embedding & 1) != 0;
    layout.digits = options.digitMode;
    layout.ligatures = !options.keepJoinedLetters;
    return layout;
}

struct LineDrawer::Impl {
    LibraryPtr library;
    BlobPtr blob;  // keeps the font data FreeType reads
    FacePtr face;
    hb_font_t* hbFont = nullptr;
    BufferPtr buffer{hb_buffer_create()};
    Owned<UBiDi> bidi{ubidi_open()};       // of the line laid out
    Owned<UBiDi> orderBidi{ubidi_open()};  // of the order a target that orders text gives
    int ascent = 0;
    int descent = 0;
    DrawingBands bands;
    // By glyph id and offset across a pixel, rendered when first used.
    std::vector<std::array<std::unique_ptr<GlyphImage>, kPhases>> glyphs;
    // The same glyphs at kLikenessPixelsPerEm, where their shapes are compared.
    FT_Size drawingSize = nullptr;
    FT_Size likenessSize = nullptr;
    std::vector<std::unique_ptr<GlyphImage>> likenessGlyphs;
    std::vector<std::uint32_t> bmpGlyphs;  // cmap of the BMP, filled as asked

    std::uint32_t CmapGlyph(char32_t c) {
        if (c < 0x10000) {
            if (bmpGlyphs.empty()) {
                bmpGlyphs.assign(0x10000, kUnknownGlyph);
            }
            std::uint32_t& glyph = bmpGlyphs[c];
            if (glyph == kUnknownGlyph) {
                glyph = FT_Get_Char_Index(face.get(), c);
            }
            return glyph;
        }
        return FT_Get_Char_Index(face.get(), c);
    }

    const GlyphImage& Glyph(std::uint32_t id, int phase = 0) {
        if (id >= glyphs.size()) {
            id = 0;
        }
        std::unique_ptr<GlyphImage>& image = glyphs[id][static_cast<std::size_t>(phase)];
        if (!image) {
            image = std::make_unique<GlyphImage>();
            Render(id, phase, *image);
        }
        return *image;
    }

    void Render(std::uint32_t id, int phase, GlyphImage& image) {
        if (FT_Load_Glyph(face.get(), id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            return;
        }
        FT_GlyphSlot slot = face->glyph;
        image.advance = static_cast<std::int32_t>((slot->linearHoriAdvance + 512) >> 10);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Translate(&slot->outline, phase * (64 / kPhases), 0);
        }
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        image.left = slot->bitmap_left;
        image.top = -slot->bitmap_top;
        image.width = static_cast<int>(bitmap.width);
        image.rows = static_cast<int>(bitmap.rows);
        image.pixels.assign(std::size_t(image.width) * image.rows, 0);
        const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
        for (int y = 0; y < image.rows; ++y) {
            const unsigned char* row = bitmap.pitch < 0
                                           ? bitmap.buffer + std::size_t(image.rows - 1 - y) * pitch
                                           : bitmap.buffer + std::size_t(y) * pitch;
            for (int x = 0; x < image.width; ++x) {
                std::uint8_t value = 0;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    value = row[x];
                } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    value = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                }
                image.pixels[std::size_t(y) * image.width + x] = value;
            }
        }
        image.words = (image.width + 63) / 64;
        image.bits.assign(std::size_t(image.words) * image.rows, 0);
        for (int y = 0; y < image.rows; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (image.pixels[std::size_t(y) * image.width + x] >= kInkThreshold) {
                    ++image.inkPixels;
                    image.bits[std::size_t(y) * image.words + x / 64] |= std::uint64_t(1)
                                                                         << (x % 64);
                    image.ink = Union(image.ink, {image.left + x, image.top + y, image.left + x + 1,
                                                  image.top + y + 1});
                }
            }
        }
        return;
    }
    const GlyphImage& LikenessGlyph(std::uint32_t id) {
        if (id >= likenessGlyphs.size()) {
            id = 0;
        }
        std::unique_ptr<GlyphImage>& image = likenessGlyphs[id];
        if (!image) {
            image = std::make_unique<GlyphImage>();
            FT_Activate_Size(likenessSize);
            Render(id, 0, *image);
            FT_Activate_Size(drawingSize);
        }
        return *image;
    }

    // How alike two glyphs look, 0 to 1: the match of their pictures at
    // kLikenessPixelsPerEm, whatever the size drawn, so that small sizes forgive nothing.
    std::unordered_map<std::uint64_t, float> likenesses;

    double Likeness(std::uint32_t g, std::uint32_t h) {
        if (g == h) {
            return 1.0;
        }
        const std::uint64_t key = std::uint64_t(std::min(g, h)) << 32 | std::max(g, h);
        if (const auto it = likenesses.find(key); it != likenesses.end()) {
            return it->second;
        }
        const double likeness = SharedInk(PictureOf({{&LikenessGlyph(g), 0, 0}}),
                                          PictureOf({{&LikenessGlyph(h), 0, 0}}));
        if (likenesses.size() > 100000) {
            likenesses.clear();
        }
        likenesses.emplace(key, static_cast<float>(likeness));
        return likeness;
    }

    std::size_t BatchGlyphs() const {
        return bands.banded ? std::max<std::size_t>(bands.batchGlyphs, 1) : SIZE_MAX;
    }
    std::size_t WordUnits() const {
        return bands.banded ? std::max<std::size_t>(bands.wordUnits, 2) : SIZE_MAX;
    }

    // A long line's arrays go with it.
    void LetGoOfLongLine() {
        bidi.reset(ubidi_open());
        buffer.reset(hb_buffer_create());
    }

    struct ShapedGlyph {
        std::uint32_t glyph;
        std::int32_t x;  // from the word's start, 64 units per pixel
        int y;           // whole pixels
    };
    struct ShapedWord {
        std::vector<ShapedGlyph> glyphs;
        std::int32_t advance = 0;  // 64 units per pixel
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view key) const {
            return std::hash<std::u16string_view>{}(key);
        }
    };
    // Words shaped so far: a text repeats its words, and the preview is drawn again after
    // every change of the text.
    std::unordered_map<std::u16string, ShapedWord, KeyHash, std::equal_to<>> words;
    std::size_t wordsUnits = 0;
    std::u16string key;
    static constexpr std::size_t kMaxWords = 20000;
    static constexpr std::size_t kMaxWordsUnits = std::size_t(1) << 22;

    // Shapes text[from, to), the rest of `text` its context, in `script` when one is given.
    void ShapeInBuffer(std::u16string_view text, std::size_t from, std::size_t to, bool rightToLeft,
                       bool ligatures, hb_script_t script) {
        static const hb_feature_t kNoLigatures[] = {
            {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        };
        hb_buffer_t* b = buffer.get();
        hb_buffer_clear_contents(b);
        hb_buffer_add_utf16(b, reinterpret_cast<const std::uint16_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned>(from),
                            static_cast<int>(to - from));
        if (script != HB_SCRIPT_INVALID) {
            hb_buffer_set_script(b, script);
        }
        hb_buffer_guess_segment_properties(b);
        hb_buffer_set_direction(b, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_flags(b, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        hb_shape(hbFont, b, ligatures ? nullptr : kNoLigatures,
                 ligatures ? 0 : unsigned(std::size(kNoLigatures)));
    }

    const ShapedWord& Shape(std::u16string_view word, bool rightToLeft, bool ligatures) {
        key.assign(1, static_cast<char16_t>((rightToLeft ? 1 : 0) | (ligatures ? 2 : 0)));
        key += word;
        if (const auto it = words.find(std::u16string_view(key)); it != words.end()) {
            return it->second;
        }
        if (words.size() >= kMaxWords || wordsUnits + key.size() > kMaxWordsUnits) {
            words.clear();
            wordsUnits = 0;
        }
        ShapeInBuffer(word, 0, word.size(), rightToLeft, ligatures, HB_SCRIPT_INVALID);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
        ShapedWord shaped;
        shaped.glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            shaped.glyphs.push_back({infos[i].codepoint, shaped.advance + positions[i].x_offset,
                                     -Round64(positions[i].y_offset)});
            shaped.advance += positions[i].x_advance;
        }
        wordsUnits += key.size();
        return words.emplace(key, std::move(shaped)).first->second;
    }

    // Places the next piece of a long word's part [from, to) not placed yet: the piece at
    // its left as drawn, which is its end in a right-to-left word. The piece is cut where
    // HarfBuzz says that shaping both sides apart gives what shaping them together gives,
    // in the half of the shaped text away from its open end, so that the text beyond that
    // end cannot matter; without such a place a longer text is shaped. Returns where the
    // piece was cut: the new `to` of a right-to-left word, else the new `from`.
    std::size_t PlacePiece(std::u16string_view word, std::size_t from, std::size_t to,
                           bool rightToLeft, bool ligatures, hb_script_t script, std::int64_t& pen,
                           std::vector<DrawnGlyph>& out) {
        for (std::size_t units = WordUnits();; units *= 2) {
            const bool whole = to - from <= units;
            const std::size_t start = whole || !rightToLeft ? from : to - units;
            const std::size_t end = whole || rightToLeft ? to : from + units;
            ShapeInBuffer(word, start, end, rightToLeft, ligatures, script);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
            const hb_glyph_position_t* positions =
                hb_buffer_get_glyph_positions(buffer.get(), &count);
            unsigned taken = count;
            std::size_t cut = rightToLeft ? start : end;
            if (!whole) {
                bool found = false;
                // Clusters come in the order drawn: falling in a right-to-left word.
                for (unsigned g = 0; g < count;) {
                    const unsigned cluster = infos[g].cluster;
                    unsigned next = g;
                    bool safe = true;
                    for (; next < count && infos[next].cluster == cluster; ++next) {
                        safe = safe && (hb_glyph_info_get_glyph_flags(&infos[next]) &
                                        HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0;
                    }
                    if (rightToLeft ? cluster < to - units / 2 : cluster > from + units / 2) {
                        break;
                    }
                    if (safe && cluster > start) {
                        found = true;
                        cut = cluster;
                        taken = rightToLeft ? next : g;
                    }
                    g = next;
                }
                if (!found) {
                    continue;
                }
            }
            for (unsigned g = 0; g < taken; ++g) {
                out.push_back({infos[g].codepoint, -Round64(positions[g].y_offset),
                               pen + positions[g].x_offset});
                pen += positions[g].x_advance;
            }
            return cut;
        }
    }

    // The glyphs of a drawing in the order drawn, made batch by batch, and made again from
    // the start as often as asked.
    class Placement {
      public:
        virtual ~Placement() = default;
        // Appends glyphs to `out` until it holds `most` or none are left; false when none
        // were left.
        virtual bool Next(std::vector<DrawnGlyph>& out, std::size_t most) = 0;
        virtual void Restart() = 0;
        // Where the pen is, 64 units per pixel; after the last batch, where it ends.
        std::int64_t Pen() const { return pen_; }

      protected:
        std::int64_t pen_ = 0;
    };

    // A program that does not shape: each code point's glyph at the pen, the pen moved by
    // the glyph's own advance.
    class TargetPlacement final : public Placement {
      public:
        TargetPlacement(Impl& d, std::u16string_view line, TargetModel model) : d_(d), line_(line) {
            if (model != TargetModel::BidiOrder || line.empty()) {
                return;
            }
            // The paragraph's direction from its first strong letter, as such programs take
            // it; a mark stays after its letter, where the pen draws it.
            UErrorCode status = U_ZERO_ERROR;
            ubidi_setPara(d.orderBidi.get(), reinterpret_cast<const UChar*>(line.data()),
                          static_cast<int32_t>(line.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
            reordered_.resize(line.size());
            const int32_t length =
                ubidi_writeReordered(d.orderBidi.get(), reinterpret_cast<UChar*>(reordered_.data()),
                                     static_cast<int32_t>(reordered_.size()),
                                     UBIDI_DO_MIRRORING | UBIDI_KEEP_BASE_COMBINING, &status);
            if (U_SUCCESS(status)) {
                reordered_.resize(static_cast<std::size_t>(length));
                line_ = reordered_;
            } else {
                reordered_ = std::u16string();
            }
            if (line.size() > kLongLine) {
                d.orderBidi.reset(ubidi_open());
            }
        }

        bool Next(std::vector<DrawnGlyph>& out, std::size_t most) override {
            if (next_ >= line_.size()) {
                return false;
            }
            std::size_t units = 1;
            for (; next_ < line_.size() && out.size() < most; next_ += units) {
                const std::uint32_t glyph = d_.CmapGlyph(DecodeUtf16At(line_, next_, units));
                out.push_back({glyph, 0, pen_});
                pen_ += d_.Glyph(glyph).advance;
            }
            return true;
        }

        void Restart() override {
            next_ = 0;
            pen_ = 0;
        }

      private:
        Impl& d_;
        std::u16string_view line_;
        std::u16string reordered_;
        std::size_t next_ = 0;
    };

    // The line laid out properly: the bidi algorithm's runs in visual order, each word and
    // each run of spaces shaped on its own (a space joins no letter, so the pieces draw as
    // the whole run would), a long word in pieces.
    class LaidOutPlacement final : public Placement {
      public:
        LaidOutPlacement(Impl& d, std::u16string_view line, const ProperLayout& layout)
            : d_(d), text_(line), ligatures_(layout.ligatures), long_(line.size() > kLongLine) {
            if (line.empty()) {
                return;
            }
            UErrorCode status = U_ZERO_ERROR;
            ubidi_setPara(d.bidi.get(), reinterpret_cast<const UChar*>(line.data()),
                          static_cast<int32_t>(line.size()), layout.rightToLeft ? 1 : 0, nullptr,
                          &status);
            if (U_FAILURE(status)) {
                return;
            }
            if (std::any_of(line.begin(), line.end(), IsEuropeanDigit)) {
                // Digits as the options shape them, in the text handed to the shaper only.
                shaping_.assign(line);
                bool arabicBefore = layout.rightToLeft;
                for (char16_t& c : shaping_) {
                    const UCharDirection direction = u_charDirection(c);
                    if (direction == U_LEFT_TO_RIGHT) {
                        arabicBefore = false;
                    } else if (direction == U_RIGHT_TO_LEFT ||
                               direction == U_RIGHT_TO_LEFT_ARABIC) {
                        arabicBefore = true;
                    }
                    if (IsEuropeanDigit(c) &&
                        (layout.digits == DigitMode::ArabicDigits ||
                         (layout.digits == DigitMode::ContextDigits && arabicBefore))) {
                        c = static_cast<char16_t>(c - u'0' + 0x0660);
                    }
                }
                text_ = shaping_;
            }
            const int32_t runs = ubidi_countRuns(d.bidi.get(), &status);
            if (U_FAILURE(status)) {
                return;
            }
            runs_.reserve(static_cast<std::size_t>(runs));
            for (int32_t r = 0; r < runs; ++r) {
                int32_t start = 0;
                int32_t length = 0;
                const bool rightToLeft =
                    ubidi_getVisualRun(d.bidi.get(), r, &start, &length) == UBIDI_RTL;
                runs_.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(length),
                                 rightToLeft});
            }
            // The runs are all the drawing needs of the bidi algorithm's arrays.
            if (long_) {
                d.LetGoOfLongLine();
            }
        }

        ~LaidOutPlacement() override {
            if (long_) {
                d_.LetGoOfLongLine();
            }
        }

        bool Next(std::vector<DrawnGlyph>& out, std::size_t most) override {
            if (Ended()) {
                return false;
            }
            while (out.size() < most && !Ended()) {
                if (pieceFrom_ < pieceTo_) {
                    PlaceNextPiece(out);
                } else if (!inRun_) {
                    const VisualRun& run = runs_[run_++];
                    rightToLeft_ = run.rightToLeft;
                    first_ = run.start;
                    last_ = run.start + run.length;
                    cursor_ = rightToLeft_ ? last_ : first_;
                    inRun_ = true;
                } else if (cursor_ == (rightToLeft_ ? first_ : last_)) {
                    inRun_ = false;
                } else {
                    PlaceWord(out);
                }
            }
            return true;
        }

        void Restart() override {
            run_ = 0;
            inRun_ = false;
            pieceFrom_ = pieceTo_ = 0;
            pen_ = 0;
        }

      private:
        bool Ended() const { return pieceFrom_ == pieceTo_ && !inRun_ && run_ >= runs_.size(); }
        bool IsSpace(std::size_t i) const { return text_[i] == u' '; }

        void PlaceWord(std::vector<DrawnGlyph>& out) {
            std::size_t begin = cursor_;
            std::size_t end = cursor_;
            if (rightToLeft_) {
                begin = end - 1;
                while (begin > first_ && IsSpace(begin - 1) == IsSpace(end - 1)) {
                    --begin;
                }
                cursor_ = begin;
            } else {
                end = begin + 1;
                while (end < last_ && IsSpace(end) == IsSpace(begin)) {
                    ++end;
                }
                cursor_ = end;
            }
            const std::u16string_view word = text_.substr(begin, end - begin);
            if (word.size() > d_.WordUnits()) {
                wordStart_ = begin;
                wordLength_ = word.size();
                pieceFrom_ = begin;
                pieceTo_ = end;
                script_ = GuessedScript(word);
                return;
            }
            const ShapedWord& shaped = d_.Shape(word, rightToLeft_, ligatures_);
            for (const ShapedGlyph& glyph : shaped.glyphs) {
                out.push_back({glyph.glyph, glyph.y, pen_ + glyph.x});
            }
            pen_ += shaped.advance;
        }

        void PlaceNextPiece(std::vector<DrawnGlyph>& out) {
            const std::size_t cut =
                wordStart_ + d_.PlacePiece(text_.substr(wordStart_, wordLength_),
                                           pieceFrom_ - wordStart_, pieceTo_ - wordStart_,
                                           rightToLeft_, ligatures_, script_, pen_, out);
            (rightToLeft_ ? pieceTo_ : pieceFrom_) = cut;
        }

        Impl& d_;
        std::u16string_view text_;
        std::u16string shaping_;
        bool ligatures_;
        bool long_;
        struct VisualRun {
            std::size_t start;
            std::size_t length;
            bool rightToLeft;
        };
        std::vector<VisualRun> runs_;  // in visual order
        std::size_t run_ = 0;          // the next one
        bool inRun_ = false;
        bool rightToLeft_ = false;
        std::size_t first_ = 0;  // the run's
        std::size_t last_ = 0;
        std::size_t cursor_ = 0;  // where the run's next word ends (right to left) or starts
        // Of a long word: where it starts, and the part not placed yet.
        std::size_t wordStart_ = 0;
        std::size_t wordLength_ = 0;
        std::size_t pieceFrom_ = 0;
        std::size_t pieceTo_ = 0;
        hb_script_t script_ = HB_SCRIPT_INVALID;
    };

    // A drawing's glyphs batch after batch, as the match reads them.
    class GlyphBatches {
      public:
        virtual ~GlyphBatches() = default;
        // The next batch in the order drawn; false after the last. Rewind starts again.
        virtual bool Next(std::span<const DrawnGlyph>& batch) = 0;
        virtual void Rewind() = 0;

        // The least origin of the inked glyphs in batch `batch` and in those after it.
        std::int64_t LeastFrom(std::size_t batch) const {
            return batch < leastFrom_.size() ? leastFrom_[batch] : INT64_MAX;
        }
        std::int64_t InkSum() const { return inkSum_; }
        std::size_t Inked() const { return inked_; }

      protected:
        void Count(Impl& d, std::span<const DrawnGlyph> batch) {
            std::int64_t least = INT64_MAX;
            for (const DrawnGlyph& g : batch) {
                if (const int ink = d.Glyph(g.glyph).inkPixels; ink > 0) {
                    least = std::min(least, g.x);
                    inkSum_ += ink;
                    ++inked_;
                }
            }
            leastFrom_.push_back(least);
        }
        void Counted() {
            for (std::size_t i = leastFrom_.size(); i > 1; --i) {
                leastFrom_[i - 2] = std::min(leastFrom_[i - 2], leastFrom_[i - 1]);
            }
        }

      private:
        std::vector<std::int64_t> leastFrom_;
        std::int64_t inkSum_ = 0;
        std::size_t inked_ = 0;
    };

    // The glyphs a drawing holds.
    class StoredBatches final : public GlyphBatches {
      public:
        StoredBatches(Impl& d, const std::vector<DrawnGlyph>& glyphs)
            : glyphs_(glyphs), size_(d.BatchGlyphs()) {
            for (std::size_t from = 0; from < glyphs.size(); from += size_) {
                Count(d, Batch(from));
            }
            Counted();
        }
        bool Next(std::span<const DrawnGlyph>& batch) override {
            if (next_ >= glyphs_.size()) {
                return false;
            }
            batch = Batch(next_);
            next_ += batch.size();
            return true;
        }
        void Rewind() override { next_ = 0; }

      private:
        std::span<const DrawnGlyph> Batch(std::size_t from) const {
            return std::span<const DrawnGlyph>(glyphs_).subspan(
                from, std::min(size_, glyphs_.size() - from));
        }
        const std::vector<DrawnGlyph>& glyphs_;
        std::size_t size_;
        std::size_t next_ = 0;
    };

    // A drawing made in two passes over its glyphs, batch by batch: the first finds its
    // extent, ink box and advance; the second, as the match reads it, draws the pixels of
    // the line's right end.
    class BandedDrawing final : public GlyphBatches {
      public:
        BandedDrawing(Impl& d, Placement& placement, Coverage coverage, bool keepGlyphs)
            : d_(d), placement_(placement), coverage_(coverage), keepGlyphs_(keepGlyphs) {
            LineDrawing& drawing = drawing_;
            PixelBox bitmaps;
            std::vector<DrawnGlyph> batch;
            std::size_t glyphCount = 0;
            while (placement.Next(batch, d.BatchGlyphs())) {
                int right = INT_MIN;
                for (const DrawnGlyph& p : batch) {
                    const PixelPlace place = PlaceOf(p.x);
                    const GlyphImage& image = d.Glyph(p.glyph, place.phase);
                    drawing.ink = Union(drawing.ink, Moved(image.ink, place.x, p.y));
                    if (coverage != Coverage::None && image.width > 0 && image.rows > 0) {
                        bitmaps = Union(bitmaps, {place.x + image.left, p.y + image.top,
                                                  place.x + image.left + image.width,
                                                  p.y + image.top + image.rows});
                    }
                    right = std::max(right, place.x + image.left + image.width);
                }
                Count(d, batch);
                rights_.push_back(right);
                glyphCount += batch.size();
                if (rights_.size() == 1) {
                    first_.swap(batch);
                }
                batch.clear();
            }
            Counted();
            batches_ = rights_.size();
            if (batches_ > 1) {
                first_ = std::vector<DrawnGlyph>();
            }
            drawing.glyphCount = static_cast<int>(glyphCount);
            drawing.advance = Round64(placement.Pen());
            PixelBox frame{std::min(0, drawing.advance), -d.ascent, std::max(0, drawing.advance),
                           d.descent};
            frame = Union(Union(frame, bitmaps), drawing.ink);
            if (frame.Empty()) {
                frame.bottom = frame.top + 1;
                frame.right = frame.left + 1;
            }
            // Of a long line, the pixels at its right end only.
            keepFrom_ = frame.right - kMaxDrawnWidth;
            frame.left = std::max(frame.left, keepFrom_);
            drawing.frame = frame;
            if (!drawing.ink.Empty()) {
                const PixelBox& ink = drawing.ink;
                drawing.bitsBox = {std::max(ink.left, keepFrom_) - 1, ink.top - 1, ink.right + 1,
                                   ink.bottom + 1};
            }
            const PixelBox& box = drawing.bitsBox;
            drawing.wordsPerRow = (box.Width() + 63) / 64;
            drawing.inkBits.assign(std::size_t(drawing.wordsPerRow) * box.Height(), 0);
            if (coverage == Coverage::Pixels) {
                drawing.coverage.assign(std::size_t(frame.Width()) * frame.Height(), 0);
            }
        }

        const PixelBox& Ink() const { return drawing_.ink; }

        bool Next(std::span<const DrawnGlyph>& batch) override {
            if (next_ >= batches_) {
                return false;
            }
            if (batches_ == 1) {
                batch = first_;
            } else {
                if (next_ == 0) {
                    placement_.Restart();
                }
                made_.clear();
                placement_.Next(made_, d_.BatchGlyphs());
                batch = made_;
            }
            if (next_ == painted_) {
                Paint(batch, rights_[next_]);
                if (keepGlyphs_) {
                    drawing_.glyphs.insert(drawing_.glyphs.end(), batch.begin(), batch.end());
                }
                ++painted_;
            }
            ++next_;
            return true;
        }

        void Rewind() override { next_ = 0; }

        // The drawing, once every batch is drawn.
        LineDrawing Finish() {
            std::span<const DrawnGlyph> batch;
            while (painted_ < batches_ && Next(batch)) {
            }
            drawing_.inkPixels = static_cast<int>(CountBits(drawing_.inkBits));
            return std::move(drawing_);
        }

      private:
        // Draws the glyphs of a batch that reach the kept pixels; `right` is where the
        // batch's pictures end.
        void Paint(std::span<const DrawnGlyph> batch, int right) {
            if (right <= keepFrom_) {
                return;
            }
            LineDrawing& drawing = drawing_;
            const PixelBox& frame = drawing.frame;
            const PixelBox& box = drawing.bitsBox;
            for (const DrawnGlyph& p : batch) {
                const PixelPlace place = PlaceOf(p.x);
                const GlyphImage& image = d_.Glyph(p.glyph, place.phase);
                const int left = place.x + image.left;
                const int top = p.y + image.top;
                if (left + image.width <= keepFrom_) {
                    continue;
                }
                if (!image.ink.Empty()) {
                    // Only the rows with ink: the others hold no bit.
                    const int shift = left - box.left;
                    for (int y = image.ink.top - image.top; y < image.ink.bottom - image.top; ++y) {
                        std::uint64_t* bits = drawing.inkBits.data() +
                                              std::size_t(top + y - box.top) * drawing.wordsPerRow;
                        const std::uint64_t* glyphBits =
                            image.bits.data() + std::size_t(y) * image.words;
                        for (int w = 0; w < image.words; ++w) {
                            OrWord(bits, drawing.wordsPerRow, glyphBits[w], shift + 64 * w);
                        }
                    }
                }
                if (coverage_ != Coverage::Pixels) {
                    continue;
                }
                for (int y = 0; y < image.rows; ++y) {
                    std::uint8_t* out =
                        drawing.coverage.data() + std::size_t(top + y - frame.top) * frame.Width();
                    const std::uint8_t* in = image.pixels.data() + std::size_t(y) * image.width;
                    for (int x = std::max(0, frame.left - left); x < image.width; ++x) {
                        out[left - frame.left + x] = std::max(out[left - frame.left + x], in[x]);
                    }
                }
            }
        }

        Impl& d_;
        Placement& placement_;
        Coverage coverage_;
        bool keepGlyphs_;
        LineDrawing drawing_;
        std::vector<int> rights_;  // of each batch
        std::size_t batches_ = 0;
        std::vector<DrawnGlyph> first_;  // the only batch of a line that has one
        std::vector<DrawnGlyph> made_;
        std::size_t next_ = 0;
        std::size_t painted_ = 0;
        int keepFrom_ = 0;
    };

    // The inked glyphs of a drawing in the order of their origins, left to right, those at
    // one place in the order drawn; made as they are asked for, and held from the first one
    // still wanted.
    class SortedInk {
      public:
        SortedInk(Impl& d, GlyphBatches& batches) : d_(d), batches_(batches) {}

        InkedGlyph& operator[](std::size_t index) { return held_[index - base_]; }
        std::size_t First() const { return base_ + gone_; }
        std::size_t End() const { return base_ + held_.size(); }

        // Makes glyphs until every one whose origin is at or left of `x` is held.
        void MakeThrough(std::int64_t x) {
            while (batches_.LeastFrom(batch_) <= x && MakeBatch()) {
            }
        }
        // Makes glyphs until glyph `index` is held; false when there are not so many.
        bool Make(std::size_t index) {
            while (End() <= index) {
                if (!MakeBatch()) {
                    return false;
                }
            }
            return true;
        }
        // The first glyph held whose origin is at or right of `x`.
        std::size_t FirstFrom(std::int64_t x) const {
            return base_ +
                   std::size_t(std::lower_bound(
                                   held_.begin() + std::ptrdiff_t(gone_), held_.end(), x,
                                   [](const InkedGlyph& g, std::int64_t at) { return g.x < at; }) -
                               held_.begin());
        }
        // Whether a glyph let go had its origin at or right of `x`.
        bool LetGoFrom(std::int64_t x) const { return letGo_ && lastLetGo_ >= x; }

        void LetGo(std::size_t before) {
            while (First() < before && First() < End()) {
                lastLetGo_ = held_[gone_++].x;
                letGo_ = true;
            }
            if (gone_ > 4096 && 2 * gone_ > held_.size()) {
                held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(gone_));
                base_ += gone_;
                gone_ = 0;
            }
        }

      private:
        bool MakeBatch() {
            std::span<const DrawnGlyph> batch;
            if (!batches_.Next(batch)) {
                return false;
            }
            fresh_.clear();
            for (const DrawnGlyph& g : batch) {
                if (const int ink = d_.Glyph(g.glyph).inkPixels; ink > 0) {
                    fresh_.push_back({g.x, g.y, g.glyph, ink, {}});
                }
            }
            std::stable_sort(fresh_.begin(), fresh_.end(), OriginBefore);
            merged_.clear();
            std::merge(waiting_.begin(), waiting_.end(), fresh_.begin(), fresh_.end(),
                       std::back_inserter(merged_), OriginBefore);
            waiting_.swap(merged_);
            // What no later batch can come before.
            const std::int64_t least = batches_.LeastFrom(++batch_);
            const auto ready =
                std::upper_bound(waiting_.begin(), waiting_.end(), least,
                                 [](std::int64_t at, const InkedGlyph& g) { return at < g.x; });
            held_.insert(held_.end(), waiting_.begin(), ready);
            waiting_.erase(waiting_.begin(), ready);
            return true;
        }

        Impl& d_;
        GlyphBatches& batches_;
        std::size_t batch_ = 0;  // the next one
        std::vector<InkedGlyph> held_;
        std::size_t base_ = 0;  // the index of held_[0]
        std::size_t gone_ = 0;  // held_'s first glyphs let go
        bool letGo_ = false;
        std::int64_t lastLetGo_ = 0;
        std::vector<InkedGlyph> waiting_;  // made, but a later batch may come before them
        std::vector<InkedGlyph> fresh_;
        std::vector<InkedGlyph> merged_;
    };

    class GlyphMatch;
    InkAgreement Match(GlyphBatches& a, GlyphBatches& b, const PixelBox& inkA, const PixelBox& inkB,
                       double pixelsPerEm);
};

// The glyph match of this file's header, for B first placed at each of three places at
// once, made as the glyphs are made: those of A one after another, those of B from a little
// behind the place the match has come to. Each placement goes through A:
//  - A glyph of A agrees with the best-looking glyph of B near where the last pair puts it;
//    failing that, the next glyph of B that looks the same, among the few after the last
//    one taken, is found out of its place and moves B's place.
//  - Between two agreeing pairs, the few glyphs of A and of B that agree with none are
//    compared as pictures (a gap); a gap waits until no later glyph of A can take its glyphs
//    of B.
// When a glyph already let go or taken as settled is wanted after all (the bands were too
// narrow for this text), Run gives nothing, and the match is made again with everything held
// (`whole`), where nothing is let go and every gap waits until the end.
class LineDrawer::Impl::GlyphMatch {
  public:
    GlyphMatch(Impl& d, GlyphBatches& a, GlyphBatches& b, const std::int64_t (&starts)[3],
               std::int64_t tolerance, double pixelsPerEm, bool whole)
        : d_(d),
          a_(d, a),
          b_(d, b),
          countB_(b.Inked()),
          tolerance_(tolerance),
          margin_(std::int64_t(64) * d.bands.marginPixels),
          scale_(kLikenessPixelsPerEm / std::max(pixelsPerEm, 1.0)),
          whole_(whole) {
        for (int k = 0; k < 3; ++k) {
            sweeps_[k].shift = sweeps_[k].anchorShift = starts[k];
        }
    }

    std::optional<double> Run() {
        std::size_t countA = 0;
        for (; a_.Make(countA); ++countA) {
            const InkedGlyph glyph = a_[countA];
            for (int k = 0; k < 3; ++k) {
                if (!Step(k, countA, glyph)) {
                    return std::nullopt;
                }
            }
            if (!whole_ && (countA + 1) % kSettleEvery == 0 && !Settle(countA + 1)) {
                return std::nullopt;
            }
        }
        double best = 0;
        for (int k = 0; k < 3; ++k) {
            Sweep& s = sweeps_[k];
            if (s.pairShift) {
                Waits(s, countA, countB_, *s.pairShift);
            }
            for (; !s.gaps.empty(); s.gaps.pop_front()) {
                if (!Evaluate(k, s.gaps.front())) {
                    return std::nullopt;
                }
            }
            best = std::max(best, s.agreeing + s.gapsAgreeing);
        }
        return best;
    }

  private:
    static constexpr std::ptrdiff_t kLookAhead = 6;
    static constexpr std::size_t kMostGlyphs = 8;  // of a gap's glyphs on either side
    static constexpr std::size_t kSettleEvery = 256;

    struct Gap {
        std::size_t fromA;
        std::size_t toA;
        std::size_t fromB;
        std::size_t toB;
        std::int64_t shift;  // of the pair before
    };

    struct Sweep {
        // Where the last agreeing pair puts B against A, and where the last glyph found puts
        // it, which differs after a glyph found out of its place.
        std::int64_t shift = 0;
        std::int64_t anchorShift = 0;
        std::ptrdiff_t last = -1;  // the last glyph of B taken
        double agreeing = 0;
        double gapsAgreeing = 0;
        // The gap after the last pair.
        std::size_t fromA = 0;
        std::size_t fromB = 0;
        std::optional<std::int64_t> pairShift;  // of the last pair
        std::deque<Gap> gaps;                   // waiting
        // Glyphs of B before this one are taken or not for good.
        std::size_t settled = 0;
        // The untaken glyphs of B from fromB up to `counted` that are settled: past
        // kMostGlyphs, no gap from fromB can count.
        std::size_t counted = 0;
        std::size_t untaken = 0;
    };

    bool GapFull(const Sweep& s) const { return s.untaken > kMostGlyphs; }

    // The best-looking glyph of B near `where` that looks the same as `glyph` and is not
    // yet taken: better than `bestLikeness`, which it raises. False when glyphs that could
    // be near were let go.
    bool Near(int k, const InkedGlyph& glyph, std::int64_t where, double& bestLikeness,
              std::ptrdiff_t& best) {
        const std::int64_t low = where - tolerance_;
        const std::int64_t high = where + tolerance_;
        b_.MakeThrough(high);
        if (b_.LetGoFrom(low)) {
            return false;
        }
        for (std::size_t index = b_.FirstFrom(low); index < b_.End() && b_[index].x <= high;
             ++index) {
            const InkedGlyph& other = b_[index];
            if (other.taken[k] == 1 || std::abs(other.y - glyph.y) * 64 > tolerance_) {
                continue;
            }
            const double likeness = d_.Likeness(glyph.glyph, other.glyph);
            if (likeness >= kAlike && likeness > bestLikeness) {
                best = std::ptrdiff_t(index);
                bestLikeness = likeness;
            }
        }
        return true;
    }

    bool Step(int k, std::size_t i, const InkedGlyph& glyph) {
        Sweep& s = sweeps_[k];
        double likeness = 0;
        std::ptrdiff_t best = -1;
        if (!Near(k, glyph, glyph.x + s.shift, likeness, best)) {
            return false;
        }
        if (best < 0 && s.anchorShift != s.shift &&
            !Near(k, glyph, glyph.x + s.anchorShift, likeness, best)) {
            return false;
        }
        if (best >= 0) {
            if (std::size_t(best) < s.settled) {
                return false;
            }
            InkedGlyph& partner = b_[std::size_t(best)];
            partner.taken[k] = 1;
            s.agreeing += likeness * (glyph.ink + partner.ink);
            s.shift = s.anchorShift = partner.x - glyph.x;
            s.last = std::max(s.last, best);
            Paired(s, i, std::size_t(best));
            return true;
        }
        const std::ptrdiff_t wanted = s.last + 1 + kLookAhead;
        b_.Make(std::size_t(wanted - 1));
        const std::ptrdiff_t end = std::min(wanted, std::ptrdiff_t(b_.End()));
        for (std::ptrdiff_t index = s.last + 1; index < end; ++index) {
            if (std::size_t(index) < b_.First()) {
                return false;
            }
            InkedGlyph& other = b_[std::size_t(index)];
            if (other.taken[k] == 0 && d_.Likeness(glyph.glyph, other.glyph) >= kAlike) {
                other.taken[k] = 2;
                s.shift = other.x - glyph.x;
                s.last = index;
                break;
            }
        }
        return true;
    }

    // Glyph i of A agrees with glyph k of B: the gap before them waits, unless it cannot
    // count.
    void Paired(Sweep& s, std::size_t i, std::size_t k) {
        const std::int64_t pairShift = s.shift;
        if (k >= s.fromB) {
            Waits(s, i, k, s.pairShift.value_or(pairShift));
            s.fromB = k + 1;
            s.counted = s.fromB;
            s.untaken = 0;
        }
        s.fromA = i + 1;
        s.pairShift = pairShift;
    }

    void Waits(Sweep& s, std::size_t toA, std::size_t toB, std::int64_t shift) {
        if (toA > s.fromA && toA - s.fromA <= kMostGlyphs && toB > s.fromB && !GapFull(s)) {
            s.gaps.push_back({s.fromA, toA, s.fromB, toB, shift});
        }
    }

    // Compares a gap's glyphs as pictures at kLikenessPixelsPerEm, as drawn, where the pair
    // before them puts B against A: a ligature drawn as its letters, or one glyph drawn in
    // two pieces, costs only what looks different.
    bool Evaluate(int k, const Gap& gap) {
        gapA_.clear();
        gapB_.clear();
        std::int64_t ink = 0;
        for (std::size_t i = gap.fromA; i < gap.toA; ++i) {
            const InkedGlyph& g = a_[i];
            gapA_.push_back({&d_.LikenessGlyph(g.glyph),
                             static_cast<int>(std::lround(g.x * scale_ / 64)),
                             static_cast<int>(std::lround(g.y * scale_))});
            ink += g.ink;
        }
        for (std::size_t index = gap.fromB; index < gap.toB && gapB_.size() <= kMostGlyphs;
             ++index) {
            if (index < b_.First() || !b_.Make(index)) {
                return false;
            }
            const InkedGlyph& g = b_[index];
            if (g.taken[k] != 1) {
                gapB_.push_back(
                    {&d_.LikenessGlyph(g.glyph),
                     static_cast<int>(std::lround(double(g.x - gap.shift) * scale_ / 64)),
                     static_cast<int>(std::lround(g.y * scale_))});
                ink += g.ink;
            }
        }
        if (gapB_.empty() || gapB_.size() > kMostGlyphs) {
            return true;
        }
        const double likeness = SharedInk(PictureOf(gapA_), PictureOf(gapB_), true);
        if (likeness >= kAlike) {
            sweeps_[k].gapsAgreeing += likeness * double(ink);
        }
        return true;
    }

    // Before glyph `next` of A: what no later glyph of A can reach is settled, the gaps
    // whose glyphs are all settled are compared, and what none will want is let go.
    bool Settle(std::size_t next) {
        if (!a_.Make(next)) {
            return true;
        }
        const std::int64_t x = a_[next].x;
        std::size_t frontA = next;
        std::size_t frontB = SIZE_MAX;
        for (int k = 0; k < 3; ++k) {
            Sweep& s = sweeps_[k];
            const std::int64_t reach = x + std::min(s.shift, s.anchorShift) - tolerance_ - margin_;
            while (s.settled < b_.End() && b_[s.settled].x < reach) {
                ++s.settled;
            }
            for (; !s.gaps.empty() && s.gaps.front().toB <= s.settled; s.gaps.pop_front()) {
                if (!Evaluate(k, s.gaps.front())) {
                    return false;
                }
            }
            for (s.counted = std::max(s.counted, s.fromB); s.counted < s.settled && !GapFull(s);
                 ++s.counted) {
                s.untaken += b_[s.counted].taken[k] != 1 ? 1 : 0;
            }
            frontB = std::min({frontB, std::size_t(s.last + 1), s.settled,
                               s.gaps.empty() ? SIZE_MAX : s.gaps.front().fromB,
                               GapFull(s) ? SIZE_MAX : s.fromB});
            frontA = std::min(frontA, s.gaps.empty() ? SIZE_MAX : s.gaps.front().fromA);
            if (next - s.fromA <= kMostGlyphs) {
                frontA = std::min(frontA, s.fromA);
            }
        }
        b_.LetGo(frontB);
        a_.LetGo(frontA);
        return true;
    }

    Impl& d_;
    SortedInk a_;
    SortedInk b_;
    std::size_t countB_;
    std::int64_t tolerance_;
    std::int64_t margin_;
    double scale_;
    bool whole_;
    Sweep sweeps_[3];
    std::vector<ImageAt> gapA_;
    std::vector<ImageAt> gapB_;
};

InkAgreement LineDrawer::Impl::Match(GlyphBatches& a, GlyphBatches& b, const PixelBox& inkA,
                                     const PixelBox& inkB, double pixelsPerEm) {
    InkAgreement agreement;
    agreement.ink = a.InkSum() + b.InkSum();
    if (a.Inked() == 0 || b.Inked() == 0) {
        return agreement;
    }
    const auto tolerance =
        static_cast<std::int32_t>(std::max(64.0, std::round(pixelsPerEm * 64 / 16)));
    const std::int64_t starts[] = {
        64 * std::int64_t(inkB.left - inkA.left), 64 * std::int64_t(inkB.right - inkA.right),
        32 * (std::int64_t(inkB.left) + inkB.right - inkA.left - inkA.right)};
    for (const bool whole : {!bands.banded, true}) {
        GlyphMatch match(*this, a, b, starts, tolerance, pixelsPerEm, whole);
        if (const std::optional<double> agreeing = match.Run()) {
            agreement.agreeing = std::min<std::int64_t>(
                agreement.ink, static_cast<std::int64_t>(std::llround(*agreeing)));
            break;
        }
        a.Rewind();
        b.Rewind();
    }
    return agreement;
}

LineDrawer::LineDrawer(std::shared_ptr<const Font> font, std::unique_ptr<Impl> impl)
    : font_(std::move(font)), impl_(std::move(impl)) {}

LineDrawer::~LineDrawer() = default;

std::unique_ptr<LineDrawer> LineDrawer::Make(std::shared_ptr<const Font> font) {
    if (!font || font->HarfBuzzFont() == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return nullptr;
    }
    impl->library.reset(library);
    impl->hbFont = font->HarfBuzzFont();
    hb_face_t* hbFace = hb_font_get_face(impl->hbFont);
    impl->blob.reset(hb_face_reference_blob(hbFace));
    unsigned size = 0;
    const char* data = hb_blob_get_data(impl->blob.get(), &size);
    FT_Face face = nullptr;
    const auto index = static_cast<FT_Long>(hb_face_get_index(hbFace));
    FT_Error error = size > 0 ? FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data),
                                                   static_cast<FT_Long>(size), index, &face)
                              : FT_New_Face(library, font->FilePath().c_str(), index, &face);
    if (error != 0) {
        return nullptr;
    }
    impl->face.reset(face);
    const auto ppem64 = static_cast<FT_F26Dot6>(std::lround(font->PixelsPerEm() * 64));
    if (FT_Set_Char_Size(face, ppem64, ppem64, 72, 72) != 0) {
        return nullptr;
    }
    impl->ascent = font->Ascent();
    impl->descent = font->Descent();
    impl->glyphs.resize(static_cast<std::size_t>(std::max<FT_Long>(face->num_glyphs, 1)));
    impl->likenessGlyphs.resize(impl->glyphs.size());
    impl->drawingSize = face->size;
    if (FT_New_Size(face, &impl->likenessSize) != 0 || FT_Activate_Size(impl->likenessSize) != 0 ||
        FT_Set_Pixel_Sizes(face, kLikenessPixelsPerEm, kLikenessPixelsPerEm) != 0 ||
        FT_Activate_Size(impl->drawingSize) != 0) {
        return nullptr;
    }
    if (!impl->buffer || !impl->bidi || !impl->orderBidi) {
        return nullptr;
    }
    return std::unique_ptr<LineDrawer>(new LineDrawer(std::move(font), std::move(impl)));
}

LineDrawing LineDrawer::DrawAsTarget(std::u16string_view line, bool withCoverage,
                                     TargetModel model) {
    Impl::TargetPlacement placement(*impl_, line, model);
    return Impl::BandedDrawing(*impl_, placement, withCoverage ? Coverage::Pixels : Coverage::None,
                               true)
        .Finish();
}

LineDrawing LineDrawer::DrawLaidOut(std::u16string_view line, const ProperLayout& layout,
                                    bool withCoverage) {
    Impl::LaidOutPlacement placement(*impl_, line, layout);
    return Impl::BandedDrawing(*impl_, placement, withCoverage ? Coverage::Pixels : Coverage::None,
                               true)
        .Finish();
}

LineDrawing LineDrawer::DrawAsTargetPicture(std::u16string_view line, TargetModel model,
                                            Coverage coverage) {
    Impl::TargetPlacement placement(*impl_, line, model);
    return Impl::BandedDrawing(*impl_, placement, coverage, false).Finish();
}

LineDrawing LineDrawer::DrawLaidOutPicture(std::u16string_view line, const ProperLayout& layout,
                                           Coverage coverage) {
    Impl::LaidOutPlacement placement(*impl_, line, layout);
    return Impl::BandedDrawing(*impl_, placement, coverage, false).Finish();
}

int LineDrawer::LaidOutWidth(std::u16string_view line, const ProperLayout& layout) {
    Impl::LaidOutPlacement placement(*impl_, line, layout);
    std::vector<DrawnGlyph> batch;
    while (placement.Next(batch, impl_->BatchGlyphs())) {
        batch.clear();
    }
    return Round64(placement.Pen());
}

InkAgreement LineDrawer::Compare(const LineDrawing& a, const LineDrawing& b) {
    if ((a.glyphs.empty() && a.inkPixels > 0) || (b.glyphs.empty() && b.inkPixels > 0)) {
        return CompareInk(a, b);
    }
    Impl::StoredBatches glyphsA(*impl_, a.glyphs);
    Impl::StoredBatches glyphsB(*impl_, b.glyphs);
    return impl_->Match(glyphsA, glyphsB, a.ink, b.ink, font_->PixelsPerEm());
}

InkAgreement LineDrawer::DrawAndMatch(std::u16string_view original, const ProperLayout& layout,
                                      std::u16string_view converted, TargetModel model,
                                      Coverage coverage, LineDrawing& laidOut,
                                      LineDrawing& asTarget) {
    Impl& d = *impl_;
    Impl::LaidOutPlacement placedA(d, original, layout);
    Impl::BandedDrawing a(d, placedA, coverage, false);
    Impl::TargetPlacement placedB(d, converted, model);
    Impl::BandedDrawing b(d, placedB, coverage, false);
    const InkAgreement agreement = d.Match(a, b, a.Ink(), b.Ink(), font_->PixelsPerEm());
    laidOut = a.Finish();
    asTarget = b.Finish();
    return agreement;
}

void LineDrawer::SetBands(const DrawingBands& bands) {
    impl_->bands = bands;
}

const DrawingBands& LineDrawer::Bands() const {
    return impl_->bands;
}

}  // namespace tazu
