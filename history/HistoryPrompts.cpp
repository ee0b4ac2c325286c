#include "HistoryPrompts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

#include "LoadOrMergeDialog.h"
#include "MessageBoxes.h"

namespace tazu {

namespace {

// The type column of the file dialog in Arabic; Qt's own names are English.
class ArabicFileTypes final : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QStringLiteral("مجلد");
        }
        const QString suffix = info.suffix();
        if (suffix.compare(QStringLiteral("txd"), Qt::CaseInsensitive) == 0) {
            return QStringLiteral("قائمة تازو");
        }
        if (suffix.isEmpty()) {
            return QStringLiteral("ملف");
        }
        return QStringLiteral("ملف ") + QChar(0x2066) + suffix + QChar(0x2069);
    }
};

// The folder box draws its path as a left-to-right isolate: the widget's own direction
// does not reach the label's text while the application reads right to left.
class PathLabelStyle final : public QProxyStyle {
  public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            box != nullptr && element == CE_ComboBoxLabel) {
            QStyleOptionComboBox isolated(*box);
            isolated.currentText = QChar(0x2066) + box->currentText + QChar(0x2069);
            QProxyStyle::drawControl(element, &isolated, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// List files first and chosen, all files second; a name typed without an extension gets
// ".txd". Where Qt draws the dialog itself, its labels and buttons carry whole Arabic words
// without mnemonics, and its buttons no icons that crowd their text out.
QString AskPath(QWidget* parent, const QString& title, const QString& folder,
                QFileDialog::AcceptMode mode) {
    static ArabicFileTypes types;
    QFileDialog dialog(parent, title, folder);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("saveListDialog")
                                                         : QStringLiteral("openListDialog"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    // The patterns stay out of sight: inside right-to-left text "(*.txd)" reads reversed.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QString listFiles = QStringLiteral("قوائم تازو (*.txd)");
    dialog.setNameFilters({listFiles, QStringLiteral("كل الملفات (*)")});
    dialog.selectNameFilter(listFiles);
    dialog.setDefaultSuffix(QStringLiteral("txd"));
    dialog.setIconProvider(&types);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("البحث في:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("اسم الملف:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("نوع الملفات:"));
    dialog.setLabelText(QFileDialog::Accept, mode == QFileDialog::AcceptSave
                                                 ? QStringLiteral("حفظ")
                                                 : QStringLiteral("فتح"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("إلغاء"));
    // Paths read left to right in one piece, also inside the right-to-left dialog.
    for (const char* name : {"lookInCombo", "fileNameEdit"}) {
        if (auto* path = dialog.findChild<QWidget*>(QString::fromLatin1(name))) {
            path->setLayoutDirection(Qt::LeftToRight);
        }
    }
    if (auto* folders = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        auto* style = new PathLabelStyle;
        style->setParent(folders);
        folders->setStyle(style);
    }
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* button : buttons->buttons()) {
            button->setIcon(QIcon());
        }
    }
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

SaveAnswer DialogPrompts::AskToSave(const QString& question) {
    return AskToSaveBox(m_parent, question, QStringLiteral("historySaveQuestion"));
}

int DialogPrompts::AskLoadOrMerge() {
    LoadOrMergeDialog dialog(m_parent);
    dialog.m_choice = LoadOrMergeDialog::LoadNew;
    dialog.exec();
    return dialog.m_choice;
}

QString DialogPrompts::AskOpenPath(const QString& title, const QString& folder) {
    return AskPath(m_parent, title, folder, QFileDialog::AcceptOpen);
}

QString DialogPrompts::AskSavePath(const QString& title, const QString& folder) {
    return AskPath(m_parent, title, folder, QFileDialog::AcceptSave);
}

}  // namespace tazu
