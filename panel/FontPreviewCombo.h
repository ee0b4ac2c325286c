// The font box: the families that support Arabic, sorted, each item drawn with a preview of
// its face and a mark for TrueType fonts. The closed box shows the face name.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <memory>

class QPainter;

#include "FontBoxRules.h"
#include "FontFitnessCache.h"

namespace tazu {

class FontServices;

class FontPreviewCombo : public QComboBox {
    Q_OBJECT

  public:
    static constexpr int kFontTypeRole = Qt::UserRole + 1;
    // The share (0 to 1) of the Arabic joined forms its character map reaches, once known.
    static constexpr int kFitnessRole = Qt::UserRole + 2;

    explicit FontPreviewCombo(QWidget* parent = nullptr);
    ~FontPreviewCombo() override;

    // The font services the fitness figures are measured with, made on the worker thread;
    // set before FillFontList. By default the system's, when there are font services.
    void SetFitnessFontsMaker(FontFitnessCache::FontServicesMaker maker) {
        m_fitnessMaker = std::move(maker);
    }
    // What the mark of a family below kFitFontShare means.
    static QString FitnessTip();

    void SetSampleText(const QString& text) { m_sampleText = text; }
    void SetFontHeight(int height) { m_fontHeight = height; }
    void SetPreviewStyle(PreviewStyle style) { m_style = style; }
    void SetFontServices(FontServices* fonts) { m_fonts = fonts; }

    // Fills the list and selects its first face, without a selection-change notification.
    void FillFontList();

    const QString& sampleText() const { return m_sampleText; }
    PreviewStyle previewStyle() const { return m_style; }
    int fontHeight() const { return m_fontHeight; }
    int maxFaceWidth() const { return m_maxFaceWidth; }
    int maxSampleWidth() const { return m_maxSampleWidth; }
    int itemHeight(int index) const;
    const QPixmap& typeMark() const { return m_typeMark; }
    QColor sampleColor() const { return m_sampleColor; }
    // The cached preview font of a face; null when none was made.
    const QFont* PreviewFont(const QString& face) const;

    // A font of `face` whose cell height (ascent + descent) is `cellHeight` pixels.
    static QFont CellHeightFont(FontServices* fonts, const QString& face, int cellHeight,
                                bool* ok = nullptr);
    // A font of `face` for reading at the chosen size: its letters as high as those of a
    // common face, whatever room the face's cell leaves above and below them (a tall face's
    // cell font draws its letters a third smaller).
    static QFont LegibleFont(FontServices* fonts, const QString& face, int chosenSize,
                             bool* ok = nullptr);

    void showPopup() override;

    // Paints item `index` in `r`: the TrueType mark, then the sample and the face name as
    // the preview style places them. `closedBox`: the item is the closed box's face.
    void DrawItem(QPainter& painter, const QRect& r, int index, bool selected, bool hasFocus,
                  bool closedBox, const QPalette& palette, const QFont& controlFont,
                  Qt::LayoutDirection direction) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void MeasureItem(int index);
    void OnFitnessKnown(const QString& face);
    int FitnessColumnWidth() const;

    QString m_sampleText = QStringLiteral("abcdeABCDE");
    QColor m_sampleColor;
    QPixmap m_typeMark;
    QMap<QString, QFont> m_fontCache;
    PreviewStyle m_style = PreviewStyle::FaceThenSample;
    int m_fontHeight = 16;
    int m_maxFaceWidth = 0;
    int m_maxSampleWidth = 0;
    FontServices* m_fonts = nullptr;
    FontFitnessCache::FontServicesMaker m_fitnessMaker;
    std::unique_ptr<FontFitnessCache> m_fitness;  // last: stops before the rest goes
};

}  // namespace tazu
