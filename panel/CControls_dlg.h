// The conversion panel: the text boxes, Convert and Copy, every option control, the presets,
// the font and size boxes and the history list, laid out right to left as template 184.
// The option logic lives in OptionControls; this class binds it to the widgets.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ConversionOptions.h"
#include "Convert.h"
#include "OptionControls.h"
#include "SettingsWord.h"

class QAbstractButton;
class QAbstractItemModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QStandardItemModel;

namespace tazu {

class AutoCompComboBox;
class CFontPreviewCombo;
class Clipboard;
class FontServices;
class LayoutConversion;
class ScriptEngine;

class CControls_dlg : public QDialog, private OptionPanel {
    Q_OBJECT

  public:
    struct Services {
        FontServices* fonts = nullptr;   // families and fonts; none: empty font box
        Clipboard* clipboard = nullptr;  // none: copying does nothing
    };

    // Builds the controls. OnInitDialog runs the set-up once the owner has hooked in.
    CControls_dlg(Services services, QWidget* parent);
    ~CControls_dlg() override;

    void OnInitDialog();

    // Commands
    void Convert();
    void CopyResult();
    void ApplyTextFont();
    void ApplySettings(SettingsWord word);
    int GetFontSize();  // 10 ... 70; an empty box is given "30"

    ConversionOptions& options() { return m_options; }
    const ConversionOptions& options() const { return m_options; }
    bool autoCopy() const { return m_autoCopy; }

    // The control with number `id`, or null.
    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    QPlainTextEdit* originalEdit() const { return m_originalEdit; }
    QPlainTextEdit* convertedEdit() const { return m_convertedEdit; }
    CFontPreviewCombo* fontCombo() const { return m_fontCombo; }
    AutoCompComboBox* sizeCombo() const { return m_sizeCombo; }
    QComboBox* presetCombo() const { return m_presetCombo; }
    QLineEdit* justifyWidthEdit() const { return m_justifyWidthEdit; }
    QLineEdit* tabWidthEdit() const { return m_tabWidthEdit; }
    QLabel* warningLine() const { return m_warningLine; }
    QTableView* historyList() const { return m_historyList; }

    // Gives list 1003 its model (the history's), keeping the column widths.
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

    // The panel's size in pixels as the template gives it.
    QSize naturalSize() const { return m_naturalSize; }
    // A size in dialog units of the panel's font, in pixels.
    QSize FromDialogUnits(int width, int height) const;

  public slots:
    // Enter and Escape never close the panel.
    void accept() override {}
    void reject() override {}

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // OptionPanel
    bool IsTicked(int control) const override;
    void SetTicked(int control, bool ticked) override;
    void RunConvert() override { Convert(); }
    std::u16string BoxText(int control) const override;

    void BuildControls();
    void ConnectHandlers();
    void SetTabOrder();
    void FillSizeList();
    void SetUpHistoryList();
    void FillPresets();
    void OnFontOrSizeChange();
    void OnPresetChange();
    void ShowMessage(const QString& text);

    QAbstractButton* Button(int id) const;

    Services m_services;
    ConversionOptions m_options;
    // The layout conversion with its line layout, made at set-up when there are font
    // services; without them the layout modes report the engine's message.
    std::unique_ptr<ScriptEngine> m_scriptEngine;
    std::unique_ptr<LayoutConversion> m_layoutConversion;
    LayoutStage m_layoutStage;

    CFontPreviewCombo* m_fontCombo = nullptr;
    AutoCompComboBox* m_sizeCombo = nullptr;
    QPlainTextEdit* m_originalEdit = nullptr;
    QPlainTextEdit* m_convertedEdit = nullptr;
    QTableView* m_historyList = nullptr;
    QStandardItemModel* m_historyColumns = nullptr;
    bool m_autoCopy = false;
    QComboBox* m_presetCombo = nullptr;
    QLineEdit* m_justifyWidthEdit = nullptr;
    QLineEdit* m_tabWidthEdit = nullptr;
    QLabel* m_warningLine = nullptr;

    QHash<int, QWidget*> m_controls;
    QSize m_naturalSize;
    int m_baseX = 1;  // dialog base units of the panel's font
    int m_baseY = 1;
    std::function<void(const QString&)> m_showMessage;
    std::function<void()> m_openStartupList;
};

// The light grey of the panel's and the main window's background.
inline constexpr unsigned kPanelBackground = 0xF9F9F9;

}  // namespace tazu
