/*
 * Equips a window with menu, toolbar and a status bar of rotating tips, and carries out their
 * commands. Each menu item and button becomes a QAction made by AddCommand, which wires it to a
 * callback and files it under its ShellCommand. List commands are forwarded to the callbacks in
 * m_commands; manual, character map, update check and About are handled here. The dialogs and the
 * character map get their settings through CurrentSettings, which reads them afresh when a reader
 * is installed. A timer moves the tips on.
 */
#include "MainWindowShell.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "AboutDialog.h"
#include "QtText.h"
#include "ShellIcons.h"
#include "ShellServices.h"
#include "ShellStrings.h"
#include "TipCycle.h"
#include "UpdateCheckDialog.h"

namespace tazu {
namespace {

constexpr int kTipsIntervalMs = 10000;

// Calling an empty std::function throws, so a command that was not supplied does nothing instead.
void Run(const std::function<void()>& command) {
    if (command) {
        command();
    }
}

// The desktop's keys for a standard command, or `fallback` where the desktop names none.
void SetStandardShortcut(QAction* action, QKeySequence::StandardKey key, QKeySequence fallback) {
    // A desktop may bind several keys to one command; all of them are kept.
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty()) {
        keys = {fallback};
    }
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
}

// The command's name in its action's and button's object names.
QString CommandName(ShellCommand command) {
    switch (command) {
        case ShellCommand::NewList:
            return QStringLiteral("newList");
        case ShellCommand::LoadList:
            return QStringLiteral("loadList");
        case ShellCommand::SaveList:
            return QStringLiteral("saveList");
        case ShellCommand::SaveListAs:
            return QStringLiteral("saveListAs");
        case ShellCommand::Exit:
            return QStringLiteral("exit");
        case ShellCommand::Help:
            return QStringLiteral("help");
        case ShellCommand::CheckForUpdates:
            return QStringLiteral("checkForUpdates");
        case ShellCommand::About:
            return QStringLiteral("about");
        // Toolbar commands have names of their own, so the two actions for one task stay
        // distinguishable: "newListAction" in the menu, "toolNewListAction" in the toolbar.
        case ShellCommand::ToolNewList:
            return QStringLiteral("toolNewList");
        case ShellCommand::ToolSaveList:
            return QStringLiteral("toolSaveList");
        case ShellCommand::ToolLoadList:
            return QStringLiteral("toolLoadList");
        case ShellCommand::ToolCharacterMap:
            return QStringLiteral("toolCharacterMap");
        case ShellCommand::ToolCheckForUpdates:
            return QStringLiteral("toolCheckForUpdates");
        case ShellCommand::ToolHelp:
            return QStringLiteral("toolHelp");
    }
    return {};
}

}  // namespace

// Delegates to the constructor below with the real settings, services and shared tip cycle. Only
// this path installs a settings reader; an object built with the other constructor keeps the
// settings it was given unless a reader is set later.
MainWindowShell::MainWindowShell(QWidget* window, ListCommands commands, ShellBars bars)
    : MainWindowShell(window, std::move(commands), ReadShellSettings(),
                      DesktopShellServices::Instance(), TipCycle::Process(), bars) {
    SetSettingsReader([] { return ReadShellSettings(); });
}

// Uses the bars the caller supplies and creates the others. A new tip pane is made a child of
// m_statusBar, so m_statusBar must be declared before m_tipPane in the class, as members are
// initialised in order of declaration. What is created here has a Qt parent that deletes it.
MainWindowShell::MainWindowShell(QWidget* window, ListCommands commands,
                                 const ShellSettings& settings, ShellServices& services,
                                 TipCycle& tips, ShellBars bars)
    : QObject(window),
      m_window(window),
      m_commands(std::move(commands)),
      m_settings(settings),
      m_services(services),
      m_tips(tips),
      m_menuBar(new QMenuBar(window)),
      m_toolBar(bars.toolBar != nullptr ? bars.toolBar : new QToolBar(window)),
      m_statusBar(bars.statusBar != nullptr ? bars.statusBar : new QStatusBar(window)),
      m_tipPane(bars.tipPane != nullptr ? bars.tipPane : new QLabel(m_statusBar)) {
    // The menu.
    m_menuBar->setObjectName("menuBar");
    QMenu* file = m_menuBar->addMenu(Q(kMenuFile));
    file->setObjectName("fileMenu");
    // The lambda looks into m_commands when triggered, not now, so callbacks exchanged by
    // SetListCommands take effect without new connections.
    file->addAction(
        AddCommand(ShellCommand::NewList, Q(kMenuNewList), [this] { Run(m_commands.newList); }));
    file->addAction(
        AddCommand(ShellCommand::LoadList, Q(kMenuLoadList), [this] { Run(m_commands.loadList); }));
    file->addAction(
        AddCommand(ShellCommand::SaveList, Q(kMenuSaveList), [this] { Run(m_commands.saveList); }));
    file->addAction(AddCommand(ShellCommand::SaveListAs, Q(kMenuSaveListAs),
                               [this] { Run(m_commands.saveListAs); }));
    file->addSeparator();
    file->addAction(
        AddCommand(ShellCommand::Exit, Q(kMenuExit), [this] { Run(m_commands.closeMainWindow); }));

    QMenu* help = m_menuBar->addMenu(Q(kMenuHelp));
    help->setObjectName("helpMenu");
    help->addAction(AddCommand(ShellCommand::Help, Q(kMenuHelpItem), [this] { OpenManual(); }));
    help->addAction(AddCommand(ShellCommand::CheckForUpdates, Q(kMenuCheckForUpdates),
                               [this] { RunUpdateCheck(); }));
    help->addSeparator();
    QAction* about = AddCommand(ShellCommand::About, Q(kMenuAbout), [this] { RunAbout(); });
    // Where the desktop has an application menu (macOS), About moves there.
    about->setMenuRole(QAction::AboutRole);
    help->addAction(about);

    // Action gives null for a command not yet added and the helper does not check, so the menu
    // must be complete by now. Only menu actions get keys: the same key on a toolbar action as
    // well would be ambiguous to Qt, and neither would be triggered.
    SetStandardShortcut(Action(ShellCommand::NewList), QKeySequence::New, Qt::CTRL | Qt::Key_N);
    SetStandardShortcut(Action(ShellCommand::LoadList), QKeySequence::Open, Qt::CTRL | Qt::Key_O);
    SetStandardShortcut(Action(ShellCommand::SaveList), QKeySequence::Save, Qt::CTRL | Qt::Key_S);
    SetStandardShortcut(Action(ShellCommand::SaveListAs), QKeySequence::SaveAs,
                        Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    SetStandardShortcut(Action(ShellCommand::Exit), QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);
    SetStandardShortcut(Action(ShellCommand::Help), QKeySequence::HelpContents, Qt::Key_F1);

    // The toolbar, from the leading (right) end.
    if (bars.toolBar == nullptr) {
        m_toolBar->setObjectName("toolBar");
    }
    // Look and behaviour are set on a caller's toolbar too; only its object name and its place in
    // the window are left alone.
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setContentsMargins(5, 0, 0, 0);
    struct Button {
        ShellCommand command;
        std::u16string_view tooltip;
        std::function<void()> run;
        bool separatorAfter;
    };
    // The order here is the order on the bar. Entries use the Tool commands rather than the
    // menu's, because m_actions holds one action per command and a shared one would replace the
    // menu's entry.
    const Button buttons[] = {
        {ShellCommand::ToolNewList, kTipNewList, [this] { Run(m_commands.newList); }, false},
        {ShellCommand::ToolSaveList, kTipSaveList, [this] { Run(m_commands.saveList); }, false},
        {ShellCommand::ToolLoadList, kTipLoadList, [this] { Run(m_commands.loadList); }, true},
        {ShellCommand::ToolCharacterMap, kTipCharacterMap, [this] { OpenCharacterMap(); }, true},
        {ShellCommand::ToolCheckForUpdates, kTipCheckForUpdates, [this] { RunUpdateCheck(); },
         true},
        {ShellCommand::ToolHelp, kTipHelp, [this] { OpenManual(); }, true},
    };
    for (const Button& b : buttons) {
        QAction* a = AddCommand(b.command, Q(b.tooltip), b.run);
        a->setIcon(ToolbarIcon(b.command));
        a->setToolTip(Q(b.tooltip));
        m_toolBar->addAction(a);
        // The button exists only once addAction has made it, so size and name must be set after
        // that call.
        if (QWidget* w = m_toolBar->widgetForAction(a)) {
            w->setFixedSize(42, 42);
            w->setObjectName(CommandName(b.command) + QStringLiteral("Button"));
        }
        if (b.separatorAfter) {
            m_toolBar->addSeparator();
        }
    }

    // The status bar's one pane; the tips replace its first text every ten seconds.
    m_statusBar->setSizeGripEnabled(true);
    m_statusBar->setMinimumHeight(25);
    m_tipPane->setTextFormat(Qt::PlainText);
    m_tipPane->setText(Q(kStatusFirstText));
    if (bars.statusBar == nullptr) {
        m_statusBar->setObjectName("statusBar");
    }
    // A pane made here goes into whichever status bar is in use, the caller's included, and
    // stretches over its free width. A supplied pane is not added again.
    if (bars.tipPane == nullptr) {
        m_tipPane->setObjectName("tipPane");
        m_statusBar->addWidget(m_tipPane, 1);
    }

    m_tipsTimer.setInterval(kTipsIntervalMs);
    connect(&m_tipsTimer, &QTimer::timeout, this, &MainWindowShell::OnTipsTimer);
    // The first tip appears after one full interval; until then the pane shows kStatusFirstText.
    m_tipsTimer.start();

    // In a QMainWindow the bars created here are docked in their usual places, while supplied ones
    // stay where the caller put them. In any other widget the new bars are merely children, and
    // nothing here lays them out.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        mainWindow->setMenuBar(m_menuBar);
        if (bars.toolBar == nullptr) {
            mainWindow->addToolBar(Qt::TopToolBarArea, m_toolBar);
        }
        if (bars.statusBar == nullptr) {
            mainWindow->setStatusBar(m_statusBar);
        }
    }
}

// Replaces all list callbacks but keeps the present close command when the new set has none. That
// one must be moved over before m_commands is overwritten, or it would be lost. Other callbacks
// missing from the new set become empty, and their commands then do nothing.
void MainWindowShell::SetListCommands(ListCommands commands) {
    if (!commands.closeMainWindow) {
        commands.closeMainWindow = std::move(m_commands.closeMainWindow);
    }
    m_commands = std::move(commands);
}

// Creates the action, connects it and records it for Action. `run` is called without a check, so
// it must not be empty; the lambdas passed here meet that and leave the test for a missing
// callback to Run.
QAction* MainWindowShell::AddCommand(ShellCommand command, const QString& text,
                                     std::function<void()> run) {
    auto* a = new QAction(text, this);
    a->setObjectName(CommandName(command) + QStringLiteral("Action"));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions[command] = a;
    return a;
}

QAction* MainWindowShell::Action(ShellCommand command) const {
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

// The pane keeps its current text afterwards, since only a timeout leads to OnTipsTimer, which
// restarts the timer.
void MainWindowShell::StopTips() {
    m_tipsTimer.stop();
}

void MainWindowShell::OnTipsTimer() {
    const std::u16string_view tip = m_tips.Next();
    m_tipsTimer.stop();
    // Starts a full interval from this moment, so the new tip gets its ten seconds even if the
    // timeout was handled late.
    m_tipsTimer.start(kTipsIntervalMs);
    m_tipPane->setText(Q(tip));
    // Paints at once instead of waiting for the event loop to get to it.
    m_tipPane->repaint();
}

// Returns a reference to m_settings, whose contents the next call may replace; a caller that needs
// the values for longer should copy them.
const ShellSettings& MainWindowShell::CurrentSettings() {
    if (m_readSettings) {
        m_settings = m_readSettings();
    }
    return m_settings;
}

void MainWindowShell::RunAbout() {
    AboutDialog dialog(CurrentSettings(), m_services, m_window);
    // Runs modally and returns when the box is closed, so the dialog can live on the stack.
    dialog.exec();
}

void MainWindowShell::RunUpdateCheck() {
    UpdateCheckDialog dialog(CurrentSettings(), m_services, m_window);
    // Hands the reader on before exec, so the dialog has a source of settings beyond the copy read
    // when it was opened.
    if (m_readSettings) {
        dialog.SetSettingsSource(m_readSettings);
    }
    dialog.exec();
}

void MainWindowShell::OpenManual() {
    const QString path = ManualPath();
    // The failure text is chosen before opening: if the file exists, what can be missing is a
    // viewer; otherwise the message names the path. U+2066 and U+2069 isolate the path as
    // left-to-right text, so that its parts are not reordered within the Arabic message.
    const QString failure = QFileInfo::exists(path)
                                ? Q(kNoPdfViewer)
                                : Q(kNoManual) + QStringLiteral("\n\u2066%1\u2069").arg(path);
    OpenOrSay(m_services, m_window, QUrl::fromLocalFile(path), failure);
}

void MainWindowShell::OpenCharacterMap() {
    // Resolved on each click, so with a reader installed a changed setting applies the next time.
    // An empty result means there is no program to start, and the user is told so.
    const QString program = ResolveCharacterMapProgram(CurrentSettings().characterMapProgram);
    if (program.isEmpty()) {
        m_services.ShowMessage(m_window, Q(kNoCharacterMap));
        return;
    }
    m_services.StartProgram(program);
}

}  // namespace tazu
