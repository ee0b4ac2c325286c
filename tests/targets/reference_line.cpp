// Draws one line as a program that shapes draws it, for the real-target suite to compare
// the target programs' drawings with: ICU's bidi order of the whole line, each run shaped
// by HarfBuzz in its direction, the glyphs rasterised by FreeType at their fractional
// positions. Independent of the converter's own layout code.
//
//   reference_line FONT_FILE PIXELS_PER_EM TEXT_FILE OUT.pgm [--no-kern] [--rtl|--ltr]
//
// TEXT_FILE holds the line in UTF-8; the picture is 8-bit coverage (255 full ink).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A glyph index of the face with its place on the line; y grows downwards, as the picture's rows
// do.
struct Placed {
    FT_UInt glyph;
    double x;  // pixels, pen coordinates
    double y;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "reference_line: %s\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return Fail("usage: FONT_FILE PIXELS_PER_EM TEXT_FILE OUT.pgm [--no-kern] [--ltr]");
    }
    const std::string fontFile = argv[1];
    const int ppem = std::atoi(argv[2]);
    bool kern = true;
    // Level 1 makes the paragraph right-to-left, which is the default; --rtl matches no branch
    // below and simply leaves it so.
    UBiDiLevel paragraph = 1;
    for (int i = 5; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--no-kern") {
            kern = false;
        } else if (flag == "--ltr") {
            paragraph = 0;
        }
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Line ends at the end of the file are not part of the line and would otherwise be shaped with
    // it.
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) {
        utf8.pop_back();
    }

    UErrorCode error = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes (an Arabic letter takes two bytes and one
    // unit), so this is large enough, with one unit over for the terminator.
    std::vector<UChar> text(utf8.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(text.data(), int32_t(text.size()), &length, utf8.data(), int32_t(utf8.size()),
                  &error);
    if (U_FAILURE(error)) {
        return Fail("the text is not UTF-8");
    }
    text.resize(std::size_t(length));

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The order matters: each call needs the one before it, and the first error ends the chain.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontFile.c_str(), 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem))) {
        return Fail("cannot open " + fontFile);
    }
    // The font takes its scale from the face, so the pixel size has to be set before this.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING);
    const hb_feature_t noKern = {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START,
                                 HB_FEATURE_GLOBAL_END};

    UBiDi* bidi = ubidi_open();
    // ICU calls do nothing once the error is set, so the single check after counting the runs
    // covers both.
    ubidi_setPara(bidi, text.data(), int32_t(text.size()), paragraph, nullptr, &error);
    const int32_t runs = ubidi_countRuns(bidi, &error);
    if (U_FAILURE(error)) {
        return Fail("bidi failed");
    }

    std::vector<Placed> placed;
    double pen = 0;
    for (int32_t r = 0; r < runs; ++r) {
        int32_t start = 0;
        int32_t count = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &count);
        hb_buffer_t* buffer = hb_buffer_create();
        // The whole text is passed with the run's range, so that letters at the run's edges are
        // shaped knowing their neighbours.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                            int(text.size()), unsigned(start), count);
        hb_buffer_set_direction(buffer, dir == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        // Fills in only what is still unset, such as the script; the direction from the bidi run
        // stays.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, kern ? nullptr : &noKern, kern ? 0 : 1);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        for (unsigned i = 0; i < n; ++i) {
            // HarfBuzz gives 26.6 fixed-point values, so 672 is 10.5 pixels, and its y points
            // upwards, hence the minus sign. Right-to-left runs come out in visual order too, so
            // the pen moves rightwards through all runs.
            placed.push_back(
                {info[i].codepoint, pen + pos[i].x_offset / 64.0, -pos[i].y_offset / 64.0});
            pen += pos[i].x_advance / 64.0;
        }
        hb_buffer_destroy(buffer);
    }
    ubidi_close(bidi);

    // An extra em above and below leaves room for marks that reach past the font's own metrics.
    const int ascent = int(std::ceil(face->size->metrics.ascender / 64.0)) + ppem;
    const int descent = int(std::ceil(-face->size->metrics.descender / 64.0)) + ppem;
    const int margin = ppem;
    const int width = int(std::ceil(pen)) + 2 * margin;
    const int height = ascent + descent;
    std::vector<unsigned char> picture(std::size_t(width) * std::size_t(height), 0);
    for (const Placed& p : placed) {
        // The fraction of the position moves the outline before it is rasterised.
        const double originX = margin + p.x;
        const double whole = std::floor(originX);
        // An origin at 42.25 gives the whole pixel 42 and a shift of 16 sixty-fourths. The
        // transform is applied while a glyph loads, so it must be set before each load.
        FT_Vector delta{FT_Pos(std::lround((originX - whole) * 64)), 0};
        FT_Set_Transform(face, nullptr, &delta);
        if (FT_Load_Glyph(face, p.glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) {
            continue;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int left = int(whole) + face->glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline to the bitmap's first row, so it is
        // subtracted. Unlike x, y is rounded to whole pixels.
        const int top = ascent + int(std::lround(p.y)) - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = left + int(col);
                const int y = top + int(row);
                if (x < 0 || y < 0 || x >= width || y >= height) {
                    continue;
                }
                unsigned char& pixel =
                    picture[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                // The larger coverage wins where glyphs overlap, as joined letters do: a sum could
                // pass 255, and plain writing would let a faint edge erase full ink.
                pixel = std::max(pixel, bitmap.buffer[row * unsigned(bitmap.pitch) + col]);
            }
        }
    }
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        return Fail(std::string("cannot write ") + argv[4]);
    }
    std::fprintf(out, "P5\n%d %d\n255\n", width, height);
    std::fwrite(picture.data(), 1, picture.size(), out);
    std::fclose(out);
    // The font holds a reference to the face, so it goes first; closing the library then frees the
    // face as well.
    hb_font_destroy(font);
    FT_Done_FreeType(library);
    return 0;
}
