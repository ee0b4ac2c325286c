// The restore button of the panel, clicked for real.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "ControlIds.h"
#include "ConversionPanel.h"
#include "FontServices.h"
#include "MessageTexts.h"
#include "QtServices.h"
#include "RestoreCommand.h"
#include "SettingsWord.h"
#include "WarningLineWidget.h"

namespace tazu {
namespace {

// Builds a real, visible panel for each test, with the layout stage replaced by a stub. The window
// owns the panel as its Qt child, so the raw pointer is not deleted here. Members are destroyed in
// reverse order, so the window, and the panel inside it, go before the font services the panel was
// given.
class RestoreButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        panel = new ConversionPanel({fonts.get(), nullptr}, window.get());
        panel->SetMessageSink([this](const QString& text) { messages.append(text); });
        // The stub puts its input in brackets, so "ab" becomes "[ab]" and a leading bracket in the
        // converted box shows that a conversion ran.
        panel->SetLayoutStage([](std::u16string_view input, const ConversionOptions&,
                                 std::u16string& output,
                                 Messages&) { output = u"[" + std::u16string(input) + u"]"; });
        panel->SetUp();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(panel);
        window->show();
        // Mouse clicks need a window that is on screen and laid out. A fatal failure here makes
        // gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QAbstractButton* RestoreButton() {
        return panel->findChild<QAbstractButton*>(QStringLiteral("restoreButton"));
    }
    void Click(QAbstractButton* button) {
        // A fatal assertion returns from this function only; the calling test goes on with its
        // next line.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 6));
    }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    std::unique_ptr<QWidget> window;
    ConversionPanel* panel = nullptr;
    QStringList messages;
};

TEST_F(RestoreButtonTest, StandsBesideConvertWithItsTooltip) {
    QAbstractButton* restore = RestoreButton();
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("استرجاع النص"));
    EXPECT_EQ(
        restore->toolTip(),
        QStringLiteral("يعيد النص المحول إلى نص عربي عادي قابل للتحرير، حسب الخيارات الحالية"));
    EXPECT_EQ(panel->Control(ctl::RestoreButton), restore);
    QWidget* convert = panel->Control(ctl::ConvertButton);
    EXPECT_EQ(restore->parentWidget(), convert->parentWidget());
    // The two y values can be compared because both are relative to the same parent, checked just
    // above.
    EXPECT_LT(std::abs(restore->y() - convert->y()), 4);  // one row
}

// Pasted converted text, restored with the options; a wrong preset, then the right one.
TEST_F(RestoreButtonTest, WritesTheRestoredTextIntoTheOriginalBox) {
    panel->options().autoConvert = true;
    panel->ApplySettings(0x2030 | settings_bits::kTableOnly);
    panel->convertedEdit()->setPlainText(QStringLiteral("ﺳﻼﻡ ﻋﻠﻴﻜﻢ\nﻣﺮﺣﺒﺎ"));
    Click(RestoreButton());
    EXPECT_EQ(panel->originalEdit()->toPlainText(), QStringLiteral("سلام عليكم\nمرحبا"));
    EXPECT_TRUE(panel->warningLine()->text().isEmpty());

    // Wrong options: the forms say so on the warning line; converting the wrong result
    // (as an automatic conversion does) does not stop a retry with the right options.
    panel->convertedEdit()->setPlainText(QStringLiteral("ﺳﻼﻡ ﻋﻠﻴﻜﻢ"));
    // Without kTableOnly, forms that stand in reading order are taken to be in drawing order, so
    // the result is wrong.
    panel->ApplySettings(0x2030);
    Click(RestoreButton());
    EXPECT_NE(panel->originalEdit()->toPlainText(), QStringLiteral("سلام عليكم"));
    EXPECT_FALSE(panel->warningLine()->text().isEmpty());
    panel->Convert();
    EXPECT_TRUE(panel->convertedEdit()->toPlainText().startsWith(QLatin1Char('[')));
    panel->ApplySettings(0x2030 | settings_bits::kTableOnly);
    // The converted box now holds bracketed stub text, yet the retry has to start from the forms
    // of the first try and put them back into the box.
    Click(RestoreButton());
    EXPECT_EQ(panel->originalEdit()->toPlainText(), QStringLiteral("سلام عليكم"));
    EXPECT_EQ(panel->convertedEdit()->toPlainText(), QStringLiteral("ﺳﻼﻡ ﻋﻠﻴﻜﻢ"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RestoreButtonTest, AnEmptyConvertedBoxIsSaidAndChangesNothing) {
    // Text is placed in the original box first, so a restore that overwrote it with an empty
    // result would show.
    panel->originalEdit()->setPlainText(QStringLiteral("نص"));
    Click(RestoreButton());
    EXPECT_EQ(panel->originalEdit()->toPlainText(), QStringLiteral("نص"));
    EXPECT_EQ(panel->warningLine()->text(), ToQString(kNothingToRestoreWarning));
}

}  // namespace
}  // namespace tazu
