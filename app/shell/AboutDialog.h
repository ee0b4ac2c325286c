// The About box: the program's icon, name and version, two notices, a link to the
// maker's web site and a short paragraph about what the program is for.
#pragma once

#include <QDialog>

#include "ShellSettings.h"

namespace tazu {

class ShellServices;

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    AboutDialog(const ShellSettings& settings, ShellServices& services, QWidget* parent = nullptr);
};

// The title line for a version: "... الإصدار <version> - نسخة فحص".
QString AboutTitle(const QString& version);

}  // namespace tazu
