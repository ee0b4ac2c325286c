// The conversion panel: the text boxes, Convert and Copy, every option control, the presets,
// the font and size boxes and the history list, laid out right to left in Qt layouts so the
// text boxes and the history list take the room a larger window gives. The option logic
// lives in OptionControls; this class binds it to the widgets.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "ControlIds.h"
#include "ConversionOptions.h"
#include "Convert.h"
#include "OptionControls.h"
#include "RestoreCommand.h"
#include "SettingsWord.h"

class QAbstractButton;
class QAbstractItemModel;
class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QStandardItemModel;

namespace tazu {

class Clipboard;
class CompanionFontOffer;
class FontPreviewCombo;
class FontServices;
class Profile;
class TargetPreviewArea;
class LayoutConversion;
class Font;
class ScriptEngine;
class SizeComboBox;
class WarningLineWidget;

// The framed groups of option controls, and the history buttons' group.
enum class PanelGroup {
    Digits,     // "خيارات الأرقام"
    Justify,    // "المحاذاة"
    Embedding,  // "اتجاه تضمين النص"
    Letters,    // "ترابط الأحرف و ترتيبها"
    Symbols,    // "الرموز و الأرقام"
    Special,    // "تحويلات خاصة"
    Table,      // "جدول يونيكود"
    History,    // "تحويلات سابقة"
};

class ConversionPanel : public QWidget, private OptionPanel {
    Q_OBJECT

  public:
    struct Services {
        FontServices* fonts = nullptr;   // families and fonts; none: empty font box
        Clipboard* clipboard = nullptr;  // none: copying does nothing
        // remembers the face, the size, the options and whether the preview is shown;
        // none: nothing is remembered
        Profile* profile = nullptr;
    };

    // Builds the controls. OnInitDialog runs the set-up once the owner has hooked in.
    ConversionPanel(Services services, QWidget* parent);
    ~ConversionPanel() override;

    void OnInitDialog();

    // Commands
    void Convert();
    // The converted-text box back to editable text in the original-text box.
    void RestoreOriginal();
    void CopyResult();
    void ApplyTextFont();
    // Applies the word as a preset or a redo does, and the presets box shows the preset
    // whose settings these are, or «مخصص».
    void ApplySettings(SettingsWord word);
    // Puts text into the original-text box as a command does: no live conversion follows.
    void SetOriginalText(const QString& text);
    // Drops a live conversion still waiting for its pause to end.
    void StopLiveConversion() { m_liveTimer.stop(); }
    int GetFontSize();  // 10 ... 70; an empty box is given "30"

    ConversionOptions& options() { return m_options; }
    const ConversionOptions& options() const { return m_options; }
    bool autoCopy() const { return m_autoCopy; }

    // The control `id`; its object name is ControlName(id).
    QWidget* Control(ControlId id) const { return m_controls[static_cast<std::size_t>(id)]; }
    QPlainTextEdit* originalEdit() const { return m_originalEdit; }
    QPlainTextEdit* convertedEdit() const { return m_convertedEdit; }
    // The converted-text box's text as the engine writes it (CR LF line breaks), without
    // the lines the box breaks an escaped result into; the user's edits included.
    std::u16string ConvertedText() const;
    // What Copy puts on the clipboard: that text with the box's own line feeds.
    std::u16string CopiedText() const;
    FontPreviewCombo* fontCombo() const { return m_fontCombo; }
    SizeComboBox* sizeCombo() const { return m_sizeCombo; }
    QComboBox* presetCombo() const { return m_presetCombo; }
    QLineEdit* justifyWidthEdit() const { return m_justifyWidthEdit; }
    QLineEdit* tabWidthEdit() const { return m_tabWidthEdit; }
    WarningLineWidget* warningLine() const { return m_warningLine; }
    TargetPreviewArea* previewArea() const { return m_previewArea; }
    QTableView* historyList() const { return m_historyList; }
    // Between the option groups and the history under them; the profile keeps where the
    // user left it.
    QSplitter* splitter() const { return m_splitter; }

    // The offer of a companion font for the chosen face; null without font services.
    CompanionFontOffer* companionFontOffer() const { return m_companionFontOffer; }
    // Fills the font list afresh and selects `face` in it, as choosing it does.
    void ReloadFontList(const QString& face);

    // Gives the history list its model (the history's), keeping the column widths.
    void SetHistoryModel(QAbstractItemModel* model);
    static QStringList HistoryColumnTitles();
    static QList<int> HistoryColumnWidths();

    // Hooks for the owner.
    // Shows an error in a message box; tests replace it.
    void SetMessageSink(std::function<void(const QString& text)> sink) {
        m_showMessage = std::move(sink);
    }
    // The last step of set-up: opening the list file of the command line or the profile.
    void SetOpenStartupList(std::function<void()> open) { m_openStartupList = std::move(open); }
    // Replaces the layout conversion, before set-up (tests).
    void SetLayoutStage(LayoutStage stage) { m_layoutStage = std::move(stage); }

    // Where further controls go: a group's layout takes another widget at its end; the row
    // of Convert and Copy takes buttons beside them; the text column takes widgets under
    // the converted-text box.
    QGroupBox* group(PanelGroup which) const;
    QBoxLayout* groupLayout(PanelGroup which) const;
    QBoxLayout* convertButtonRow() const { return m_convertButtonRow; }
    QBoxLayout* textColumn() const { return m_textColumn; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // OptionPanel
    bool IsTicked(ControlId control) const override;
    void SetTicked(ControlId control, bool ticked) override;
    void RunConvert() override { Convert(); }
    std::u16string BoxText(ControlId control) const override;

    void BuildControls();
    void BuildLayout();
    void ShowConvertedText(std::u16string_view text);
    void ShowPreview(std::u16string_view original, std::u16string_view converted);
    static std::u16string EngineText(const QPlainTextEdit* edit);
    static QString ShownText(std::u16string_view text);
    void OnSizeEntered();
    void ConnectHandlers();
    void SetTabOrder();
    void FillSizeList();
    void SetUpHistoryList();
    void FillPresets();
    void OnFontOrSizeChange();
    void OnPresetChange();
    void ShowMessage(const QString& text);
    void ShowPresetOf(SettingsWord word);
    void SelectStartFace();
    // Remembers the face, the size and the options in the profile, once set-up is done.
    void StoreChoices();

    QAbstractButton* Button(ControlId id) const;

    Services m_services;
    ConversionOptions m_options;
    // The layout conversion with its line layout, made at set-up when there are font
    // services; without them the layout modes report the engine's message.
    std::unique_ptr<ScriptEngine> m_scriptEngine;
    std::unique_ptr<LayoutConversion> m_layoutConversion;
    LayoutStage m_layoutStage;

    FontPreviewCombo* m_fontCombo = nullptr;
    SizeComboBox* m_sizeCombo = nullptr;
    QPlainTextEdit* m_originalEdit = nullptr;
    QPlainTextEdit* m_convertedEdit = nullptr;
    bool m_shownEscaped = false;  // the box shows an escaped result in lines of its own
    QTableView* m_historyList = nullptr;
    QStandardItemModel* m_historyColumns = nullptr;
    bool m_autoCopy = false;
    QComboBox* m_presetCombo = nullptr;
    QLineEdit* m_justifyWidthEdit = nullptr;
    QLineEdit* m_tabWidthEdit = nullptr;
    WarningLineWidget* m_warningLine = nullptr;
    TargetPreviewArea* m_previewArea = nullptr;
    // The font the preview draws a table conversion in, made from the font box's face.
    std::shared_ptr<const Font> m_tableFont;
    RestoreCommand m_restore;
    CompanionFontOffer* m_companionFontOffer = nullptr;

    std::array<QWidget*, kControlCount> m_controls{};
    QHash<QString, QWidget*> m_labels;     // labels and groups by name
    std::array<QGroupBox*, 8> m_groups{};  // by PanelGroup
    QBoxLayout* m_convertButtonRow = nullptr;
    QBoxLayout* m_textColumn = nullptr;
    QSplitter* m_splitter = nullptr;
    bool m_userSplit = false;  // the user moved the splitter, now or in an earlier run
    std::function<void(const QString&)> m_showMessage;
    std::function<void()> m_openStartupList;
    QTimer m_liveTimer;
    bool m_settingText = false;
    bool m_storesChoices = false;
};

// What the presets box shows for settings that are no preset's.
inline constexpr char16_t kCustomSettingsName[] = u"مخصص";

// The light grey of the panel's and the main window's background.
inline constexpr unsigned kPanelBackground = 0xF9F9F9;

}  // namespace tazu
