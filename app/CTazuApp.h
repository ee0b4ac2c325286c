// The application object: names the profile location, runs the main window, and ends the
// program when the main window closes.
#pragma once

#include <QApplication>
#include <memory>

namespace tazu {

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
