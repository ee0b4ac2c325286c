// The main window: the conversion panel in a scrolled area between the toolbar and the
// status bar. The panel grows with the window; when the window is smaller than the panel
// needs, the area scrolls, by its bars and by the wheel. The window remembers its size and
// whether it was maximised, and closing it offers to save the history first.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "ConversionPanel.h"

class QLabel;
class QScrollArea;
class QToolBar;

namespace tazu {

class MainWindowShell;
class Profile;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    struct Services {
        Profile* profile = nullptr;
        ConversionPanel::Services panel;
    };

    // `beforePanelSetUp` runs after the panel is built and before its set-up, so owners can
    // hook into it (history, list files).
    MainWindow(Services services, std::function<void(MainWindow&)> beforePanelSetUp = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    ConversionPanel* panel() const { return m_panel; }
    QToolBar* toolBar() const { return m_toolBar; }
    // Menu, toolbar buttons, tips and their commands; the list commands are handed to it
    // with MainWindowShell::SetListCommands.
    MainWindowShell* shell() const { return m_shell; }
    QLabel* tipPane() const { return m_tipPane; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    Profile* profile() const { return m_services.profile; }

    // The size the window opens with when the profile holds none: the panel at its
    // preferred size with the bars around it, within the screen's free area.
    QSize DefaultSize() const;

    // Hooks run while closing, in this order: `OnClosing` (the tips timer stops there), then
    // `OfferToSave` (the unsaved-history question). When `OfferToSave` returns false (the
    // user cancelled, or the save asked for failed or was cancelled) the window stays open
    // with everything in it, the tips running again.
    void SetOnClosing(std::function<void()> hook) { m_onClosing = std::move(hook); }
    void SetOfferToSave(std::function<bool()> hook) { m_offerToSave = std::move(hook); }

  public slots:
    // The close box and the Exit command.
    void CloseMainWindow();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The menu of the panel's Convert and Copy commands, with their keys.
    void AddConversionCommands();
    // Puts the panel's companion-font command in the File menu, before Exit.
    void AddCompanionFontCommand();
    void StoreSize();

    Services m_services;
    ConversionPanel* m_panel = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QToolBar* m_toolBar = nullptr;
    MainWindowShell* m_shell = nullptr;
    QLabel* m_tipPane = nullptr;
    bool m_closing = false;
    std::function<void()> m_onClosing;
    std::function<bool()> m_offerToSave;
};

}  // namespace tazu
