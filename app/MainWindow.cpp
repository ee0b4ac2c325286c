/*
 * Builds the main window around a panel that stretches with it, and keeps its size and maximised
 * state in the profile. The constructor makes the bars and the shell first, then the panel, runs
 * the owner's hook, sets the panel up and adds the menu commands that act on it. StoreSize is
 * reached from resizing, state changes and closing. Closing runs the hooks in order, and a refusal
 * from the save hook puts the window back to work.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>

#include "CompanionFontOffer.h"
#include "MainWindowShell.h"
#include "Profile.h"
#include "ShellIcons.h"

namespace tazu {

namespace {

// Profile values: the client size the window had when it was last a normal window, and
// whether it was maximised.
constexpr const char* kWidthValue = "wnd_width";
// CTazuDlg uses the same two value names for the outer size, while this window stores the size
// without the frame.
constexpr const char* kHeightValue = "wnd_height";
// Written as 1 or 0; a missing value reads as 0, not maximised.
constexpr const char* kMaximisedValue = "wnd_maximized";

// Room the window manager's frame takes around the client area, for sizing before the
// window is shown and its frame is known.
constexpr QSize kFrameAllowance(16, 48);

}  // namespace

MainWindow::MainWindow(Services services, std::function<void(MainWindow&)> beforePanelSetUp,
                       QWidget* parent)
    : QMainWindow(parent), m_services(services) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("تازو"));
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, QColor::fromRgb(kPanelBackground));
    setPalette(windowPalette);

    m_tipPane = new QLabel(this);
    m_tipPane->setObjectName(QStringLiteral("tipPane"));
    m_tipPane->setTextFormat(Qt::PlainText);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(true);
    statusBar()->addWidget(m_tipPane, 1);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setProperty("controlId", 137);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    setWindowIcon(ProgramIcon());
    ListCommands commands;
    commands.closeMainWindow = [this] { CloseMainWindow(); };
    m_shell = new MainWindowShell(this, std::move(commands), {m_toolBar, statusBar(), m_tipPane});

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the panel fill the viewport when there is room; below the panel's minimum size the area
    // scrolls instead of squeezing it.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ConversionPanel::Services panelServices = services.panel;
    // The panel shares the window's profile unless it was given its own. CTazuApp::Run gives it
    // none, so there the window's is used.
    if (panelServices.profile == nullptr) {
        panelServices.profile = services.profile;
    }
    m_panel = new ConversionPanel(panelServices, m_scrollArea);
    m_scrollArea->setWidget(m_panel);
    setCentralWidget(m_scrollArea);

    if (beforePanelSetUp) {
        beforePanelSetUp(*this);
    }
    m_panel->OnInitDialog();
    AddConversionCommands();
    AddCompanionFontCommand();

    // An incomplete stored size is dropped as a whole: width 900 with no height opens at the
    // default size, not at 900.
    QSize size = DefaultSize();
    bool maximised = false;
    if (m_services.profile != nullptr) {
        const int width = m_services.profile->ReadInt(kWidthValue, -1);
        const int height = m_services.profile->ReadInt(kHeightValue, -1);
        if (width > 0 && height > 0) {
            size = QSize(width, height);
        }
        maximised = m_services.profile->ReadInt(kMaximisedValue, 0) != 0;
    }
    resize(size);
    // Follows resize() so that the window has a normal size to return to when it is restored from
    // maximised.
    if (maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::AddConversionCommands() {
    QMenu* help = m_shell->menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    auto* menu = new QMenu(QStringLiteral("تحويل"), m_shell->menuBar());
    menu->setObjectName(QStringLiteral("conversionMenu"));
    // Goes in front of the Help menu; with a null action insertMenu appends the menu at the end.
    m_shell->menuBar()->insertMenu(help != nullptr ? help->menuAction() : nullptr, menu);
    const auto add = [&](const char* name, const QString& text, QList<QKeySequence> keys,
                         auto run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The panel is the context object, so the connection ends with the panel the command acts
        // on.
        connect(action, &QAction::triggered, m_panel, run);
        return action;
    };
    // Qt treats the main Return key and the keypad's Enter as different keys, so both are bound.
    add("convertAction", QStringLiteral("تحويل النص"),
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
        [this] { m_panel->Convert(); });
    // With Shift added, plain Ctrl+C stays free for copying a selection in the focused text box.
    add("copyAction", QStringLiteral("نسخ النص المحول"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, [this] { m_panel->CopyResult(); });
}

void MainWindow::AddCompanionFontCommand() {
    CompanionFontOffer* offer = m_panel->companionFontOffer();
    QMenu* file = m_shell->menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    // Does nothing without an offer or a File menu. The size check keeps the index below from
    // going negative.
    if (offer == nullptr || file == nullptr || file->actions().size() < 2) {
        return;
    }
    // Relies on the File menu ending in a separator and Exit. With six entries the separator is at
    // index 4; afterwards the new separator is at 4, the offer at 5, the old separator at 6 and
    // Exit at 7.
    QAction* beforeExit = file->actions().at(file->actions().size() - 2);  // the separator
    file->insertSeparator(beforeExit);
    file->insertAction(beforeExit, offer->action());
}

// Works from size hints, since the constructor calls it before the window is laid out. A free area
// of 1920 x 1040 leaves 1904 x 992 after the frame allowance, and nine tenths of that is 1713 x
// 892. A panel needing more height than this gets it, up to 992, because the cap is applied last.
// Without a screen the panel and bars alone decide.
QSize MainWindow::DefaultSize() const {
    const int bars = menuBar()->sizeHint().height() + m_toolBar->sizeHint().height() +
                     statusBar()->sizeHint().height();
    const int scrollBar = m_scrollArea->verticalScrollBar()->sizeHint().width();
    QSize wanted = m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint());
    wanted += QSize(scrollBar, bars);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Most of the screen, so the text boxes and the history list have room; never more
        // than it holds.
        const QSize room = screen->availableGeometry().size() - kFrameAllowance;
        wanted = wanted.expandedTo(QSize(room.width() * 9 / 10, room.height() * 9 / 10));
        wanted = wanted.boundedTo(room);
    }
    return wanted;
}

// The maximised flag is written in every state, the size just for a normal window, so that
// restoring does not bring back the full-screen measurements.
void MainWindow::StoreSize() {
    if (m_services.profile == nullptr) {
        return;
    }
    const Qt::WindowStates state = windowState();
    const bool maximised = state.testFlag(Qt::WindowMaximized);
    m_services.profile->WriteInt(kMaximisedValue, maximised ? 1 : 0);
    if (maximised || state.testFlag(Qt::WindowMinimized) || state.testFlag(Qt::WindowFullScreen)) {
        return;  // the normal size stays as it was stored last
    }
    m_services.profile->WriteInt(kWidthValue, width());
    m_services.profile->WriteInt(kHeightValue, height());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Sizes given while the window is hidden or closing are not the user's choice and are not
    // stored.
    if (isVisible() && !m_closing) {
        StoreSize();
    }
}

// Writes the maximised flag as soon as the state changes, without depending on a resize to follow.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible() && !m_closing) {
        StoreSize();
    }
}

void MainWindow::CloseMainWindow() {
    close();
}

// The size is stored before m_closing is set. When the save hook returns false everything is
// undone: the flag is cleared, the tips start again and the event is ignored, so the next attempt
// runs both hooks afresh and the OnClosing hook must tolerate being called more than once. With no
// save hook the window closes without a question.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        StoreSize();
        m_closing = true;
        m_shell->stopTips();
        if (m_onClosing) {
            m_onClosing();
        }
        if (m_offerToSave && !m_offerToSave()) {
            m_closing = false;
            m_shell->tipsTimer().start();
            event->ignore();
            return;
        }
    }
    event->accept();
}

}  // namespace tazu
