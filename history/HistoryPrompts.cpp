#include "HistoryPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "CLoad_or_merge_dlg.h"

namespace tazu {

namespace {

const QString kCaption = QStringLiteral("تازو");

// One file type, "*.txd"; a name typed without an extension gets ".txd".
QString AskPath(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("saveListDialog")
                                                         : QStringLiteral("openListDialog"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("*.txd"));
    dialog.setDefaultSuffix(QStringLiteral("txd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void DialogPrompts::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("historyMessage"));
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(Qt::RightToLeft);
    box.exec();
}

bool DialogPrompts::AskYesNo(const QString& question) {
    QMessageBox box(QMessageBox::Question, kCaption, question, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    box.setObjectName(QStringLiteral("historyQuestion"));
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(Qt::RightToLeft);
    return box.exec() == QMessageBox::Yes;
}

int DialogPrompts::AskLoadOrMerge() {
    CLoad_or_merge_dlg dialog(m_parent);
    dialog.m_choice = CLoad_or_merge_dlg::LoadNew;
    dialog.exec();
    return dialog.m_choice;
}

QString DialogPrompts::AskOpenPath(const QString& title) {
    return AskPath(m_parent, title, QFileDialog::AcceptOpen);
}

QString DialogPrompts::AskSavePath(const QString& title) {
    return AskPath(m_parent, title, QFileDialog::AcceptSave);
}

}  // namespace tazu
