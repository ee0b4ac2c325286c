// The preview under the converted-text box, "معاينة في البرنامج الهدف": for each line the
// original laid out properly and beneath it the result as a program that does not shape
// draws it, with the match figure beside them. Only the lines on screen are drawn, when
// they are painted; the tick box that hides it is remembered in the profile. The area makes
// the tick box and the view as children of the panel, which places them.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ConversionOptions.h"
#include "FontServices.h"
#include "TargetPreviewModel.h"

class QCheckBox;
class QComboBox;

namespace tazu {

class Profile;

// The profile value that remembers whether the preview is shown (1) or hidden (0).
inline constexpr char kPreviewShownValue[] = "preview_shown";
// The profile value that remembers how the target draws: 0 as the options write for, else
// the chosen TargetModel + 1.
inline constexpr char kPreviewModelValue[] = "preview_model";

class TargetPreviewView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit TargetPreviewView(QWidget* parent = nullptr);

    TargetPreviewModel& model() { return m_model; }
    void ModelChanged();

    int RowHeight() const;       // a row at the conversion's size
    int ShownRowHeight() const;  // as painted, at Scale()
    // How much the pictures are enlarged on screen: so that a row fills the view, with
    // letters no smaller than can be read, whatever the font's cell height.
    double Scale() const;
    int FirstLine() const;
    void SetFirstLine(int line);
    // The lines wholly or partly on screen now.
    int VisibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void UpdateScrollBar();
    int PictureHeight() const;  // the band the letters reach, at the conversion's size

    TargetPreviewModel m_model;
};

class TargetPreviewArea : public QObject {
    Q_OBJECT

  public:
    TargetPreviewArea(Profile* profile, QWidget* panel);

    // A conversion was shown in the converted-text box; `font` is what the target draws in.
    void ShowConversion(std::u16string_view original, std::u16string_view converted,
                        const ConversionOptions& options, std::shared_ptr<const Font> font);
    // Scrolls with the converted-text box: `line` is its first line on screen.
    void FollowResult(int line);

    bool IsShown() const;
    QCheckBox* shownBox() const { return m_shownBox; }
    // How the target draws: as the options write for, or as the user chose.
    QComboBox* modelBox() const { return m_modelBox; }
    void ChooseModel(std::optional<TargetModel> model);
    TargetPreviewView* view() const { return m_view; }

    // The figure of line `index`, drawing it when it is not yet drawn; none when it cannot
    // be drawn.
    std::optional<double> LineFigure(std::size_t index);

    // "تطابق 97 %"
    static QString FigureText(double percent);
    // The model as the preview names it beneath each figure.
    static QString ShortModelName(TargetModel model);

  private:
    void OnShownToggled(bool shown);
    void OnModelChosen(int index);
    void NameAutomaticModel();

    Profile* m_profile;
    // The last conversion, kept while the preview is hidden and given to it when shown.
    struct Pending {
        std::u16string original;
        std::u16string converted;
        ConversionOptions options;
        std::shared_ptr<const Font> font;
    };
    std::optional<Pending> m_pending;
    ConversionOptions m_options;  // of the conversion shown
    QCheckBox* m_shownBox = nullptr;
    QComboBox* m_modelBox = nullptr;
    TargetPreviewView* m_view = nullptr;
};

}  // namespace tazu
