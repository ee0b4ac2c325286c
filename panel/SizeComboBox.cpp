#include "SizeComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QSignalBlocker>
#include <vector>

#include "FontBoxRules.h"
#include "QtServices.h"

namespace tazu {

SizeComboBox::SizeComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // With duplicates allowed, Return in the edit field neither inserts nor re-selects an
    // item by itself; the Enter notification below is the one reaction.
    setDuplicatesEnabled(true);
    setCompleter(nullptr);
    // Keys arrive at the box, which holds the focus for its edit field and hands them on to
    // it directly; so the box itself is where every key is seen once.
    installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &SizeComboBox::OnEditUpdate);
}

bool SizeComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::KeyPress) {
        PreTranslateKey(static_cast<QKeyEvent*>(event)->key());
    }
    return QComboBox::eventFilter(watched, event);
}

void SizeComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // The box may select the item matching the typed text and report it as activated; the
    // posted SelectionEntered is the one report of this Enter.
    {
        const QSignalBlocker blocker(this);
        QComboBox::keyPressEvent(event);
    }
    event->accept();
}

void SizeComboBox::PreTranslateKey(int key) {
    m_autoComplete = true;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        m_autoComplete = false;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QMetaObject::invokeMethod(this, &SizeComboBox::SelectionEntered, Qt::QueuedConnection);
    }
}

void SizeComboBox::OnEditUpdate(const QString& text) {
    if (!m_autoComplete) {
        return;
    }
    QLineEdit* edit = lineEdit();
    EditSelection selection{edit->cursorPosition(), edit->cursorPosition()};
    if (edit->hasSelectedText()) {
        selection = {edit->selectionStart(), edit->selectionEnd()};
    }
    std::vector<std::u16string> items;
    items.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i) {
        items.push_back(ToU16(itemText(i)));
    }
    const CompletedEdit completed = CompleteTypedText(ToU16(text), selection, items);
    {
        const QSignalBlocker blocker(this);
        if (completed.item >= 0) {
            setCurrentIndex(completed.item);
        }
        edit->setText(ToQString(completed.text));
    }
    if (completed.selectionEnd > completed.selectionStart) {
        edit->setSelection(completed.selectionStart,
                           completed.selectionEnd - completed.selectionStart);
    } else {
        edit->setCursorPosition(completed.selectionStart);
    }
}

}  // namespace tazu
