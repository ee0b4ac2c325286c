// The main window: the conversion panel in a vertically scrolled area between the toolbar
// and the status bar. It limits how large it may grow, remembers its size, and closing it
// offers to save the history first.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "CControls_dlg.h"

class QLabel;
class QScrollBar;
class QToolBar;

namespace tazu {

class MainWindowShell;
class Profile;

class CTazuDlg : public QMainWindow {
    Q_OBJECT

  public:
    struct Services {
        Profile* profile = nullptr;
        CControls_dlg::Services panel;
    };

    // `beforePanelSetUp` runs after the panel is built and before its set-up, so owners can
    // hook into it (history, list files).
    CTazuDlg(Services services, std::function<void(CTazuDlg&)> beforePanelSetUp = {},
             QWidget* parent = nullptr);
    ~CTazuDlg() override;

    CControls_dlg* panel() const { return m_panel; }
    QToolBar* toolBar() const { return m_toolBar; }
    // Menu, toolbar buttons, tips and their commands; the list commands are handed to it
    // with MainWindowShell::setListCommands.
    MainWindowShell* shell() const { return m_shell; }
    QLabel* tipPane() const { return m_tipPane; }
    QScrollBar* scrollBar() const { return m_scrollBar; }
    QWidget* panelWindow() const { return m_panelWindow; }
    Profile* profile() const { return m_services.profile; }
    QSize panelNaturalSize() const { return m_panelSize; }

    // Hooks run while closing, in this order: `OnClosing` (the tips timer stops there), then
    // `OfferToSave` (the unsaved-history question). Closing cannot be cancelled.
    void SetOnClosing(std::function<void()> hook) { m_onClosing = std::move(hook); }
    void SetOfferToSave(std::function<void()> hook) { m_offerToSave = std::move(hook); }

    void LayoutPanel();

  public slots:
    // The close box and the Exit command.
    void CloseMainWindow();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnScrollAction(int action);
    void ScrollPanelTo(int position);
    void ApplyStoredSize();

    Services m_services;
    QSize m_panelSize;  // W0 x H0
    CControls_dlg* m_panel = nullptr;
    QWidget* m_panelWindow = nullptr;
    QWidget* m_host = nullptr;
    QToolBar* m_toolBar = nullptr;
    MainWindowShell* m_shell = nullptr;
    QLabel* m_tipPane = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    int m_scrollPage = 0;
    QSize m_storedSize;  // outer size from the profile, applied once the frame is known
    QSize m_oversize;    // the stored size while it is larger than the limit allows
    bool m_shown = false;
    bool m_closing = false;
    std::function<void()> m_onClosing;
    std::function<void()> m_offerToSave;
};

}  // namespace tazu
