/*
 * Shows a panel of fixed size in a window that may grow until the whole panel fits, and scrolls it
 * vertically when it does not fit. Each resize of the host widget runs LayoutPanel, which places
 * the scroll bar and the panel, returns to the top and recomputes the scroll range and the
 * window's maximum size. Scroll bar actions go through OnScrollAction, which picks the new
 * position; the value change that follows moves the panel. The outer size goes to the profile on
 * resizing and is given back in two steps, before and after the window is shown.
 */
#include "CTazuDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "MainWindowRules.h"
#include "MainWindowShell.h"
#include "Profile.h"
#include "ShellIcons.h"

namespace tazu {

namespace {

// Pixels between the toolbar and the panel.
constexpr int kToolBarGap = 2;

// Translates Qt's slider actions into the requests the scrolling rules know. An action outside the
// list, such as SliderNoAction, gives no request and OnScrollAction ignores it.
std::optional<ScrollRequest> RequestOf(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return ScrollRequest::LineUp;
        case QAbstractSlider::SliderSingleStepAdd:
            return ScrollRequest::LineDown;
        case QAbstractSlider::SliderPageStepSub:
            return ScrollRequest::PageUp;
        case QAbstractSlider::SliderPageStepAdd:
            return ScrollRequest::PageDown;
        case QAbstractSlider::SliderToMinimum:
            return ScrollRequest::Top;
        case QAbstractSlider::SliderToMaximum:
            return ScrollRequest::Bottom;
        case QAbstractSlider::SliderMove:
            return ScrollRequest::ThumbDragged;
        default:
            return std::nullopt;
    }
}

// The area between the bars: it lays the panel out whenever its size changes.
class PanelHost final : public QWidget {
  public:
    PanelHost(CTazuDlg* window, QWidget* parent) : QWidget(parent), m_window(window) {}

  protected:
    // Hooked on the host, not on the window, because LayoutPanel measures the host's rectangle,
    // which also changes when a bar appears or goes while the window keeps its size.
    void resizeEvent(QResizeEvent*) override { m_window->LayoutPanel(); }

  private:
    CTazuDlg* m_window;
};

}  // namespace

CTazuDlg::CTazuDlg(Services services, std::function<void(CTazuDlg&)> beforePanelSetUp,
                   QWidget* parent)
    : QMainWindow(parent), m_services(services) {
    setObjectName(QStringLiteral("CTazuDlg"));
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
    // The list commands stay empty until their owner hands them to the shell. The shell receives
    // the toolbar, the status bar and the tip pane, so these are built before it.
    ListCommands commands;
    commands.closeMainWindow = [this] { CloseMainWindow(); };
    m_shell = new MainWindowShell(this, std::move(commands), {m_toolBar, statusBar(), m_tipPane});

    m_host = new PanelHost(this, this);
    m_host->setObjectName(QStringLiteral("panelHost"));
    m_scrollBar = new QScrollBar(Qt::Vertical, m_host);
    m_scrollBar->setObjectName(QStringLiteral("scrollBar"));
    m_scrollBar->setProperty("controlId", 1033);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setTracking(false);  // the content follows the thumb when it is released
    m_scrollBar->setSingleStep(1);
    m_scrollBar->installEventFilter(this);
    connect(m_scrollBar, &QAbstractSlider::actionTriggered, this, &CTazuDlg::OnScrollAction);
    connect(m_scrollBar, &QAbstractSlider::valueChanged, this, &CTazuDlg::ScrollPanelTo);

    // The panel is a child of this widget and is clipped by it, so moving the panel inside it is
    // what scrolls the view.
    m_panelWindow = new QWidget(m_host);
    m_panelWindow->setObjectName(QStringLiteral("panelWindow"));
    m_panelWindow->installEventFilter(this);
    m_panel = new CControls_dlg(services.panel, m_panelWindow);
    // Taken once, before any layout: scroll range, right alignment and maximum size all count on
    // the panel keeping this size.
    m_panelSize = m_panel->naturalSize();
    m_panel->setGeometry(QRect(QPoint(0, 0), m_panelSize));
    setCentralWidget(m_host);

    resize(m_panel->FromDialogUnits(404, 243));
    if (m_services.profile != nullptr) {
        const int width = m_services.profile->ReadInt("wnd_width", -1);
        const int height = m_services.profile->ReadInt("wnd_height", -1);
        // Both values must be present; if either is missing, the default size set above stays.
        if (width != -1 && height != -1) {
            m_storedSize = QSize(width, height);
            ApplyStoredSize();
        }
    }

    // The hook can already use the panel, the shell and the profile, but the panel's OnInitDialog
    // has not run yet.
    if (beforePanelSetUp) {
        beforePanelSetUp(*this);
    }
    m_panel->OnInitDialog();
    LayoutPanel();
    m_panel->show();
}

CTazuDlg::~CTazuDlg() = default;

// Turns the stored outer size into a client size, since resize() excludes the frame. With 800 x
// 600 stored and a frame of 16 x 39 it asks for 784 x 561; before the window is shown the frame
// counts as zero and 800 x 600 is used. The maximum is raised first, otherwise it would clip the
// resize.
void CTazuDlg::ApplyStoredSize() {
    const QSize frame = frameGeometry().size() - geometry().size();
    m_oversize = m_storedSize - frame;
    setMaximumSize(maximumSize().expandedTo(m_oversize));
    resize(m_oversize);
}

void CTazuDlg::LayoutPanel() {
    // The panel is created after the host, the scroll bar and the panel window, so this one check
    // covers a layout that comes before any of them exists.
    if (m_panel == nullptr) {
        return;
    }
    {
        // Blocked so that the reset does not call ScrollPanelTo; the panel is moved to the top
        // directly below.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setValue(0);
    }
    const QRect area = m_host->rect();
    const int barWidth = m_scrollBar->sizeHint().width();
    const int top = kToolBarGap;
    const int height = std::max(0, area.height() - kToolBarGap);
    // Right to left: the scroll bar at the right edge, the panel to its left.
    m_scrollBar->setGeometry(area.right() + 1 - barWidth, top, barWidth, height);
    m_panelWindow->setGeometry(0, top, std::max(0, area.width() - barWidth), height);
    // Keeps the panel's right edge in view: 500 pixels of room for a panel 620 wide gives x =
    // -120, cutting off its left part.
    m_panel->move(m_panelWindow->width() - m_panelSize.width(), 0);

    const ScrollRange range = PanelScrollRange(m_panelWindow->height(), m_panelSize.height());
    if (!range.enabled) {
        m_scrollBar->setEnabled(false);
        m_scrollPage = 0;
    } else {
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollPage = range.page;
        // The range is set before the value because setValue clamps to the range in force.
        m_scrollBar->setRange(range.minimum, HighestScrollPosition(range.maximum, range.page));
        m_scrollBar->setPageStep(range.page);
        m_scrollBar->setValue(range.position);
        m_scrollBar->setEnabled(true);
    }

    // A hidden bar takes no room. Before the window is shown isVisible() is false for both, so the
    // constructor's call counts neither.
    const int bars = (menuBar() != nullptr && menuBar()->isVisible() ? menuBar()->height() : 0) +
                     (m_toolBar->isVisible() ? m_toolBar->height() : 0);
    MaximumSizeInputs in;
    in.panel = {m_panelSize.width(), m_panelSize.height()};
    in.window = {width(), this->height()};
    // Client and window are made equal so that the frame term in MaximumWindowSize is zero:
    // setMaximumSize, like width() and height(), leaves the frame out.
    in.client = in.window;
    in.toolBarHeight = bars;
    in.statusBarHeight = statusBar()->height();
    in.scrollBarWidth = barWidth;
    const Size rule = MaximumWindowSize(in);
    QSize maximum(rule.width, rule.height);
    // A stored size is applied as it is; the limit holds again once the window fits it.
    if (m_oversize.isValid()) {
        // The exception ends when the window fits the limit at a size other than the stored one;
        // until then the limit is widened to let the stored size stand.
        if (size().width() <= maximum.width() && size().height() <= maximum.height() &&
            size() != m_oversize) {
            m_oversize = QSize();
        } else {
            maximum = maximum.expandedTo(m_oversize);
        }
    }
    setMaximumSize(maximum);
}

void CTazuDlg::OnScrollAction(int action) {
    const std::optional<ScrollRequest> request = RequestOf(action);
    if (!request) {
        return;
    }
    if (*request == ScrollRequest::ThumbDragged) {
        return;  // the bar keeps its value until the thumb is released
    }
    // Qt emits actionTriggered after moving the slider position but before changing the value, so
    // value() is still the old position. Setting the slider position here replaces Qt's own step;
    // without a new position the old one is put back, which is why Top and Bottom do not scroll.
    const int position = m_scrollBar->value();
    const std::optional<int> next = ScrollRequestPosition(
        *request, m_scrollBar->minimum(), m_scrollBar->maximum(), position, m_scrollPage);
    m_scrollBar->setSliderPosition(next.value_or(position));
}

void CTazuDlg::ScrollPanelTo(int position) {
    m_panel->move(m_panel->x(), -position);
}

bool CTazuDlg::eventFilter(QObject* watched, QEvent* event) {
    // The window scrolls by its scroll bar alone, not by the wheel.
    if (event->type() == QEvent::Wheel && (watched == m_scrollBar || watched == m_panelWindow)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CTazuDlg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A minimised window keeps the size stored before.
    if (m_panel == nullptr || isMinimized() || m_services.profile == nullptr) {
        return;
    }
    const QSize outer = frameGeometry().size();
    m_services.profile->WriteInt("wnd_width", outer.width());
    m_services.profile->WriteInt("wnd_height", outer.height());
}

void CTazuDlg::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events can come again after the window was hidden; the stored size is given back on the
    // first one alone.
    if (m_shown) {
        return;
    }
    m_shown = true;
    if (m_storedSize.isValid()) {
        // The frame is known once the window is shown; give the stored outer size again.
        QTimer::singleShot(0, this, [this] { ApplyStoredSize(); });
    }
}

void CTazuDlg::CloseMainWindow() {
    close();
}

void CTazuDlg::closeEvent(QCloseEvent* event) {
    // The flag is not reset, so a second close event is accepted without running the hooks or
    // asking again.
    if (!m_closing) {
        m_closing = true;
        m_shell->stopTips();
        if (m_onClosing) {
            m_onClosing();
        }
        if (m_offerToSave) {
            m_offerToSave();
        }
    }
    event->accept();
}

}  // namespace tazu
