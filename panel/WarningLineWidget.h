// The panel's warning line: the conversion's warning as plain text, wrapped over as many
// lines as it needs, and room at its end for one offer the user can click.
#pragma once

#include <QFrame>
#include <QString>

class QAction;
class QLabel;
class QToolButton;

namespace tazu {

class WarningLineWidget : public QFrame {
    Q_OBJECT

  public:
    explicit WarningLineWidget(QWidget* parent = nullptr);

    QString text() const;
    void SetText(const QString& text);
    // Clears the text and takes the offer away.
    void Clear();

    // Shows a button for `action` beside the text; null takes it away. The action stays
    // the caller's.
    void SetOffer(QAction* action);
    QAction* offer() const;

    QLabel* textLabel() const { return m_text; }
    QToolButton* offerButton() const { return m_offerButton; }

    // The line asks for the height its wrapped text needs at its present width, and no
    // more: a height-for-width answer would make the scrolled panel as tall as every box's
    // preferred height instead of fitting the window.
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int NeededHeight(int width) const;

    QLabel* m_text;
    QToolButton* m_offerButton;
    int m_askedHeight = 0;
};

}  // namespace tazu
