// The main window's menu, toolbar and status bar with its rotating tips, and the
// commands behind them. The list commands belong to the history; the window hands them
// in. It fills the bars the window hands over and makes the others; on a QMainWindow it
// places what it made itself, any other window takes them into its own layout.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

#include "ShellSettings.h"

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QWidget;

namespace tazu {

class ShellServices;
class TipCycle;

// The commands of the menu and of the toolbar; the toolbar's list commands run the same
// commands as the menu's, through actions of their own.
enum class ShellCommand {
    NewList,
    LoadList,
    SaveList,
    SaveListAs,
    Exit,
    Help,
    CheckForUpdates,
    About,
    ToolNewList,
    ToolSaveList,
    ToolLoadList,
    ToolCharacterMap,
    ToolCheckForUpdates,
    ToolHelp,
};

struct ListCommands {
    std::function<void()> newList;
    std::function<void()> loadList;
    std::function<void()> saveList;
    std::function<void()> saveListAs;
    std::function<void()> closeMainWindow;
};

// Bars the window already has; the shell makes the ones left null.
struct ShellBars {
    QToolBar* toolBar = nullptr;
    QStatusBar* statusBar = nullptr;
    QLabel* tipPane = nullptr;  // a pane of statusBar
};

class MainWindowShell : public QObject {
    Q_OBJECT
  public:
    MainWindowShell(QWidget* window, ListCommands commands, const ShellSettings& settings,
                    ShellServices& services, TipCycle& tips, ShellBars bars = {});
    // The program's settings, read again whenever a dialog that uses them opens or a check
    // starts; the desktop and the process-wide tips.
    MainWindowShell(QWidget* window, ListCommands commands, ShellBars bars = {});

    // Where the settings come from each time a dialog that uses them opens or a check
    // starts; none: the settings given at construction.
    void SetSettingsReader(std::function<ShellSettings()> read) {
        m_readSettings = std::move(read);
    }

    // Replaces the list commands; an empty closeMainWindow keeps the current one.
    void SetListCommands(ListCommands commands);

    QMenuBar* menuBar() const { return m_menuBar; }
    QToolBar* toolBar() const { return m_toolBar; }
    QStatusBar* statusBar() const { return m_statusBar; }
    QLabel* tipPane() const { return m_tipPane; }
    QTimer& tipsTimer() { return m_tipsTimer; }

    // The menu or toolbar action of a command.
    QAction* Action(ShellCommand command) const;

    // Stops the tips; the window calls it when it closes.
    void StopTips();

    // What the commands do; the dialogs run modally.
    void RunAbout();
    void RunUpdateCheck();
    void OpenManual();
    void OpenCharacterMap();

  public slots:
    // One tick of the tips timer: the next tip into the pane, the timer started again.
    void OnTipsTimer();

  private:
    const ShellSettings& CurrentSettings();
    QAction* AddCommand(ShellCommand command, const QString& text, std::function<void()> run);

    QWidget* m_window;
    ListCommands m_commands;
    ShellSettings m_settings;
    std::function<ShellSettings()> m_readSettings;  // none: m_settings as given
    ShellServices& m_services;
    TipCycle& m_tips;
    QMenuBar* m_menuBar;
    QToolBar* m_toolBar;
    QStatusBar* m_statusBar;
    QLabel* m_tipPane;
    QTimer m_tipsTimer;
    std::map<ShellCommand, QAction*> m_actions;
};

}  // namespace tazu
