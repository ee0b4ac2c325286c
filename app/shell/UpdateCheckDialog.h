// The update dialog: shows the program's own version and, on its button, fetches the
// version file from the update server and says whether a newer version exists. The
// request runs asynchronously with the check and exit buttons disabled and the cancel
// button active, so the dialog keeps repainting and a silent server can be given up on.
// The status line follows the check: connecting, then its result, why it failed, or that
// it was cancelled. Escape and the close box cancel a running check and close the dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "ShellSettings.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tazu {

class ShellServices;
class VersionFetcher;
struct FetchResult;

class UpdateCheckDialog : public QDialog {
    Q_OBJECT
  public:
    UpdateCheckDialog(const ShellSettings& settings, ShellServices& services,
                      QWidget* parent = nullptr);

    // Where the settings come from when a check starts; without it, the ones given at
    // construction.
    void SetSettingsSource(std::function<ShellSettings()> source) {
        m_settingsSource = std::move(source);
    }

    // The check button.
    void StartCheck();
    bool IsChecking() const;
    const QString& response() const { return m_response; }

    // Escape and the close box: a running check is cancelled and the dialog closes.
    void reject() override;

  signals:
    // After a check has ended and both buttons are enabled again.
    void CheckFinished();

  private:
    void OnFetched(const FetchResult& result);
    void SetButtonsEnabled(bool enabled);
    void MakeFetcher();
    void CancelCheck();

    ShellSettings m_settings;
    std::function<ShellSettings()> m_settingsSource;
    ShellServices& m_services;
    VersionFetcher* m_fetcher;
    QString m_response;

    QPushButton* m_checkButton;
    QPushButton* m_exitButton;
    QPushButton* m_cancelButton;
    QLabel* m_status;
    QLabel* m_ownVersion;
    QLabel* m_newestVersion;
    QLabel* m_date;
    QPlainTextEdit* m_notes;
    QLabel* m_link;
};

}  // namespace tazu
