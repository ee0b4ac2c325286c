// The history commands of the panel (add, redo, delete) and the list file commands of the
// main window (new, load or merge, save, save as, the offer to save, the title, the list
// opened at start). The menu and toolbar connect to the slots; none takes arguments and
// each shows its own messages.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "HistoryModel.h"
#include "HistoryPrompts.h"
#include "ListFile.h"

namespace tazu {

class ConversionPanel;
class Profile;

enum class SaveOutcome { Saved, Failed, Cancelled };

class HistoryCommands final : public QObject {
    Q_OBJECT

  public:
    // `profile` may be null: nothing is then remembered between runs.
    HistoryCommands(ConversionPanel& panel, Profile* profile);
    ~HistoryCommands() override;

    // The one set of commands of a window, or null.
    static HistoryCommands* Find(const QWidget* window);

    HistoryModel& model() { return m_model; }
    const HistoryList& history() const { return m_model.history(); }

    void SetPrompts(std::unique_ptr<HistoryPrompts> prompts);
    // The program's arguments after its own name.
    void SetCommandLine(QStringList arguments) { m_arguments = std::move(arguments); }

    // Writes the history to `path`; on success also records it as "encode_list". On any
    // failure shows what failed and the path, and returns false.
    bool WriteListFile(const QString& path);
    // Raises Settings_file_error; the history is as the reader left it.
    void ReadListFile(const QString& path, bool merge);

  public slots:
    void AddConversion();
    void RedoConversion();
    void DeleteConversions();

    void NewList();
    void LoadList();
    SaveOutcome SaveList();
    SaveOutcome SaveListAs();
    // Asks whether to save an unsaved history: save, don't save, or cancel. `Saved` also
    // when there was nothing to save or the user chose not to; `Cancelled` when the user
    // cancelled the question or the save dialog. The commands that asked go on only after
    // `Saved`, so no row is lost by a failed or cancelled save.
    SaveOutcome OfferToSave();
    void UpdateTitle();
    void OpenStartupList();

  private:
    void ShowMessage(std::u16string_view text);
    // The folder the list dialogs open in: the last one a list was chosen, saved or loaded
    // in, else the current list file's, else the remembered list file's.
    QString DialogFolder() const;
    void NoteFolder(const QString& file);
    // The message of a load that failed; when rows could be read before the error, the
    // offer to add them to the history as unsaved rows.
    void ReportLoadError(const Settings_file_error& error);

    QPointer<ConversionPanel> m_panel;
    Profile* m_profile;
    HistoryModel m_model;
    std::unique_ptr<HistoryPrompts> m_prompts;
    QStringList m_arguments;
    QString m_folder;
};

// Creates the commands for `panel` and hooks them in: the add, redo and delete buttons, a
// double-click on the list, the history list's model and the opening of the start-up list
// as the last step of the panel's set-up. Call it before the panel's OnInitDialog.
HistoryCommands* InstallHistory(ConversionPanel& panel, Profile* profile, QStringList arguments);

}  // namespace tazu
