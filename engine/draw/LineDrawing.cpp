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
#include <cmath>
#include <cstring>
#include <optional>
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
    Owned<UBiDi> bidi{ubidi_open()};
    int ascent = 0;
    int descent = 0;
    // By glyph id and offset across a pixel, rendered when first used.
    std::vector<std::array<std::unique_ptr<GlyphImage>, kPhases>> glyphs;
    // The same glyphs at kLikenessPixelsPerEm, where their shapes are compared.
    FT_Size drawingSize = nullptr;
    FT_Size likenessSize = nullptr;
    std::vector<std::unique_ptr<GlyphImage>> likenessGlyphs;
    std::vector<std::uint32_t> bmpGlyphs;  // cmap of the BMP, filled as asked
    std::vector<DrawnGlyph> placed;
    std::u16string reordered;
    std::u16string shapingText;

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

    // A glyph with ink, as the match figure sees it.
    struct InkedGlyph {
        std::int64_t x;  // 64 units per pixel
        std::int32_t y;  // whole pixels
        std::uint32_t glyph;
        int ink;
    };

    std::vector<InkedGlyph> Inked(const LineDrawing& drawing) {
        std::vector<InkedGlyph> inked;
        inked.reserve(drawing.glyphs.size());
        for (const DrawnGlyph& g : drawing.glyphs) {
            const int ink = Glyph(g.glyph).inkPixels;
            if (ink > 0) {
                inked.push_back({g.x, g.y, g.glyph, ink});
            }
        }
        std::stable_sort(inked.begin(), inked.end(),
                         [](const InkedGlyph& l, const InkedGlyph& r) { return l.x < r.x; });
        return inked;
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

    // The glyph match of this header's first comment with B first placed `start` units
    // right of A.
    double AgreeingInk(const std::vector<InkedGlyph>& a, const std::vector<InkedGlyph>& b,
                       std::int64_t start, std::int64_t tolerance, double pixelsPerEm,
                       std::vector<std::uint8_t>& taken, std::vector<std::ptrdiff_t>& partners) {
        constexpr std::ptrdiff_t kLookAhead = 6;
        taken.assign(b.size(), 0);
        partners.assign(a.size(), -1);
        double agreeing = 0;
        // Where the last agreeing pair puts B against A, and where the last glyph found puts
        // it, which differs after a glyph found out of its place.
        std::int64_t anchorShift = start;
        std::int64_t shift = start;
        std::ptrdiff_t last = -1;
        auto near = [&](const InkedGlyph& glyph, std::int64_t where, double& bestLikeness) {
            auto k = std::lower_bound(b.begin(), b.end(), where - tolerance,
                                      [](const InkedGlyph& g, std::int64_t x) { return g.x < x; });
            std::ptrdiff_t best = -1;
            for (; k != b.end() && k->x <= where + tolerance; ++k) {
                const auto index = k - b.begin();
                if (taken[std::size_t(index)] == 1 || std::abs(k->y - glyph.y) * 64 > tolerance) {
                    continue;
                }
                const double likeness = Likeness(glyph.glyph, k->glyph);
                if (likeness >= kAlike && likeness > bestLikeness) {
                    best = index;
                    bestLikeness = likeness;
                }
            }
            return best;
        };
        for (std::size_t i = 0; i < a.size(); ++i) {
            const InkedGlyph& glyph = a[i];
            double likeness = 0;
            std::ptrdiff_t best = near(glyph, glyph.x + shift, likeness);
            if (best < 0 && anchorShift != shift) {
                best = near(glyph, glyph.x + anchorShift, likeness);
            }
            if (best >= 0) {
                taken[std::size_t(best)] = 1;
                partners[i] = best;
                agreeing += likeness * (glyph.ink + b[std::size_t(best)].ink);
                shift = anchorShift = b[std::size_t(best)].x - glyph.x;
                last = std::max(last, best);
                continue;
            }
            const std::ptrdiff_t end =
                std::min<std::ptrdiff_t>(last + 1 + kLookAhead, std::ssize(b));
            for (std::ptrdiff_t index = last + 1; index < end; ++index) {
                if (taken[std::size_t(index)] == 0 &&
                    Likeness(glyph.glyph, b[std::size_t(index)].glyph) >= kAlike) {
                    taken[std::size_t(index)] = 2;
                    shift = b[std::size_t(index)].x - glyph.x;
                    last = index;
                    break;
                }
            }
        }
        return agreeing + GapsAgreeingInk(a, b, pixelsPerEm, taken, partners);
    }

    // Between two agreeing pairs, a few glyphs of A against a few of B that agree with
    // none, compared as pictures at kLikenessPixelsPerEm: a ligature drawn as its letters,
    // or one glyph drawn in two pieces, costs only what looks different.
    double GapsAgreeingInk(const std::vector<InkedGlyph>& a, const std::vector<InkedGlyph>& b,
                           double pixelsPerEm, const std::vector<std::uint8_t>& taken,
                           const std::vector<std::ptrdiff_t>& partners) {
        constexpr std::size_t kMostGlyphs = 8;
        const double scale = kLikenessPixelsPerEm / std::max(pixelsPerEm, 1.0);
        std::vector<ImageAt> gapA;
        std::vector<ImageAt> gapB;
        double agreeing = 0;
        auto compare = [&](std::size_t fromA, std::size_t toA, std::size_t fromB, std::size_t toB,
                           std::int64_t shift) {
            gapA.clear();
            gapB.clear();
            std::int64_t ink = 0;
            for (std::size_t i = fromA; i < toA && gapA.size() <= kMostGlyphs; ++i) {
                gapA.push_back({&LikenessGlyph(a[i].glyph),
                                static_cast<int>(std::lround(a[i].x * scale / 64)),
                                static_cast<int>(std::lround(a[i].y * scale))});
                ink += a[i].ink;
            }
            for (std::size_t k = fromB; k < toB && gapB.size() <= kMostGlyphs; ++k) {
                if (taken[k] != 1) {
                    gapB.push_back(
                        {&LikenessGlyph(b[k].glyph),
                         static_cast<int>(std::lround(double(b[k].x - shift) * scale / 64)),
                         static_cast<int>(std::lround(b[k].y * scale))});
                    ink += b[k].ink;
                }
            }
            if (gapA.empty() || gapB.empty() || gapA.size() > kMostGlyphs ||
                gapB.size() > kMostGlyphs) {
                return;
            }
            // As drawn, where the pair before the glyphs puts B against A.
            const double likeness = SharedInk(PictureOf(gapA), PictureOf(gapB), true);
            if (likeness >= kAlike) {
                agreeing += likeness * double(ink);
            }
        };
        std::size_t fromA = 0;
        std::size_t fromB = 0;
        std::optional<std::int64_t> shift;  // of the pair before
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (partners[i] < 0) {
                continue;
            }
            const auto k = static_cast<std::size_t>(partners[i]);
            const std::int64_t pairShift = std::int64_t(b[k].x) - a[i].x;
            if (k >= fromB) {
                compare(fromA, i, fromB, k, shift.value_or(pairShift));
                fromB = k + 1;
            }
            fromA = i + 1;
            shift = pairShift;
        }
        if (shift) {
            compare(fromA, a.size(), fromB, b.size(), *shift);
        }
        return agreeing;
    }

    InkAgreement CompareGlyphs(const LineDrawing& a, const LineDrawing& b, double pixelsPerEm) {
        const std::vector<InkedGlyph> glyphsA = Inked(a);
        const std::vector<InkedGlyph> glyphsB = Inked(b);
        InkAgreement agreement;
        for (const InkedGlyph& g : glyphsA) {
            agreement.ink += g.ink;
        }
        for (const InkedGlyph& g : glyphsB) {
            agreement.ink += g.ink;
        }
        if (glyphsA.empty() || glyphsB.empty()) {
            return agreement;
        }
        const auto tolerance =
            static_cast<std::int32_t>(std::max(64.0, std::round(pixelsPerEm * 64 / 16)));
        const std::int64_t starts[] = {
            64 * std::int64_t(b.ink.left - a.ink.left),
            64 * std::int64_t(b.ink.right - a.ink.right),
            32 * (std::int64_t(b.ink.left) + b.ink.right - a.ink.left - a.ink.right)};
        std::vector<std::uint8_t> taken;
        std::vector<std::ptrdiff_t> partners;
        double agreeing = 0;
        for (const std::int64_t start : starts) {
            agreeing = std::max(agreeing, AgreeingInk(glyphsA, glyphsB, start, tolerance,
                                                      pixelsPerEm, taken, partners));
        }
        agreement.agreeing = std::min<std::int64_t>(
            agreement.ink, static_cast<std::int64_t>(std::llround(agreeing)));
        return agreement;
    }

    // The glyphs of `placed` drawn into one picture.
    LineDrawing Finish(int advance, bool withCoverage) {
        LineDrawing drawing;
        drawing.glyphCount = static_cast<int>(placed.size());
        drawing.advance = advance;
        PixelBox frame{std::min(0, advance), -ascent, std::max(0, advance), descent};
        for (const DrawnGlyph& p : placed) {
            const PixelPlace place = PlaceOf(p.x);
            const GlyphImage& image = Glyph(p.glyph, place.phase);
            drawing.ink = Union(drawing.ink, Moved(image.ink, place.x, p.y));
            if (withCoverage && image.width > 0 && image.rows > 0) {
                frame = Union(frame,
                              {place.x + image.left, p.y + image.top,
                               place.x + image.left + image.width, p.y + image.top + image.rows});
            }
        }
        frame = Union(frame, drawing.ink);
        if (frame.Empty()) {
            frame.bottom = frame.top + 1;
            frame.right = frame.left + 1;
        }
        // Of a long line, the pixels at its right end only.
        const int keepFrom = frame.right - kMaxDrawnWidth;
        frame.left = std::max(frame.left, keepFrom);
        drawing.frame = frame;
        if (!drawing.ink.Empty()) {
            const PixelBox& ink = drawing.ink;
            drawing.bitsBox = {std::max(ink.left, keepFrom) - 1, ink.top - 1, ink.right + 1,
                               ink.bottom + 1};
        }
        const PixelBox& box = drawing.bitsBox;
        drawing.wordsPerRow = (box.Width() + 63) / 64;
        drawing.inkBits.assign(std::size_t(drawing.wordsPerRow) * box.Height(), 0);
        if (withCoverage) {
            drawing.coverage.assign(std::size_t(frame.Width()) * frame.Height(), 0);
        }
        for (const DrawnGlyph& p : placed) {
            const PixelPlace place = PlaceOf(p.x);
            const GlyphImage& image = Glyph(p.glyph, place.phase);
            const int left = place.x + image.left;
            const int top = p.y + image.top;
            if (left + image.width <= keepFrom) {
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
            for (int y = 0; withCoverage && y < image.rows; ++y) {
                const int row = top + y;
                {
                    std::uint8_t* out =
                        drawing.coverage.data() + std::size_t(row - frame.top) * frame.Width();
                    const std::uint8_t* in = image.pixels.data() + std::size_t(y) * image.width;
                    for (int x = std::max(0, frame.left - left); x < image.width; ++x) {
                        out[left - frame.left + x] = std::max(out[left - frame.left + x], in[x]);
                    }
                }
            }
        }
        drawing.inkPixels = static_cast<int>(CountBits(drawing.inkBits));
        drawing.glyphs = std::move(placed);
        placed = {};
        return drawing;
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
    std::u16string key;
    static constexpr std::size_t kMaxWords = 20000;

    const ShapedWord& Shape(std::u16string_view word, bool rightToLeft, bool ligatures) {
        key.assign(1, static_cast<char16_t>((rightToLeft ? 1 : 0) | (ligatures ? 2 : 0)));
        key += word;
        if (const auto it = words.find(std::u16string_view(key)); it != words.end()) {
            return it->second;
        }
        if (words.size() >= kMaxWords) {
            words.clear();
        }
        static const hb_feature_t kNoLigatures[] = {
            {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        };
        hb_buffer_t* b = buffer.get();
        hb_buffer_clear_contents(b);
        hb_buffer_add_utf16(b, reinterpret_cast<const std::uint16_t*>(word.data()),
                            static_cast<int>(word.size()), 0, static_cast<int>(word.size()));
        hb_buffer_guess_segment_properties(b);
        hb_buffer_set_direction(b, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_flags(b, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        hb_shape(hbFont, b, ligatures ? nullptr : kNoLigatures,
                 ligatures ? 0 : unsigned(std::size(kNoLigatures)));
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, &count);
        ShapedWord shaped;
        shaped.glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            shaped.glyphs.push_back({infos[i].codepoint, shaped.advance + positions[i].x_offset,
                                     -Round64(positions[i].y_offset)});
            shaped.advance += positions[i].x_advance;
        }
        return words.emplace(key, std::move(shaped)).first->second;
    }

    // Places the glyphs of `line` laid out properly into `placed`; returns the advance in
    // whole pixels.
    // Each word and each run of spaces is shaped on its own: a space joins no letter, so
    // the pieces draw as the whole run would.
    int LayOut(std::u16string_view line, const ProperLayout& layout) {
        placed.clear();
        if (line.empty()) {
            return 0;
        }
        const auto length = static_cast<int32_t>(line.size());
        UErrorCode status = U_ZERO_ERROR;
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(line.data()), length,
                      layout.rightToLeft ? 1 : 0, nullptr, &status);
        if (U_FAILURE(status)) {
            return 0;
        }
        // Digits as the options shape them, in the text handed to the shaper only.
        shapingText.assign(line);
        bool arabicBefore = layout.rightToLeft;
        for (char16_t& c : shapingText) {
            const UCharDirection direction = u_charDirection(c);
            if (direction == U_LEFT_TO_RIGHT) {
                arabicBefore = false;
            } else if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
                arabicBefore = true;
            }
            if (IsEuropeanDigit(c) &&
                (layout.digits == DigitMode::ArabicDigits ||
                 (layout.digits == DigitMode::ContextDigits && arabicBefore))) {
                c = static_cast<char16_t>(c - u'0' + 0x0660);
            }
        }
        const int32_t runs = ubidi_countRuns(bidi.get(), &status);
        if (U_FAILURE(status)) {
            return 0;
        }
        const std::u16string_view text = shapingText;
        std::int64_t pen = 0;
        auto place = [&](std::size_t start, std::size_t end, bool rightToLeft) {
            const ShapedWord& word =
                Shape(text.substr(start, end - start), rightToLeft, layout.ligatures);
            for (const ShapedGlyph& glyph : word.glyphs) {
                placed.push_back({glyph.glyph, glyph.y, pen + glyph.x});
            }
            pen += word.advance;
        };
        auto isSpace = [&](std::size_t i) { return text[i] == u' '; };
        for (int32_t r = 0; r < runs; ++r) {
            int32_t start = 0;
            int32_t runLength = 0;
            const bool rightToLeft =
                ubidi_getVisualRun(bidi.get(), r, &start, &runLength) == UBIDI_RTL;
            const auto first = static_cast<std::size_t>(start);
            const auto last = first + static_cast<std::size_t>(runLength);
            if (rightToLeft) {
                std::size_t end = last;
                while (end > first) {
                    std::size_t begin = end - 1;
                    while (begin > first && isSpace(begin - 1) == isSpace(end - 1)) {
                        --begin;
                    }
                    place(begin, end, true);
                    end = begin;
                }
            } else {
                std::size_t begin = first;
                while (begin < last) {
                    std::size_t end = begin + 1;
                    while (end < last && isSpace(end) == isSpace(begin)) {
                        ++end;
                    }
                    place(begin, end, false);
                    begin = end;
                }
            }
        }
        return Round64(pen);
    }
};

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
    if (!impl->buffer || !impl->bidi) {
        return nullptr;
    }
    return std::unique_ptr<LineDrawer>(new LineDrawer(std::move(font), std::move(impl)));
}

LineDrawing LineDrawer::DrawAsTarget(std::u16string_view line, bool withCoverage,
                                     TargetModel model) {
    Impl& d = *impl_;
    if (model == TargetModel::BidiOrder && !line.empty()) {
        // The paragraph's direction from its first strong letter, as such programs take it;
        // a mark stays after its letter, where the pen draws it.
        UErrorCode status = U_ZERO_ERROR;
        ubidi_setPara(d.bidi.get(), reinterpret_cast<const UChar*>(line.data()),
                      static_cast<int32_t>(line.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
        d.reordered.resize(line.size());
        const int32_t length =
            ubidi_writeReordered(d.bidi.get(), reinterpret_cast<UChar*>(d.reordered.data()),
                                 static_cast<int32_t>(d.reordered.size()),
                                 UBIDI_DO_MIRRORING | UBIDI_KEEP_BASE_COMBINING, &status);
        if (U_SUCCESS(status)) {
            d.reordered.resize(static_cast<std::size_t>(length));
            line = d.reordered;
        }
    }
    d.placed.clear();
    std::int64_t pen = 0;
    std::size_t units = 1;
    for (std::size_t i = 0; i < line.size(); i += units) {
        const std::uint32_t glyph = d.CmapGlyph(DecodeUtf16At(line, i, units));
        const GlyphImage& image = d.Glyph(glyph);
        d.placed.push_back({glyph, 0, pen});
        pen += image.advance;
    }
    return d.Finish(Round64(pen), withCoverage);
}

InkAgreement LineDrawer::Compare(const LineDrawing& a, const LineDrawing& b) {
    if ((a.glyphs.empty() && a.inkPixels > 0) || (b.glyphs.empty() && b.inkPixels > 0)) {
        return CompareInk(a, b);
    }
    return impl_->CompareGlyphs(a, b, font_->PixelsPerEm());
}

LineDrawing LineDrawer::DrawLaidOut(std::u16string_view line, const ProperLayout& layout,
                                    bool withCoverage) {
    const int advance = impl_->LayOut(line, layout);
    return impl_->Finish(advance, withCoverage);
}

int LineDrawer::LaidOutWidth(std::u16string_view line, const ProperLayout& layout) {
    return impl_->LayOut(line, layout);
}

}  // namespace tazu
