#include "WarningLineWidget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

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

QString WarningLineWidget::text() const {
    return m_text->text();
}

void WarningLineWidget::setText(const QString& text) {
    m_text->setText(text);
    setToolTip(text);
}

void WarningLineWidget::clear() {
    setText(QString());
    setOffer(nullptr);
}

void WarningLineWidget::setOffer(QAction* action) {
    if (QAction* old = m_offerButton->defaultAction(); old != nullptr && old != action) {
        m_offerButton->removeAction(old);
    }
    if (action == nullptr) {
        m_offerButton->setDefaultAction(nullptr);
        m_offerButton->hide();
        return;
    }
    m_offerButton->setDefaultAction(action);
    m_offerButton->show();
}

QAction* WarningLineWidget::offer() const {
    return m_offerButton->isHidden() ? nullptr : m_offerButton->defaultAction();
}

}  // namespace tazu
