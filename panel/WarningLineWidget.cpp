#include "WarningLineWidget.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

namespace tazu {

WarningLineWidget::WarningLineWidget(QWidget* parent)
    : QFrame(parent), m_text(new QLabel(this)), m_offerButton(new QToolButton(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_text->setObjectName(QStringLiteral("warningText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_offerButton->setObjectName(QStringLiteral("warningOffer"));
    m_offerButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_offerButton->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_offerButton);
}

int WarningLineWidget::NeededHeight(int width) const {
    const QMargins margins = layout()->contentsMargins();
    const int oneLine =
        QFontMetrics(m_text->font()).height() + margins.top() + margins.bottom() + 2 * frameWidth();
    // The layout lies inside the frame.
    const int frame = 2 * frameWidth();
    return std::max(oneLine, layout()->heightForWidth(std::max(width - frame, 1)) + frame);
}

// The label's own hint wraps at a width of its choosing; the line's height is the one its
// text needs at the width it has.
QSize WarningLineWidget::sizeHint() const {
    return {QFrame::sizeHint().width(), m_askedHeight > 0 ? m_askedHeight : NeededHeight(width())};
}

QSize WarningLineWidget::minimumSizeHint() const {
    return {QFontMetrics(font()).averageCharWidth() * 12, sizeHint().height()};
}

void WarningLineWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int needed = NeededHeight(width());
    if (needed != m_askedHeight) {
        m_askedHeight = needed;
        updateGeometry();
    }
}

QString WarningLineWidget::text() const {
    return m_text->text();
}

void WarningLineWidget::SetText(const QString& text) {
    m_text->setText(text);
    setToolTip(text);
    m_askedHeight = NeededHeight(width());
    updateGeometry();
}

void WarningLineWidget::Clear() {
    SetText(QString());
    SetOffer(nullptr);
}

void WarningLineWidget::SetOffer(QAction* action) {
    if (QAction* old = m_offerButton->defaultAction(); old != nullptr && old != action) {
        m_offerButton->removeAction(old);
    }
    if (action == nullptr) {
        m_offerButton->setDefaultAction(nullptr);
        m_offerButton->hide();
    } else {
        m_offerButton->setDefaultAction(action);
        m_offerButton->show();
    }
    // The button takes width from the text and has a height of its own: the line's height
    // is the one the text and the button need together.
    layout()->invalidate();
    m_askedHeight = NeededHeight(width());
    updateGeometry();
}

QAction* WarningLineWidget::offer() const {
    return m_offerButton->isHidden() ? nullptr : m_offerButton->defaultAction();
}

}  // namespace tazu
