// The desktop services the shell calls on: opening a link or a file with the desktop's
// program for it, starting a program, and telling the user something in a message box.
// The shell's widgets take the interface so tests can stand a recorder in.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace tazu {

class ShellServices {
  public:
    virtual ~ShellServices() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool startProgram(const QString& program) = 0;
    // A message box with an OK button; the text is shown as plain text.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
};

// QDesktopServices, QProcess and QMessageBox.
class DesktopShellServices : public ShellServices {
  public:
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program) override;
    void showMessage(QWidget* parent, const QString& text) override;

    static DesktopShellServices& Instance();
};

// The link handler of the About box and the update dialog: asks the desktop to open the
// address of the clicked link. The outcome is not examined.
void OnLinkClick(ShellServices& services, const QString& address);

// The link text: the maker's name, `separator`, then the address; the address is escaped
// so a setting's value is never read as markup.
QString MakerLinkHtml(const QString& separator, const QString& address);

// The manual beside the executable, whatever the current folder.
QString ManualPath();

// The character-map program to start: the configured one when it is set and found,
// otherwise the first of gucharmap, kcharselect, gnome-characters on PATH; empty when
// none is found.
QString ResolveCharacterMapProgram(const QString& configured);

}  // namespace tazu
