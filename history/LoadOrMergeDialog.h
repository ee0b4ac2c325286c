// The load-or-merge dialog: load a new list or merge a list file into the current one. The caller
// reads m_choice afterwards: 0 load a new list, 1 merge, 2 cancel.
#pragma once

#include <QDialog>

class QPushButton;

namespace tazu {

class LoadOrMergeDialog final : public QDialog {
    Q_OBJECT

  public:
    enum Choice { LoadNew = 0, Merge = 1, Cancel = 2 };

    explicit LoadOrMergeDialog(QWidget* parent = nullptr);

    int m_choice = LoadNew;

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* loadNewButton() const { return m_loadNew; }

  public slots:
    // Cancel, the Escape key and the close box.
    void reject() override;

  private:
    QPushButton* m_cancel = nullptr;
    QPushButton* m_merge = nullptr;
    QPushButton* m_loadNew = nullptr;
};

}  // namespace tazu
