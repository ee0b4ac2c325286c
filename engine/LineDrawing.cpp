/*
 * Turns a line of text into a picture made of packed ink bits and, on request, 8-bit coverage, and
 * measures how far two such pictures agree. One path maps each character straight to a glyph and
 * sets the glyphs left to right as stored; the other runs bidi ordering and HarfBuzz shaping
 * first. Both fill the shared `placed` list, which Finish then draws from glyph images rendered
 * once by FreeType. The list, the caches, the shaping buffer and the bidi object are overwritten
 * by each call, so a drawer can serve only one call at a time. Coordinates start at the pen origin
 * on the baseline, with y growing downwards.
 */
#include "LineDrawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Utf8.h"

namespace tazu {

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct BlobDeleter {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using BufferPtr = std::unique_ptr<hb_buffer_t, BufferDeleter>;
using BidiPtr = std::unique_ptr<UBiDi, BidiDeleter>;

// Differs from 0, FreeType's answer for an unmapped character, so that a missing character is
// remembered as well and not looked up again.
constexpr std::uint32_t kUnknownGlyph = 0xFFFFFFFF;

// A glyph rendered once at a whole-pixel origin; every later use copies it.
struct GlyphImage {
    bool ready = false;
    std::int32_t advance = 0;  // 64 units per pixel
    int left = 0;              // the bitmap's place relative to the origin
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint64_t> bits;  // rows × words, the ink pixels
    int words = 0;
    PixelBox ink;  // relative to the origin
};

struct PlacedGlyph {
    std::uint32_t glyph = 0;
    int x = 0;  // the origin, in pen coordinates
    int y = 0;
};

// Rounds 64ths of a pixel to whole pixels, halves upwards: 31 gives 0, 32 gives 1, -32 gives 0 and
// -33 gives -1.
int Round64(std::int64_t position) {
    return static_cast<int>((position + 32) >> 6);
}

// An empty box adds nothing, wherever it stands, so a union can be built up from an empty start
// without pulling in the origin.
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
void OrWord(std::uint64_t* row, int words, std::uint64_t value, int p) {
    // Besides saving work, these tests keep the shifts below within 0 to 63; shifting a 64-bit
    // value by 64 or more is undefined.
    if (value == 0 || p >= words * 64 || p <= -64) {
        return;
    }
    if (p < 0) {
        // Bit 0 is the leftmost pixel, so a right shift drops what lies left of the row: at p =
        // -3, bit 3 lands on pixel 0.
        row[0] |= value >> -p;
        return;
    }
    // At p = 70, w is 1 and s is 6: the low 58 bits go into word 1 and the top 6 into word 2. With
    // s = 0 there is no remainder, and `64 - s` would be an invalid shift. What passes the last
    // word is dropped.
    const int w = p / 64;
    const int s = p % 64;
    row[w] |= value << s;
    if (s != 0 && w + 1 < words) {
        row[w + 1] |= value >> (64 - s);
    }
}

// A picture of ink bits over a box, for comparing.
struct InkGrid {
    PixelBox box;
    // Must stay declared between `box` and `bits`: members are initialised in declaration order,
    // and the size of `bits` is computed from it.
    int words = 0;
    std::vector<std::uint64_t> bits;

    explicit InkGrid(const PixelBox& b)
        : box(b), words((b.Width() + 63) / 64), bits(std::size_t(words) * b.Height()) {}

    // Takes y in the coordinates of `box`, not a row index, and does not check it; y must lie
    // inside the box.
    std::uint64_t* Row(int y) { return bits.data() + std::size_t(y - box.top) * words; }

    // The ink of `drawing`, moved by (dx, dy).
    void Add(const LineDrawing& drawing, int dx, int dy) {
        // The grid column of the drawing's first frame column. It is negative when the frame
        // reaches further left than the box: with frame.left 0, dx 0 and box.left 4 it is -4, and
        // OrWord cuts off the columns outside. The box must hold the moved ink, since the rows are
        // written unchecked.
        const int shift = drawing.frame.left + dx - box.left;
        for (int y = drawing.ink.top; y < drawing.ink.bottom; ++y) {
            const std::uint64_t* source =
                drawing.inkBits.data() + std::size_t(y - drawing.frame.top) * drawing.wordsPerRow;
            std::uint64_t* target = Row(y + dy);
            for (int w = 0; w < drawing.wordsPerRow; ++w) {
                OrWord(target, words, source[w], shift + 64 * w);
            }
        }
    }

    // Every pixel with ink within one pixel of it.
    InkGrid Dilated() const {
        // Spreads sideways first and then spreads that result up and down, which together cover
        // the 3 by 3 square around each ink pixel, diagonals included.
        InkGrid across(box);
        for (int r = 0; r < box.Height(); ++r) {
            const std::uint64_t* row = bits.data() + std::size_t(r) * words;
            std::uint64_t* out = across.bits.data() + std::size_t(r) * words;
            for (int w = 0; w < words; ++w) {
                // A shift within one word loses the neighbour across the word border: the pixel
                // left of bit 0 is bit 63 of the word before, and the one right of bit 63 is bit 0
                // of the word after.
                const std::uint64_t before = w > 0 ? row[w - 1] >> 63 : 0;
                const std::uint64_t after = w + 1 < words ? row[w + 1] << 63 : 0;
                out[w] = row[w] | (row[w] << 1) | before | (row[w] >> 1) | after;
            }
        }
        InkGrid dilated(box);
        const int height = box.Height();
        for (int r = 0; r < height; ++r) {
            std::uint64_t* out = dilated.bits.data() + std::size_t(r) * words;
            for (int dr = -1; dr <= 1; ++dr) {
                if (r + dr < 0 || r + dr >= height) {
                    continue;
                }
                const std::uint64_t* row = across.bits.data() + std::size_t(r + dr) * words;
                for (int w = 0; w < words; ++w) {
                    out[w] |= row[w];
                }
            }
        }
        return dilated;
    }

    // Compares word by word without looking at the boxes, so both grids must have been made over
    // the same box.
    std::int64_t CountCommon(const InkGrid& other) const {
        std::int64_t count = 0;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            count += std::popcount(bits[i] & other.bits[i]);
        }
        return count;
    }
};

bool IsEuropeanDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

// Also gives 0 for a drawing made without coverage, so 0 alone does not tell that a pixel is
// blank.
std::uint8_t LineDrawing::CoverageAt(int x, int y) const {
    if (coverage.empty() || x < frame.left || x >= frame.right || y < frame.top ||
        y >= frame.bottom) {
        return 0;
    }
    return coverage[std::size_t(y - frame.top) * frame.Width() + (x - frame.left)];
}

bool LineDrawing::InkAt(int x, int y) const {
    if (x < frame.left || x >= frame.right || y < frame.top || y >= frame.bottom) {
        return false;
    }
    // A pixel 70 columns right of the frame's left edge is bit 6 of word 1 in its row.
    const int bit = x - frame.left;
    const std::uint64_t word = inkBits[std::size_t(y - frame.top) * wordsPerRow + bit / 64];
    return (word >> (bit % 64)) & 1;
}

// Slides `b` over `a` to at most nine placements and keeps the best score. The score counts the
// ink pixels of each drawing that have ink of the other within one pixel, so it cannot exceed
// `ink`, the sum of both: two identical drawings of 100 pixels score 200 of 200.
InkAgreement CompareInk(const LineDrawing& a, const LineDrawing& b) {
    InkAgreement agreement;
    agreement.ink = std::int64_t(a.inkPixels) + b.inkPixels;
    // A blank drawing has no ink box to align. When both are blank `ink` is 0, so a ratio of the
    // two numbers needs a check before dividing.
    if (a.inkPixels == 0 || b.inkPixels == 0) {
        return agreement;
    }
    // Aligns the left edges, the right edges or the centres. For ink from 10 to 50 in `a` and 0 to
    // 30 in `b` the moves are 10, 20 and 15.
    const int across[] = {a.ink.left - b.ink.left, a.ink.right - b.ink.right,
                          (a.ink.left + a.ink.right - b.ink.left - b.ink.right) / 2};
    // Keeps the common baseline, or aligns the tops or the bottoms of the ink.
    const int down[] = {0, a.ink.top - b.ink.top, a.ink.bottom - b.ink.bottom};
    std::vector<std::pair<int, int>> placements;
    PixelBox box = a.ink;
    for (const int dx : across) {
        for (const int dy : down) {
            // Alignments often coincide; equal ink boxes give (0, 0) nine times, and that is
            // compared once.
            if (std::find(placements.begin(), placements.end(), std::pair(dx, dy)) ==
                placements.end()) {
                placements.emplace_back(dx, dy);
                box = Union(box, Moved(b.ink, dx, dy));
            }
        }
    }
    // The box now holds `b` at each placement, so one grid of `a` serves them all. The extra pixel
    // on each side takes the spread of ink at the edges.
    box = {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};

    InkGrid gridA(box);
    gridA.Add(a, 0, 0);
    const InkGrid nearA = gridA.Dilated();
    for (const auto& [dx, dy] : placements) {
        InkGrid gridB(box);
        gridB.Add(b, dx, dy);
        const std::int64_t agreeing = gridA.CountCommon(gridB.Dilated()) + gridB.CountCommon(nearA);
        agreement.agreeing = std::max(agreement.agreeing, agreeing);
    }
    return agreement;
}

ProperLayout ProperLayoutOf(const ConversionOptions& options) {
    ProperLayout layout;
    // Odd embedding levels run right to left, so only the lowest bit matters: 1 gives true, 0 and
    // 2 give false.
    layout.rightToLeft = (options.embedding & 1) != 0;
    layout.digits = options.digitMode;
    layout.ligatures = !options.keepJoinedLetters;
    return layout;
}

struct LineDrawer::Impl {
    // Members are destroyed in reverse order, so the face goes first, then the font data it reads,
    // then the library. FT_Done_FreeType also frees the library's faces, so a face released after
    // it would be freed twice.
    LibraryPtr library;
    BlobPtr blob;  // keeps the font data FreeType reads
    FacePtr face;
    // Borrowed from the Font that the drawer holds in `font_`, and therefore not released here.
    hb_font_t* hbFont = nullptr;
    BufferPtr buffer{hb_buffer_create()};
    BidiPtr bidi{ubidi_open()};
    int ascent = 0;
    int descent = 0;
    // Indexed by glyph id and sized once in Make. It does not grow later, so the references Glyph
    // hands out stay valid while further glyphs are rendered.
    std::vector<GlyphImage> glyphs;
    std::vector<std::uint32_t> bmpGlyphs;  // cmap of the BMP, filled as asked
    // Filled by LayOut or DrawAsTarget and read by Finish; each filling clears the one before.
    std::vector<PlacedGlyph> placed;
    std::u16string shapingText;

    // Gives 0 for a character the font does not map. The table for the BMP is allocated at the
    // first such lookup; characters above it are asked of FreeType each time.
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

    const GlyphImage& Glyph(std::uint32_t id) {
        // Ids beyond the font's glyph count are drawn as glyph 0, which exists because Make gives
        // the table at least one entry.
        if (id >= glyphs.size()) {
            id = 0;
        }
        GlyphImage& image = glyphs[id];
        if (image.ready) {
            return image;
        }
        // Set before loading, so a glyph that fails is not tried again. A load failure leaves it
        // blank with no advance, a render failure blank with its advance.
        image.ready = true;
        if (FT_Load_Glyph(face.get(), id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            return image;
        }
        FT_GlyphSlot slot = face->glyph;
        // The linear advance has 65536 units per pixel; this rounds it to 64 per pixel. An advance
        // of 7.5 pixels is 491520 and becomes 480.
        image.advance = static_cast<std::int32_t>((slot->linearHoriAdvance + 512) >> 10);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return image;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        image.left = slot->bitmap_left;
        // FreeType measures the top upwards from the baseline, while y grows downwards here: 12
        // pixels above the baseline becomes -12.
        image.top = -slot->bitmap_top;
        image.width = static_cast<int>(bitmap.width);
        image.rows = static_cast<int>(bitmap.rows);
        image.pixels.assign(std::size_t(image.width) * image.rows, 0);
        const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
        for (int y = 0; y < image.rows; ++y) {
            // A negative pitch means the rows are stored bottom up, so they are read from the far
            // end to make y = 0 the top row either way.
            const unsigned char* row = bitmap.pitch < 0
                                           ? bitmap.buffer + std::size_t(image.rows - 1 - y) * pitch
                                           : bitmap.buffer + std::size_t(y) * pitch;
            for (int x = 0; x < image.width; ++x) {
                std::uint8_t value = 0;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    value = row[x];
                } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // The highest bit of a byte is its leftmost pixel: x = 10 is bit 5 of byte 1.
                    // This is the reverse of the bit order in `bits`.
                    value = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                }
                image.pixels[std::size_t(y) * image.width + x] = value;
            }
        }
        image.words = (image.width + 63) / 64;
        image.bits.assign(std::size_t(image.words) * image.rows, 0);
        for (int y = 0; y < image.rows; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // Fainter pixels stay in `pixels` for the coverage but count neither as ink nor
                // towards the ink box.
                if (image.pixels[std::size_t(y) * image.width + x] >= kInkThreshold) {
                    image.bits[std::size_t(y) * image.words + x / 64] |= std::uint64_t(1)
                                                                         << (x % 64);
                    image.ink = Union(image.ink, {image.left + x, image.top + y, image.left + x + 1,
                                                  image.top + y + 1});
                }
            }
        }
        return image;
    }

    // The glyphs of `placed` drawn into one picture.
    LineDrawing Finish(int advance, bool withCoverage) {
        LineDrawing drawing;
        drawing.glyphCount = static_cast<int>(placed.size());
        drawing.advance = advance;
        // Starts from the advance and the font's height, so a line of spaces still has its full
        // area: advance 120, ascent 20 and descent 6 give 0 to 120 by -20 to 6. The min and max
        // keep the box upright for a negative advance. Glyph bitmaps that stick out enlarge it
        // below.
        PixelBox frame{std::min(0, advance), -ascent, std::max(0, advance), descent};
        for (const PlacedGlyph& p : placed) {
            const GlyphImage& image = Glyph(p.glyph);
            drawing.ink = Union(drawing.ink, Moved(image.ink, p.x, p.y));
            if (image.width > 0 && image.rows > 0) {
                frame =
                    Union(frame, {p.x + image.left, p.y + image.top, p.x + image.left + image.width,
                                  p.y + image.top + image.rows});
            }
        }
        // A line with no advance and no pixels gets a frame of one pixel, so the picture has at
        // least one row and one word.
        if (frame.Empty()) {
            frame.bottom = frame.top + 1;
            frame.right = frame.left + 1;
        }
        drawing.frame = frame;
        drawing.wordsPerRow = (frame.Width() + 63) / 64;
        drawing.inkBits.assign(std::size_t(drawing.wordsPerRow) * frame.Height(), 0);
        if (withCoverage) {
            drawing.coverage.assign(std::size_t(frame.Width()) * frame.Height(), 0);
        }
        for (const PlacedGlyph& p : placed) {
            const GlyphImage& image = Glyph(p.glyph);
            // Not negative for an image with pixels, because the frame was grown around each of
            // them above. The coverage pointer below relies on that, as it is not clipped the way
            // OrWord is.
            const int x0 = p.x + image.left - frame.left;
            const int y0 = p.y + image.top - frame.top;
            for (int y = 0; y < image.rows; ++y) {
                std::uint64_t* row =
                    drawing.inkBits.data() + std::size_t(y0 + y) * drawing.wordsPerRow;
                for (int w = 0; w < image.words; ++w) {
                    OrWord(row, drawing.wordsPerRow, image.bits[std::size_t(y) * image.words + w],
                           x0 + 64 * w);
                }
                if (withCoverage) {
                    std::uint8_t* out =
                        drawing.coverage.data() + std::size_t(y0 + y) * frame.Width() + x0;
                    const std::uint8_t* in = image.pixels.data() + std::size_t(y) * image.width;
                    for (int x = 0; x < image.width; ++x) {
                        // Takes the stronger value where glyphs overlap; 200 over 100 stays 200,
                        // while a sum could wrap past 255.
                        out[x] = std::max(out[x], in[x]);
                    }
                }
            }
        }
        // Counted from the finished picture, so a pixel shared by overlapping glyphs counts once.
        for (const std::uint64_t word : drawing.inkBits) {
            drawing.inkPixels += std::popcount(word);
        }
        return drawing;
    }

    // Places the glyphs of `line` laid out properly into `placed`; returns the advance.
    int LayOut(std::u16string_view line, const ProperLayout& layout) {
        // Cleared before the early returns, so an empty line or a bidi failure leaves no glyphs of
        // an earlier line for Finish to draw.
        placed.clear();
        if (line.empty()) {
            return 0;
        }
        const auto length = static_cast<int32_t>(line.size());
        UErrorCode status = U_ZERO_ERROR;
        // Works on the original text, so the replaced digits do not affect the ordering. The level
        // is forced by the layout and not detected from the text. ICU keeps the pointer instead of
        // copying, so `line` must stay alive until the runs have been read.
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(line.data()), length,
                      layout.rightToLeft ? 1 : 0, nullptr, &status);
        if (U_FAILURE(status)) {
            return 0;
        }
        // Digits as the options shape them, in the text handed to the shaper only.
        shapingText.assign(line);
        // Digits ahead of the first strong letter follow the line's direction. After that the
        // latest strong letter decides: with ContextDigits a digit after a Latin letter stays, and
        // one after an Arabic letter is replaced.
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
                // u'7' becomes U+0667. One unit replaces one unit, so the run offsets found in
                // `line` also fit `shapingText`.
                c = static_cast<char16_t>(c - u'0' + 0x0660);
            }
        }
        // The value 0 switches a feature off over the whole run. The list includes `rlig`, the
        // required ligatures, which shaping otherwise applies by default.
        static const hb_feature_t kNoLigatures[] = {
            {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        };
        const int32_t runs = ubidi_countRuns(bidi.get(), &status);
        if (U_FAILURE(status)) {
            return 0;
        }
        int pen = 0;
        // Runs come in visual order from the left, while `start` and `runLength` refer to the
        // stored text.
        for (int32_t r = 0; r < runs; ++r) {
            int32_t start = 0;
            int32_t runLength = 0;
            const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), r, &start, &runLength);
            hb_buffer_t* b = buffer.get();
            hb_buffer_clear_contents(b);
            // Passes the whole text with the run marked inside it, so the shaper sees the
            // characters on both sides and can choose joining forms across a run border.
            hb_buffer_add_utf16(b, reinterpret_cast<const std::uint16_t*>(shapingText.data()),
                                length, static_cast<unsigned>(start), runLength);
            hb_buffer_guess_segment_properties(b);
            // Must follow the guess, which supplies script and language but may also set a
            // direction; the bidi run has the last word on that.
            hb_buffer_set_direction(b,
                                    direction == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            // Only runs that touch the ends of the line are flagged as beginning or end of text.
            // Invisible characters such as joiners leave no glyph behind.
            hb_buffer_set_flags(b, static_cast<hb_buffer_flags_t>(
                                       HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES |
                                       (start == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                       (start + runLength == length ? HB_BUFFER_FLAG_EOT : 0)));
            hb_shape(hbFont, b, layout.ligatures ? nullptr : kNoLigatures,
                     layout.ligatures ? 0 : unsigned(std::size(kNoLigatures)));
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, &count);
            for (unsigned i = 0; i < count; ++i) {
                // After shaping, `codepoint` holds a glyph id, and the glyphs stand left to right
                // even in a right-to-left run. HarfBuzz offsets grow upwards, hence the minus.
                placed.push_back({infos[i].codepoint, pen + Round64(positions[i].x_offset),
                                  -Round64(positions[i].y_offset)});
                // Each advance is rounded by itself, as in DrawAsTarget, to keep origins on whole
                // pixels. Three advances of 474 units add 7 each, 21 in all, where rounding their
                // sum would give 22.
                pen += Round64(positions[i].x_advance);
            }
        }
        return pen;
    }
};

LineDrawer::LineDrawer(std::shared_ptr<const Font> font, std::unique_ptr<Impl> impl)
    : font_(std::move(font)), impl_(std::move(impl)) {}

// Defined here because the unique_ptr can delete Impl only where its type is complete.
LineDrawer::~LineDrawer() = default;

// Gives null when any step fails; whatever was opened by then belongs to `impl` and is released
// with it.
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
    // FreeType reads the memory in place, which is why `impl` holds on to the blob. A face without
    // a blob of its own data yields size 0 and is opened from its file path instead.
    FT_Error error = size > 0 ? FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data),
                                                   static_cast<FT_Long>(size), index, &face)
                              : FT_New_Face(library, font->FilePath().c_str(), index, &face);
    if (error != 0) {
        return nullptr;
    }
    impl->face.reset(face);
    // At 72 dots per inch a point equals a pixel, so the size is just pixels times 64: 24.5
    // becomes 1568.
    const auto ppem64 = static_cast<FT_F26Dot6>(std::lround(font->PixelsPerEm() * 64));
    if (FT_Set_Char_Size(face, ppem64, ppem64, 72, 72) != 0) {
        return nullptr;
    }
    impl->ascent = font->Ascent();
    impl->descent = font->Descent();
    impl->glyphs.resize(static_cast<std::size_t>(std::max<FT_Long>(face->num_glyphs, 1)));
    if (!impl->buffer || !impl->bidi) {
        return nullptr;
    }
    return std::unique_ptr<LineDrawer>(new LineDrawer(std::move(font), std::move(impl)));
}

// Draws the characters in stored order from the left, with no reordering, joining, ligatures or
// kerning, so the text must already be in the order and forms to be shown.
LineDrawing LineDrawer::DrawAsTarget(std::u16string_view line, bool withCoverage) {
    Impl& d = *impl_;
    d.placed.clear();
    int pen = 0;
    std::size_t units = 1;
    // Advances by the `units` that the decode reports, which must be at least 1 for the loop to
    // end.
    for (std::size_t i = 0; i < line.size(); i += units) {
        const std::uint32_t glyph = d.CmapGlyph(DecodeUtf16At(line, i, units));
        const GlyphImage& image = d.Glyph(glyph);
        d.placed.push_back({glyph, pen, 0});
        pen += Round64(image.advance);
    }
    return d.Finish(pen, withCoverage);
}

LineDrawing LineDrawer::DrawLaidOut(std::u16string_view line, const ProperLayout& layout,
                                    bool withCoverage) {
    // Has to run before Finish, which takes its glyphs from `placed`.
    const int advance = impl_->LayOut(line, layout);
    return impl_->Finish(advance, withCoverage);
}

// Returns the pen advance without rendering a glyph. Ink may reach beyond it, and `placed` is
// overwritten.
int LineDrawer::LaidOutWidth(std::u16string_view line, const ProperLayout& layout) {
    return impl_->LayOut(line, layout);
}

}  // namespace tazu
