// The application object: names the profile location, runs the main window, and ends the
// program when the main window closes.
#pragma once

#include <QApplication>
#include <QStringList>
#include <memory>

namespace tazu {

class FontServices;
class MainWindow;
class HistoryCommands;

// The history and list-file commands of `window`: installed into its panel, asked on
// closing, and behind the menu and toolbar items. `arguments` are the program's
// arguments after its name (a list file to open). Call it before the panel's set-up.
HistoryCommands* InstallListCommands(MainWindow& window, const QStringList& arguments);

// The dialogs' font: Tahoma where it is installed, else the machine's Arabic face, at 13
// pixels. `fonts` may be null.
void UseDialogFont(FontServices* fonts);

class CTazuApp : public QApplication {
    Q_OBJECT

  public:
    CTazuApp(int& argc, char** argv);
    ~CTazuApp() override;

    // The organisation under which the profile lies; the application name is the
    // executable's base name.
    static constexpr const char* kRegistryKey = "Velmora Soft";

    int Run();
};

}  // namespace tazu
