// The editable font-size box: completes typed text from its list, and Enter reports a
// selection change so a typed size takes effect at once. The box keeps Enter to itself, so
// the panel does not convert a second time for the same key.
#pragma once

#include <QComboBox>

namespace tazu {

class SizeComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit SizeComboBox(QWidget* parent = nullptr);

    bool autoComplete() const { return m_autoComplete; }

  signals:
    // Posted when Enter is pressed in the box: the panel treats it as a new selection.
    void SelectionEntered();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void PreTranslateKey(int key);
    void OnEditUpdate(const QString& text);

    bool m_autoComplete = true;
};

}  // namespace tazu
