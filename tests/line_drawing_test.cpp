// The pictures are checked against two renderers of their own: ImageMagick draws text as a
// program that does not shape does (cmap glyphs left to right), hb-view draws HarfBuzz's
// shaping of the line through cairo. The match figure is checked on small pictures whose
// figure follows from counting pixels.
#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ushape.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FontconfigFontServices.h"
#include "LineDrawing.h"
#include "Utf8.h"

namespace tazu {
namespace {

// A picture read from a grey-level image: dark pixels are ink.
LineDrawing FromGrey(int width, int height, const std::vector<std::uint8_t>& grey) {
    LineDrawing drawing;
    drawing.frame = {0, 0, width, height};
    // The grey level is turned round, so white (255) gives 0 and black (0) gives 255, and the
    // result is held against the same kInkThreshold that the coverage test applies to drawn
    // pixels.
    auto dark = [&](int x, int y) {
        return 255 - grey[std::size_t(y) * width + x] >= kInkThreshold;
    };
    bool any = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) {
                continue;
            }
            // Right and bottom lie one past the last dark pixel, hence the x + 1 and y + 1. A
            // single dark pixel at (3, 2) gives {3, 2, 4, 3}, with width and height 1. The first
            // dark pixel must start the box by itself, because a minimum taken with the default
            // box would not be a true ink edge.
            drawing.ink =
                any ? PixelBox{std::min(drawing.ink.left, x), std::min(drawing.ink.top, y),
                               std::max(drawing.ink.right, x + 1),
                               std::max(drawing.ink.bottom, y + 1)}
                    : PixelBox{x, y, x + 1, y + 1};
            any = true;
            ++drawing.inkPixels;
        }
    }
    // The bit rows cover the ink and one pixel more on each side. Ink that touches the picture's
    // edge gives a left or top of -1, which is fine because bits are addressed relative to the
    // box. Without ink the box keeps its default value.
    if (any) {
        drawing.bitsBox = {drawing.ink.left - 1, drawing.ink.top - 1, drawing.ink.right + 1,
                           drawing.ink.bottom + 1};
    }
    const PixelBox& box = drawing.bitsBox;
    // Rounds up to whole 64-bit words: a box 64 pixels wide takes one word per row, a box 65 wide
    // takes two.
    drawing.wordsPerRow = (box.Width() + 63) / 64;
    drawing.inkBits.assign(std::size_t(drawing.wordsPerRow) * box.Height(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (dark(x, y)) {
                const int bit = x - box.left;
                // The leftmost pixel of the box is the lowest bit of the row's first word. Bit 70
                // of a row goes to word 1, bit 6. The margin column makes bit at least 1 for every
                // dark pixel.
                drawing.inkBits[std::size_t(y - box.top) * drawing.wordsPerRow + bit / 64] |=
                    std::uint64_t(1) << (bit % 64);
            }
        }
    }
    return drawing;
}

// A picture from rows of '#' (ink) and '.'.
LineDrawing FromArt(const std::vector<std::string>& rows) {
    // There must be at least one row, and all rows must be as long as the first: the width is
    // taken from it, and a shorter or longer row would shift the pixels of the rows below.
    std::vector<std::uint8_t> grey;
    for (const std::string& row : rows) {
        for (const char c : row) {
            grey.push_back(c == '#' ? 0 : 255);
        }
    }
    return FromGrey(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), grey);
}

// Wraps text in single quotes for the shell, where every other byte, UTF-8 included, stands for
// itself. An apostrophe closes the quotes, adds an escaped apostrophe and opens them again, so
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs `command`, which writes a binary PGM to standard output, and reads the picture.
std::optional<LineDrawing> ReadPgm(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int maximum = 0;
    std::optional<LineDrawing> drawing;
    // A maximum of 255 means one byte for each pixel, which is what the read below expects.
    // Exactly one whitespace byte separates the header from the pixels, so fgetc takes it; a space
    // at the end of the scan format would also swallow leading pixels with values such as 10 or
    // 32.
    if (std::fscanf(pipe, "P5 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
        std::fgetc(pipe) != EOF && width > 0 && height > 0) {
        std::vector<std::uint8_t> grey(std::size_t(width) * height);
        // A short read leaves the result empty, so a command that stops halfway is not taken for a
        // picture with missing ink.
        if (std::fread(grey.data(), 1, grey.size(), pipe) == grey.size()) {
            drawing = FromGrey(width, height, grey);
        }
    }
    // Reached on every path once the pipe is open. The exit status is not looked at: a failed
    // command shows itself by the missing or incomplete picture.
    pclose(pipe);
    return drawing;
}

// Asks the shell whether it can find the program and discards what it prints. The name goes into
// the command unquoted, so it has to be a plain word.
bool HasProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// GoogleTest builds a new fixture object for each test, so every test starts with font services of
// its own.
class LineDrawingTest : public ::testing::Test {
  protected:
    // Passes on just the font out of the result. A font that could not be made has to be caught by
    // the caller, which is why the tests check the pointer, or the drawer made from it, before
    // drawing.
    std::shared_ptr<const Font> MakeFont(std::u16string_view face, int size) {
        FontResult made = fonts->MakeFont(face, size, FontQuality::Antialiased);
        return made.font;
    }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
};

// Counts the code units that are not low surrogates (0xDC00 to 0xDFFF), so the pair D83D DE00
// counts once. Drawing without shaping gives one glyph for each code point, which makes this the
// expected glyph count.
std::size_t CodePoints(std::u16string_view text) {
    std::size_t count = 0;
    for (const char16_t c : text) {
        count += (c & 0xFC00) != 0xDC00;
    }
    return count;
}

TEST_F(LineDrawingTest, TargetDrawingIsWhatImageMagickDrawsWithoutShaping) {
    if (!HasProgram("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    // ImageMagick's label: expands percent escapes and reads a leading @ as a file name, so a text
    // added here should contain neither.
    const struct {
        std::u16string face;
        int size;
        std::u16string text;
    } cases[] = {
        // ImageMagick applies the font's kern table, so no kerning pair here
        {u"DejaVu Sans", 30, u"min 1234"},
        {u"DejaVu Sans", 30, u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647"},
        // presentation forms, as a conversion writes them
        {u"DejaVu Sans", 40, u"\uFEE2\uFEB4\uFE91 \uFEEA\uFEE0\uFEDF\u0627"},
        {u"Noto Naskh Arabic", 30, u"\uFEE2\uFEB4\uFE91 \u0031\u0032"},
        // marks drawn where their own metrics put them
        {u"DejaVu Sans", 36, u"\u0628\u0650\u0633\u0652\u0645\u0650"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.face) + ": " + Utf16ToUtf8(c.text));
        std::shared_ptr<const Font> font = MakeFont(c.face, c.size);
        ASSERT_TRUE(font);
        std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(font);
        ASSERT_TRUE(drawer);
        const LineDrawing ours = drawer->DrawAsTarget(c.text, false);
        // A ligature or a dropped mark would lower this count, so it shows an accidental shaping
        // step even where the picture still looks alike.
        EXPECT_EQ(ours.glyphCount, static_cast<int>(CodePoints(c.text)));

        char size[32];
        // At a density of 72 a point is one pixel, so the em size in pixels can be passed as the
        // point size. It comes from the font and not from c.size, which need not be the same
        // number.
        std::snprintf(size, sizeof size, "%.3f", font->PixelsPerEm());
        const std::optional<LineDrawing> witness = ReadPgm(
            "convert -background white -fill black -density 72 -define type:hinting=off "
            "-font " +
            Quoted(font->FilePath()) + " -pointsize " + size +
            " label:" + Quoted(Utf16ToUtf8(c.text)) + " -depth 8 pgm:-");
        // Without this check the lines below would read an empty optional when convert fails or
        // writes something other than an 8-bit PGM.
        ASSERT_TRUE(witness);
        // The ink boxes are compared and not the frames, because the two renderers leave different
        // margins. Two pixels allow for differences in antialiasing and rounding at the edges.
        EXPECT_NEAR(ours.ink.Width(), witness->ink.Width(), 2);
        EXPECT_NEAR(ours.ink.Height(), witness->ink.Height(), 2);
        EXPECT_GE(CompareInk(ours, *witness).Percent(), 95.0);
    }
}

TEST_F(LineDrawingTest, LaidOutDrawingIsHarfBuzzShapingOfTheLine) {
    if (!HasProgram("hb-view") || !HasProgram("convert")) {
        GTEST_SKIP() << "hb-view or ImageMagick is not installed";
    }
    const struct {
        std::u16string face;
        int size;
        std::u16string text;  // one direction only: hb-view shapes it as one run
    } cases[] = {
        {u"DejaVu Sans", 30, u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647"},
        {u"Noto Naskh Arabic", 40,
         u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {u"Noto Kufi Arabic", 30,
         u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645"},
        {u"Amiri", 60,
         u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650"},
        {u"DejaVu Sans", 30, u"AVATAR Tazu"},  // kerning
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.face) + ": " + Utf16ToUtf8(c.text));
        std::shared_ptr<const Font> font = MakeFont(c.face, c.size);
        ASSERT_TRUE(font);
        std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(font);
        ASSERT_TRUE(drawer);
        ProperLayout layout;
        // The first character decides the direction for the whole line: the Arabic cases start
        // above U+0600 and go right to left, while AVATAR starts with U+0041 and goes left to
        // right. A case starting with a digit or a space would count as left to right.
        layout.rightToLeft = c.text.front() > 0x0600;
        const LineDrawing ours = drawer->DrawLaidOut(c.text, layout, false);

        char size[32];
        std::snprintf(size, sizeof size, "%.3f", font->PixelsPerEm());
        const std::string png =
            (std::filesystem::temp_directory_path() / "tazu-line-drawing-test.png").string();
        // hb-view writes a PNG file, which convert then turns into the PGM that ReadPgm
        // understands. The font size is again the em in pixels, so both pictures have the same
        // scale.
        ASSERT_EQ(std::system(("hb-view --font-size=" + std::string(size) +
                               " --margin=4 --background=FFFFFF --foreground=000000 -O png -o " +
                               Quoted(png) + " " + Quoted(font->FilePath()) + " " +
                               Quoted(Utf16ToUtf8(c.text)))
                                  .c_str()),
                  0);
        const std::optional<LineDrawing> witness = ReadPgm("convert " + Quoted(png) + " pgm:-");
        // Removed before the picture is checked, since a failing ASSERT_TRUE leaves the test at
        // once and would leave the file behind.
        std::filesystem::remove(png);
        ASSERT_TRUE(witness);
        EXPECT_NEAR(ours.ink.Width(), witness->ink.Width(), 2);
        EXPECT_NEAR(ours.ink.Height(), witness->ink.Height(), 2);
        EXPECT_GE(CompareInk(ours, *witness).Percent(), 95.0);
    }
}

TEST_F(LineDrawingTest, NothingToDrawGivesNoInkAndAFullMatch) {
    std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(MakeFont(u"DejaVu Sans", 30));
    ASSERT_TRUE(drawer);
    const LineDrawing empty = drawer->DrawAsTarget(u"", false);
    EXPECT_EQ(empty.glyphCount, 0);
    EXPECT_EQ(empty.inkPixels, 0);
    EXPECT_TRUE(empty.ink.Empty());
    EXPECT_EQ(empty.advance, 0);
    EXPECT_FALSE(empty.frame.Empty());  // still a line's height

    // Spaces count as glyphs and move the pen although they leave no ink, so the glyph count and
    // the advance cannot be derived from the pixels.
    const LineDrawing spaces = drawer->DrawAsTarget(u"   ", true);
    EXPECT_EQ(spaces.glyphCount, 3);
    EXPECT_EQ(spaces.inkPixels, 0);
    EXPECT_GT(spaces.advance, 0);
    const LineDrawing laidOutSpaces = drawer->DrawLaidOut(u"   ", ProperLayout{}, true);
    EXPECT_EQ(laidOutSpaces.inkPixels, 0);
    // The two ways of drawing must agree exactly here, as there is nothing to join, kern or
    // reorder in a run of spaces.
    EXPECT_EQ(laidOutSpaces.advance, spaces.advance);

    // Two pictures without ink agree fully, although the ratio would be zero over zero. As soon as
    // one side has ink, the figure is 0, in whichever order the two are given.
    EXPECT_EQ(CompareInk(empty, laidOutSpaces).Percent(), 100.0);
    const LineDrawing letter = drawer->DrawAsTarget(u"\u0628", false);
    EXPECT_GT(letter.inkPixels, 0);
    EXPECT_EQ(CompareInk(spaces, letter).Percent(), 0.0);
    EXPECT_EQ(CompareInk(letter, empty).Percent(), 0.0);
}

TEST_F(LineDrawingTest, CoverageAndInkBitsDescribeTheSamePicture) {
    std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(MakeFont(u"DejaVu Sans", 30));
    ASSERT_TRUE(drawer);
    const LineDrawing drawing =
        drawer->DrawLaidOut(u"\u0628\u0633\u0645 Tazu", ProperLayout{}, true);
    // Coverage holds one value for each pixel of the frame, which is wider than the box of the ink
    // bits; the loop below therefore also asks InkAt about places outside that box.
    ASSERT_EQ(drawing.coverage.size(), std::size_t(drawing.frame.Width()) * drawing.frame.Height());
    int ink = 0;
    for (int y = drawing.frame.top; y < drawing.frame.bottom; ++y) {
        for (int x = drawing.frame.left; x < drawing.frame.right; ++x) {
            const bool dark = drawing.CoverageAt(x, y) >= kInkThreshold;
            EXPECT_EQ(dark, drawing.InkAt(x, y)) << x << "," << y;
            ink += dark;
        }
    }
    // The sum over the frame equals the stored count, so no ink is counted that falls outside the
    // frame. The check after it keeps a blank picture from passing.
    EXPECT_EQ(ink, drawing.inkPixels);
    EXPECT_GT(ink, 0);
}

// The line as ICU writes it for a program that draws left to right without joining: its
// presentation forms (u_shapeArabic), in the bidi algorithm's visual order.
std::u16string IcuVisualForms(std::u16string_view line) {
    // ICU functions return at once when the error is already set, so one variable is handed
    // through all the calls and checked once at the end.
    UErrorCode error = U_ZERO_ERROR;
    std::u16string forms(line.size() * 2 + 8, u'\0');
    // The return value is the length really written, and the buffer is cut to it. It can be
    // shorter than the input: with the default length option a lam and the alef after it become
    // one ligature character.
    forms.resize(
        std::size_t(u_shapeArabic(reinterpret_cast<const UChar*>(line.data()), int32_t(line.size()),
                                  reinterpret_cast<UChar*>(forms.data()), int32_t(forms.size()),
                                  U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL, &error)));
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), ubidi_close);
    // Level 1 makes the paragraph right to left whatever its first letter is. The bidi object
    // keeps a pointer to the text, so forms must stay unchanged until the reordered line has been
    // written.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(forms.data()), int32_t(forms.size()),
                  1, nullptr, &error);
    std::u16string visual(forms.size(), u'\0');
    // Option 0 asks for plain reordering: brackets are not mirrored and no characters are removed,
    // so a buffer as long as the input is enough.
    visual.resize(std::size_t(ubidi_writeReordered(
        bidi.get(), reinterpret_cast<UChar*>(visual.data()), int32_t(visual.size()), 0, &error)));
    EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    return visual;
}

// The words of a left-to-right line in the other order, each word kept as it is.
std::u16string WordsReversed(std::u16string_view line) {
    std::vector<std::u16string_view> words;
    std::size_t start = 0;
    // The bound includes line.size(), so an empty word after a trailing space is still taken. When
    // no space is left, end becomes the size and start passes it, which ends the loop.
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(u' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    std::u16string reversed;
    for (auto w = words.rbegin(); w != words.rend(); ++w) {
        // The separator is left out while the result is still empty, so a trailing space is not
        // carried over: "a b " splits into "a", "b" and an empty word, and gives "b a".
        reversed += (reversed.empty() ? u"" : u" ") + std::u16string(*w);
    }
    return reversed;
}

TEST_F(LineDrawingTest, FigureCostsEveryWordOrLetterOutOfPlaceAtEverySize) {
    const std::u16string line =
        u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 "
        u"\u0648\u0631\u062D\u0645\u0629 \u0627\u0644\u0644\u0647";
    const std::u16string right = IcuVisualForms(line);
    std::u16string lettersSwapped = right;  // the second and third letter of the second word
    // right is in visual order, so this is the second word from the left, which is the third word
    // of the logical line.
    const std::size_t second = right.find(u' ') + 1;
    std::swap(lettersSwapped[second + 1], lettersSwapped[second + 2]);
    // a and b are the starts of the second and third word and c is the space after the third. For
    // "w x y z" they are 2, 4 and 5, and the pieces "w ", "y", " ", "x" and " z" join to "w y x
    // z". The line needs at least four words for c to be found.
    const std::u16string wordsSwapped = [&] {
        std::u16string swapped = right;  // the two middle words traded
        const std::size_t a = swapped.find(u' ') + 1;
        const std::size_t b = swapped.find(u' ', a) + 1;
        const std::size_t c = swapped.find(u' ', b);
        return swapped.substr(0, a) + swapped.substr(b, c - b) + u" " +
               swapped.substr(a, b - 1 - a) + swapped.substr(c);
    }();
    for (const std::u16string face : {u"AlArabiya", u"DejaVu Sans", u"KacstOne"}) {
        for (const int size : {10, 30, 70}) {
            SCOPED_TRACE(Utf16ToUtf8(face) + " " + std::to_string(size));
            std::shared_ptr<const Font> font = MakeFont(face, size);
            ASSERT_TRUE(font);
            std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(font);
            ASSERT_TRUE(drawer);
            // The reference is drawn from the logical line, while every target is given in the
            // order in which its characters are to be drawn from the left.
            const LineDrawing reference = drawer->DrawLaidOut(line, ProperLayout{}, false);
            const auto figure = [&](std::u16string_view target) {
                return drawer->Compare(reference, drawer->DrawAsTarget(target, false)).Percent();
            };
            EXPECT_GE(figure(right), 95.0);
            // The line as a program that draws strictly left to right shows logical text.
            EXPECT_LT(figure(WordsReversed(right)), 50.0);
            EXPECT_LT(figure(wordsSwapped), 80.0);
            const double swapped = figure(lettersSwapped);
            // Stays below the 95 that the correct forms have to reach, so one limit separates a
            // right line from one with just two letters traded, at each font and size tried here.
            EXPECT_LT(swapped, 95.0);
            EXPECT_GT(swapped, 60.0);  // the rest of the line is still in its place
        }
    }
}

// Two drawings of one line agree in every glyph and every pixel.
void ExpectSameDrawing(const LineDrawing& a, const LineDrawing& b) {
    EXPECT_EQ(a.frame, b.frame);
    EXPECT_EQ(a.ink, b.ink);
    EXPECT_EQ(a.advance, b.advance);
    EXPECT_EQ(a.glyphCount, b.glyphCount);
    EXPECT_EQ(a.inkPixels, b.inkPixels);
    EXPECT_EQ(a.bitsBox, b.bitsBox);
    // Compared inside EXPECT_TRUE, so a failure reports that the contents differ without listing
    // them.
    EXPECT_TRUE(a.inkBits == b.inkBits);
    EXPECT_TRUE(a.coverage == b.coverage);
    // The loop indexes both lists by the same i, so the sizes must agree first. A failed ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
    for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
        if (a.glyphs[i].glyph != b.glyphs[i].glyph || a.glyphs[i].x != b.glyphs[i].x ||
            a.glyphs[i].y != b.glyphs[i].y) {
            // Stops at the first glyph that differs, because one shifted advance usually moves all
            // the glyphs after it and would flood the output.
            ADD_FAILURE() << "glyph " << i << " differs";
            return;
        }
    }
}

// A long line is drawn and matched band by band: in batches of a few glyphs, its long
// words shaped in pieces cut where HarfBuzz allows it, the glyphs of one drawing held only
// near the place the match has come to. Every glyph, pixel and figure is the one the line
// drawn whole gives, where HarfBuzz shapes each word whole and the match holds every glyph.
TEST_F(LineDrawingTest, BandsGiveWhatTheWholeLineGives) {
    // Adds whole units until the line has at least 700 code units, so a unit is never cut. The
    // four-unit word gives exactly 700; "office" after its one-unit prefix gives 1 + 117 * 6 =
    // 703. The unit must not be empty or the loop would not end.
    const auto repeated = [](std::u16string_view unit, std::u16string_view before = u"") {
        std::u16string line(before);
        while (line.size() < 700) {
            line += unit;
        }
        return line;
    };
    // The lines differ in where they can be cut: at spaces, inside a word after letters that do
    // not join onwards, or in a word joined from end to end by tatweel. Others put marks, lam-alef
    // ligatures or a change of direction at the band edges. U+202B opens a right-to-left embedding
    // around the Latin word.
    const struct {
        const char* what;
        std::u16string line;
    } lines[] = {
        {"words", repeated(u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 ")},
        {"one word", repeated(u"\u0633\u0644\u0627\u0645\u0639\u0644\u064A\u0643\u0645")},
        {"one joined word", repeated(u"\u0628\u0633\u0645\u0640")},
        {"marks", repeated(u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C\u0639\u064E\u0644"
                           u"\u064E\u064A\u0652\u0643\u064F\u0645\u0652 ")},
        {"lam-alef", repeated(u"\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 "
                              u"\u0627\u0644\u0644\u0647")},
        {"mixed", repeated(u"\u0643\u062A\u0627\u0628 book 123 (\u0642\u0644\u0645) ")},
        {"latin word", repeated(u"office", u"\u202B")},
        {"spaces", repeated(u"   \u0628")},
    };
    // Extreme on purpose: with 7 glyphs to a batch, a line of 700 glyphs has about a hundred band
    // edges, and a one-pixel margin leaves hardly any slack around them. The second setting has
    // fewer and wider bands.
    DrawingBands narrow;
    narrow.batchGlyphs = 7;
    narrow.wordUnits = 6;
    narrow.marginPixels = 1;
    DrawingBands small;
    small.batchGlyphs = 64;
    small.wordUnits = 40;
    small.marginPixels = 30;
    DrawingBands whole;
    whole.banded = false;
    for (const std::u16string face : {u"DejaVu Sans", u"Noto Naskh Arabic", u"Amiri"}) {
        std::shared_ptr<const Font> font = MakeFont(face, 30);
        // A font that is not installed is passed over here, whereas the other tests fail without
        // theirs.
        if (!font) {
            continue;
        }
        std::unique_ptr<LineDrawer> reference = LineDrawer::Make(font);
        ASSERT_TRUE(reference);
        reference->SetBands(whole);
        for (const DrawingBands& bands : {narrow, small}) {
            std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(font);
            drawer->SetBands(bands);
            for (const auto& c : lines) {
                SCOPED_TRACE(Utf16ToUtf8(face) + ", " + c.what + ", batches of " +
                             std::to_string(bands.batchGlyphs));
                const LineDrawing laidOut = reference->DrawLaidOut(c.line, ProperLayout{}, true);
                ExpectSameDrawing(drawer->DrawLaidOut(c.line, ProperLayout{}, true), laidOut);
                const std::u16string right = IcuVisualForms(c.line);
                // The targets cover a good match, the right words in the wrong places and plain
                // logical text, so the banded match is also tried where it finds little agreement
                // nearby.
                for (const std::u16string& target : {right, WordsReversed(right), c.line}) {
                    for (const TargetModel model :
                         {TargetModel::LeftToRight, TargetModel::BidiOrder}) {
                        const LineDrawing asTarget = reference->DrawAsTarget(target, true, model);
                        ExpectSameDrawing(drawer->DrawAsTarget(target, true, model), asTarget);
                        const InkAgreement expected = reference->Compare(laidOut, asTarget);
                        LineDrawing bandedLaidOut;
                        LineDrawing bandedAsTarget;
                        // Draws both lines and matches them in one call, while the expected figure
                        // comes from two finished drawings handed to Compare.
                        const InkAgreement figure =
                            drawer->DrawAndMatch(c.line, ProperLayout{}, target, model,
                                                 Coverage::Pixels, bandedLaidOut, bandedAsTarget);
                        // The counts themselves are compared and not the percentage, since
                        // different counts can give the same ratio.
                        EXPECT_EQ(figure.agreeing, expected.agreeing);
                        EXPECT_EQ(figure.ink, expected.ink);
                        // The banded call does not hand back the laid-out glyphs. Both glyph lists
                        // are then filled from the reference, so the comparison below covers the
                        // remaining fields and says nothing about glyphs.
                        EXPECT_TRUE(bandedLaidOut.glyphs.empty());
                        bandedLaidOut.glyphs = laidOut.glyphs;
                        bandedAsTarget.glyphs = asTarget.glyphs;
                        ExpectSameDrawing(bandedLaidOut, laidOut);
                        ExpectSameDrawing(bandedAsTarget, asTarget);
                    }
                }
            }
        }
    }
}

TEST_F(LineDrawingTest, TargetPenMovesByFractionalAdvances) {
    if (!HasProgram("hb-shape")) {
        GTEST_SKIP() << "hb-shape is not installed";
    }
    // Forty glyphs at a small size: whole-pixel advances would add up to several pixels.
    const std::u16string text =
        u"\uFEE2\uFEB4\uFE91 \uFEEA\uFEE0\uFEDF\u0627 illusion 1234 "
        u"\uFEE2\uFEB4\uFE91 \uFEEA\uFEE0\uFEDF\u0627 minimum";
    for (const std::u16string face : {u"DejaVu Sans", u"Noto Naskh Arabic", u"AlArabiya"}) {
        for (const int size : {10, 13}) {
            SCOPED_TRACE(Utf16ToUtf8(face) + " " + std::to_string(size));
            std::shared_ptr<const Font> font = MakeFont(face, size);
            ASSERT_TRUE(font);
            std::unique_ptr<LineDrawer> drawer = LineDrawer::Make(font);
            ASSERT_TRUE(drawer);
            // HarfBuzz's shaper without shaping reads each character's glyph and advance.
            std::FILE* pipe = popen(("hb-shape --shaper=fallback --direction=ltr "
                                     "--font-size=upem --no-glyph-names --no-clusters " +
                                     Quoted(font->FilePath()) + " " + Quoted(Utf16ToUtf8(text)))
                                        .c_str(),
                                    "r");
            ASSERT_NE(pipe, nullptr);
            std::string output;
            char buffer[4096];
            // A long output line arrives in several buffers. They are joined before parsing,
            // because a number may be split between two of them.
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
                output += buffer;
            }
            pclose(pipe);
            long units = 0;
            int glyphs = 0;
            // Each glyph is written as its index, a plus sign and its advance, so "36+1401|5+651"
            // gives 2 glyphs and 2052 units. strtol stops at the first character that is not part
            // of the number.
            for (std::size_t plus = output.find('+'); plus != std::string::npos;
                 plus = output.find('+', plus + 1)) {
                units += std::strtol(output.c_str() + plus + 1, nullptr, 10);
                ++glyphs;
            }
            ASSERT_EQ(glyphs, static_cast<int>(CodePoints(text)));
            const hb_face_t* hbFace = hb_font_get_face(font->HarfBuzzFont());
            // At a font size of upem the advances are in font units. With 2048 units to the em and
            // 10 pixels per em, 20480 units make 100 pixels.
            const double width = double(units) * font->PixelsPerEm() / hb_face_get_upem(hbFace);
            const LineDrawing drawing = drawer->DrawAsTarget(text, false);
            // One pixel is allowed for the whole line and not for each glyph, so rounding that
            // builds up along the line shows.
            EXPECT_NEAR(drawing.advance, width, 1.0);
        }
    }
}

TEST(CompareInkTest, FigureCountsAgreeingInkWithinOnePixel) {
    // Twelve ink pixels: columns 1 to 6 in two rows.
    const std::vector<std::string> bar = {
        "..........",
        ".######...",
        ".######...",
        "..........",
    };
    const struct {
        const char* what;
        std::vector<std::string> other;
        double percent;
    } cases[] = {
        {"the same picture", bar, 100.0},
        {"moved by three pixels: the ink boxes are aligned",
         {"...........", "...........", "....######.", "....######."},
         100.0},
        {"one end a pixel longer: within the tolerance",
         {"..........", ".#######..", ".######...", ".........."},
         100.0},
        // 12 pixels of the bar, 6 of the other. Centred, the other covers columns 2 to 4:
        // all of it lies near the bar, and of the bar the 10 pixels of columns 1 to 5
        // (one pixel of tolerance each side) lie near it.
        {"half of it",
         {"..........", ".###......", ".###......", ".........."},
         100.0 * (6 + 10) / 18},
        {"a picture without ink", {"....", "...."}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(CompareInk(FromArt(bar), FromArt(c.other)).Percent(), c.percent, 1e-9);
        // Each pair is compared in both orders, as the figure must not depend on which picture is
        // the reference.
        EXPECT_NEAR(CompareInk(FromArt(c.other), FromArt(bar)).Percent(), c.percent, 1e-9);
    }
    // The pictures differ in shape, 4 by 1 and 2 by 2, but without ink the frame size plays no
    // part.
    EXPECT_EQ(CompareInk(FromArt({"...."}), FromArt({"..", ".."})).Percent(), 100.0);

    InkAgreement text = CompareInk(FromArt(bar), FromArt(bar));
    // The first pair adds 24 agreeing of 24 ink pixels, the second 0 of 12. The sum gives 24 / 36,
    // about 66.7 percent, where the mean of the two percentages would be 50.
    text += CompareInk(FromArt(bar), FromArt({"....", "...."}));
    EXPECT_NEAR(text.Percent(), 100.0 * 24 / 36, 1e-9);  // lines weigh by their ink
}

}  // namespace
}  // namespace tazu
