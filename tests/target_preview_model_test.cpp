/*
 * Checks that a preview model draws converted lines only on request, holds a bounded number of
 * them, and copes with having no font. The fixture runs a real conversion, then hands the model
 * both texts, the options and the conversion's current font. Tests ask for lines by index and
 * watch the drawn count.
 */
#include <gtest/gtest.h>

#include "Convert.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "TargetPreviewModel.h"

namespace tazu {
namespace {

class TargetPreviewModelTest : public ::testing::Test {
  protected:
    void Convert(std::u16string_view text) {
        original = text;
        converted = tazu::Convert(text, options, conversion.Stage()).text;
        model.SetConversion(original, converted, options, conversion.CurrentFont());
    }

    // Declared before the conversion, as is the engine: members are built in declaration order,
    // and the conversion's initializer uses both.
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
    ConversionOptions options = [] {
        ConversionOptions o;
        o.fontFace = u"DejaVu Sans";
        o.reverseWords = true;
        return o;
    }();
    std::u16string original;
    std::u16string converted;
    TargetPreviewModel model;
};

TEST_F(TargetPreviewModelTest, DrawsOnlyTheLinesAskedForAndKeepsABoundedNumber) {
    std::u16string text;
    // Even lines hold a word and odd ones are empty; 199 separators make 200 lines, the last one
    // empty.
    for (int i = 0; i < 200; ++i) {
        text += (i == 0 ? u"" : u"\r\n") + std::u16string(i % 2 == 0 ? u"\u0628\u0633\u0645" : u"");
    }
    Convert(text);
    ASSERT_TRUE(model.CanDraw());
    EXPECT_EQ(model.LineCount(), 200u);
    EXPECT_EQ(model.DrawnCount(), 0u);
    EXPECT_EQ(model.PictureHeight(), 30);  // the cell height the font was made with

    const LinePreview* first = model.Line(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(model.DrawnCount(), 1u);
    EXPECT_FALSE(first->laidOut.coverage.empty());  // ready to paint
    EXPECT_GE(first->agreement.Percent(), 99.0);
    EXPECT_EQ(model.Line(0), first);             // kept, not drawn again
    EXPECT_EQ(model.Line(1)->agreement.ink, 0);  // the empty line

    // Goes through all 200 lines, so pointers obtained earlier, such as first, may no longer be
    // valid afterwards.
    for (std::size_t i = 0; i < model.LineCount(); ++i) {
        ASSERT_NE(model.Line(i), nullptr);
    }
    EXPECT_EQ(model.DrawnCount(), TargetPreviewModel::kMaxDrawn);
    EXPECT_EQ(model.Line(200), nullptr);

    Convert(u"\u0628\u0633\u0645");  // a new conversion forgets the drawn lines
    EXPECT_EQ(model.LineCount(), 1u);
    EXPECT_EQ(model.DrawnCount(), 0u);
}

TEST_F(TargetPreviewModelTest, WithoutAFontNothingIsDrawn) {
    // Bypasses the fixture's Convert to pass a null font; the converted text is given by hand as
    // presentation forms, last letter first.
    model.SetConversion(u"\u0628\u0633\u0645", u"\uFEE2\uFEB4\uFE91", options, nullptr);
    EXPECT_FALSE(model.CanDraw());
    EXPECT_EQ(model.LineCount(), 1u);
    EXPECT_EQ(model.Line(0), nullptr);
    EXPECT_EQ(model.PictureHeight(), 0);
}

}  // namespace
}  // namespace tazu
