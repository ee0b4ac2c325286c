// The restore button's logic: what it restores from, and a retry with other options.
#include <gtest/gtest.h>

#include "MessageTexts.h"
#include "RestoreCommand.h"
#include "SettingsWord.h"

namespace tazu {
namespace {

ConversionOptions Table() {
    ConversionOptions options;
    ApplySettingsWord(0x2030 | settings_bits::kTableOnly, options);
    return options;
}

ConversionOptions Layout() {
    ConversionOptions options;
    ApplySettingsWord(0x2030, options);
    return options;
}

// "سلام" in presentation forms, in reading order and in drawing order.
const std::u16string kLogicalForms = u"\uFEB3\uFEFC\uFEE1";
const std::u16string kDrawnForms = u"\uFEE1\uFEFC\uFEB3";
const std::u16string kSalam = u"\u0633\u0644\u0627\u0645";

TEST(RestoreCommand, RestoresTheConvertedBoxWithTheOptions) {
    RestoreCommand command;
    const RestoreCommand::Outcome outcome = command.Restore(kDrawnForms, u"", Layout());
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.original, kSalam);
    EXPECT_EQ(outcome.converted, kDrawnForms);
    EXPECT_TRUE(outcome.messages.empty());
}

TEST(RestoreCommand, NothingToRestoreIsSaid) {
    RestoreCommand command;
    const RestoreCommand::Outcome outcome = command.Restore(u"", u"\u0628", Layout());
    EXPECT_FALSE(outcome.ran);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(outcome.messages[0].id, MessageId::NothingToRestore);
}

// Options chosen wrongly, an automatic conversion of the wrong result, other options: the
// second try starts again from the text the first one had.
TEST(RestoreCommand, RetryAfterTheBoxWasConvertedFromTheWrongResult) {
    RestoreCommand command;
    const RestoreCommand::Outcome wrong = command.Restore(kLogicalForms, u"", Layout());
    ASSERT_NE(wrong.original, kSalam);
    command.NoteConversion(u"[the conversion of the wrong result]");
    const RestoreCommand::Outcome retry =
        command.Restore(u"[the conversion of the wrong result]", wrong.original, Table());
    EXPECT_EQ(retry.original, kSalam);
    EXPECT_EQ(retry.converted, kLogicalForms);  // put back into the converted-text box
}

TEST(RestoreCommand, ANewTextOrAnEditedOriginalIsRestoredAsItStands) {
    const struct {
        const char* what;
        std::u16string convertedBox;
        bool originalEdited;
    } cases[] = {
        {"new converted text pasted after the conversion", kDrawnForms, false},
        {"the original text edited since", u"[converted]", true},
    };
    for (const auto& c : cases) {
        RestoreCommand command;
        const RestoreCommand::Outcome first = command.Restore(u"\uFEE1", u"", Layout());
        command.NoteConversion(u"[converted]");
        const std::u16string original =
            c.originalEdited ? first.original + u"\u0628" : first.original;
        const RestoreCommand::Outcome second = command.Restore(c.convertedBox, original, Layout());
        EXPECT_EQ(second.converted, c.convertedBox) << c.what;
    }
}

}  // namespace
}  // namespace tazu
