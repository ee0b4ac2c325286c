#include "ShellServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "QtText.h"
#include "ShellStrings.h"

namespace tazu {

bool DesktopShellServices::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool DesktopShellServices::startProgram(const QString& program) {
    return QProcess::startDetached(program, {});
}

void DesktopShellServices::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(Q(u"تازو"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(Q(kOk));
    box.exec();
}

DesktopShellServices& DesktopShellServices::Instance() {
    static DesktopShellServices services;
    return services;
}

void OnLinkClick(ShellServices& services, const QString& address) {
    services.openUrl(QUrl::fromUserInput(address));
}

QString MakerLinkHtml(const QString& separator, const QString& address) {
    QString shown = Q(kMakerName) + separator;
    shown.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    return QStringLiteral("<a href=\"%1\">%2%3</a>")
        .arg(address.toHtmlEscaped(), shown, address.toHtmlEscaped());
}

QString ManualPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath("help_arabic.pdf");
}

QString ResolveCharacterMapProgram(const QString& configured) {
    if (!configured.isEmpty()) {
        const QFileInfo info(configured);
        if (info.isAbsolute()) {
            return info.isExecutable() && info.isFile() ? configured : QString();
        }
        return QStandardPaths::findExecutable(configured);
    }
    for (const char* name : {"gucharmap", "kcharselect", "gnome-characters"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

}  // namespace tazu
