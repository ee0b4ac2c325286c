/*
 * Fills a combo box with font families and draws every row itself: the popup through the item
 * delegate and the closed box through paintEvent, both ending in DrawItem. FillFontList makes and
 * caches a preview font for each face and records the widths that later place the pieces of a row
 * and size the popup. Fitness figures arrive from FontFitnessCache by a queued call and are kept
 * as item data, where DrawItem finds them. The setters only store their values, so FillFontList
 * has to run after them for fonts and measures to match.
 */
#include "FontPreviewCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <cmath>

#include "FontServices.h"
#include "QtServices.h"

namespace tazu {

namespace {

// Two overlapping letters T, a grey one behind a black one, 12 x 13 pixels, on a
// transparent ground.
QPixmap MakeTrueTypeMark() {
    QPixmap mark(kTypeMarkColumn, 13);
    // A new pixmap holds undefined pixels until it is filled.
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.fillRect(0, 0, 7, 2, QColor(128, 128, 128));
    p.fillRect(3, 0, 2, 9, QColor(128, 128, 128));
    // Painted second so that the black bar covers the grey stem where they cross, at x 4, rows 4
    // and 5.
    p.fillRect(4, 4, 8, 2, Qt::black);
    p.fillRect(7, 4, 2, 9, Qt::black);
    return mark;
}

// The x of a piece `width` wide at `x` from the item's leading edge.
int VisualX(const QRect& r, int x, int width, Qt::LayoutDirection direction) {
    // QRect::right() is the last pixel inside, hence the + 1. With r from 0 and 200 wide, a piece
    // 30 wide at x 10 starts at 10 left to right, and at 199 + 1 - 10 - 30 = 160 right to left,
    // again 10 pixels from its leading edge.
    return direction == Qt::RightToLeft ? r.right() + 1 - x - width : r.left() + x;
}

}  // namespace

// Hands the popup's rows to the combo, so that list and closed box share one drawing routine. The
// combo is the delegate's parent as well as its target, so the pointer is not owned here.
class FontPreviewDelegate final : public QStyledItemDelegate {
  public:
    explicit FontPreviewDelegate(FontPreviewCombo* combo)
        : QStyledItemDelegate(combo), m_combo(combo) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; it must agree with itemHeight, which also covers rows that
        // have no stored hint.
        size.setHeight(m_combo->itemHeight(index.row()));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        m_combo->DrawItem(*painter, option.rect, index.row(),
                          option.state.testFlag(QStyle::State_Selected),
                          option.state.testFlag(QStyle::State_HasFocus), false, option.palette,
                          option.font, option.direction);
    }

  private:
    FontPreviewCombo* m_combo;
};

// The sample colour is read from the palette once, here; a later palette change does not reach it.
FontPreviewCombo::FontPreviewCombo(QWidget* parent)
    : QComboBox(parent), m_sampleColor(palette().color(QPalette::WindowText)) {
    setEditable(false);
    setItemDelegate(new FontPreviewDelegate(this));
}

FontPreviewCombo::~FontPreviewCombo() {
    // The callback given to the cache captures this. Calls it has already queued are dropped by Qt
    // together with their receiver.
    m_fitness.reset();  // no figure arrives after this
}

QString FontPreviewCombo::FitnessTip() {
    return QStringLiteral(
        "في هذا الخط أشكال حروف ليس لها رموز، فقد لا يظهر النص موصولًا في البرنامج الهدف");
}

// Runs on the GUI thread, either from the queued call or straight from FillFontList for a figure
// already known. The list may have been refilled since the request, so the row is looked up by
// name and a face no longer listed is ignored.
void FontPreviewCombo::OnFitnessKnown(const QString& face) {
    const int index = findText(face);
    if (index < 0 || !m_fitness) {
        return;
    }
    const std::optional<FormCoverage> coverage = m_fitness->Find(ToU16(face));
    // With no forms counted there is no share to show, and the row stays without a figure.
    if (!coverage || coverage->total == 0) {
        return;
    }
    setItemData(index, coverage->Share(), kFitnessRole);
    if (coverage->Share() < kFitFontShare) {
        setItemData(index, FitnessTip(), Qt::ToolTipRole);
    }
    // The closed box draws no figure, so only an open list needs repainting.
    if (view()->isVisible()) {
        view()->viewport()->update();
    }
}

int FontPreviewCombo::FitnessColumnWidth() const {
    // Shared by DrawItem and showPopup so that the room reserved is the room used. If "100 %" is
    // 40 pixels wide the column is 62: the warning mark takes the first 10, and the figure, ending
    // 4 before the edge, starts at 62 - 4 - 40 = 18.
    return QFontMetrics(font()).horizontalAdvance(QStringLiteral("100 %")) + 12 + 10;
}

// The returned font can be used even on failure: it then has cellHeight as its em, and only ok
// tells the difference. An empty face or absent font services do not count as failure.
QFont FontPreviewCombo::CellHeightFont(FontServices* fonts, const QString& face, int cellHeight,
                                       bool* ok) {
    QFont font;
    if (!face.isEmpty()) {
        font.setFamilies({face});
    }
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    int pixels = cellHeight;
    bool made = true;
    if (fonts != nullptr && !face.isEmpty()) {
        // The font made here serves only to learn its em size; the QFont is built separately.
        const FontResult result =
            fonts->MakeFont(ToU16(face), cellHeight, FontQuality::Antialiased);
        if (result.font) {
            pixels = static_cast<int>(std::lround(result.font->PixelsPerEm()));
        } else {
            made = false;
        }
    } else if (!face.isEmpty()) {
        // Without font services: scale the em so that ascent + descent is the cell height.
        font.setPixelSize(cellHeight);
        // Measured with the em at cellHeight, then scaled down by the ratio: for a cell of 16
        // whose ascent and descent add up to 20, the em becomes 16 * 16 / 20 = 12.
        const int height = QFontMetrics(font).ascent() + QFontMetrics(font).descent();
        if (height > 0) {
            pixels = std::max(1, cellHeight * cellHeight / height);
        }
    }
    // QFont accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, pixels));
    if (ok != nullptr) {
        *ok = made;
    }
    return font;
}

QFont FontPreviewCombo::LegibleFont(FontServices* fonts, const QString& face, int chosenSize,
                                    bool* ok) {
    // Family, weight, antialiasing and ok are kept from this call; its pixel size is replaced
    // below.
    QFont font = CellHeightFont(fonts, face, chosenSize, ok);
    constexpr int kMeasuringEm = 100;
    font.setPixelSize(kMeasuringEm);
    // The letter alef is measured at a large em to keep rounding out of the ratio: an ink height
    // of 60 at em 100 gives 0.6, which TextBoxEmPixels turns into the em for the chosen size.
    const QRectF alef = QFontMetricsF(font).tightBoundingRect(QString(QChar(0x0627)));
    font.setPixelSize(TextBoxEmPixels(chosenSize, alef.height() / kMeasuringEm));
    return font;
}

void FontPreviewCombo::FillFontList() {
    m_typeMark = MakeTrueTypeMark();
    // Holds until the method returns, so clearing, adding the first row and selecting it all stay
    // silent.
    const QSignalBlocker blocker(this);
    clear();
    // The cached fonts were sized for the earlier m_fontHeight. Pointers handed out by PreviewFont
    // end here.
    m_fontCache.clear();
    std::vector<FontFamily> families;
    if (m_fonts != nullptr) {
        families = m_fonts->ArabicFamilies();
    }
    for (const FontFamily& family : families) {
        const QString face = ToQString(family.face);
        addItem(face);
        const int index = count() - 1;
        setItemData(index, family.fontType, kFontTypeRole);
        // This style needs no preview font; PreviewFont then returns null and DrawItem uses the
        // control's font.
        if (m_style != PreviewStyle::FaceInGuiFont) {
            m_fontCache.insert(face, LegibleFont(m_fonts, face, m_fontHeight));
        }
        MeasureItem(index);
    }
    if (count() > 0) {
        setCurrentIndex(0);
    }

    // The fitness figures, worked out away from the GUI thread: the list opens at once and
    // each figure appears when it is known. A list filled again keeps the figures known.
    FontFitnessCache::FontServicesMaker maker = m_fitnessMaker;
    if (!maker && m_fonts != nullptr) {
        // Captures nothing, because it is called on the worker thread, which gets font services of
        // its own instead of sharing m_fonts.
        maker = [] { return MakeSystemFontServices(); };
    }
    // Made at the first fill that has families and then kept, so a maker set later is not used.
    if (!m_fitness && maker && !families.empty()) {
        m_fitness = std::make_unique<FontFitnessCache>(maker, [this](const std::u16string& face) {
            // The name is copied into the queued call, which moves the work to the GUI thread,
            // where item data may be changed.
            QMetaObject::invokeMethod(
                this, [this, name = ToQString(face)] { OnFitnessKnown(name); },
                Qt::QueuedConnection);
        });
    }
    if (m_fitness) {
        // Goes from the bottom up, so that the families at the top of the list are asked for last
        // and measured first.
        for (auto family = families.rbegin(); family != families.rend(); ++family) {
            if (m_fitness->Find(family->face)) {
                // clear() removed the item data, so known figures have to be stored again.
                OnFitnessKnown(ToQString(family->face));
            } else {
                m_fitness->Request(family->face);  // the last asked is measured first
            }
        }
    }
}

void FontPreviewCombo::MeasureItem(int index) {
    const QString face = itemText(index);
    bool ok = false;
    const QFont font = LegibleFont(m_fonts, face, m_fontHeight, &ok);
    if (!ok) {
        // Without a font the row gets no size hint, and itemHeight falls back to the control
        // font's height.
        return;
    }
    if (!PreviewStyleMeasures(m_style)) {
        m_maxFaceWidth = 0;
        m_maxSampleWidth = 0;
    } else {
        // The local font hides the method of that name: the face name is measured in the control's
        // font, the sample in the preview font.
        m_maxFaceWidth =
            std::max(m_maxFaceWidth, QFontMetrics(this->font()).horizontalAdvance(face));
        m_maxSampleWidth =
            std::max(m_maxSampleWidth, QFontMetrics(font).horizontalAdvance(m_sampleText));
    }
    // The width is left at 0 because showPopup sets the list's width. The default font height of
    // 16 gives rows of 20.
    setItemData(index, QSize(0, m_fontHeight + 4), Qt::SizeHintRole);
}

int FontPreviewCombo::itemHeight(int index) const {
    const QVariant hint = itemData(index, Qt::SizeHintRole);
    if (hint.isValid()) {
        return hint.toSize().height();
    }
    return QFontMetrics(font()).height() + 4;
}

void FontPreviewCombo::DrawItem(QPainter& painter, const QRect& r, int index, bool selected,
                                bool hasFocus, bool closedBox, const QPalette& palette,
                                const QFont& controlFont, Qt::LayoutDirection direction) const {
    if (index < 0 || index >= count()) {
        // An index of -1, as in an empty box, has nothing to draw but the focus frame. This return
        // comes before save(), so no restore() is owed.
        if (hasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = r;
            focus.palette = palette;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter);
        }
        return;
    }
    const QColor textColour = selected    ? palette.color(QPalette::HighlightedText)
                              : closedBox ? palette.color(QPalette::ButtonText)
                                          : palette.color(QPalette::Text);
    const QColor previewColour =
        selected ? palette.color(QPalette::HighlightedText) : m_sampleColor;

    painter.save();
    if (selected) {
        painter.fillRect(r, palette.brush(QPalette::Highlight));
    } else if (!closedBox) {
        // The closed box is not filled, since the style has already painted its ground.
        painter.fillRect(r, palette.brush(QPalette::Base));
    }
    if (hasFocus) {
        QStyleOptionFocusRect focus;
        focus.rect = r;
        focus.palette = palette;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter);
    }
    const QString face = itemText(index);
    if ((itemData(index, kFontTypeRole).toUInt() & kTrueTypeFontType) != 0) {
        painter.drawPixmap(VisualX(r, kTypeMarkX, m_typeMark.width(), direction),
                           r.top() + kTypeMarkY, m_typeMark);
    }
    const QVariant fitness = itemData(index, kFitnessRole);
    if (!closedBox && fitness.isValid()) {
        // At the trailing end: the figure, and a red mark before it when it is low.
        const double share = fitness.toDouble();
        const bool low = share < kFitFontShare;
        const QString figure =
            QStringLiteral("%1 %").arg(static_cast<int>(std::lround(share * 100)));
        const QFontMetrics metrics(controlFont);
        const int column = FitnessColumnWidth();
        // Counted from the leading edge; VisualX mirrors it, so right to left the column lies at
        // the left.
        const int x = r.width() - column;
        // CentredTextTop is given the edge below the last pixel, hence bottom() + 1.
        const int top = CentredTextTop(r.top(), r.bottom() + 1, metrics.height());
        painter.setFont(controlFont);
        painter.setPen(selected ? textColour : low ? QColor(200, 40, 40) : QColor(110, 110, 110));
        const int figureWidth = metrics.horizontalAdvance(figure);
        painter.drawText(VisualX(r, x + column - 4 - figureWidth, figureWidth, direction),
                         top + metrics.ascent(), figure);
        if (low) {
            const int markX = VisualX(r, x, 10, direction);
            const int markTop = r.top() + (r.height() - 10) / 2;
            QPainterPath mark;
            mark.moveTo(markX + 5, markTop);
            mark.lineTo(markX + 10, markTop + 10);
            mark.lineTo(markX, markTop + 10);
            mark.closeSubpath();
            // Smooths the slanted sides of the triangle only; switched off again for the pieces
            // that follow.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(mark, QColor(200, 40, 40));
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    const QFont* preview = PreviewFont(face);
    const int faceWidth = QFontMetrics(controlFont).horizontalAdvance(face);
    for (const PreviewPiece& piece :
         PreviewItemPieces(m_style, m_maxFaceWidth, m_maxSampleWidth, closedBox, faceWidth)) {
        const QString& text = piece.text == PreviewPiece::Text::Sample ? m_sampleText : face;
        const QFont font = piece.inPreviewFont && preview != nullptr ? *preview : controlFont;
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(text);
        int baseline = CentredTextTop(r.top(), r.bottom() + 1, metrics.height()) + metrics.ascent();
        if (piece.inPreviewFont && preview != nullptr) {
            // The sample's letters in the middle of the row: a tall face's cell, much higher
            // than its letters, would push them off centre.
            const QRect ink = metrics.tightBoundingRect(text);
            // ink.top() is relative to the baseline and negative above it. In a row of 20 from 0,
            // ink 14 high with top -12 gives 0 + 3 + 12 = 15, so the letters fill 3 to 17.
            baseline = r.top() + (r.height() - ink.height()) / 2 - ink.top();
        }
        painter.setFont(font);
        painter.setPen(piece.inPreviewColour ? previewColour : textColour);
        // Keeps tall letters or a long sample out of the neighbouring rows.
        painter.setClipRect(r);
        painter.drawText(VisualX(r, piece.x, width, direction), baseline, text);
    }
    painter.restore();
}

void FontPreviewCombo::paintEvent(QPaintEvent*) {
    // The closed box: the frame and arrow of the style, then the item as DrawItem gives it.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Emptied so that the style paints no text or icon of its own under DrawItem's.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawItem(painter, field, currentIndex(), false, false, true, palette(), font(),
             layoutDirection());
}

// The pointer leads into the cache and holds only until the next FillFontList.
const QFont* FontPreviewCombo::PreviewFont(const QString& face) const {
    auto it = m_fontCache.constFind(face);
    return it == m_fontCache.constEnd() ? nullptr : &*it;
}

void FontPreviewCombo::showPopup() {
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Must be set before the list opens. The fitness column is reserved as soon as the cache
    // exists, so figures that arrive later have room.
    view()->setMinimumWidth(
        PreviewDropDownWidth(m_style, scrollBar, m_maxFaceWidth, m_maxSampleWidth) +
        (m_fitness ? FitnessColumnWidth() : 0));
    QComboBox::showPopup();
}

}  // namespace tazu
