// The desktop services the shell calls on: opening a link or a file with the desktop's
// program for it, starting a program, and telling the user something in a message box.
// The shell's widgets take the interface so tests can stand a recorder in.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace tazu {

class ShellServices {
  public:
    virtual ~ShellServices() = default;
    // Asks the desktop to open `url`: false when no program could be asked; `failed` runs
    // later when the program asked reports that it could not open it.
    virtual bool OpenUrl(const QUrl& url, std::function<void()> failed = {}) = 0;
    virtual bool StartProgram(const QString& program) = 0;
    // A message box with an OK button; the text is shown as plain text.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
};

// xdg-open (else QDesktopServices), QProcess and QMessageBox.
class DesktopShellServices : public ShellServices {
  public:
    bool OpenUrl(const QUrl& url, std::function<void()> failed = {}) override;
    bool StartProgram(const QString& program) override;
    void ShowMessage(QWidget* parent, const QString& text) override;

    static DesktopShellServices& Instance();
};

// Opens `url` with the desktop's program for it; when there is none, or it fails, says
// `failure` in a message box over `parent`.
void OpenOrSay(ShellServices& services, QWidget* parent, const QUrl& url, const QString& failure);

// The link handler of the About box and the update dialog: asks the desktop to open the
// address of the clicked link, and says so when no browser could open it.
void OnLinkClick(ShellServices& services, QWidget* parent, const QString& address);

// The link text: the maker's name, `separator`, then the address; the address is escaped
// so a setting's value is never read as markup.
QString MakerLinkHtml(const QString& separator, const QString& address);

// The manual Help opens, whatever the current folder: the one beside the executable (as
// in a build tree), else the one in the installed data folder `dataFolder`, a path
// relative to the executable's folder (../share/tazu). When neither exists, the
// installed one, so a message can name where it is missing.
QString ManualPath(const QString& programFolder, const QString& dataFolder);
QString ManualPath();

// The character-map program to start: the configured one when it is set and found,
// otherwise the first of gucharmap, kcharselect, gnome-characters on PATH; empty when
// none is found.
QString ResolveCharacterMapProgram(const QString& configured);

}  // namespace tazu
