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

void Run(const std::function<void()>& command) {
    if (command) {
        command();
    }
}

// The desktop's keys for a standard command, or `fallback` where the desktop names none.
void SetStandardShortcut(QAction* action, QKeySequence::StandardKey key, QKeySequence fallback) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty()) {
        keys = {fallback};
    }
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
}

}  // namespace

MainWindowShell::MainWindowShell(QWidget* window, ListCommands commands, ShellBars bars)
    : MainWindowShell(window, std::move(commands), ReadShellSettings(),
                      DesktopShellServices::Instance(), TipCycle::Process(), bars) {
    setSettingsReader([] { return ReadShellSettings(); });
}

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
    m_menuBar->setProperty("controlId", 132);
    QMenu* file = m_menuBar->addMenu(Q(kMenuFile));
    file->setObjectName("fileMenu");
    file->addAction(addCommand(kCmdNewList, Q(kMenuNewList), [this] { Run(m_commands.newList); }));
    file->addAction(
        addCommand(kCmdLoadList, Q(kMenuLoadList), [this] { Run(m_commands.loadList); }));
    file->addAction(
        addCommand(kCmdSaveList, Q(kMenuSaveList), [this] { Run(m_commands.saveList); }));
    file->addAction(
        addCommand(kCmdSaveListAs, Q(kMenuSaveListAs), [this] { Run(m_commands.saveListAs); }));
    file->addSeparator();
    file->addAction(
        addCommand(kCmdExit, Q(kMenuExit), [this] { Run(m_commands.closeMainWindow); }));

    QMenu* help = m_menuBar->addMenu(Q(kMenuHelp));
    help->setObjectName("helpMenu");
    help->addAction(addCommand(kCmdHelp, Q(kMenuHelpItem), [this] { openManual(); }));
    help->addAction(
        addCommand(kCmdCheckForUpdates, Q(kMenuCheckForUpdates), [this] { runUpdateCheck(); }));
    help->addSeparator();
    QAction* about = addCommand(kCmdAbout, Q(kMenuAbout), [this] { runAbout(); });
    // Where the desktop has an application menu (macOS), About moves there.
    about->setMenuRole(QAction::AboutRole);
    help->addAction(about);

    SetStandardShortcut(action(kCmdNewList), QKeySequence::New, Qt::CTRL | Qt::Key_N);
    SetStandardShortcut(action(kCmdLoadList), QKeySequence::Open, Qt::CTRL | Qt::Key_O);
    SetStandardShortcut(action(kCmdSaveList), QKeySequence::Save, Qt::CTRL | Qt::Key_S);
    SetStandardShortcut(action(kCmdSaveListAs), QKeySequence::SaveAs,
                        Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    SetStandardShortcut(action(kCmdExit), QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);
    SetStandardShortcut(action(kCmdHelp), QKeySequence::HelpContents, Qt::Key_F1);

    // The toolbar, from the leading (right) end.
    if (bars.toolBar == nullptr) {
        m_toolBar->setObjectName("toolBar");
    }
    m_toolBar->setProperty("controlId", 137);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setContentsMargins(5, 0, 0, 0);
    struct Button {
        int command;
        std::u16string_view tooltip;
        std::function<void()> run;
        bool separatorAfter;
    };
    const Button buttons[] = {
        {kCmdToolNewList, kTipNewList, [this] { Run(m_commands.newList); }, false},
        {kCmdToolSaveList, kTipSaveList, [this] { Run(m_commands.saveList); }, false},
        {kCmdToolLoadList, kTipLoadList, [this] { Run(m_commands.loadList); }, true},
        {kCmdToolCharacterMap, kTipCharacterMap, [this] { openCharacterMap(); }, true},
        {kCmdToolCheckForUpdates, kTipCheckForUpdates, [this] { runUpdateCheck(); }, true},
        {kCmdToolHelp, kTipHelp, [this] { openManual(); }, true},
    };
    for (const Button& b : buttons) {
        QAction* a = addCommand(b.command, Q(b.tooltip), b.run);
        a->setIcon(ToolbarIcon(b.command));
        a->setToolTip(Q(b.tooltip));
        m_toolBar->addAction(a);
        if (QWidget* w = m_toolBar->widgetForAction(a)) {
            w->setFixedSize(42, 42);
            w->setObjectName(QStringLiteral("toolButton%1").arg(b.command));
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
    if (bars.tipPane == nullptr) {
        m_tipPane->setObjectName("tipPane");
        m_statusBar->addWidget(m_tipPane, 1);
    }

    m_tipsTimer.setInterval(kTipsIntervalMs);
    connect(&m_tipsTimer, &QTimer::timeout, this, &MainWindowShell::onTipsTimer);
    m_tipsTimer.start();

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

void MainWindowShell::setListCommands(ListCommands commands) {
    if (!commands.closeMainWindow) {
        commands.closeMainWindow = std::move(m_commands.closeMainWindow);
    }
    m_commands = std::move(commands);
}

QAction* MainWindowShell::addCommand(int command, const QString& text, std::function<void()> run) {
    auto* a = new QAction(text, this);
    a->setObjectName(QStringLiteral("command%1").arg(command));
    a->setData(command);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions[command] = a;
    return a;
}

QAction* MainWindowShell::action(int command) const {
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void MainWindowShell::stopTips() {
    m_tipsTimer.stop();
}

void MainWindowShell::onTipsTimer() {
    const std::u16string_view tip = m_tips.Next();
    m_tipsTimer.stop();
    m_tipsTimer.start(kTipsIntervalMs);
    m_tipPane->setText(Q(tip));
    m_tipPane->repaint();
}

const ShellSettings& MainWindowShell::currentSettings() {
    if (m_readSettings) {
        m_settings = m_readSettings();
    }
    return m_settings;
}

void MainWindowShell::runAbout() {
    AboutDialog dialog(currentSettings(), m_services, m_window);
    dialog.exec();
}

void MainWindowShell::runUpdateCheck() {
    UpdateCheckDialog dialog(currentSettings(), m_services, m_window);
    if (m_readSettings) {
        dialog.setSettingsSource(m_readSettings);
    }
    dialog.exec();
}

void MainWindowShell::openManual() {
    const QString path = ManualPath();
    const QString failure = QFileInfo::exists(path)
                                ? Q(kNoPdfViewer)
                                : Q(kNoManual) + QStringLiteral("\n\u2066%1\u2069").arg(path);
    OpenOrSay(m_services, m_window, QUrl::fromLocalFile(path), failure);
}

void MainWindowShell::openCharacterMap() {
    const QString program = ResolveCharacterMapProgram(currentSettings().characterMapProgram);
    if (program.isEmpty()) {
        m_services.showMessage(m_window, Q(kNoCharacterMap));
        return;
    }
    m_services.startProgram(program);
}

}  // namespace tazu
