// The update dialog: shows the program's own version and, on its button, fetches the
// version file from the update server and says whether a newer version exists. The
// request runs asynchronously with both buttons disabled, so the dialog keeps
// repainting; only the Exit button closes it.
#pragma once

#include <QDialog>
#include <QString>

#include "ShellSettings.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tazu {

class ShellServices;
class VersionFetcher;
struct FetchResult;

class Check_for_update_dlg : public QDialog {
    Q_OBJECT
  public:
    Check_for_update_dlg(const ShellSettings& settings, ShellServices& services,
                         QWidget* parent = nullptr);

    // Button 1024.
    void startCheck();
    bool isChecking() const;
    const QString& response() const { return m_response; }

    // Escape and the close box: nothing happens.
    void reject() override;

  signals:
    // After a check has ended and both buttons are enabled again.
    void checkFinished();

  private:
    void onFetched(const FetchResult& result);
    void setButtonsEnabled(bool enabled);

    ShellSettings m_settings;
    ShellServices& m_services;
    VersionFetcher* m_fetcher;
    QString m_response;

    QPushButton* m_checkButton;
    QPushButton* m_exitButton;
    QLabel* m_status;
    QLabel* m_ownVersion;
    QLabel* m_newestVersion;
    QLabel* m_date;
    QPlainTextEdit* m_notes;
    QLabel* m_link;
};

}  // namespace tazu
