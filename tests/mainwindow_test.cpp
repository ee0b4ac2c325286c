// The main window driven for real, with its profile in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

#include "CTazuApp.h"
#include "CTazuDlg.h"
#include "Clipboard.h"
#include "FontServices.h"
#include "MainWindowRules.h"
#include "QtServices.h"

namespace tazu {
namespace {

class NullClipboard final : public Clipboard {
  public:
    Status SetText(std::u16string_view) override { return Status::Done; }
};

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profileDir.path());
        QSettings().clear();
        fonts = MakeSystemFontServices();
    }

    std::unique_ptr<CTazuDlg> Open() {
        auto window =
            std::make_unique<CTazuDlg>(CTazuDlg::Services{&profile, {fonts.get(), &clipboard}});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return window;
    }

    QTemporaryDir profileDir;
    QtProfile profile;
    NullClipboard clipboard;
    std::unique_ptr<FontServices> fonts;
};

TEST_F(MainWindowTest, FirstStartScrollsThePanel) {
    auto window = Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("تازو"));
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    QScrollBar* bar = window->findChild<QScrollBar*>("scrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("controlId").toInt(), 1033);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);

    const int h = window->panelWindow()->height();
    const ScrollRange range = PanelScrollRange(h, window->panelNaturalSize().height());
    ASSERT_TRUE(range.enabled);
    EXPECT_EQ(bar->maximum(), HighestScrollPosition(range.maximum, range.page));
    EXPECT_EQ(bar->pageStep(), range.page);

    // The scroll bar stands at the right edge, the panel window to its left.
    EXPECT_GT(bar->mapTo(window.get(), QPoint(0, 0)).x(),
              window->panelWindow()->mapTo(window.get(), QPoint(0, 0)).x());
    EXPECT_NE(window->findChild<QToolBar*>("toolBar"), nullptr);
    EXPECT_NE(window->statusBar(), nullptr);
}

TEST_F(MainWindowTest, ScrollRequestsMoveTheContentAndLayoutResetsIt) {
    auto window = Open();
    QScrollBar* bar = window->scrollBar();
    CControls_dlg* panel = window->panel();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), bar->pageStep());
    EXPECT_EQ(panel->y(), -bar->pageStep());
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(panel->y(), -(bar->pageStep() - 1));
    bar->triggerAction(QAbstractSlider::SliderToMaximum);  // nothing is done for "bottom"
    EXPECT_EQ(panel->y(), -(bar->pageStep() - 1));

    window->resize(window->width(), window->height() - 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(panel->y(), 0);
}

TEST_F(MainWindowTest, GrowsAtMostUntilThePanelFits) {
    auto window = Open();
    const QSize maximum = window->maximumSize();
    window->resize(maximum + QSize(200, 200));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), maximum);
    EXPECT_EQ(window->panelWindow()->height(), window->panelNaturalSize().height());
    EXPECT_GE(window->panelWindow()->width(), window->panelNaturalSize().width());
    EXPECT_FALSE(window->scrollBar()->isEnabled());
}

TEST_F(MainWindowTest, ResizeIsStoredAndAppliedAtTheNextStart) {
    QSize outer;
    {
        auto window = Open();
        window->resize(640, 420);
        QCoreApplication::processEvents();
        outer = window->frameGeometry().size();  // the frame included
        EXPECT_EQ(profile.ReadInt("wnd_width", -1), outer.width());
        EXPECT_EQ(profile.ReadInt("wnd_height", -1), outer.height());
    }
    auto again = Open();
    EXPECT_EQ(again->frameGeometry().size(), outer);
    EXPECT_EQ(again->size(), QSize(640, 420));
}

TEST_F(MainWindowTest, AStoredSizeLargerThanTheLimitIsAppliedAsItIs) {
    QSize limit;
    {
        auto window = Open();
        limit = window->maximumSize();
    }
    profile.WriteInt("wnd_width", limit.width() + 100);
    profile.WriteInt("wnd_height", limit.height() + 100);
    auto window = Open();
    EXPECT_EQ(window->frameGeometry().size(), limit + QSize(100, 100));
    EXPECT_FALSE(window->scrollBar()->isEnabled());
    EXPECT_GT(window->panelWindow()->height(), window->panelNaturalSize().height());

    window->resize(limit - QSize(50, 50));  // smaller again: the limit holds from now on
    QCoreApplication::processEvents();
    window->resize(limit + QSize(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), limit);
}

TEST_F(MainWindowTest, EnterAndEscapeDoNotClose) {
    auto window = Open();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window->panel(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->panel()->isVisible());
}

TEST_F(MainWindowTest, ClosingOffersToSaveOnceAndCannotBeCancelled) {
    auto window = Open();
    QStringList calls;
    window->SetOnClosing([&] { calls << "closing"; });
    window->SetOfferToSave([&] { calls << "offer"; });
    window->CloseMainWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(calls, (QStringList{"closing", "offer"}));
}

TEST(CTazuApp, NamesTheProfileAfterTheExecutable) {
    EXPECT_EQ(QCoreApplication::organizationName(), "Velmora Soft");
    EXPECT_EQ(QCoreApplication::applicationName(), "mainwindow_test");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

}  // namespace
}  // namespace tazu

int main(int argc, char** argv) {
    // Listing the tests at build time runs this too, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    tazu::CTazuApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
