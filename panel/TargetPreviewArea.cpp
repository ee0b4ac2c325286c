/*
 * Shows each line of a conversion as two pictures with a match figure, under a tick box and a
 * choice of drawing model. The area passes conversions and choices to the model inside the view;
 * while the box is unticked it keeps just the latest conversion and hands it over on ticking. The
 * view scrolls by whole lines, its scroll bar value being the index of the first line shown, and
 * painting asks the model for the rows it reaches. After a change to the model, ModelChanged has
 * to be called, as it renews the scroll range and repaints.
 */
#include "TargetPreviewArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "Profile.h"

namespace tazu {

namespace {

constexpr int kRowPadding = 4;  // above and below each row, and between its two pictures
constexpr int kFigureGap = 12;
constexpr int kSideMargin = 6;
// Pixels to the em of the letters as shown: at least the first, and a row that fills the
// view enlarges them up to the second.
constexpr double kLegibleEm = 16;
constexpr double kLargestEm = 32;

// Poor leaves the switch for the final return, so a value outside the enumeration is also drawn
// red.
QColor GradeColour(MatchGrade grade) {
    switch (grade) {
        case MatchGrade::Good:
            return QColor(30, 130, 50);
        case MatchGrade::Fair:
            return QColor(200, 125, 0);
        case MatchGrade::Poor:
            break;
    }
    return QColor(200, 40, 40);
}

// The coverage of `drawing` as an image of `ink` with the coverage for alpha.
QImage ToImage(const LineDrawing& drawing, QColor ink) {
    const int width = drawing.frame.Width();
    const int height = drawing.frame.Height();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so a drawing without coverage has to be cleared
    // explicitly.
    if (drawing.coverage.empty()) {
        image.fill(Qt::transparent);
        return image;
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The coverage is read as rows of `width` bytes with no padding between them.
        const std::uint8_t* in = drawing.coverage.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const int a = in[x];
            // The premultiplied format needs each channel already scaled by alpha: a red of 200 at
            // coverage 128 is stored as 100.
            row[x] = qRgba(ink.red() * a / 255, ink.green() * a / 255, ink.blue() * a / 255, a);
        }
    }
    return image;
}

}  // namespace

TargetPreviewView::TargetPreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("targetPreview"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent draws no background of its own; the white comes from this automatic fill, also
    // when there is nothing to draw.
    viewport()->setAutoFillBackground(true);
    QPalette colours = viewport()->palette();
    colours.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(colours);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
}

// Without a letter band the height of the widget's own font stands in, so a row still has a usable
// height for the size hint and the scroll range.
int TargetPreviewView::PictureHeight() const {
    const int band = m_model.LetterBand().Height();
    return band > 0 ? band : fontMetrics().height();
}

// Two pictures with padding above, between and below: a band of 20 gives 2 * 20 + 3 * 4 = 52.
int TargetPreviewView::RowHeight() const {
    return 2 * PictureHeight() + 3 * kRowPadding;
}

// Fits one row to the view, capped by kLargestEm and then raised to kLegibleEm, which has the last
// word. At 8 pixels to the em and a row of 32, a view 96 high gives 3, between the limits 2 and 4.
// A view 32 high would fit at 1 but gets 2, so the row is cut off rather than made unreadable. The
// cap is not below 1, so a font above 32 pixels can be shown at its own size if it fits.
double TargetPreviewView::Scale() const {
    if (!m_model.DrawingFont()) {
        return 1.0;
    }
    const double pixelsPerEm = std::max(1.0, m_model.DrawingFont()->PixelsPerEm());
    const double fit = double(viewport()->height()) / RowHeight();
    const double largest = std::max(1.0, kLargestEm / pixelsPerEm);
    return std::max(std::min(fit, largest), kLegibleEm / pixelsPerEm);
}

int TargetPreviewView::FirstLine() const {
    return verticalScrollBar()->value();
}

void TargetPreviewView::SetFirstLine(int line) {
    verticalScrollBar()->setValue(line);
}

// At least 1, because VisibleLines and UpdateScrollBar divide by it.
int TargetPreviewView::ShownRowHeight() const {
    return std::max(1, static_cast<int>(std::lround(RowHeight() * Scale())));
}

// Rounds up to count a row partly in view: a height of 100 with rows of 40 gives 3, where
// UpdateScrollBar counts 2 whole ones.
int TargetPreviewView::VisibleLines() const {
    const int row = ShownRowHeight();
    return (viewport()->height() + row - 1) / row;
}

void TargetPreviewView::ModelChanged() {
    UpdateScrollBar();
    viewport()->update();
}

void TargetPreviewView::UpdateScrollBar() {
    const int lines = static_cast<int>(m_model.LineCount());
    const int whole = std::max(1, viewport()->height() / ShownRowHeight());
    // The range ends where the last line is wholly in view: 10 lines with 2 whole rows scroll from
    // 0 to 8. Since `whole` is at least 1, the last line can be reached even when one row is
    // taller than the view.
    verticalScrollBar()->setRange(0, std::max(0, lines - whole));
    verticalScrollBar()->setPageStep(whole);
    verticalScrollBar()->setSingleStep(1);
}

void TargetPreviewView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scale follows the view's height, so a resize changes the row height and with it the
    // range.
    UpdateScrollBar();
}

QSize TargetPreviewView::sizeHint() const {
    double scale = 1.0;
    if (m_model.DrawingFont()) {
        // Scale() is not used here because it depends on the view's present height, which would
        // make the hint follow the size it is meant to suggest.
        scale = std::max(1.0, kLegibleEm / std::max(1.0, m_model.DrawingFont()->PixelsPerEm()));
    }
    return {400, std::min(static_cast<int>(RowHeight() * scale), 120) + 2 * frameWidth()};
}

// Rows shrink to the view's height, so it may be low rather than squeeze the text boxes.
QSize TargetPreviewView::minimumSizeHint() const {
    return {100, 44 + 2 * frameWidth()};
}

void TargetPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    if (!m_model.CanDraw()) {
        return;
    }
    // The pictures are drawn at the conversion's size and shown enlarged or made smaller so
    // that a row fills the view with letters that can be read; only the band the letters
    // reach is shown of each.
    const int row = ShownRowHeight();
    const double scale = Scale();
    const int picture = PictureHeight();
    // Positions are relative to the baseline and negative above it, hence the minus before the
    // ascent.
    const int bandTop = m_model.LetterBand().Height() > 0 ? m_model.LetterBand().top
                                                          : -m_model.DrawingFont()->Ascent();
    const QFontMetrics metrics = fontMetrics();
    const QString modelName = TargetPreviewArea::ShortModelName(m_model.Model());
    // Measured once, with the figure for 100, so the pictures start at the same place in each row.
    const int figureWidth = std::max(metrics.horizontalAdvance(TargetPreviewArea::FigureText(100)),
                                     metrics.horizontalAdvance(modelName)) +
                            4;
    // QRect::right() is the last pixel inside, so 1 is added to get the edge itself.
    const int right = area.right() + 1 - kSideMargin;
    const int pictureLeft = area.left() + kSideMargin + figureWidth + kFigureGap;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    const auto lines = static_cast<int>(m_model.LineCount());
    for (int i = FirstLine(), top = 0; i < lines && top < area.height(); ++i, top += row) {
        // The pointer is used within this pass only, as a later call to Line may discard the
        // drawing it points to.
        const LinePreview* line = m_model.Line(static_cast<std::size_t>(i));
        if (line == nullptr) {
            break;
        }
        if (i > FirstLine()) {
            painter.setPen(QColor(215, 215, 215));
            painter.drawLine(area.left() + kSideMargin, top, right, top);
        }
        // Right-aligned, as right-to-left lines start on the right; what does not fit is cut
        // on the left, before the figure.
        painter.save();
        // Clip and origin are set before scaling, so they are in view pixels. From here the origin
        // is the row's top right corner and the units are those of the unscaled pictures.
        painter.setClipRect(QRect(pictureLeft, top, right - pictureLeft, row));
        painter.translate(right, top);
        painter.scale(scale, scale);
        // With a band from -20 to 6 the baseline is at 4 + 20 = 24, which puts the band's top 4
        // below the row's top. The second baseline is then at 24 + 26 + 4 = 54.
        const int originalBaseline = kRowPadding - bandTop;
        const int resultBaseline = originalBaseline + picture + kRowPadding;
        // Minus the frame's right edge brings that edge to the origin, so both pictures end at the
        // right margin whatever their widths.
        painter.drawImage(-line->laidOut.frame.right, originalBaseline + line->laidOut.frame.top,
                          ToImage(line->laidOut, Qt::black));
        painter.drawImage(-line->asTarget.frame.right, resultBaseline + line->asTarget.frame.top,
                          ToImage(line->asTarget, QColor(20, 50, 130)));
        painter.restore();

        // The figure, and beneath it how the target was taken to draw.
        const double percent = line->agreement.Percent();
        // Centres the two lines of text in the row; in a row too low for both they start at its
        // top.
        const int textTop = top + std::max(0, (row - 2 * metrics.height()) / 2);
        painter.setPen(GradeColour(GradeOf(percent)));
        painter.drawText(QRect(area.left() + kSideMargin, textTop, figureWidth, metrics.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, TargetPreviewArea::FigureText(percent));
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(QRect(area.left() + kSideMargin, textTop + metrics.height(), figureWidth,
                               metrics.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, modelName);
    }
}

TargetPreviewArea::TargetPreviewArea(Profile* profile, QWidget* panel)
    : QObject(panel), m_profile(profile) {
    setObjectName(QStringLiteral("targetPreviewArea"));
    m_shownBox = new QCheckBox(QStringLiteral("معاينة في البرنامج الهدف"), panel);
    m_shownBox->setObjectName(QStringLiteral("previewShown"));
    m_shownBox->setToolTip(QStringLiteral(
        "كل سطر كما يُعرض مرسومًا رسمًا صحيحًا، وتحته النتيجة كما يرسمها برنامج لا يصل الحروف، "
        "ونسبة تطابقهما"));
    m_view = new TargetPreviewView(panel);
    m_modelBox = new QComboBox(panel);
    m_modelBox->setObjectName(QStringLiteral("previewModel"));
    m_modelBox->setToolTip(QStringLiteral(
        "كيف يرسم البرنامج الهدف النص في المعاينة: كما تكتب له الإعدادات، أو من اليسار إلى "
        "اليمين رمزًا بعد رمز، أو مرتبًا بخوارزمية الاتجاه الثنائي دون وصل الحروف"));
    // The position of an entry is its TargetModel value plus 1, with 0 for the automatic choice.
    // The entries must keep the order of the enumeration, since indexes are cast to it and stored
    // in the profile.
    m_modelBox->addItem(QString());  // named by NameAutomaticModel
    m_modelBox->addItem(QStringLiteral("يرسم من اليسار إلى اليمين"));
    m_modelBox->addItem(QStringLiteral("يرتّب ثنائي الاتجاه ولا يصل"));
    NameAutomaticModel();

    // Shown by default, both without a profile and when the profile has no such value.
    const bool shown = m_profile == nullptr || m_profile->ReadInt(kPreviewShownValue, 1) != 0;
    m_shownBox->setChecked(shown);
    m_view->setVisible(shown);
    m_modelBox->setVisible(shown);
    // Connected after the state is set, so loading it does not run the handler and write it back.
    connect(m_shownBox, &QCheckBox::toggled, this, &TargetPreviewArea::OnShownToggled);
    const int stored = m_profile != nullptr ? m_profile->ReadInt(kPreviewModelValue, 0) : 0;
    // The stored number is checked against the list before it is cast to a TargetModel; one
    // outside it leaves the automatic choice.
    if (stored > 0 && stored < m_modelBox->count()) {
        m_modelBox->setCurrentIndex(stored);
        m_view->model().ChooseModel(static_cast<TargetModel>(stored - 1));
    }
    connect(m_modelBox, &QComboBox::activated, this, &TargetPreviewArea::OnModelChosen);
}

void TargetPreviewArea::ChooseModel(std::optional<TargetModel> model) {
    m_modelBox->setCurrentIndex(model ? static_cast<int>(*model) + 1 : 0);
    // `activated` is emitted for the user's choices, not for setCurrentIndex, so the handler is
    // called directly.
    OnModelChosen(m_modelBox->currentIndex());
}

void TargetPreviewArea::OnModelChosen(int index) {
    m_view->model().ChooseModel(index > 0 ? std::optional(static_cast<TargetModel>(index - 1))
                                          : std::nullopt);
    m_view->ModelChanged();
    if (m_profile != nullptr) {
        m_profile->WriteInt(kPreviewModelValue, index);
    }
}

void TargetPreviewArea::NameAutomaticModel() {
    // A conversion still waiting is newer than the one shown, so its options name the automatic
    // entry.
    const TargetModel model = TargetModelOf(m_pending ? m_pending->options : m_options);
    m_modelBox->setItemText(0, QStringLiteral("حسب الإعدادات: %1").arg(ShortModelName(model)));
}

QString TargetPreviewArea::ShortModelName(TargetModel model) {
    switch (model) {
        case TargetModel::LeftToRight:
            break;
        case TargetModel::BidiOrder:
            return QStringLiteral("ثنائي الاتجاه");
    }
    return QStringLiteral("من اليسار لليمين");
}

void TargetPreviewArea::ShowConversion(std::u16string_view original, std::u16string_view converted,
                                       const ConversionOptions& options,
                                       std::shared_ptr<const Font> font) {
    // While hidden, nothing is paired or drawn. The texts are copied because the views may not
    // outlive the call, and a newer conversion replaces the one waiting.
    if (!IsShown()) {
        m_pending =
            Pending{std::u16string(original), std::u16string(converted), options, std::move(font)};
        return;
    }
    // Reset before NameAutomaticModel, which would otherwise take the name from the old pending
    // options.
    m_pending.reset();
    m_options = options;
    NameAutomaticModel();
    m_view->model().SetConversion(original, converted, options, std::move(font));
    m_view->ModelChanged();
}

void TargetPreviewArea::FollowResult(int line) {
    m_view->SetFirstLine(line);
}

bool TargetPreviewArea::IsShown() const {
    // Reads the tick box, not the view's visibility, so OnShownToggled can pass on the waiting
    // conversion before the view appears.
    return m_shownBox->isChecked();
}

std::optional<double> TargetPreviewArea::LineFigure(std::size_t index) {
    const LinePreview* line = m_view->model().Line(index);
    if (line == nullptr) {
        return std::nullopt;
    }
    return line->agreement.Percent();
}

QString TargetPreviewArea::FigureText(double percent) {
    return QStringLiteral("تطابق %1 %").arg(ShownPercent(percent));
}

void TargetPreviewArea::OnShownToggled(bool shown) {
    if (shown && m_pending) {
        // Moved out first, because ShowConversion resets m_pending while its text arguments still
        // point into these strings.
        Pending pending = std::move(*m_pending);
        ShowConversion(pending.original, pending.converted, pending.options,
                       std::move(pending.font));
    }
    m_view->setVisible(shown);
    m_modelBox->setVisible(shown);
    if (m_profile != nullptr) {
        m_profile->WriteInt(kPreviewShownValue, shown ? 1 : 0);
    }
}

}  // namespace tazu
