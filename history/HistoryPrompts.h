// The questions and messages of the history commands: message boxes, the load-or-merge
// dialog and the file dialogs. Tests answer them through a scripted implementation.
#pragma once

#include <QString>

#include "MessageBoxes.h"

class QWidget;

namespace tazu {

class HistoryPrompts {
  public:
    virtual ~HistoryPrompts() = default;
    // A message box with an OK button; the text is shown as plain text.
    virtual void ShowMessage(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& question) = 0;
    // Whether to save unsaved changes: save, discard, or cancel what was asked for.
    virtual SaveAnswer AskToSave(const QString& question) = 0;
    // Dialog 183; its m_choice (0 load a new list, 1 merge, 2 cancel).
    virtual int AskLoadOrMerge() = 0;
    // The open and save dialogs for "*.txd", opened in `folder` (none: the working
    // folder); an empty path when the user cancels.
    virtual QString AskOpenPath(const QString& title, const QString& folder) = 0;
    virtual QString AskSavePath(const QString& title, const QString& folder) = 0;
};

// The real dialogs, right to left, modal to `parent`.
class DialogPrompts final : public HistoryPrompts {
  public:
    explicit DialogPrompts(QWidget* parent) : m_parent(parent) {}

    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& question) override;
    SaveAnswer AskToSave(const QString& question) override;
    int AskLoadOrMerge() override;
    QString AskOpenPath(const QString& title, const QString& folder) override;
    QString AskSavePath(const QString& title, const QString& folder) override;

  private:
    QWidget* m_parent;
};

}  // namespace tazu
