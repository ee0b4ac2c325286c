/*
 * Builds modal message boxes on the stack, runs each with exec() and turns the pressed button into
 * a plain result. Each box goes through Prepare once its constructor has created the standard
 * buttons, because only buttons that exist can be renamed. An answer other than an explicit Save,
 * Discard or Yes counts as Cancel or No.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace tazu {

namespace {

QString Caption() {
    return QStringLiteral("تازو");
}

void Prepare(QMessageBox& box, const QString& objectName) {
    if (!objectName.isEmpty()) {
        box.setObjectName(objectName);
    }
    // Without this Qt guesses the format, and text that looks like HTML would be shown as markup.
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(Qt::RightToLeft);
    NameMessageBoxButtons(box);
}

}  // namespace

void NameMessageBoxButtons(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char16_t*> names[] = {
        {QMessageBox::Ok, kOkButtonText},           {QMessageBox::Yes, kYesButtonText},
        {QMessageBox::No, kNoButtonText},           {QMessageBox::Save, kSaveButtonText},
        {QMessageBox::Discard, kDiscardButtonText}, {QMessageBox::Cancel, kCancelButtonText},
    };
    for (const auto& [which, text] : names) {
        // button() returns null for a button the box does not have, so one table serves all the
        // boxes.
        if (QAbstractButton* button = box.button(which)) {
            button->setText(QString::fromUtf16(text));
        }
    }
}

void ShowWarningBox(QWidget* parent, const QString& text, const QString& objectName) {
    QMessageBox box(QMessageBox::Warning, Caption(), text, QMessageBox::Ok, parent);
    Prepare(box, objectName);
    box.exec();
}

SaveAnswer AskToSaveBox(QWidget* parent, const QString& question, const QString& objectName) {
    QMessageBox box(QMessageBox::Question, Caption(), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    Prepare(box, objectName);
    // Enter saves, the answer that loses nothing.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return SaveAnswer::Save;
        case QMessageBox::Discard:
            return SaveAnswer::Discard;
        default:
            return SaveAnswer::Cancel;
    }
}

bool AskYesNoBox(QWidget* parent, const QString& question, const QString& objectName) {
    QMessageBox box(QMessageBox::Question, Caption(), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    Prepare(box, objectName);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tazu
