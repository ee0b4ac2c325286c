/*
 * Tests the logic behind the conversion panel without any widgets: option clicks, presets, font
 * preview layout, size completion, copying, message texts and the display of escaped results.
 * FakePanel stands in for the panel and records ticks and conversions, while Fields flattens the
 * options into one string so that a single comparison also catches a field changed by mistake. A
 * simulated click changes the tick first and then calls the handler, which updates the options and
 * may ask for a conversion. The kClickCases table serves several tests, so a change to it or to
 * the format of Fields reaches all of them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Clipboard.h"
#include "ControlIds.h"
#include "Convert.h"
#include "FontBoxRules.h"
#include "OptionControls.h"
#include "Presets.h"
#include "ShownText.h"
#include "UserMessages.h"

namespace tazu {

// Test messages name a control by its object name.
std::ostream& operator<<(std::ostream& out, ControlId id) {
    return out << ControlName(id);
}

namespace {

// The panel as the option handlers see it: ticks, two number boxes and a conversion count.
class FakePanel final : public OptionPanel {
  public:
    bool IsTicked(ControlId control) const override { return ticked.count(control) != 0; }
    void SetTicked(ControlId control, bool on) override {
        // Recorded even when the tick does not change, so an empty list proves that the handler
        // set no control at all.
        settings.push_back(control);
        if (on) {
            ticked.insert(control);
        } else {
            ticked.erase(control);
        }
    }
    // Only counted; no text is converted here.
    void RunConvert() override { ++conversions; }
    std::u16string BoxText(ControlId control) const override {
        auto it = boxes.find(control);
        // A box that was never filled reads as empty text, not as an error.
        return it == boxes.end() ? std::u16string() : it->second;
    }

    // A click on a check box toggles it before its handler runs.
    void Click(ControlId control, ConversionOptions& options) {
        const OptionControl* row = FindOptionControl(control);
        ASSERT_NE(row, nullptr);
        // A radio button stays ticked when clicked again; a check box flips. The set is changed
        // directly, not through SetTicked, so the user's own click never shows up in settings.
        if (row->radio || !IsTicked(control)) {
            ticked.insert(control);
        } else {
            ticked.erase(control);
        }
        // Cleared before the handler runs, so that the list holds only what this click's handler
        // set.
        settings.clear();
        // The handler returns false for a control it does not know, and that fails the test here.
        ASSERT_TRUE(HandleOptionClick(control, options, *this));
    }

    std::set<ControlId> ticked;
    std::vector<ControlId> settings;  // controls set from code during the last click
    std::map<ControlId, std::u16string> boxes;
    int conversions = 0;
};

// Every option field the controls write, as one comparable line.
std::string Fields(const ConversionOptions& o) {
    // Sixteen flags in the order listed, then digit mode, embedding, conversion mode and line end.
    // The initial options give "0001000000000000 d0 e1 m0 l0", the fourth flag being
    // preserveSpaces. Adding or moving a flag shifts every string in kClickCases. The widths and
    // autoConvert are left out, so tests that care about them check them separately.
    std::string s;
    for (bool b :
         {o.reverseLetters, o.reverseWords, o.justify, o.preserveSpaces, o.keepJoinedLetters,
          o.joinFirstToPrevious, o.joinLastToNext, o.ignoreRightLeftOrder, o.keepBracketDirection,
          o.ignoreSymbolOrder, o.ignoreDigitOrder, o.escapeFor3dsMax, o.escapeForAutoCad,
          o.partialLetterReversal, o.bidiVisualOrder, o.spacingHarakat}) {
        s += b ? '1' : '0';
    }
    s += " d" + std::to_string(static_cast<int>(o.digitMode));
    s += " e" + std::to_string(o.embedding);
    s += " m" + std::to_string(static_cast<int>(o.conversionMode));
    s += " l" + std::to_string(static_cast<int>(o.escapedLineEnd));
    return s;
}

struct ClickCase {
    ControlId control;
    std::string afterTick;  // Fields() after ticking it from the initial options
};

// Initial options: preserveSpaces on, context digits, logical embedding, LayoutOnly.
const ClickCase kClickCases[] = {
    {ctl::ReverseLetters, "1001000000000000 d0 e1 m0 l0"},
    {ctl::ReverseWords, "0101000000000000 d0 e1 m0 l0"},
    {ctl::BidiVisualOrder, "0001000000000010 d0 e1 m0 l0"},
    {ctl::ArabicDigits, "0001000000000000 d3 e1 m0 l0"},
    {ctl::EnglishDigits, "0001000000000000 d1 e1 m0 l0"},
    {ctl::ContextDigits, "0001000000000000 d0 e1 m0 l0"},
    {ctl::KeepJoinedLetters, "0001100000000000 d0 e1 m0 l0"},
    {ctl::JoinFirstToPrevious, "0001010000000000 d0 e1 m0 l0"},
    {ctl::JoinLastToNext, "0001001000000000 d0 e1 m0 l0"},
    {ctl::IgnoreRightLeftOrder, "0001000100000000 d0 e1 m0 l0"},
    {ctl::LogicalEmbedding, "0001000000000000 d0 e1 m0 l0"},
    {ctl::VisualEmbedding, "0001000000000000 d0 e0 m0 l0"},
    {ctl::KeepBracketDirection, "0001000010000000 d0 e1 m0 l0"},
    {ctl::IgnoreSymbolOrder, "0001000001000000 d0 e1 m0 l0"},
    {ctl::IgnoreDigitOrder, "0001000000100000 d0 e1 m0 l0"},
    {ctl::EscapeFor3dsMax, "0001000000010000 d0 e1 m0 l0"},
    {ctl::EscapeForAutoCad, "0001000000001000 d0 e1 m0 l0"},
    {ctl::PartialLetterReversal, "0001000000000100 d0 e1 m0 l0"},
    {ctl::TableOnly, "0001000000000000 d0 e1 m1 l0"},
    {ctl::TableThenLayout, "0001000000000000 d0 e1 m3 l0"},
    {ctl::LayoutThenTable, "0001000000000000 d0 e1 m2 l0"},
    {ctl::SpacingHarakat, "0001000000000001 d0 e1 m0 l0"},
    {ctl::EscapeLineFeed, "0001000000000000 d0 e1 m0 l1"},
};

TEST(OptionControls, EveryControlWritesItsFieldAndConvertsWhenAutomatic) {
    // A control added without a row in the table fails here. Justify and PreserveSpaces have tests
    // of their own: the first converts only with a width above zero, and the second starts
    // switched on, so ticking it would change nothing.
    EXPECT_EQ(OptionControls().size(), std::size(kClickCases) + 2);  // + justify, spaces
    for (const ClickCase& c : kClickCases) {
        SCOPED_TRACE(c.control);
        ConversionOptions options;
        // No box is ticked, although preserveSpaces starts on in the options. The fourth flag must
        // still be 1 after the click, so a handler that read the whole panel again instead of its
        // own control would fail.
        FakePanel panel;
        panel.Click(c.control, options);
        EXPECT_EQ(Fields(options), c.afterTick);
        EXPECT_EQ(panel.conversions, 1);

        const OptionControl* row = FindOptionControl(c.control);
        // Radio buttons are left out because a second click does not untick them.
        if (!row->radio) {
            panel.Click(c.control, options);  // unticked again: back to the initial options
            EXPECT_EQ(Fields(options), Fields(ConversionOptions{}));
            EXPECT_EQ(panel.conversions, 2);
            EXPECT_TRUE(panel.settings.empty()) << "unticking clears no other control";
        }
    }
}

TEST(OptionControls, PreserveSpacesAndManualConversion) {
    ConversionOptions options;
    options.autoConvert = false;
    FakePanel panel;
    // The box must start ticked to agree with the option, or the click would tick it and leave the
    // field on.
    panel.ticked = {ctl::PreserveSpaces};
    panel.Click(ctl::PreserveSpaces, options);
    EXPECT_FALSE(options.preserveSpaces);
    // The same options and panel go through all the rows, so ticks pile up and exclusive boxes
    // clear each other on the way; with autoConvert off none of this may convert.
    for (const ClickCase& c : kClickCases) {
        panel.Click(c.control, options);
    }
    EXPECT_EQ(panel.conversions, 0);
}

TEST(OptionControls, RadioButtonsReadNothingAndReconvertWhenAlreadySelected) {
    ConversionOptions options;
    FakePanel panel;
    panel.Click(ctl::ContextDigits, options);
    // The choice is the same, yet the click converts again, so clicking a selected radio button
    // works as a way to repeat the conversion.
    panel.Click(ctl::ContextDigits, options);
    EXPECT_EQ(options.digitMode, DigitMode::ContextDigits);
    EXPECT_EQ(panel.conversions, 2);
    EXPECT_FALSE(HandleOptionClick(ctl::AutoConvert, options, panel));  // not an option box
}

TEST(OptionControls, EscapesExcludeEachOther) {
    ConversionOptions options;
    FakePanel panel;
    panel.Click(ctl::EscapeForAutoCad, options);
    panel.Click(ctl::EscapeFor3dsMax, options);
    EXPECT_TRUE(options.escapeFor3dsMax);
    EXPECT_FALSE(options.escapeForAutoCad);
    // The handler has to clear the other box as well as the other field, or the panel would show
    // two escapes with only one in force.
    EXPECT_EQ(panel.ticked, (std::set<ControlId>{ctl::EscapeFor3dsMax}));

    // Switching the remaining escape off does not bring back the one it replaced.
    panel.Click(ctl::EscapeFor3dsMax, options);
    EXPECT_FALSE(options.escapeFor3dsMax);
    EXPECT_FALSE(options.escapeForAutoCad);
    EXPECT_TRUE(panel.ticked.empty());
}

TEST(OptionControls, TableBoxesAreOneChoiceThatMayBeEmpty) {
    struct Case {
        ControlId first, second;
        ConversionMode mode;
    };
    // The pairs form a ring, so each of the three boxes is once the choice replaced and once the
    // replacement.
    const Case cases[] = {
        {ctl::TableThenLayout, ctl::TableOnly, ConversionMode::TableOnly},
        {ctl::TableOnly, ctl::LayoutThenTable, ConversionMode::LayoutThenTable},
        {ctl::LayoutThenTable, ctl::TableThenLayout, ConversionMode::TableThenLayout},
    };
    for (const Case& c : cases) {
        ConversionOptions options;
        FakePanel panel;
        panel.Click(c.first, options);
        panel.Click(c.second, options);
        EXPECT_EQ(options.conversionMode, c.mode);
        EXPECT_EQ(panel.ticked, (std::set<ControlId>{c.second}));
        // Clicking the ticked box again leaves no table choice, which is the LayoutOnly mode and
        // not a fourth box.
        panel.Click(c.second, options);
        EXPECT_EQ(options.conversionMode, ConversionMode::LayoutOnly);
        EXPECT_TRUE(panel.ticked.empty());
    }
}

TEST(OptionControls, JustifyReadsTheWidthAndConvertsOnlyAboveZero) {
    struct Case {
        std::u16string width;
        int read;
        int conversions;
    };
    // Text that is not wholly a number, or is too large for an int, reads as 0. A negative width
    // is kept as read, -5, but like 0 it starts no conversion.
    const Case cases[] = {
        {u"0", 0, 0},   {u"", 0, 0},    {u"12", 12, 1},
        {u"-5", -5, 0}, {u"12a", 0, 0}, {u"99999999999", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width.begin(), c.width.end()));
        ConversionOptions options;
        FakePanel panel;
        panel.boxes[ctl::JustifyWidth] = c.width;
        panel.Click(ctl::Justify, options);
        // The option is switched on even when the width keeps it from converting.
        EXPECT_TRUE(options.justify);
        EXPECT_EQ(options.justifyWidth, c.read);
        EXPECT_EQ(panel.conversions, c.conversions);
        panel.Click(ctl::Justify, options);  // switching it off converts the same way
        EXPECT_FALSE(options.justify);
        EXPECT_EQ(panel.conversions, 2 * c.conversions);
    }
}

// The option controls ticked after applying a word, as a set.
std::set<ControlId> TicksAfter(SettingsWord word, ConversionOptions& options, FakePanel& panel) {
    // Ticks left over from earlier use, one each from justification, the escapes, the table boxes
    // and the digit buttons. A word must clear those it does not switch on, so setting ticks
    // without clearing others would fail.
    panel.ticked = {ctl::Justify, ctl::EscapeForAutoCad, ctl::TableOnly, ctl::ArabicDigits};
    ApplySettings(word, options, panel);
    return panel.ticked;
}

TEST(ApplySettings, EachPresetTicksWhatItSwitchesOn) {
    using namespace ctl;
    const std::set<ControlId> general{PreserveSpaces, LogicalEmbedding, ContextDigits};
    // Takes the set by value, so general itself stays unchanged for the next row.
    auto plus = [](std::set<ControlId> s, std::initializer_list<ControlId> more) {
        s.insert(more);
        return s;
    };
    // In the order of Presets(), which the loop pairs by index. The sixth row is written out in
    // full because it has EnglishDigits in place of the ContextDigits in general.
    const std::set<ControlId> expected[] = {
        general,
        plus(general, {ReverseWords, BidiVisualOrder}),
        plus(general, {ReverseWords, BidiVisualOrder, EscapeFor3dsMax}),
        plus(general, {EscapeForAutoCad}),
        plus(general, {ReverseWords, BidiVisualOrder, EscapeForAutoCad}),
        {PreserveSpaces, LogicalEmbedding, ReverseLetters, EnglishDigits, EscapeForAutoCad},
        plus(general, {ReverseWords, BidiVisualOrder, EscapeForAutoCad, PartialLetterReversal}),
    };
    // Stops the test on a mismatch, since the loop would otherwise read past the end of expected.
    ASSERT_EQ(Presets().size(), std::size(expected));
    for (std::size_t i = 0; i < Presets().size(); ++i) {
        SCOPED_TRACE(i);
        ConversionOptions options;
        // The widths get values of their own to show that applying a preset leaves them alone.
        // With autoConvert on, the zero conversions below show that ApplySettings does not convert
        // by itself.
        options.justifyWidth = 40;
        options.tabWidth = 4;
        options.autoConvert = true;
        FakePanel panel;
        EXPECT_EQ(TicksAfter(Presets()[i].word, options, panel), expected[i]);
        EXPECT_EQ(panel.conversions, 0);
        EXPECT_EQ(options.justifyWidth, 40);
        EXPECT_EQ(options.tabWidth, 4);
        EXPECT_EQ(options.conversionMode, ConversionMode::LayoutOnly);
    }
}

TEST(ApplySettings, EdgeWords) {
    using namespace ctl;
    struct Case {
        SettingsWord word;
        std::set<ControlId> ticks;
        ConversionMode mode;
    };
    // Words that no click could produce must still give a definite result. 0x28000 ticks both
    // TableOnly and LayoutThenTable while the mode is LayoutThenTable, and 0xC0000 ticks both
    // escapes, which clicking keeps apart. The last word has its high bits set and still ticks
    // only three controls.
    const Case cases[] = {
        {0, {ContextDigits, VisualEmbedding}, ConversionMode::LayoutOnly},
        {0x8000, {ContextDigits, VisualEmbedding, TableOnly}, ConversionMode::TableOnly},
        {0x28000,
         {ContextDigits, VisualEmbedding, TableOnly, LayoutThenTable},
         ConversionMode::LayoutThenTable},
        {0xC, {ArabicDigits, VisualEmbedding}, ConversionMode::LayoutOnly},
        {0xC0000,
         {ContextDigits, VisualEmbedding, EscapeFor3dsMax, EscapeForAutoCad},
         ConversionMode::LayoutOnly},
        {0x200000, {ContextDigits, VisualEmbedding, BidiVisualOrder}, ConversionMode::LayoutOnly},
        {0xFF800000u | 0x2030,
         {ContextDigits, LogicalEmbedding, PreserveSpaces},
         ConversionMode::LayoutOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ConversionOptions options;
        FakePanel panel;
        EXPECT_EQ(TicksAfter(c.word, options, panel), c.ticks);
        EXPECT_EQ(options.conversionMode, c.mode);
        // Every on/off box agrees with its field.
        for (const ClickCase& click : kClickCases) {
            const OptionControl* row = FindOptionControl(click.control);
            // The three table boxes share one field, so storing a single box could change the mode
            // the others stand for. A radio button likewise stands for one value of a shared
            // field.
            if (row->radio || click.control == TableOnly || click.control == TableThenLayout ||
                click.control == LayoutThenTable) {
                continue;
            }
            // Storing a box's tick into a copy must change nothing if tick and field agree. With
            // both escapes ticked this also shows that Store does not clear the other escape;
            // excluding it is the work of the click handler.
            ConversionOptions probe = options;
            row->Store(probe, panel.IsTicked(click.control));
            EXPECT_EQ(Fields(probe), Fields(options)) << click.control;
        }
    }
}

TEST(FontPreview, ItemPiecesByStyle) {
    using T = PreviewPiece::Text;
    struct Case {
        PreviewStyle style;
        bool closed;
        std::vector<PreviewPiece> pieces;
    };
    // Widest face 80, widest sample 50, this face 30; 12 for the mark, 10 before the text.
    const Case cases[] = {
        {PreviewStyle::SampleThenFace, false, {{T::Sample, 22, true, true}, {T::Face, 82}}},
        {PreviewStyle::SampleThenFace, true, {{T::Face, 22}}},
        {PreviewStyle::FaceThenSample, false, {{T::Face, 22}, {T::Sample, 112, true, true}}},
        {PreviewStyle::FaceThenSample, true, {{T::Face, 22}, {T::Sample, 62, true, true}}},
        {PreviewStyle::FaceInOwnFont, false, {{T::Face, 22, true}}},
        {PreviewStyle::FaceInGuiFont, false, {{T::Face, 22}}},
        {PreviewStyle::SampleAlone, false, {{T::Sample, 22, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        // Text starts at 12 + 10 = 22. In the open list the second piece follows the widest first
        // piece, so the columns line up: 22 + 50 + 10 = 82 for the face, 22 + 80 + 10 = 112 for
        // the sample. A closed box has one item to show and uses its own width, 22 + 30 + 10 = 62,
        // or drops the sample when that would come first.
        EXPECT_EQ(PreviewItemPieces(c.style, 80, 50, c.closed, 30), c.pieces);
    }
}

TEST(FontPreview, DropDownWidthAndCentring) {
    // Styles with two pieces need both widest texts and 20 more, 80 + 50 + 20 = 150; the others
    // need only the widest text of the kind they show.
    EXPECT_EQ(PreviewDropDownWidth(PreviewStyle::SampleThenFace, 16, 80, 50), 16 + 120 + 150);
    EXPECT_EQ(PreviewDropDownWidth(PreviewStyle::FaceThenSample, 16, 80, 50), 16 + 120 + 150);
    EXPECT_EQ(PreviewDropDownWidth(PreviewStyle::FaceInOwnFont, 16, 80, 50), 16 + 120 + 80);
    EXPECT_EQ(PreviewDropDownWidth(PreviewStyle::FaceInGuiFont, 16, 80, 50), 16 + 120 + 80);
    EXPECT_EQ(PreviewDropDownWidth(PreviewStyle::SampleAlone, 16, 80, 50), 16 + 120 + 50);
    EXPECT_TRUE(PreviewStyleMeasures(PreviewStyle::SampleThenFace));
    EXPECT_FALSE(PreviewStyleMeasures(PreviewStyle::SampleAlone));

    // Half the spare height goes above the text: (29 - 20) / 2 = 4, so it starts at 104. Text
    // taller than the row starts above it.
    EXPECT_EQ(CentredTextTop(100, 129, 20), 104);
    EXPECT_EQ(CentredTextTop(100, 129, 32), 99);  // -3 / 2 truncates toward zero
}

TEST(SizeCompletion, CompletesFromTheList) {
    std::vector<std::u16string> sizes;
    // Twelve sizes, 10 to 65, so "20" has index 2 and "25" index 3. 70 is not among them, which is
    // why "7" finds nothing.
    for (int s = 10; s < 70; s += 5) {
        const std::string text = std::to_string(s);
        sizes.emplace_back(text.begin(), text.end());
    }
    struct Case {
        std::u16string typed;
        std::optional<EditSelection> selection;
        CompletedEdit expected;
    };
    // Each result holds the text, the selection's start and end, and the list index or -1. Typing
    // "2" gives "20" with the added "0" selected, so the next key replaces it. Without a known
    // selection the caret goes to the end. Empty text matches nothing, though every entry could be
    // said to begin with it.
    const Case cases[] = {
        {u"2", EditSelection{1, 1}, {u"20", 1, 2, 2}},
        {u"25", EditSelection{2, 2}, {u"25", 2, 2, 3}},
        {u"7", EditSelection{1, 1}, {u"7", 1, 1, -1}},
        {u"20", EditSelection{1, 1}, {u"20", 1, 1, 2}},  // caret inside the text stays there
        {u"12", std::nullopt, {u"12", 2, 2, -1}},
        {u"", EditSelection{0, 0}, {u"", 0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        EXPECT_EQ(CompleteTypedText(c.typed, c.selection, sizes), c.expected);
    }
    const std::u16string faces[] = {u"Noto", u"amiri"};
    // Case is ignored in matching, and the list's spelling replaces what was typed: "AM" becomes
    // "amiri" with characters 2 to 5 selected.
    EXPECT_EQ(CompleteTypedText(u"AM", EditSelection{2, 2}, faces),
              (CompletedEdit{u"amiri", 2, 5, 1}));
}

class FakeClipboard final : public Clipboard {
  public:
    Status SetText(std::u16string_view text) override {
        // Stored as a string of its own, because the view need not outlive the call. It is kept
        // whatever status is returned, so texts counts attempts and not successes.
        texts.emplace_back(text);
        return status;
    }
    Status status = Status::Done;
    std::vector<std::u16string> texts;
};

TEST(CopyResult, CopiesOrSaysWhyNot) {
    FakeClipboard clipboard;
    // An empty result is not an error, and the clipboard is not touched, so what the user copied
    // earlier stays there.
    EXPECT_EQ(CopyResult(u"", clipboard), std::nullopt);
    EXPECT_TRUE(clipboard.texts.empty());

    // No value means success; a failure returns the message to show.
    EXPECT_EQ(CopyResult(u"\uFEFB", clipboard), std::nullopt);
    EXPECT_EQ(clipboard.texts, std::vector<std::u16string>{u"\uFEFB"});

    const std::pair<Clipboard::Status, std::u16string> failures[] = {
        {Clipboard::Status::CannotOpen, u"Cannot open the Clipboard"},
        {Clipboard::Status::CannotEmpty, u"Cannot empty the Clipboard"},
        {Clipboard::Status::CannotSet, u"Unable to set Clipboard data"},
    };
    for (const auto& [status, message] : failures) {
        clipboard.status = status;
        EXPECT_EQ(CopyResult(u"x", clipboard), message);
    }
}

// True when every letter outside directional isolates is Arabic: the sentence reads as
// Arabic, with names and paths kept whole as islands.
bool ArabicOutsideIsolates(std::u16string_view text) {
    // Counts open isolates: U+2066 to U+2068 open one and U+2069 closes it. A closing mark without
    // an opening one makes the count negative, which the final check rejects unless a later mark
    // balances it.
    int depth = 0;
    bool arabic = false;
    for (char16_t c : text) {
        if (c == u'\u2066' || c == u'\u2067' || c == u'\u2068') {
            ++depth;
        } else if (c == u'\u2069') {
            --depth;
        } else if (depth == 0) {
            // Only basic Latin letters are refused; digits and punctuation may stand outside an
            // isolate.
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
                return false;
            }
            arabic = arabic || (c >= 0x0621 && c <= 0x064A);
        }
    }
    // At least one Arabic letter must be found outside the isolates, so empty text or a lone
    // isolated name does not pass.
    return arabic && depth == 0;
}

TEST(UserMessageText, EveryEnglishMessageIsShownInArabic) {
    struct Case {
        std::u16string english;
        std::vector<std::u16string> kept;  // names and paths that must stay whole
    };
    const Case cases[] = {
        {u"No font face given", {}},
        {u"Invalid font size", {}},
        {u"The layout conversion is not available in this build.", {}},
        {u"Failed to read the character map of the font", {}},
        {u"error in dc", {}},
        {u"Cannot open the Clipboard", {}},
        {u"Cannot empty the Clipboard", {}},
        {u"Unable to set Clipboard data", {}},
        {u"The font \"Noto Sans Arabic\" is not installed", {u"\u2068Noto Sans Arabic\u2069"}},
        {u"The font file of \"Amiri\" cannot be read: /home/user/fonts/Amiri-Regular.ttf",
         {u"\u2068Amiri\u2069", u"\u2066/home/user/fonts/Amiri-Regular.ttf\u2069"}},
        // A message nobody foresaw still gets an Arabic sentence, its own text kept.
        {u"Something else went wrong", {u"\u2066Something else went wrong\u2069"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.english.begin(), c.english.end()));
        const std::u16string shown = UserMessageText(c.english);
        EXPECT_TRUE(ArabicOutsideIsolates(shown));
        for (const std::u16string& kept : c.kept) {
            // The expected pieces include their isolate marks, so this checks the wrapping as well
            // as the text. Names are wrapped in U+2068, paths and unforeseen messages in U+2066.
            EXPECT_NE(shown.find(kept), std::u16string::npos);
        }
    }
    // Arabic texts pass as they are.
    const std::u16string arabic = u"لا يحتوي الخط الذي اخترته على كل الرموز";
    EXPECT_EQ(UserMessageText(arabic), arabic);
}

// The box's lines of an escaped result: one per original line (the escaped CR LF ends
// it), long lines cut every 256 escapes, and the result back exactly from them.
TEST(ShownEscapedText, LinesOfTheOriginalAndExactlyTheResultBack) {
    const std::u16string longLine(600, u'\u0628');
    struct Case {
        std::u16string original;
        std::vector<std::size_t> shownLineEscapes;  // escapes on each line the box shows
    };
    // The escapes of a line break count on the line they end: "ab\r\ncd" gives 4 and 2. A long
    // line is cut by the same count, so 600 letters and a break are 602 escapes, shown as 256, 256
    // and 90, with "z" on a line of its own.
    const Case cases[] = {
        {u"\u0644", {1}},           {u"ab\r\ncd", {4, 2}},
        {u"ab\r\n", {4}},           // no empty line after the last break
        {u"\r\n\r\nx", {2, 2, 1}},  // blank lines stay lines
        {longLine, {256, 256, 88}}, {longLine + u"\r\nz", {256, 256, 90, 1}},
        {u"a\nb", {2, 1}},  // a lone line feed ends a line too
    };
    for (const Case& c : cases) {
        const std::u16string escaped = EscapeCodeUnits(c.original);
        ASSERT_TRUE(IsEscapedText(escaped));
        const std::u16string shown = ShownEscapedText(escaped);
        std::vector<std::size_t> lines;
        std::size_t start = 0;
        // Runs one step past the end so that the last line, which has no line feed after it, is
        // counted too.
        for (std::size_t i = 0; i <= shown.size(); ++i) {
            if (i == shown.size() || shown[i] == u'\n') {
                // Each escape takes 7 characters, as in \U+0644, so a remainder would mean that a
                // line was cut inside one.
                EXPECT_EQ((i - start) % 7, 0u);
                lines.push_back((i - start) / 7);
                start = i + 1;
            }
        }
        EXPECT_EQ(lines, c.shownLineEscapes);
        // The line feeds added for display are dropped again. Those of the original are not lost
        // with them, since they are present as escapes.
        EXPECT_EQ(EscapedTextFromShown(shown), escaped);
    }
    // Not escaped results: shown as they are.
    for (std::u16string_view text : {u"", u"abc", u"\\U+0644 x", u"\\U+064", u"\\U+06zz"}) {
        // The rows are empty text, plain text, an escape followed by other text, one with only
        // three digits and one whose digits are not hexadecimal. A single flaw makes the whole
        // text count as not escaped.
        EXPECT_FALSE(IsEscapedText(text));
    }
}

}  // namespace
}  // namespace tazu
