/*
 * Builds the right-to-left control panel from a table of positions and connects it to the text
 * conversion. The constructor creates and wires the widgets, while OnInitDialog must be called
 * afterwards to make the layout stage, fill the boxes and set the starting ticks. Option clicks
 * and presets change the shared `m_options`, with the panel itself passed along so that ticks can
 * be read and set. A conversion takes the text, font and widths from their boxes, runs, and puts
 * the result, the warnings and, if wanted, the clipboard copy in place.
 */
#include "CControls_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QTextOption>

#include "AutoCompComboBox.h"
#include "CFontPreviewCombo.h"
#include "Clipboard.h"
#include "ControlIds.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "Presets.h"
#include "QtServices.h"

namespace tazu {

namespace {

// Selects the widget that BuildControls creates for a table row. Its switch has a case for each
// value; a new value without one would leave the widget pointer null where the name is set.
enum class Kind {
    Label,
    Group,
    Check,
    Radio,
    Button,
    Text,
    Number,
    FontBox,
    SizeBox,
    PresetBox,
    List,
    Warning,
};

// One control of the panel. The order of the rows is also the order in which the widgets are
// created, and so their stacking order until the group boxes are lowered.
struct TemplateItem {
    int id;  // 0: a label or group box without a number
    Kind kind;
    // Used for labels, group boxes, check boxes, radio buttons and push buttons; the other kinds
    // ignore it.
    const char16_t* text;
    int x, y, width, height;  // dialog units, x from the panel's right edge
    const char* name;
};

// clang-format off
constexpr TemplateItem kTemplate[] = {
    {0, Kind::Label, u"الخط", 4, 9, 15, 8, "fontLabel"},
    {ctl::FontBox, Kind::FontBox, u"", 22, 7, 115, 14, "fontBox"},
    {0, Kind::Label, u"القياس", 142, 9, 22, 8, "sizeLabel"},
    {ctl::SizeBox, Kind::SizeBox, u"", 165, 7, 22, 14, "sizeBox"},
    {0, Kind::Label, u"إعدادت مسبقة", 223, 7, 45, 8, "presetLabel"},
    {ctl::PresetBox, Kind::PresetBox, u"", 272, 6, 118, 14, "presetBox"},
    {0, Kind::Label, u"النص الأصلي", 3, 25, 78, 8, "originalLabel"},
    {ctl::OriginalText, Kind::Text, u"", 4, 35, 201, 47, "originalText"},
    {0, Kind::Label, u"النص المحول", 6, 88, 87, 8, "convertedLabel"},
    {ctl::WarningLine, Kind::Warning, u"", 49, 88, 155, 9, "warningLine"},
    {ctl::ConvertedText, Kind::Text, u"", 4, 98, 201, 47, "convertedText"},
    {ctl::ConvertButton, Kind::Button, u"تحويل", 100, 149, 50, 14, "convertButton"},
    {ctl::CopyButton, Kind::Button, u"نسخ", 152, 149, 50, 14, "copyButton"},
    {ctl::AutoConvert, Kind::Check, u"تحـويل تلقـائي", 8, 150, 51, 8, "autoConvert"},
    {ctl::AutoCopy, Kind::Check, u"نسخ تلقـائي", 8, 161, 48, 8, "autoCopy"},

    {0, Kind::Group, u"خيارات الأرقام", 210, 31, 69, 52, "digitsGroup"},
    {ctl::ArabicDigits, Kind::Radio, u"أرقام عربية", 213, 44, 61, 10, "arabicDigits"},
    {ctl::EnglishDigits, Kind::Radio, u"أرقام إنجليزية", 213, 56, 61, 10, "englishDigits"},
    {ctl::ContextDigits, Kind::Radio, u"بحسب السياق", 213, 68, 62, 10, "contextDigits"},
    {0, Kind::Group, u"المحاذاة", 210, 89, 69, 70, "justifyGroup"},
    {ctl::Justify, Kind::Check, u"يمين و يسار", 216, 100, 58, 10, "justify"},
    {ctl::JustifyWidth, Kind::Number, u"", 223, 112, 29, 12, "justifyWidth"},
    {0, Kind::Label, u"نقطة", 257, 114, 15, 8, "justifyWidthLabel"},
    {0, Kind::Label, u"يعادل رمز الجدولة", 215, 130, 52, 8, "tabWidthTitle"},
    {ctl::TabWidth, Kind::Number, u"", 223, 141, 29, 12, "tabWidth"},
    {0, Kind::Label, u"فراغا", 255, 143, 15, 8, "tabWidthLabel"},
    {0, Kind::Group, u"اتجاه تضمين النص", 286, 31, 106, 52, "embeddingGroup"},
    {ctl::LogicalEmbedding, Kind::Radio, u"بحسب التضمين المقروء", 293, 44, 87, 10, "logicalEmbedding"},
    {ctl::VisualEmbedding, Kind::Radio, u"بحسب التضمين المرئي", 293, 56, 86, 10, "visualEmbedding"},
    {ctl::IgnoreRightLeftOrder, Kind::Check, u"تجاهل ترتيب يمين و يسار", 293, 68, 90, 10, "ignoreRightLeftOrder"},
    {0, Kind::Group, u"ترابط الأحرف و ترتيبها", 286, 88, 106, 85, "lettersGroup"},
    {ctl::ReverseLetters, Kind::Check, u"قلب ترتيب الحروف", 293, 100, 70, 10, "reverseLetters"},
    {ctl::ReverseWords, Kind::Check, u"قلب ترتيب الكلمات", 293, 112, 72, 10, "reverseWords"},
    {ctl::PreserveSpaces, Kind::Check, u"حفظ ترتيب الفراغات", 293, 124, 74, 10, "preserveSpaces"},
    {ctl::KeepJoinedLetters, Kind::Check, u"لا تستبدل الاحرف المترابطة", 293, 136, 92, 10, "keepJoinedLetters"},
    {ctl::JoinFirstToPrevious, Kind::Check, u"الحرف الأول متصل مع سابقه", 293, 148, 94, 10, "joinFirstToPrevious"},
    {ctl::JoinLastToNext, Kind::Check, u"الحرف الأخير متصل مع لاحقه", 293, 160, 98, 10, "joinLastToNext"},
    {0, Kind::Group, u"الرموز و الأرقام", 286, 177, 106, 47, "symbolsGroup"},
    {ctl::KeepBracketDirection, Kind::Check, u"لا تقلب اتجاه الأقواس", 293, 189, 90, 10, "keepBracketDirection"},
    {ctl::IgnoreSymbolOrder, Kind::Check, u"تجاهل ترتيب الرموز", 293, 200, 90, 10, "ignoreSymbolOrder"},
    {ctl::IgnoreDigitOrder, Kind::Check, u"تجاهل ترتيب الأرقام", 293, 211, 90, 10, "ignoreDigitOrder"},
    {0, Kind::Group, u"تحويلات خاصة", 6, 177, 126, 46, "specialGroup"},
    {ctl::EscapeFor3dsMax, Kind::Check, u"ثري دي ستوديو ماكس", 13, 188, 116, 8, "escapeFor3dsMax"},
    {ctl::EscapeForAutoCad, Kind::Check, u"اوتوكاد و منتجات اوتو دَسك", 13, 200, 105, 8, "escapeForAutoCad"},
    {ctl::PartialLetterReversal, Kind::Check, u"قلب جزئي للأحرف", 13, 211, 105, 8, "partialLetterReversal"},
    {0, Kind::Group, u"جدول يونيكود", 146, 177, 133, 47, "tableGroup"},
    {ctl::TableOnly, Kind::Check, u"التحويل باستخدام جدول يوني كود ", 153, 189, 119, 8, "tableOnly"},
    {ctl::TableThenLayout, Kind::Check, u"تحويل يوني كود و من ثم تحويل تازو", 153, 200, 119, 8, "tableThenLayout"},
    {ctl::LayoutThenTable, Kind::Check, u"تحويل تازو و من ثم تحويل يوني كود", 153, 211, 119, 8, "layoutThenTable"},
    {0, Kind::Group, u"تحويلات سابقة", 5, 227, 62, 67, "historyGroup"},
    {ctl::RedoButton, Kind::Button, u"إعادة التحويل", 9, 238, 55, 14, "redoButton"},
    {ctl::AddButton, Kind::Button, u"إضافة التحويل", 9, 257, 55, 14, "addButton"},
    {ctl::DeleteButton, Kind::Button, u"حذف التحويل", 9, 276, 55, 14, "deleteButton"},
    {ctl::HistoryList, Kind::List, u"", 71, 228, 321, 66, "historyList"},
};
// clang-format on

constexpr int kTemplateWidth = 396;
// The table's controls reach at most 392 units across and 294 down, so a control placed further
// out than 396 by 299 needs a larger panel.
constexpr int kTemplateHeight = 299;

// The order in which Tab moves through the panel, unlike the table's order. The radio buttons are
// left out because they take focus by a click alone. An id listed here needs a row in kTemplate,
// since the widgets are looked up by id.
constexpr int kTabOrder[] = {
    ctl::OriginalText,
    ctl::ConvertedText,
    ctl::ConvertButton,
    ctl::HistoryList,
    ctl::FontBox,
    ctl::SizeBox,
    ctl::CopyButton,
    ctl::AutoCopy,
    ctl::AddButton,
    ctl::RedoButton,
    ctl::DeleteButton,
    ctl::ReverseLetters,
    ctl::ReverseWords,
    ctl::Justify,
    ctl::JustifyWidth,
    ctl::PreserveSpaces,
    ctl::KeepJoinedLetters,
    ctl::JoinFirstToPrevious,
    ctl::JoinLastToNext,
    ctl::IgnoreRightLeftOrder,
    ctl::KeepBracketDirection,
    ctl::IgnoreSymbolOrder,
    ctl::IgnoreDigitOrder,
    ctl::TabWidth,
    ctl::EscapeFor3dsMax,
    ctl::TableOnly,
    ctl::PresetBox,
    ctl::AutoConvert,
    ctl::EscapeForAutoCad,
    ctl::TableThenLayout,
    ctl::LayoutThenTable,
    ctl::PartialLetterReversal,
};

// Dialog units of the panel's font: a quarter of the average character width across, an
// eighth of the character height down.
struct DialogUnits {
    // The 52 letters' width divided by 26 is twice the average width, so adding 1 and halving
    // rounds the average: 364 pixels give 14, then (14 + 1) / 2 = 7.
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX = (width / 26 + 1) / 2;
        baseY = metrics.height();
    }
    // Adding half the divisor rounds to the nearest pixel. With baseX 7, 50 units give (350 + 2) /
    // 4 = 88; with baseY 16, 14 units down give (224 + 4) / 8 = 28.
    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }

    int baseX = 1;
    int baseY = 1;
};

QString Text(const char16_t* text) {
    return ToQString(text);
}

}  // namespace

// The controls have to exist before the tab order and the handlers are set, as both find them by
// id. Nothing is filled or converted yet; that waits for OnInitDialog.
CControls_dlg::CControls_dlg(Services services, QWidget* parent)
    : QDialog(parent), m_services(services) {
    // A child of the main window, not a window of its own (QDialog makes itself one).
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("CControls_dlg"));
    setLayoutDirection(Qt::RightToLeft);
    BuildControls();
    SetTabOrder();
    ConnectHandlers();
}

CControls_dlg::~CControls_dlg() {
    // The line layout goes first, before the controls.
    m_layoutStage = {};
    // Goes in the reverse of the order of creation: the stage came from the conversion, and the
    // conversion was constructed with the script engine.
    m_layoutConversion.reset();
    m_scriptEngine.reset();
}

// Creates the widgets of kTemplate at fixed pixel positions, without a layout manager. The pixel
// sizes come from the panel's font at this moment, and the two base values are kept so that
// FromDialogUnits measures by the same scale later.
void CControls_dlg::BuildControls() {
    const DialogUnits units(font());
    m_baseX = units.baseX;
    m_baseY = units.baseY;
    m_naturalSize = QSize(units.X(kTemplateWidth), units.Y(kTemplateHeight));
    resize(m_naturalSize);

    // The five radio buttons share one parent, so Qt would treat them as a single exclusive set.
    // Two groups let one digit option and one embedding option be ticked at the same time.
    auto* digits = new QButtonGroup(this);
    auto* embedding = new QButtonGroup(this);
    QList<QWidget*> groups;

    for (const TemplateItem& item : kTemplate) {
        QWidget* widget = nullptr;
        const QString text = Text(item.text);
        switch (item.kind) {
            case Kind::Label:
                widget = new QLabel(text, this);
                break;
            case Kind::Group:
                widget = new QGroupBox(text, this);
                groups.append(widget);
                break;
            case Kind::Check:
                widget = new QCheckBox(text, this);
                break;
            case Kind::Radio: {
                auto* radio = new QRadioButton(text, this);
                // Keeps Tab from stopping at the radio buttons, which kTabOrder leaves out.
                radio->setFocusPolicy(Qt::ClickFocus);
                (item.id == ctl::LogicalEmbedding || item.id == ctl::VisualEmbedding ? embedding
                                                                                     : digits)
                    ->addButton(radio, item.id);
                widget = radio;
                break;
            }
            case Kind::Button: {
                auto* button = new QPushButton(text, this);
                button->setAutoDefault(false);  // Enter is dispatched by keyPressEvent
                button->setDefault(item.id == ctl::ConvertButton);
                widget = button;
                break;
            }
            case Kind::Text: {
                auto* edit = new QPlainTextEdit(this);
                // Tab moves on to the next control instead of putting a tab character into the
                // text.
                edit->setTabChangesFocus(true);
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                // Right to left reading order, lines flush with the right edge.
                QTextOption option = edit->document()->defaultTextOption();
                option.setTextDirection(Qt::RightToLeft);
                // Without AlignAbsolute, Qt would mirror AlignRight in right-to-left text and set
                // the lines at the left edge.
                option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                // defaultTextOption() returned a copy, so the changes take effect only once it is
                // set back.
                edit->document()->setDefaultTextOption(option);
                (item.id == ctl::OriginalText ? m_originalEdit : m_convertedEdit) = edit;
                widget = edit;
                break;
            }
            case Kind::Number: {
                auto* edit = new QLineEdit(this);
                // Lets the user type ASCII digits or leave the box empty. It sets no upper limit,
                // so the reading of the number has to cope with long input.
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), edit));
                (item.id == ctl::JustifyWidth ? m_justifyWidthEdit : m_tabWidthEdit) = edit;
                widget = edit;
                break;
            }
            case Kind::FontBox:
                widget = m_fontCombo = new CFontPreviewCombo(this);
                break;
            case Kind::SizeBox:
                widget = m_sizeCombo = new AutoCompComboBox(this);
                break;
            case Kind::PresetBox:
                m_presetCombo = new QComboBox(this);
                m_presetCombo->setEditable(true);
                // Enter in the edit field must not add the typed text as a new item, because such
                // an item would carry no settings word.
                m_presetCombo->setInsertPolicy(QComboBox::NoInsert);
                m_presetCombo->setDuplicatesEnabled(true);  // typed text selects nothing
                m_presetCombo->setCompleter(nullptr);
                widget = m_presetCombo;
                break;
            case Kind::List:
                widget = m_historyList = new QTableView(this);
                break;
            case Kind::Warning:
                m_warningLine = new QLabel(this);
                m_warningLine->setAlignment(Qt::AlignCenter);
                m_warningLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                m_warningLine->setTextFormat(Qt::PlainText);
                widget = m_warningLine;
                break;
        }
        widget->setObjectName(QString::fromLatin1(item.name));
        const int width = units.X(item.width);
        // `x` is the distance between the right edges of the control and the panel, so the left
        // edge is the panel width less the distance and the control's width. With baseX 7 the
        // panel is 693 wide, and the convert button at 100 with width 50 starts at 693 - 175 - 88
        // = 430.
        widget->setGeometry(m_naturalSize.width() - units.X(item.x) - width, units.Y(item.y), width,
                            units.Y(item.height));
        // Items numbered 0 stay out of the map, where they would replace one another under the
        // same key.
        if (item.id != 0) {
            widget->setProperty("controlId", item.id);
            m_controls.insert(item.id, widget);
        }
    }
    // Group boxes are frames behind the controls they hold.
    for (QWidget* group : groups) {
        group->lower();
    }
}

// Repeats the rounding of DialogUnits with the stored base values, so sizes worked out later match
// the controls already placed.
QSize CControls_dlg::FromDialogUnits(int width, int height) const {
    return {(width * m_baseX + 2) / 4, (height * m_baseY + 4) / 8};
}

// Links neighbouring entries in pairs, from the first to the last. The calls must run in that
// order, since each puts its second widget straight after the first.
void CControls_dlg::SetTabOrder() {
    for (std::size_t i = 1; i < std::size(kTabOrder); ++i) {
        setTabOrder(Control(kTabOrder[i - 1]), Control(kTabOrder[i]));
    }
}

// Connects to signals that Qt sends for user actions: setChecked() does not emit clicked, and
// setCurrentIndex() does not emit activated. The panel can therefore set its own ticks and
// selections without starting these handlers again.
void CControls_dlg::ConnectHandlers() {
    for (const OptionControl& option : OptionControls()) {
        // The id is copied into the lambda, which runs long after the loop variable is gone.
        const int id = option.control;
        connect(Button(id), &QAbstractButton::clicked, this,
                [this, id] { HandleOptionClick(id, m_options, *this); });
    }
    connect(Button(ctl::AutoCopy), &QAbstractButton::clicked, this, [this](bool ticked) {
        m_autoCopy = ticked;
        CopyResult();
    });
    connect(Button(ctl::AutoConvert), &QAbstractButton::clicked, this, [this](bool ticked) {
        m_options.autoConvert = ticked;
        // Ticking converts at once so that the result catches up with the text; unticking leaves
        // the last result standing.
        if (ticked) {
            Convert();
        }
    });
    connect(Button(ctl::ConvertButton), &QAbstractButton::clicked, this, [this] { Convert(); });
    connect(Button(ctl::CopyButton), &QAbstractButton::clicked, this, [this] { CopyResult(); });
    connect(m_fontCombo, &QComboBox::activated, this, &CControls_dlg::OnFontOrSizeChange);
    connect(m_sizeCombo, &QComboBox::activated, this, &CControls_dlg::OnFontOrSizeChange);
    // The size box has a second signal of its own besides activated, and both lead to the same
    // handler.
    connect(m_sizeCombo, &AutoCompComboBox::selectionEntered, this,
            &CControls_dlg::OnFontOrSizeChange);
    connect(m_presetCombo, &QComboBox::activated, this, &CControls_dlg::OnPresetChange);
}

// Call this once, after the constructor: the size and preset lists are added to without being
// cleared, so a second call would double their items. The startup list is opened last, when the
// boxes, the ticks and the history view are ready for it.
void CControls_dlg::OnInitDialog() {
    // Without a font service no stage is made, and Convert then passes an empty one on.
    if (!m_layoutStage && m_services.fonts != nullptr) {
        m_scriptEngine = std::make_unique<HarfBuzzScriptEngine>();
        m_layoutConversion = std::make_unique<LayoutConversion>(*m_services.fonts, *m_scriptEngine);
        m_layoutStage = m_layoutConversion->Stage();
    }
    // The panel and the static controls on the light grey; text boxes and the list keep
    // the window colour.
    setAutoFillBackground(true);
    QPalette panelPalette = palette();
    panelPalette.setColor(QPalette::Window, QColor::fromRgb(kPanelBackground));
    setPalette(panelPalette);

    m_fontCombo->SetFontServices(m_services.fonts);
    m_fontCombo->SetSampleText(QStringLiteral("سولاريم"));
    m_fontCombo->SetFontHeight(25);
    m_fontCombo->SetPreviewStyle(PreviewStyle::SampleThenFace);
    m_fontCombo->FillFontList();

    FillSizeList();
    SetUpHistoryList();

    for (int id :
         {ctl::ContextDigits, ctl::LogicalEmbedding, ctl::AutoConvert, ctl::PreserveSpaces}) {
        // SetTicked runs no click handler, so these ticks do not reach `m_options`. The starting
        // values there have to agree with the four controls ticked here.
        SetTicked(id, true);
    }
    ApplyTextFont();
    // With nothing in the original box this only clears the warning line.
    if (m_options.autoConvert) {
        Convert();
    }
    // These texts are the starting values on show; Convert reads the boxes anew when it needs the
    // widths.
    m_justifyWidthEdit->setText(QString::number(0));
    m_tabWidthEdit->setText(QString::number(8));
    FillPresets();
    if (m_openStartupList) {
        m_openStartupList();
    }
}

void CControls_dlg::FillSizeList() {
    // Offers 10, 15 and so on up to 65; 70 is the excluded end. Other sizes can be typed in.
    for (int size = 10; size < 70; size += 5) {
        m_sizeCombo->addItem(QString::number(size));
    }
    // A combo box selects its first item when it is filled, so the selection and the edit text are
    // cleared to start without a chosen size.
    m_sizeCombo->setCurrentIndex(-1);
    m_sizeCombo->setEditText(QString());
}

QStringList CControls_dlg::HistoryColumnTitles() {
    return {QStringLiteral("النص"), QStringLiteral("الخط"), QStringLiteral("القياس"),
            QStringLiteral("المحاذاة"), QStringLiteral("الجدولة")};
}

// Widths in pixels, not dialog units, in the same column order as the titles. A column added to
// one list has to be added to the other and to the model's column count.
QList<int> CControls_dlg::HistoryColumnWidths() {
    return {340, 155, 70, 70, 80};
}

// Sets how the view looks and selects: whole rows, several at a time, with no editing in place. An
// empty model with the five titles stands in until SetHistoryModel is given another one.
void CControls_dlg::SetUpHistoryList() {
    m_historyList->setShowGrid(true);
    m_historyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_historyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_historyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyList->verticalHeader()->hide();
    m_historyList->horizontalHeader()->setSectionsMovable(true);
    m_historyList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_historyList->horizontalHeader()->setHighlightSections(false);
    m_historyColumns = new QStandardItemModel(0, 5, this);
    m_historyColumns->setHorizontalHeaderLabels(HistoryColumnTitles());
    SetHistoryModel(m_historyColumns);
}

// The widths are applied after each change of model because they belong to the header's columns,
// which a new model sets up afresh. The view does not own the model, and it gets a new selection
// model too, so connections to the former one have to be made again.
void CControls_dlg::SetHistoryModel(QAbstractItemModel* model) {
    m_historyList->setModel(model);
    const QList<int> widths = HistoryColumnWidths();
    for (int column = 0; column < widths.size(); ++column) {
        m_historyList->setColumnWidth(column, widths[column]);
    }
}

void CControls_dlg::FillPresets() {
    for (const Preset& preset : Presets()) {
        // The settings word travels as the item's data; OnPresetChange takes it out as the same
        // type, so the two must change together.
        m_presetCombo->addItem(ToQString(preset.name), QVariant::fromValue(preset.word));
    }
    m_presetCombo->setCurrentIndex(-1);
    m_presetCombo->setEditText(QString());
}

int CControls_dlg::GetFontSize() {
    // The namespace is spelled out because the member of the same name would hide the free
    // function.
    const FontSizeReading reading = tazu::GetFontSize(ToU16(m_sizeCombo->currentText()));
    // The box is corrected to show the size really used. Setting the edit text does not emit
    // activated, so this does not come back through OnFontOrSizeChange.
    if (reading.writeDefault) {
        m_sizeCombo->setEditText(QString::number(reading.size));
    }
    return reading.size;
}

// Gives both text boxes the chosen face and size. With no face selected an empty name is passed,
// and if no font can be made the boxes keep the one they have. The size box may still have been
// corrected by then, since GetFontSize runs first.
void CControls_dlg::ApplyTextFont() {
    const QString face = m_fontCombo->currentIndex() >= 0 ? m_fontCombo->currentText() : QString();
    const int size = GetFontSize();
    bool made = false;
    const QFont font = CFontPreviewCombo::CellHeightFont(m_services.fonts, face, size, &made);
    if (!made) {
        return;
    }
    m_originalEdit->setFont(font);
    m_convertedEdit->setFont(font);
    m_convertedEdit->viewport()->update();
}

// Runs one conversion from the original box to the converted box. An empty input or a conversion
// that did not run leaves the earlier result in place. The warning line is cleared before those
// early returns, so an old warning does not outlast the attempt that caused it.
void CControls_dlg::Convert() {
    m_warningLine->clear();
    m_warningLine->setToolTip(QString());
    QString input = m_originalEdit->toPlainText();
    if (input.isEmpty()) {
        return;
    }
    // The edit box separates lines with a lone LF while the conversion is given CR LF; "a\nb" goes
    // in as "a\r\nb". The output is changed back before it is shown.
    input.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    // The values that are read from their boxes whenever a conversion starts.
    if (m_options.conversionMode != ConversionMode::TableOnly) {
        // In table-only mode this block is skipped and the options keep the values of an earlier
        // conversion.
        m_options.fontFace =
            m_fontCombo->currentIndex() >= 0 ? ToU16(m_fontCombo->currentText()) : std::u16string();
        m_options.fontSize = GetFontSize();
        m_options.tabWidth = ReadBoxNumber(ToU16(m_tabWidthEdit->text()));
        // The width box is read only while justification is on; otherwise the last width stays in
        // the options.
        if (m_options.justify) {
            m_options.justifyWidth = ReadBoxNumber(ToU16(m_justifyWidthEdit->text()));
        }
    }
    const ConversionResult result = tazu::Convert(ToU16(input), m_options, m_layoutStage);
    if (!result.ran) {
        return;
    }
    // Errors are shown one after another in message boxes before the new text appears; the warning
    // line is then made from the same list of messages.
    for (const Message& message : result.messages) {
        if (message.kind == MessageKind::Error) {
            ShowMessage(ToQString(message.text));
        }
    }
    const QString warning = ToQString(WarningLine(result.messages));
    m_warningLine->setText(warning);
    m_warningLine->setToolTip(warning);  // the line is narrow; the tip shows all of it
    QString output = ToQString(result.text);
    output.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_convertedEdit->setPlainText(output);
    // Has to follow setPlainText, because CopyResult takes its text from the converted box and
    // would otherwise copy the previous result.
    if (m_autoCopy) {
        CopyResult();
    }
}

// Copies what the converted box holds now, including changes the user typed into it. Without a
// clipboard service it does nothing; a failure comes back as a text to show, and no value means
// success.
void CControls_dlg::CopyResult() {
    if (m_services.clipboard == nullptr) {
        return;
    }
    const std::optional<std::u16string> failure =
        tazu::CopyResult(ToU16(m_convertedEdit->toPlainText()), *m_services.clipboard);
    if (failure) {
        ShowMessage(ToQString(*failure));
    }
}

void CControls_dlg::ApplySettings(SettingsWord word) {
    // Calls the free function and passes the panel along, so that the ticks can be set to match
    // the options.
    tazu::ApplySettings(word, m_options, *this);
}

// The font goes to the text boxes first. Then the text is converted again, since the face and size
// are also inputs of the conversion.
void CControls_dlg::OnFontOrSizeChange() {
    ApplyTextFont();
    if (m_options.autoConvert) {
        Convert();
    }
}

void CControls_dlg::OnPresetChange() {
    const int index = m_presetCombo->currentIndex();
    // With no item selected there is no settings word to apply.
    if (index < 0) {
        return;
    }
    ApplySettings(m_presetCombo->itemData(index).value<SettingsWord>());
    // Converts after the whole word has been applied, so the result reflects the complete preset.
    if (m_options.autoConvert) {
        Convert();
    }
}

// A handler set in `m_showMessage` takes the place of the message box. Otherwise the box blocks
// here until it is closed, which is why Convert shows several errors in turn.
void CControls_dlg::ShowMessage(const QString& text) {
    if (m_showMessage) {
        m_showMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("تازو"), text, QMessageBox::Ok, this);
    // Keeps Qt from taking a message that contains markup characters for rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Handles Enter for the panel and leaves other keys to QDialog. The keypad's Enter carries
// KeypadModifier, so that bit is masked out, while Enter with Shift or Ctrl is passed on.
void CControls_dlg::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took itself presses the focused push button, else Convert.
    // QDialog's own default-button handling only works for a dialog that is a window.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        // Only a push button that is a direct child of the panel is pressed in place of the
        // convert button.
        QAbstractButton* button = focused != nullptr && focused->parentWidget() == this
                                      ? focused
                                      : Button(ctl::ConvertButton);
        // A disabled button is not pressed, yet the key still counts as handled and goes no
        // further.
        if (button->isEnabled()) {
            button->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);  // Escape: reject(), which does nothing
}

// Gives null for a control that is no button, such as a text box, so a caller with an unchecked id
// has to test the result.
QAbstractButton* CControls_dlg::Button(int id) const {
    return qobject_cast<QAbstractButton*>(Control(id));
}

// An id that names no button counts as unticked.
bool CControls_dlg::IsTicked(int control) const {
    const QAbstractButton* button = Button(control);
    return button != nullptr && button->isChecked();
}

// Changes the tick without running the click handler. In an exclusive group, ticking a radio
// button clears the others, but Qt ignores a request to untick the one that is ticked.
void CControls_dlg::SetTicked(int control, bool ticked) {
    if (QAbstractButton* button = Button(control)) {
        button->setChecked(ticked);
    }
}

// Reads single-line edit fields, which in this panel are the two width boxes; for another kind of
// control, a combo box included, the text is empty.
std::u16string CControls_dlg::BoxText(int control) const {
    if (const auto* edit = qobject_cast<const QLineEdit*>(Control(control))) {
        return ToU16(edit->text());
    }
    return {};
}

}  // namespace tazu
