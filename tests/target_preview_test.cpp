/*
 * Checks the preview that draws each line twice, once as laid out from the original text and once
 * from the converted text, and scores how much of their ink agrees. Most tests go through the
 * fixture's Run, which converts, makes a drawer from the font the conversion used, pairs original
 * lines with converted ones and matches each pair. The options and the drawer are shared within a
 * test: Run sets the font face and replaces the drawer, so code that uses the drawer directly
 * needs a successful Run, or a drawer of its own, before it. The other tests call the pairing,
 * escape, digit and grading functions with small tables.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Convert.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "TargetPreview.h"
#include "Utf8.h"

namespace tazu {
namespace {

// GoogleTest makes a new fixture for each test, so an option changed in one test does not reach
// the next; within one test it stays changed from Run to Run.
class TargetPreviewTest : public ::testing::Test {
  protected:
    TargetPreviewTest() {
        // The words come out in the order the target shows them.
        options.reverseWords = true;
    }

    struct Preview {
        std::vector<PreviewPair> pairs;
        TextMatch match;
    };

    // Without a current font the Preview comes back with no pairs and no lines, and the drawer
    // keeps its former value. Callers therefore assert a line or pair count before they index into
    // the result.
    Preview Run(std::u16string_view face, std::u16string_view text) {
        options.fontFace = face;
        const ConversionResult result = Convert(text, options, conversion.Stage());
        EXPECT_FALSE(HasErrors(result.messages));
        Preview preview;
        if (!conversion.CurrentFont()) {
            return preview;
        }
        // The drawer takes the font of the conversion just done, so this must follow Convert; a
        // later Run with another face replaces it.
        drawer = LineDrawer::Make(conversion.CurrentFont());
        preview.pairs = PairPreviewLines(text, result.text, options);
        // The pairing, the matching and the target model read the same options as the conversion;
        // different ones would compare the output with a layout it was not made for.
        preview.match = MatchText(*drawer, preview.pairs, options, TargetModelOf(options));
        return preview;
    }

    // Members are initialised in the order they are declared: the font services and the engine
    // must stay above the conversion, which is built from them.
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
    ConversionOptions options;
    std::unique_ptr<LineDrawer> drawer;
};

// Lines of four, two and five words, with no line break in them, so that tests can join them with
// the breaks, tabs or spaces they need.
const std::u16string kArabicLines[] = {
    u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062D\u0645\u0646 "
    u"\u0627\u0644\u0631\u062D\u064A\u0645",
    u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
    u"\u0627\u0644\u0633\u064A\u0627\u0631\u0629 \u0627\u0644\u062C\u062F\u064A\u062F\u0629 "
    u"\u062C\u0645\u064A\u0644\u0629 \u0641\u064A \u0627\u0644\u0645\u062F\u0631\u0633\u0629",
};

TEST_F(TargetPreviewTest, ArabicConvertedInDejaVuSansLooksAsLaidOut) {
    for (const std::u16string& line : kArabicLines) {
        SCOPED_TRACE(Utf16ToUtf8(line));
        const Preview preview = Run(u"DejaVu Sans", line);
        ASSERT_EQ(preview.match.lines.size(), 1u);
        EXPECT_GE(preview.match.total.Percent(), 99.0);
        // A line without ink scores 100 percent, so the figure alone would also accept a drawing
        // that came out empty.
        EXPECT_GT(preview.match.total.ink, 0);
    }
}

// The score must also tell a bad result from a good one: with 99 percent for the first font, the
// second has to stay below 84 to leave a gap of more than 15.
TEST_F(TargetPreviewTest, AFontWhoseJoinedFormsLackCodePointsScoresClearlyLower) {
    for (const std::u16string& line : kArabicLines) {
        SCOPED_TRACE(Utf16ToUtf8(line));
        const double good = Run(u"DejaVu Sans", line).match.total.Percent();
        const double poor = Run(u"Noto Kufi Arabic", line).match.total.Percent();
        EXPECT_LT(poor, 90.0);
        EXPECT_GT(good - poor, 15.0);
    }
}

// Four lines come from this text: a word, an empty line, three spaces and the word again. The
// middle two have no ink to compare and must count as a full match, not as zero or a division by
// zero.
TEST_F(TargetPreviewTest, EmptyAndBlankLinesHaveAFullFigure) {
    const Preview preview =
        Run(u"DejaVu Sans", u"\u0628\u0633\u0645\r\n\r\n   \r\n\u0628\u0633\u0645");
    ASSERT_EQ(preview.match.lines.size(), 4u);
    EXPECT_EQ(preview.match.lines[1].ink, 0);
    EXPECT_EQ(preview.match.lines[1].Percent(), 100.0);
    EXPECT_EQ(preview.match.lines[2].ink, 0);
    EXPECT_EQ(preview.match.lines[2].Percent(), 100.0);
    EXPECT_GE(preview.match.total.Percent(), 99.0);

    // The converter gets nothing to convert from an empty text: one empty line each side.
    const std::vector<PreviewPair> pairs = PairPreviewLines(u"", u"", options);
    ASSERT_EQ(pairs.size(), 1u);
    // Uses the drawer left by the Run above; the line count asserted there ends the test first if
    // no font was found.
    EXPECT_EQ(MatchText(*drawer, pairs, options, TargetModelOf(options)).total.Percent(), 100.0);
}

TEST_F(TargetPreviewTest, EscapedResultPreviewsLikeTheUnescapedOne) {
    const std::u16string text = std::u16string(kArabicLines[0]) + u"\r\n" + kArabicLines[1];
    const Preview plain = Run(u"DejaVu Sans", text);
    // Exactly one kind of escaping is on in each pass: 3ds Max in the first, AutoCAD in the
    // second. The plain preview was made before either was set here.
    for (const bool autoCad : {false, true}) {
        options.escapeFor3dsMax = !autoCad;
        options.escapeForAutoCad = autoCad;
        const Preview escaped = Run(u"DejaVu Sans", text);
        ASSERT_EQ(escaped.pairs.size(), plain.pairs.size());
        for (std::size_t i = 0; i < plain.pairs.size(); ++i) {
            // The converted side of a pair holds the text with its escapes read back, so it equals
            // the unescaped output and not the longer escaped one.
            EXPECT_EQ(escaped.pairs[i].converted, plain.pairs[i].converted);
            // The raw counts are compared instead of the percentage, which could be equal for
            // different drawings: 50 of 100 and 100 of 200 are both half.
            EXPECT_EQ(escaped.match.lines[i].agreeing, plain.match.lines[i].agreeing);
            EXPECT_EQ(escaped.match.lines[i].ink, plain.match.lines[i].ink);
        }
    }
}

// An escape is a backslash, a capital U, a plus sign and four hexadecimal digits in either case,
// and gives one UTF-16 code unit. Anything else stays as typed, and reading goes on behind it:
// after the faulty 06g8 the next escape still becomes a space.
TEST(ReadBackEscapesTest, OnlyWholeEscapesAreRead) {
    const struct {
        std::u16string escaped;
        std::u16string text;
    } cases[] = {
        {u"", u""},
        {u"\\U+0628\\U+FEE2", u"\u0628\uFEE2"},
        {u"\\U+000d\\U+000a", u"\r\n"},
        {u"a\\U+062", u"a\\U+062"},           // cut short
        {u"\\U+06g8\\U+0020", u"\\U+06g8 "},  // not hexadecimal
        {u"\\u+0628", u"\\u+0628"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadBackEscapes(c.escaped), c.text) << Utf16ToUtf8(c.escaped);
    }
    const std::u16string text = u"\u0628\u0633\u0645 Tazu\r\n12";
    // Escaping and reading back must return the same text for Arabic, Latin, digits and the line
    // break alike.
    EXPECT_EQ(ReadBackEscapes(EscapeCodeUnits(text)), text);
}

TEST_F(TargetPreviewTest, WrappedLinesAreGivenTheirOwnWords) {
    options.justify = true;
    // The text is one line without breaks, so more than one pair can only come from wrapping at
    // this width.
    options.justifyWidth = 200;
    const std::u16string text = std::u16string(kArabicLines[2]) + u" " + kArabicLines[0];
    const Preview preview = Run(u"DejaVu Sans", text);
    ASSERT_GT(preview.pairs.size(), 1u);
    std::u16string words;
    for (const PreviewPair& pair : preview.pairs) {
        EXPECT_FALSE(pair.original.empty());
        // A space is put back between the lines, as the one at a wrap belongs to neither. The
        // joined words equal the text only if none is lost, repeated or moved, and if the
        // originals stay in typed order although the target's words are reversed.
        words += (words.empty() ? u"" : u" ") + pair.original;
    }
    EXPECT_EQ(words, text);
}

// Only the first pairs made, the count of them all: line for line, and words given anew
// where the converted text has lines of its own (words spread over lines, empty lines).
TEST(PairPreviewLinesTest, TheFirstPairsAndTheCountOfAll) {
    const ConversionOptions options;
    const struct {
        std::u16string original;
        std::u16string converted;
        // In the second case "a b c" meets the converted lines "A" and "B C", so its words are
        // shared out as "a" and "b c". The empty line keeps its own pair, and "d e" stays whole
        // beside the three words of "D E F".
        std::vector<PreviewPair> pairs;
    } cases[] = {
        {u"a b\r\nc\r\n\r\nd",
         u"A B\r\nC\r\n\r\nD",
         {{u"a b", u"A B"}, {u"c", u"C"}, {u"", u""}, {u"d", u"D"}}},
        {u"a b c\r\n\r\nd e",
         u"A\r\nB C\r\n\r\nD E F",
         {{u"a", u"A"}, {u"b c", u"B C"}, {u"", u""}, {u"d e", u"D E F"}}},
    };
    for (const auto& c : cases) {
        // Both cases have four pairs, so the limit runs from 0 to 5: none, some, all, and one more
        // than there are. The count must be 4 each time, while the pairs returned number 0, 1, 2,
        // 3, 4 and 4.
        for (std::size_t most = 0; most <= c.pairs.size() + 1; ++most) {
            std::size_t count = 0;
            const std::vector<PreviewPair> pairs =
                PairPreviewLines(c.original, c.converted, options, most, &count);
            EXPECT_EQ(count, c.pairs.size());
            ASSERT_EQ(pairs.size(), std::min(most, c.pairs.size()));
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                EXPECT_EQ(pairs[i].original, c.pairs[i].original) << most << " " << i;
                EXPECT_EQ(pairs[i].converted, c.pairs[i].converted) << most << " " << i;
            }
        }
    }
}

TEST_F(TargetPreviewTest, TabsAreExpandedAsTheConversionExpandsThem) {
    const std::u16string text = u"\u0628\u0633\u0645\t\u0627\u0644\u0644\u0647";
    const Preview preview = Run(u"DejaVu Sans", text);
    ASSERT_EQ(preview.match.lines.size(), 1u);
    // If the tab were drawn wider or narrower than the spaces it was converted to, one word would
    // be shifted against its counterpart and the agreement would drop.
    EXPECT_GE(preview.match.total.Percent(), 99.0);
}

TEST_F(TargetPreviewTest, PictureHoldsEveryLineAndItsFigure) {
    const Preview preview = Run(u"DejaVu Sans", std::u16string(kArabicLines[0]) + u"\r\n" +
                                                    kArabicLines[1] + u"\r\n" + kArabicLines[2]);
    const PreviewPicture picture =
        DrawPreviewPicture(*drawer, preview.pairs, options, TargetModelOf(options), nullptr);
    EXPECT_EQ(picture.linesShown, 3u);
    const PaletteImage& image = picture.image;
    // One entry for each pixel, with no padding at the end of a row.
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * image.height);
    // Each line twice, at least a line's height each.
    EXPECT_GE(image.height, 6 * 30);
    int green = 0;
    int dark = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb colour = image.ColourAt(x, y);
            const int r = colour.red;
            const int g = colour.green;
            const int b = colour.blue;
            // Green must exceed both red and blue by more than 50, so black, white and greys do
            // not count. The comparison adds 0 or 1.
            green += g > r + 50 && g > b + 50;
            // A grey of 66 in each channel sums to 198 and counts as dark; 67 gives 201 and does
            // not.
            dark += r + g + b < 200;
        }
    }
    EXPECT_GT(green, 100);  // the figures of good lines are green
    EXPECT_GT(dark, 1000);
}

// Takes the rows of a picture band by band, and stops after `most` bands.
class BandRows final : public PictureRows {
  public:
    explicit BandRows(int most = INT_MAX) : most_(most) {}
    bool Begin(int width, int height, const std::vector<Rgb>& palette) override {
        ++begun;
        image.width = width;
        image.height = height;
        image.palette = palette;
        return true;
    }
    bool Add(const std::uint8_t* rows, int count) override {
        // The length of a band depends on the width stored by Begin, so Begin has to come first; a
        // width of 0 would copy nothing.
        image.pixels.insert(image.pixels.end(), rows, rows + std::size_t(count) * image.width);
        bands.push_back(count);
        // The band is stored before the answer is given: with a limit of 2 the first call returns
        // true (1 < 2), the second false (2 < 2), and two bands are kept.
        return int(bands.size()) < most_;
    }
    PaletteImage image;
    int begun = 0;
    std::vector<int> bands;

  private:
    int most_;
};

TEST_F(TargetPreviewTest, PictureComesBandByBandAndLinesDrawnAgainAreTheSame) {
    // Five lines, the third empty, with a tab at the start of the second and another inside it, so
    // that bands are also tried on lines with no ink and with expanded tabs.
    const std::u16string text = std::u16string(kArabicLines[0]) + u"\n\t" + kArabicLines[1] +
                                u"\t12\n\n" + kArabicLines[2] + u"\n" + kArabicLines[1];
    const Preview preview = Run(u"DejaVu Sans", text);
    const TargetModel model = TargetModelOf(options);
    const PreviewPicture whole =
        DrawPreviewPicture(*drawer, preview.pairs, options, model, nullptr);
    ASSERT_EQ(whole.linesShown, 5u);

    BandRows rows;
    EXPECT_EQ(DrawPreviewPicture(*drawer, preview.pairs, options, model, nullptr, rows), 5u);
    EXPECT_EQ(rows.begun, 1);
    EXPECT_EQ(rows.bands.size(), 5u);  // a line's band each
    EXPECT_EQ(rows.image.height, whole.image.height);
    EXPECT_TRUE(rows.image.pixels == whole.image.pixels);

    // No line's pictures held from the first pass: each is drawn again for its band.
    DrawingBands bands = drawer->Bands();
    bands.heldPictureBytes = 0;
    drawer->SetBands(bands);
    const PreviewPicture again =
        DrawPreviewPicture(*drawer, preview.pairs, options, model, nullptr);
    EXPECT_EQ(again.image.width, whole.image.width);
    EXPECT_TRUE(again.image.pixels == whole.image.pixels);

    // A writer that fails stops the drawing.
    BandRows failing(2);
    DrawPreviewPicture(*drawer, preview.pairs, options, model, nullptr, failing);
    EXPECT_EQ(failing.bands.size(), 2u);
}

// The converter matches each piece of its input where it is: the figures are those of the
// pairs, escapes read back and wrapped lines given their words, an empty last line dropped
// when asked.
TEST_F(TargetPreviewTest, TextMatchedWhereItIsGivesThePairsFigures) {
    const std::u16string text = std::u16string(kArabicLines[0]) + u"\r\n" + kArabicLines[1] +
                                u"\t12\n" + kArabicLines[2] + u"\n";
    const struct {
        const char* what;
        bool escaped;
        bool justify;
    } cases[] = {{"plain", false, false}, {"escaped", true, false}, {"wrapped", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.escapeFor3dsMax = c.escaped;
        options.justify = c.justify;
        // Each pass assigns these options anew, so no case inherits the flags of the one before.
        options.justifyWidth = 150;
        const Preview preview = Run(u"DejaVu Sans", text);
        ASSERT_TRUE(drawer);
        // Run returns the pairs but not the converted text, so the same conversion is done again
        // to get it.
        const ConversionResult result = Convert(text, options, conversion.Stage());
        const TargetModel model = TargetModelOf(options);
        for (const bool dropEmptyLast : {false, true}) {
            std::vector<PreviewPair> pairs = preview.pairs;
            // The text ends in a line feed, which leaves an empty pair at the end. Taking it off
            // by hand gives the figures expected when the match is asked to drop it; a last pair
            // with text on either side would stay.
            if (dropEmptyLast && pairs.back().original.empty() && pairs.back().converted.empty()) {
                pairs.pop_back();
            }
            const TextMatch expected = MatchText(*drawer, pairs, options, model);
            const TextMatch match =
                MatchText(*drawer, text, result.text, options, model, dropEmptyLast);
            ASSERT_EQ(match.lines.size(), expected.lines.size());
            for (std::size_t i = 0; i < match.lines.size(); ++i) {
                EXPECT_EQ(match.lines[i].agreeing, expected.lines[i].agreeing) << i;
                EXPECT_EQ(match.lines[i].ink, expected.lines[i].ink) << i;
            }
        }
    }
}

TEST_F(TargetPreviewTest, ReferenceDrawsTheDigitsTheOutputHas) {
    // The table conversion keeps the digits as typed: the reference must not draw
    // Arabic-Indic digits for them.
    options.reverseWords = false;
    options.conversionMode = ConversionMode::TableOnly;
    const std::u16string line =
        u"\u0627\u0644\u0637\u0627\u0628\u0642 \u0663 - \u063A\u0631\u0641\u0629 12B";
    const ConversionResult result = Convert(line, options, conversion.Stage());
    EXPECT_NE(result.text.find(u"12B"), std::u16string::npos);
    // Run is not used here, so the drawer is made straight from the font services.
    drawer = LineDrawer::Make(fonts->MakeFont(u"DejaVu Sans", 30, FontQuality::Antialiased).font);
    ASSERT_TRUE(drawer);
    const std::vector<PreviewPair> pairs = PairPreviewLines(line, result.text, options);
    ASSERT_EQ(pairs.size(), 1u);
    // With the words left in their typed order the options lead to the bidi model, which the match
    // below names outright.
    EXPECT_EQ(TargetModelOf(options), TargetModel::BidiOrder);
    EXPECT_GE(MatchText(*drawer, pairs, options, TargetModel::BidiOrder).total.Percent(), 97.0);

    // The digits to draw follow from the converted text, not only from the mode asked for: context
    // digits with a plain "12" after an Arabic letter must be drawn as English digits. In "ab 12"
    // the European digits fit the context rule, so that mode is kept.
    const struct {
        std::u16string original;
        std::u16string converted;
        DigitMode asked;
        DigitMode drawn;
    } cases[] = {
        {u"\u063A 12", u"\uFECF 12", DigitMode::ContextDigits, DigitMode::EnglishDigits},
        {u"\u063A 12", u"\uFECF \u0661\u0662", DigitMode::ContextDigits, DigitMode::ContextDigits},
        {u"ab 12 \u063A 34", u"ab 12 \uFECF \u0663\u0664", DigitMode::ContextDigits,
         DigitMode::ContextDigits},
        {u"\u063A \u0663", u"\uFECF \u0663", DigitMode::ArabicDigits, DigitMode::ArabicDigits},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigitsWritten(c.original, c.converted, c.asked), c.drawn)
            << Utf16ToUtf8(c.converted);
    }
}

// The lower bounds 95 and 80 belong to the better grade. The shown number is cut, not rounded:
// 99.99 shows as 99, so 100 means a full match, and 94.9 shows as 94, which agrees with its Fair
// grade.
TEST(MatchGradeTest, ColourFollowsTheFigure) {
    const struct {
        double percent;
        MatchGrade grade;
        int shown;
    } cases[] = {
        {100.0, MatchGrade::Good, 100}, {99.99, MatchGrade::Good, 99}, {95.0, MatchGrade::Good, 95},
        {94.9, MatchGrade::Fair, 94},   {80.0, MatchGrade::Fair, 80},  {79.9, MatchGrade::Poor, 79},
        {0.0, MatchGrade::Poor, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GradeOf(c.percent), c.grade) << c.percent;
        EXPECT_EQ(ShownPercent(c.percent), c.shown) << c.percent;
    }
}

}  // namespace
}  // namespace tazu
