/*
 * Hands links, files, programs and messages to the desktop, and works out which address, manual or
 * character map is meant. A link click becomes a URL and goes through OpenOrSay, which shows a
 * message box whether the failure comes at once, as a false result, or later, through a callback.
 * The functions that look for the manual and the character map only search the file system and
 * start nothing.
 */
#include "ShellServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "MessageBoxes.h"
#include "QtText.h"
#include "ShellStrings.h"

namespace tazu {

bool DesktopShellServices::OpenUrl(const QUrl& url, std::function<void()> failed) {
    // xdg-open says by its exit status whether a program took the address; the desktop
    // service only says whether xdg-open started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return QDesktopServices::openUrl(url);
    }
    // Owned by the application, not by a dialog, so the wait for the exit status can outlast the
    // window that asked; the finished handler frees it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) && failed) {
                             failed();
                         }
                         process->deleteLater();
                     });
    process->start();
    // A process that never started emits no finished signal, so it is freed here and the caller
    // learns of it by the false result, not through failed.
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    return true;
}

bool DesktopShellServices::StartProgram(const QString& program) {
    return QProcess::startDetached(program, {});
}

void DesktopShellServices::ShowMessage(QWidget* parent, const QString& text) {
    ShowWarningBox(parent, text);
}

DesktopShellServices& DesktopShellServices::Instance() {
    static DesktopShellServices services;
    return services;
}

void OpenOrSay(ShellServices& services, QWidget* parent, const QUrl& url, const QString& failure) {
    // The answer may come after the window is gone; the box then gets a null parent instead of a
    // dangling one.
    const QPointer<QWidget> owner(parent);
    const auto say = [&services, owner, failure] { services.ShowMessage(owner.data(), failure); };
    if (!services.OpenUrl(url, say)) {
        say();
    }
}

void OnLinkClick(ShellServices& services, QWidget* parent, const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    OpenOrSay(services, parent, url,
              Q(kNoBrowser) + QStringLiteral("\n\u2066%1\u2069").arg(address));
}

QString MakerLinkHtml(const QString& separator, const QString& address) {
    QString shown = Q(kMakerName) + separator;
    shown.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    // The arg call with three values fills all places in one pass, so a percent sign in the
    // address is not taken for a place marker.
    return QStringLiteral("<a href=\"%1\">%2%3</a>")
        .arg(address.toHtmlEscaped(), shown, address.toHtmlEscaped());
}

QString ManualPath(const QString& programFolder, const QString& dataFolder) {
    const QDir folder(programFolder);
    const QString beside = folder.filePath(QStringLiteral("help_arabic.pdf"));
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    // For example, /usr/bin with ../share/tazu gives /usr/share/tazu/help_arabic.pdf.
    return QDir::cleanPath(folder.filePath(dataFolder + QStringLiteral("/help_arabic.pdf")));
}

QString ManualPath() {
    return ManualPath(QCoreApplication::applicationDirPath(),
                      QStringLiteral(TAZU_DATA_FROM_PROGRAM));
}

QString ResolveCharacterMapProgram(const QString& configured) {
    // A configured program that cannot be found gives an empty result; the usual names are tried
    // only when nothing is configured.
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
