#include "HistoryPrompts.h"

#include <QFileDialog>

#include "LoadOrMergeDialog.h"
#include "MessageBoxes.h"

namespace tazu {

namespace {

// List files first and chosen, all files second; a name typed without an extension gets
// ".txd".
QString AskPath(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("saveListDialog")
                                                         : QStringLiteral("openListDialog"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    const QString listFiles = QStringLiteral("قوائم تازو (*.txd)");
    dialog.setNameFilters({listFiles, QStringLiteral("كل الملفات (*)")});
    dialog.selectNameFilter(listFiles);
    dialog.setDefaultSuffix(QStringLiteral("txd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void DialogPrompts::ShowMessage(const QString& text) {
    ShowWarningBox(m_parent, text, QStringLiteral("historyMessage"));
}

bool DialogPrompts::AskYesNo(const QString& question) {
    return AskYesNoBox(m_parent, question, QStringLiteral("historyQuestion"));
}

int DialogPrompts::AskLoadOrMerge() {
    LoadOrMergeDialog dialog(m_parent);
    dialog.m_choice = LoadOrMergeDialog::LoadNew;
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
