// The main window driven for real, with its profile in a temporary folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QSpontaneKeyEvent>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QWheelEvent>
#include <memory>

#include "CTazuApp.h"
#include "Clipboard.h"
#include "ControlIds.h"
#include "FontPreviewCombo.h"
#include "FontServices.h"
#include "MainWindow.h"
#include "MainWindowShell.h"
#include "QtServices.h"
#include "SizeComboBox.h"
#include "TargetPreviewArea.h"
#include "WarningLineWidget.h"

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
        UseDialogFont(fonts.get());  // as the program shows its controls
    }

    std::unique_ptr<MainWindow> Open() {
        auto window =
            std::make_unique<MainWindow>(MainWindow::Services{&profile, {fonts.get(), &clipboard}});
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

// Every numbered control and every label and group of the panel.
std::vector<QWidget*> PanelControls(ConversionPanel& panel) {
    std::vector<QWidget*> controls;
    for (QWidget* child : panel.findChildren<QWidget*>()) {
        const QWidget* parent = child->parentWidget();
        // On the panel, on either side of its splitter, or in a group.
        const QWidget* splitter = panel.splitter();
        const bool onPanel = parent == &panel || parent->parentWidget() == splitter;
        if (!child->isWindow() && !child->objectName().isEmpty() && child != splitter &&
            parent != splitter && (onPanel || qobject_cast<const QGroupBox*>(parent) != nullptr)) {
            controls.push_back(child);
        }
    }
    return controls;
}

// The widget's rectangle in the scroll area's viewport.
QRect InViewport(QWidget* widget, QScrollArea* area) {
    return QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
}

TEST_F(MainWindowTest, TheDefaultSizeShowsEveryControlUnclipped) {
    auto window = Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("تازو"));
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768)) << "the test screen is set up in main()";
    EXPECT_LE(window->frameGeometry().width(), screen.width());
    EXPECT_LE(window->frameGeometry().height(), screen.height());

    // A long text and a warning that wraps take no room from the other controls.
    ConversionPanel* panel = window->panel();
    panel->originalEdit()->setPlainText(QStringLiteral("سطر طويل من النص العربي\n").repeated(40));
    panel->warningLine()->setText(
        QStringLiteral("بعض أشكال الحروف في هذا الخط ليس لها رموز، فاستُبدلت بأشكال من جدول "
                       "يونيكود")
            .repeated(3));
    QTest::qWait(20);

    QScrollArea* area = window->scrollArea();
    const QRect viewport = area->viewport()->rect();
    const std::vector<QWidget*> controls = PanelControls(*panel);
    ASSERT_GE(controls.size(), 50u);
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(viewport.contains(InViewport(control, area)));
        // Never squeezed below what its text needs; the boxes that scroll their content
        // keep the least height they are given.
        EXPECT_GE(control->width(), control->minimumSizeHint().width());
        if (qobject_cast<QAbstractScrollArea*>(control) != nullptr) {
            EXPECT_GE(control->height(), control->minimumHeight());
            EXPECT_GE(control->height(), 60);
        } else {
            EXPECT_GE(control->height(), control->minimumSizeHint().height());
        }
    }
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_NE(window->findChild<QToolBar*>("toolBar"), nullptr);
    EXPECT_NE(window->statusBar(), nullptr);
}

TEST_F(MainWindowTest, TheTextBoxesAndTheHistoryListGrowWithTheWindow) {
    auto window = Open();
    ConversionPanel* panel = window->panel();
    const auto sizes = [&] {
        return std::vector<QSize>{panel->originalEdit()->size(), panel->convertedEdit()->size(),
                                  panel->historyList()->size()};
    };
    QWidget* option = panel->Control(ctl::ReverseWords);
    const std::vector<QSize> before = sizes();
    const QSize optionBefore = option->size();
    window->resize(window->size() + QSize(400, 250));
    QCoreApplication::processEvents();
    const std::vector<QSize> after = sizes();
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(after[i].width(), before[i].width());
        EXPECT_GT(after[i].height(), before[i].height());
    }
    EXPECT_EQ(option->size(), optionBefore);

    // Right to left: the text boxes at the right, the option groups to their left.
    EXPECT_GT(panel->originalEdit()->x(), option->x());
}

// At 1366 x 768 each text box shows two lines of text at every size up to 70, in tall
// faces too, without scrolling the window: the text column takes the whole height.
TEST_F(MainWindowTest, TheTextBoxesShowTwoLinesAtEverySize) {
    auto window = Open();
    ConversionPanel* panel = window->panel();
    FontPreviewCombo* font = panel->fontCombo();
    QScrollArea* area = window->scrollArea();
    int faces = 0;
    for (const char* face : {"Amiri", "Noto Naskh Arabic", "DejaVu Sans"}) {
        const int index = font->findText(QString::fromLatin1(face));
        if (index < 0) {
            continue;
        }
        ++faces;
        font->setCurrentIndex(index);
        for (const char* size : {"30", "50", "60", "70"}) {
            SCOPED_TRACE(std::string(face) + " " + size);
            panel->sizeCombo()->setEditText(QString::fromLatin1(size));
            panel->ApplyTextFont();
            panel->originalEdit()->setPlainText(QStringLiteral("سطر أول\nسطر ثان"));
            QTest::qWait(50);  // the layouts answer the posted requests
            for (QPlainTextEdit* edit : {panel->originalEdit(), panel->convertedEdit()}) {
                const qreal line = QFontMetricsF(edit->font()).lineSpacing();
                const qreal margins = 2 * edit->document()->documentMargin();
                EXPECT_GE(edit->viewport()->height(), 2 * line + margins);
                EXPECT_TRUE(area->viewport()->rect().contains(InViewport(edit, area)));
            }
            EXPECT_EQ(area->verticalScrollBar()->value(), 0);
            // Nor does the window scroll: the preview, the buttons and the history stay
            // in sight beside them.
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
            for (QWidget* below : {static_cast<QWidget*>(panel->previewArea()->view()),
                                   panel->Control(ctl::ConvertButton),
                                   static_cast<QWidget*>(panel->historyList())}) {
                EXPECT_TRUE(area->viewport()->rect().contains(InViewport(below, area)));
            }
        }
    }
    EXPECT_GT(faces, 0);
}

TEST_F(MainWindowTest, ASmallWindowScrollsThePanelByTheWheel) {
    auto window = Open();
    window->resize(520, 360);
    QCoreApplication::processEvents();
    QScrollBar* bar = window->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    // Over a tick box and over a font box without focus, the wheel scrolls the panel and
    // changes no choice.
    ConversionPanel* panel = window->panel();
    QWidget* font = panel->fontCombo();
    const int face = panel->fontCombo()->currentIndex();
    for (QWidget* over : {panel->Control(ctl::ReverseWords), font}) {
        SCOPED_TRACE(over->objectName().toStdString());
        const int value = bar->value();
        // Marked as the window system's and handed to the application as it would be (send
        // clears the mark), so it travels up from the widget under the mouse.
        const QPointF at = QPointF(over->rect().center());
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(over, &wheel);
        EXPECT_GT(bar->value(), value);
        bar->setValue(0);
    }
    EXPECT_EQ(panel->fontCombo()->currentIndex(), face);
}

TEST_F(MainWindowTest, TheClientSizeIsStoredAndAppliedAtTheNextStart) {
    {
        auto window = Open();
        window->resize(900, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(profile.ReadInt("wnd_width", -1), 900);
        EXPECT_EQ(profile.ReadInt("wnd_height", -1), 600);
        window->CloseMainWindow();
    }
    auto again = Open();
    EXPECT_EQ(again->size(), QSize(900, 600));
    EXPECT_FALSE(again->isMaximized());
}

TEST_F(MainWindowTest, AMaximisedWindowUsesTheRoomAndReopensMaximised) {
    {
        auto window = Open();
        window->resize(900, 600);
        QCoreApplication::processEvents();
        window->showMaximized();
        QScrollArea* area = window->scrollArea();
        // The window manager and the layouts settle in their own time under load.
        (void)QTest::qWaitFor(
            [&] {
                return window->isMaximized() && window->panel()->size() == area->viewport()->size();
            },
            5000);
        ASSERT_TRUE(window->isMaximized());
        // The panel fills the area: no strip beside or under it.
        EXPECT_EQ(window->panel()->size(), area->viewport()->size());
        window->CloseMainWindow();
    }
    EXPECT_EQ(profile.ReadInt("wnd_maximized", 0), 1);
    EXPECT_EQ(profile.ReadInt("wnd_width", -1), 900);  // the normal size is kept
    auto again = Open();
    EXPECT_TRUE(again->isMaximized());
    again->showNormal();
    (void)QTest::qWaitFor([&] { return again->size() == QSize(900, 600); }, 5000);
    EXPECT_EQ(again->size(), QSize(900, 600));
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
    window->SetOfferToSave([&] {
        calls << "offer";
        return true;
    });
    window->CloseMainWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(calls, (QStringList{"closing", "offer"}));
}

// Each command's keys, pressed where the user types, trigger it; the menus show them.
TEST_F(MainWindowTest, EachShortcutTriggersItsCommand) {
    auto window = Open();
    window->panel()->originalEdit()->setFocus();
    const auto command = [&](int number) { return window->shell()->action(number); };
    const auto named = [&](const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    };
    const struct {
        QAction* action;
        QKeySequence keys;
    } cases[] = {
        {command(kCmdNewList), QKeySequence(Qt::CTRL | Qt::Key_N)},
        {command(kCmdLoadList), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {command(kCmdSaveList), QKeySequence(Qt::CTRL | Qt::Key_S)},
        {command(kCmdSaveListAs), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {command(kCmdHelp), QKeySequence(Qt::Key_F1)},
        {named("convertAction"), QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {named("copyAction"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {command(kCmdExit), QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.action, nullptr);
        SCOPED_TRACE(c.keys.toString().toStdString());
        EXPECT_TRUE(c.action->shortcuts().contains(c.keys));
        // In a menu, which shows the keys beside the command.
        bool inMenu = false;
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
            inMenu = inMenu || menu->actions().contains(c.action);
        }
        EXPECT_TRUE(inMenu);
        // Only the key is tried here, not what the command does.
        QObject::disconnect(c.action, &QAction::triggered, nullptr, nullptr);
        QSignalSpy triggered(c.action, &QAction::triggered);
        QTest::keySequence(QApplication::focusWidget(), c.keys);
        EXPECT_EQ(triggered.count(), 1);
    }
    EXPECT_TRUE(window->isVisible());
}

// The face, the size, the options (a preset's or one's own) and the splitter come back
// after a restart.
TEST_F(MainWindowTest, TheChoicesSurviveARestart) {
    QString face;
    QList<int> split;
    {
        auto window = Open();
        ConversionPanel* panel = window->panel();
        FontPreviewCombo* font = panel->fontCombo();
        ASSERT_GE(font->count(), 2);
        const int other = font->currentIndex() == 0 ? 1 : 0;
        font->setCurrentIndex(other);
        emit font->activated(other);
        face = font->currentText();
        panel->sizeCombo()->setFocus();
        panel->sizeCombo()->lineEdit()->selectAll();
        QTest::keyClicks(panel->sizeCombo(), "25");
        QTest::keyClick(panel->sizeCombo(), Qt::Key_Return);
        panel->presetCombo()->setCurrentIndex(2);
        emit panel->presetCombo()->activated(2);
        // The history dragged up by 40 pixels.
        QSplitterHandle* handle = panel->splitter()->handle(1);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QMouseEvent move(QEvent::MouseMove, QPointF(middle - QPoint(0, 40)),
                         QPointF(handle->mapToGlobal(middle - QPoint(0, 40))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(0, 40));
        split = panel->splitter()->sizes();
        EXPECT_GT(split[1], 0);
        window->CloseMainWindow();
    }
    {
        auto again = Open();
        ConversionPanel* panel = again->panel();
        EXPECT_EQ(panel->fontCombo()->currentText(), face);
        EXPECT_EQ(panel->sizeCombo()->currentText(), "25");
        EXPECT_EQ(panel->presetCombo()->currentText(), "3DS Max");
        EXPECT_TRUE(panel->options().escapeFor3dsMax);
        EXPECT_TRUE(panel->options().reverseWords);
        EXPECT_EQ(panel->splitter()->sizes(), split);

        // Options of one's own: the box says «مخصص» after the restart.
        qobject_cast<QAbstractButton*>(panel->Control(ctl::ReverseLetters))->click();
        again->CloseMainWindow();
    }
    auto third = Open();
    EXPECT_TRUE(third->panel()->options().reverseLetters);
    EXPECT_TRUE(third->panel()->options().escapeFor3dsMax);
    EXPECT_EQ(third->panel()->presetCombo()->currentIndex(), -1);
    EXPECT_EQ(third->panel()->presetCombo()->placeholderText(), QStringLiteral("مخصص"));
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
    // An offscreen screen of 1366 x 768, the smallest common laptop screen.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        static QTemporaryDir configDir;
        const QString config = configDir.filePath("screen.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0,
                           "width": 1366, "height": 768, "logicalDpi": 96}]})");
            file.close();
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    tazu::CTazuApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
