/*
 * Builds the conversion window's controls from one table, lays them out, and carries text from the
 * original box through the engine to the converted box, the preview and the clipboard. The
 * constructor creates and connects the widgets; OnInitDialog must run afterwards to fill the lists
 * and bring back the stored choices. Handlers keep m_options in step with the controls, and
 * Convert refreshes the font and width values from their boxes before it runs the conversion.
 * RestoreOriginal goes the other way, from the converted box back to the original one.
 * Programmatic changes are kept apart from the user's by Qt signals that fire for user actions and
 * by the flags m_settingText and m_storesChoices.
 */
#include "ConversionPanel.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QTextOption>
#include <QValidator>
#include <cmath>
#include <new>
#include <optional>

#include "Clipboard.h"
#include "CompanionFontOffer.h"
#include "ControlIds.h"
#include "FontPreviewCombo.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "MessageBoxes.h"
#include "Presets.h"
#include "Profile.h"
#include "QtServices.h"
#include "ShownText.h"
#include "SizeComboBox.h"
#include "TargetPreviewArea.h"
#include "UserMessages.h"
#include "WarningLineWidget.h"

namespace tazu {

namespace {

// Profile values: the chosen face, the size box's text and the options as a settings word.
constexpr const char* kFaceValue = "font_face";
constexpr const char* kSizeValue = "font_size";
// OnInitDialog reads this with -1 as the default and takes a negative value as nothing stored, so
// 0 is still a usable settings word.
constexpr const char* kOptionsValue = "options_word";

// The profile value is text, so the splitter's binary state is written as base64 and decoded again
// at start.
constexpr const char* kSplitterValue = "panel_splitter";

// Each edit restarts the single-shot timer: keys typed 100 ms apart lead to one conversion, 150 ms
// after the last of them.
constexpr int kLiveConversionDelayMs = 150;
// The floor for both text boxes in pixels. ApplyTextFont raises the minimum above it when two
// lines of the chosen font need more.
constexpr int kTextBoxLeastHeight = 60;

// Shown when tazu::Convert throws std::bad_alloc. It promises an unchanged result, which holds
// because Convert writes to the converted box after that call has succeeded.
constexpr std::u16string_view kOutOfMemoryText =
    u"لا تكفي الذاكرة لإتمام هذا التحويل - لم يتغير النص المحول";

// Digits only, and no more than `max`: the width boxes hold only what a drawing can use.
// An empty box is allowed while typing and reads as 0.
class WidthValidator final : public QValidator {
  public:
    // The number box is passed as the parent, so Qt deletes the validator together with it.
    WidthValidator(int max, QObject* parent) : QValidator(parent), m_max(max) {}

    // Runs on every edit of the box. Returning Invalid makes the line edit refuse the keystroke,
    // so a number above the maximum never appears; with a maximum of 500, "50" can be typed but a
    // further "1" is refused.
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Intermediate;
        }
        // Nine digits give at most 999,999,999, which fits a 32-bit int, so the toInt below cannot
        // overflow.
        if (input.size() > 9) {
            return Invalid;
        }
        // Digits are compared with the ASCII range, so Arabic-Indic digits, signs and spaces are
        // refused.
        for (QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        // The value is compared, not the length: leading zeros pass, and "007" counts as 7.
        return input.toInt() <= m_max ? Acceptable : Invalid;
    }

  private:
    int m_max;
};

// Selects the widget that BuildControls creates for an item. The switch there has no default, so a
// new kind needs its own case; without one the widget pointer stays null and is dereferenced when
// its object name is set.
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

// One row of the table that BuildControls walks. A row has either an id, which gives its object
// name and its slot in m_controls, or a name, under which it goes into m_labels.
struct PanelItem {
    std::optional<ControlId> id;  // none: a label or group box, known by its name alone
    Kind kind;
    // Used by labels, groups, check boxes, radio buttons and push buttons; the other kinds leave
    // it empty and get their content later.
    const char16_t* text;
    const char* name;  // a control's is ControlName(id)
};

// clang-format off
constexpr PanelItem kItems[] = {
    {{}, Kind::Label, u"الخط", "fontLabel"},
    {ctl::FontBox, Kind::FontBox, u"", nullptr},
    {{}, Kind::Label, u"القياس", "sizeLabel"},
    {ctl::SizeBox, Kind::SizeBox, u"", nullptr},
    {{}, Kind::Label, u"إعدادت مسبقة", "presetLabel"},
    {ctl::PresetBox, Kind::PresetBox, u"", nullptr},
    {{}, Kind::Label, u"النص الأصلي", "originalLabel"},
    {ctl::OriginalText, Kind::Text, u"", nullptr},
    {{}, Kind::Label, u"النص المحول", "convertedLabel"},
    {ctl::WarningLine, Kind::Warning, u"", nullptr},
    {ctl::ConvertedText, Kind::Text, u"", nullptr},
    {ctl::ConvertButton, Kind::Button, u"تحويل", nullptr},
    {ctl::RestoreButton, Kind::Button, u"استرجاع النص", nullptr},
    {ctl::CopyButton, Kind::Button, u"نسخ", nullptr},
    {ctl::AutoConvert, Kind::Check, u"تحـويل تلقـائي", nullptr},
    {ctl::AutoCopy, Kind::Check, u"نسخ تلقـائي", nullptr},

    {{}, Kind::Group, u"خيارات الأرقام", "digitsGroup"},
    {ctl::ArabicDigits, Kind::Radio, u"أرقام عربية", nullptr},
    {ctl::EnglishDigits, Kind::Radio, u"أرقام إنجليزية", nullptr},
    {ctl::ContextDigits, Kind::Radio, u"بحسب السياق", nullptr},
    {{}, Kind::Group, u"المحاذاة", "justifyGroup"},
    {ctl::Justify, Kind::Check, u"يمين و يسار", nullptr},
    {ctl::JustifyWidth, Kind::Number, u"", nullptr},
    {{}, Kind::Label, u"نقطة", "justifyWidthLabel"},
    {{}, Kind::Label, u"يعادل رمز الجدولة", "tabWidthTitle"},
    {ctl::TabWidth, Kind::Number, u"", nullptr},
    {{}, Kind::Label, u"فراغا", "tabWidthLabel"},
    {{}, Kind::Group, u"اتجاه تضمين النص", "embeddingGroup"},
    {ctl::LogicalEmbedding, Kind::Radio, u"بحسب التضمين المقروء", nullptr},
    {ctl::VisualEmbedding, Kind::Radio, u"بحسب التضمين المرئي", nullptr},
    {ctl::IgnoreRightLeftOrder, Kind::Check, u"تجاهل ترتيب يمين و يسار", nullptr},
    {{}, Kind::Group, u"ترابط الأحرف و ترتيبها", "lettersGroup"},
    {ctl::ReverseLetters, Kind::Check, u"قلب ترتيب الحروف", nullptr},
    {ctl::ReverseWords, Kind::Check, u"قلب ترتيب الكلمات", nullptr},
    {ctl::BidiVisualOrder, Kind::Check, u"ترتيب مرئي كامل", nullptr},
    {ctl::PreserveSpaces, Kind::Check, u"حفظ ترتيب الفراغات", nullptr},
    {ctl::KeepJoinedLetters, Kind::Check, u"لا تستبدل الاحرف المترابطة", nullptr},
    {ctl::JoinFirstToPrevious, Kind::Check, u"الحرف الأول متصل مع سابقه", nullptr},
    {ctl::JoinLastToNext, Kind::Check, u"الحرف الأخير متصل مع لاحقه", nullptr},
    {{}, Kind::Group, u"الرموز و الأرقام", "symbolsGroup"},
    {ctl::KeepBracketDirection, Kind::Check, u"لا تقلب اتجاه الأقواس", nullptr},
    {ctl::IgnoreSymbolOrder, Kind::Check, u"تجاهل ترتيب الرموز", nullptr},
    {ctl::IgnoreDigitOrder, Kind::Check, u"تجاهل ترتيب الأرقام", nullptr},
    {{}, Kind::Group, u"تحويلات خاصة", "specialGroup"},
    {ctl::EscapeFor3dsMax, Kind::Check, u"ثري دي ستوديو ماكس", nullptr},
    {ctl::EscapeForAutoCad, Kind::Check, u"اوتوكاد و منتجات اوتو دَسك", nullptr},
    {ctl::PartialLetterReversal, Kind::Check, u"قلب جزئي للأحرف", nullptr},
    {ctl::EscapeLineFeed, Kind::Check, u"فاصل الأسطر في الرموز LF وحده", nullptr},
    {{}, Kind::Group, u"جدول يونيكود", "tableGroup"},
    {ctl::TableOnly, Kind::Check, u"التحويل باستخدام جدول يوني كود ", nullptr},
    {ctl::TableThenLayout, Kind::Check, u"تحويل يوني كود و من ثم تحويل تازو", nullptr},
    {ctl::LayoutThenTable, Kind::Check, u"تحويل تازو و من ثم تحويل يوني كود", nullptr},
    {ctl::SpacingHarakat, Kind::Check, u"الحركات بأشكالها المنفصلة", nullptr},
    {{}, Kind::Group, u"تحويلات سابقة", "historyGroup"},
    {ctl::RedoButton, Kind::Button, u"إعادة التحويل", nullptr},
    {ctl::AddButton, Kind::Button, u"إضافة التحويل", nullptr},
    {ctl::DeleteButton, Kind::Button, u"حذف التحويل", nullptr},
    {ctl::HistoryList, Kind::List, u"", nullptr},
};
// clang-format on

// The groups in PanelGroup order, by name.
constexpr const char* kGroupNames[] = {
    "digitsGroup",  "justifyGroup", "embeddingGroup", "lettersGroup",
    "symbolsGroup", "specialGroup", "tableGroup",     "historyGroup",
};

// Where Tab goes, from first to last. The five radio buttons are absent because BuildControls
// gives them focus by click alone, and the warning line is absent too. A new control that should
// be reached by Tab at a set place has to be added here.
constexpr ControlId kTabOrder[] = {
    ctl::OriginalText,
    ctl::ConvertedText,
    ctl::ConvertButton,
    ctl::RestoreButton,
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
    ctl::BidiVisualOrder,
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
    ctl::EscapeLineFeed,
    ctl::SpacingHarakat,
};

QString Text(const char16_t* text) {
    return ToQString(text);
}

}  // namespace

// The order of the calls matters: the layout looks widgets up by id and by name, and the tab order
// and the handlers need every control to exist. The profile's stored choices are not read here but
// in OnInitDialog.
ConversionPanel::ConversionPanel(Services services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setObjectName(QStringLiteral("conversionPanel"));
    setLayoutDirection(Qt::RightToLeft);
    BuildControls();
    BuildLayout();
    SetTabOrder();
    ConnectHandlers();
}

ConversionPanel::~ConversionPanel() {
    // The line layout goes first, before the controls.
    m_layoutStage = {};
    // The layout conversion was constructed on the script engine, so it is destroyed before the
    // engine, and the stage obtained from it is emptied before both.
    m_layoutConversion.reset();
    m_scriptEngine.reset();
}

// Creates one widget for each row of kItems and files it for later lookup. Boxes with an interface
// of their own are also kept in typed members, which BuildLayout and the handlers use without a
// cast.
void ConversionPanel::BuildControls() {
    // Button groups are exclusive by default, so choosing a radio button clears the others of its
    // own set and leaves the other set alone, whichever widget is their parent.
    auto* digits = new QButtonGroup(this);
    auto* embedding = new QButtonGroup(this);

    for (const PanelItem& item : kItems) {
        QWidget* widget = nullptr;
        const QString text = Text(item.text);
        switch (item.kind) {
            case Kind::Label:
                widget = new QLabel(text, this);
                break;
            case Kind::Group:
                widget = new QGroupBox(text, this);
                break;
            case Kind::Check:
                widget = new QCheckBox(text, this);
                break;
            case Kind::Radio: {
                auto* radio = new QRadioButton(text, this);
                // Focus by click keeps the radio buttons out of the Tab chain.
                radio->setFocusPolicy(Qt::ClickFocus);
                (item.id == ctl::LogicalEmbedding || item.id == ctl::VisualEmbedding ? embedding
                                                                                     : digits)
                    ->addButton(radio);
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
                // Tab moves on to the next control instead of inserting a tab character, so the
                // keyboard does not get stuck in a text box.
                edit->setTabChangesFocus(true);
                // With the bar always there, the width for wrapping stays the same when the text
                // grows past the box, and lines do not wrap anew at that moment.
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                // Right to left reading order, lines flush with the right edge.
                QTextOption option = edit->document()->defaultTextOption();
                option.setTextDirection(Qt::RightToLeft);
                // In right-to-left text Qt mirrors a plain AlignRight to the left edge;
                // AlignAbsolute stops that.
                option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                edit->document()->setDefaultTextOption(option);
                edit->setMinimumHeight(kTextBoxLeastHeight);
                edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                (item.id == ctl::OriginalText ? m_originalEdit : m_convertedEdit) = edit;
                widget = edit;
                break;
            }
            case Kind::Number: {
                auto* edit = new QLineEdit(this);
                // An item of this kind other than JustifyWidth is taken for the tab width, both
                // for the limit here and for the member below. A third number box would need its
                // own case in both places.
                edit->setValidator(new WidthValidator(
                    item.id == ctl::JustifyWidth ? kMaxJustifyWidth : kMaxTabWidth, edit));
                // Room for six digits and 12 pixels for frame and margins: with digits 7 pixels
                // wide the box is 7 * 6 + 12 = 54 pixels.
                edit->setFixedWidth(QFontMetrics(edit->font()).horizontalAdvance(u'0') * 6 + 12);
                (item.id == ctl::JustifyWidth ? m_justifyWidthEdit : m_tabWidthEdit) = edit;
                widget = edit;
                break;
            }
            case Kind::FontBox:
                widget = m_fontCombo = new FontPreviewCombo(this);
                m_fontCombo->setMinimumContentsLength(20);
                // The box is sized for 20 characters and an icon instead of its longest entry, so
                // a long face name in the list does not widen the whole top row.
                m_fontCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                break;
            case Kind::SizeBox:
                widget = m_sizeCombo = new SizeComboBox(this);
                break;
            case Kind::PresetBox:
                // A list to choose from, not a field to type into. With no preset chosen
                // it shows its placeholder: nothing at first, «مخصص» for settings that are
                // no preset's.
                m_presetCombo = new QComboBox(this);
                m_presetCombo->setEditable(false);
                m_presetCombo->setMinimumContentsLength(20);
                m_presetCombo->setSizeAdjustPolicy(
                    QComboBox::AdjustToMinimumContentsLengthWithIcon);
                widget = m_presetCombo;
                break;
            case Kind::List:
                widget = m_historyList = new QTableView(this);
                m_historyList->setMinimumHeight(90);
                m_historyList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                break;
            case Kind::Warning:
                widget = m_warningLine = new WarningLineWidget(this);
                break;
        }
        // Items with an id are found again through Control(id), the others through m_labels by
        // object name. The object name is set in both cases.
        if (item.id) {
            const std::string_view name = ControlName(*item.id);
            // A string_view carries its length separately and need not end in a null, so the size
            // is passed along with the pointer.
            widget->setObjectName(QString::fromLatin1(name.data(), qsizetype(name.size())));
            m_controls[static_cast<std::size_t>(*item.id)] = widget;
        } else {
            widget->setObjectName(QString::fromLatin1(item.name));
            m_labels.insert(widget->objectName(), widget);
        }
    }
    // Tooltips are set after the loop, since Control finds nothing before it. U+2066 and U+2069
    // isolate the codes as left-to-right pieces, so their backslash and plus sign keep their
    // places inside the Arabic sentence.
    Control(ctl::EscapeLineFeed)
        ->setToolTip(Text(u"تكتب الرموز كل فاصل أسطر \u2066\\U+000a\u2069 وحده بدل "
                          u"\u2066\\U+000d\\U+000a\u2069، كما يحتاج LibreCAD الذي يرسم ◊ مكان كل "
                          u"\u2066\\U+000d\u2069"));
    Control(ctl::SpacingHarakat)
        ->setToolTip(Text(u"يكتب جدول يونيكود الحركات بأشكالها المنفصلة بدل الحركات التي "
                          u"تركب على حروفها؛ البرامج التي تعرض الحرف تلو الحرف تفصل بها الكلمة"));
    Control(ctl::BidiVisualOrder)
        ->setToolTip(Text(u"يرتب السطر كله كما تعرضه البرامج التي تدعم العربية، ومنه الكلمات "
                          u"اللاتينية والأرقام والأقواس"));
    for (std::size_t i = 0; i < std::size(kGroupNames); ++i) {
        // The index follows PanelGroup, so kGroupNames and that enum must keep the same order. A
        // name that is not in m_labels leaves a null pointer, and BuildLayout would then build a
        // layout without a box.
        m_groups[i] = qobject_cast<QGroupBox*>(m_labels.value(QString::fromLatin1(kGroupNames[i])));
    }
    // The combo boxes and number boxes take the wheel only while they have the focus, so
    // the wheel scrolls the panel over them rather than changing a choice by accident.
    for (QWidget* wheelTaker : std::initializer_list<QWidget*>{
             m_fontCombo, m_sizeCombo, m_presetCombo, m_justifyWidthEdit, m_tabWidthEdit}) {
        // StrongFocus leaves out focus by wheel, which a combo box accepts by default. With that
        // policy the wheel would first give the box the focus, and eventFilter would then let the
        // event through.
        wheelTaker->setFocusPolicy(Qt::StrongFocus);
        wheelTaker->installEventFilter(this);
    }
}

// Right to left: the first widget of a row stands at the right. The text column takes the
// room to spare, its two text boxes share its height, and the history list takes the room
// under the option groups.
void ConversionPanel::BuildLayout() {
    const auto label = [this](const char* name) {
        return m_labels.value(QString::fromLatin1(name));
    };
    const auto vbox = [](QGroupBox* box) {
        auto* layout = new QVBoxLayout(box);
        layout->setSpacing(2);
        return layout;
    };
    // Stacks the given controls in a group box in the order listed and returns the layout for
    // further adjustment. Adding a control to the layout also moves it from the panel into the
    // group box.
    const auto checks = [&](PanelGroup which, std::initializer_list<ControlId> ids) {
        QBoxLayout* layout = vbox(group(which));
        for (ControlId id : ids) {
            layout->addWidget(Control(id));
        }
        return layout;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(label("fontLabel"));
    top->addWidget(m_fontCombo);
    top->addSpacing(12);
    top->addWidget(label("sizeLabel"));
    top->addWidget(m_sizeCombo);
    // The automatic actions beside the size, so the row of Convert and Copy stays one
    // line high and the text boxes keep its room.
    top->addSpacing(24);
    top->addWidget(Control(ctl::AutoConvert));
    top->addSpacing(12);
    top->addWidget(Control(ctl::AutoCopy));
    top->addStretch(1);
    top->addWidget(label("presetLabel"));
    top->addWidget(m_presetCombo);

    m_textColumn = new QVBoxLayout;
    m_textColumn->setSpacing(3);
    m_textColumn->addWidget(label("originalLabel"));
    m_textColumn->addWidget(m_originalEdit, 1);
    auto* convertedTitle = new QHBoxLayout;
    convertedTitle->addWidget(label("convertedLabel"), 0, Qt::AlignTop);
    convertedTitle->addWidget(m_warningLine, 1);
    m_textColumn->addLayout(convertedTitle);
    m_textColumn->addWidget(m_convertedEdit, 1);
    m_previewArea = new TargetPreviewArea(m_services.profile, this);
    // The preview has the same stretch as the two text boxes, so while it is visible it takes an
    // equal share of the spare height.
    m_textColumn->addWidget(m_previewArea->view(), 1);
    // The preview keeps to the lines the converted-text box shows.
    connect(m_convertedEdit->verticalScrollBar(), &QScrollBar::valueChanged, m_previewArea, [this] {
        // The cursor at the viewport's top left corner gives the first paragraph in view. A block
        // is a paragraph, not a screen row: one that wraps over three rows still counts as one
        // line of the result.
        m_previewArea->FollowResult(m_convertedEdit->cursorForPosition(QPoint(0, 0)).blockNumber());
    });
    m_convertButtonRow = new QHBoxLayout;
    m_convertButtonRow->addWidget(m_previewArea->shownBox());
    m_convertButtonRow->addWidget(m_previewArea->modelBox());
    m_convertButtonRow->addStretch(1);
    m_convertButtonRow->addWidget(Control(ctl::ConvertButton));
    m_convertButtonRow->addWidget(Control(ctl::RestoreButton));
    m_convertButtonRow->addWidget(Control(ctl::CopyButton));
    m_textColumn->addLayout(m_convertButtonRow);

    checks(PanelGroup::Digits, {ctl::ArabicDigits, ctl::EnglishDigits, ctl::ContextDigits});
    // Built by hand rather than with checks, because its number boxes stand in rows together with
    // their unit labels.
    auto* justifyGroup = new QVBoxLayout(group(PanelGroup::Justify));
    justifyGroup->setSpacing(2);
    justifyGroup->addWidget(Control(ctl::Justify));
    auto* justifyWidth = new QHBoxLayout;
    justifyWidth->addWidget(m_justifyWidthEdit);
    justifyWidth->addWidget(label("justifyWidthLabel"));
    justifyWidth->addStretch(1);
    justifyGroup->addLayout(justifyWidth);
    justifyGroup->addWidget(label("tabWidthTitle"));
    auto* tabWidth = new QHBoxLayout;
    tabWidth->addWidget(m_tabWidthEdit);
    tabWidth->addWidget(label("tabWidthLabel"));
    tabWidth->addStretch(1);
    justifyGroup->addLayout(tabWidth);
    checks(PanelGroup::Special, {ctl::EscapeFor3dsMax, ctl::EscapeForAutoCad,
                                 ctl::PartialLetterReversal, ctl::EscapeLineFeed});
    checks(PanelGroup::Table,
           {ctl::TableOnly, ctl::TableThenLayout, ctl::LayoutThenTable, ctl::SpacingHarakat});
    checks(PanelGroup::Symbols,
           {ctl::KeepBracketDirection, ctl::IgnoreSymbolOrder, ctl::IgnoreDigitOrder});
    checks(PanelGroup::Embedding,
           {ctl::LogicalEmbedding, ctl::VisualEmbedding, ctl::IgnoreRightLeftOrder});
    checks(PanelGroup::Letters,
           {ctl::ReverseLetters, ctl::ReverseWords, ctl::BidiVisualOrder, ctl::PreserveSpaces,
            ctl::KeepJoinedLetters, ctl::JoinFirstToPrevious, ctl::JoinLastToNext});
    // Three columns of about the same height, so that the option groups leave the height
    // to the text boxes: the order of letters and words; digits, symbols and widths; the
    // special and table conversions.
    auto* orderColumn = new QVBoxLayout;
    orderColumn->addWidget(group(PanelGroup::Embedding));
    orderColumn->addWidget(group(PanelGroup::Letters));
    orderColumn->addStretch(1);
    auto* digitsColumn = new QVBoxLayout;
    digitsColumn->addWidget(group(PanelGroup::Digits));
    digitsColumn->addWidget(group(PanelGroup::Symbols));
    digitsColumn->addWidget(group(PanelGroup::Justify));
    digitsColumn->addStretch(1);
    auto* specialColumn = new QVBoxLayout;
    specialColumn->addWidget(group(PanelGroup::Special));
    specialColumn->addWidget(group(PanelGroup::Table));
    specialColumn->addStretch(1);

    QBoxLayout* historyButtons =
        checks(PanelGroup::History, {ctl::RedoButton, ctl::AddButton, ctl::DeleteButton});
    // The spare height goes below the three buttons, so they stay together at the top when the
    // history pane is tall.
    historyButtons->addStretch(1);
    historyButtons->setContentsMargins(6, 2, 6, 2);

    // The text column takes the panel's whole height, so the text boxes keep two lines of
    // the chosen size at every size; beside it the option groups, and under them, below
    // the splitter, the history, which the user may drag up or down.
    auto* options = new QWidget(this);
    options->setObjectName(QStringLiteral("optionGroups"));
    auto* columns = new QHBoxLayout(options);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(orderColumn);
    columns->addLayout(digitsColumn);
    columns->addLayout(specialColumn);
    columns->addStretch(1);  // a wider window widens the history, not the groups

    auto* lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("historyPane"));
    auto* historyRow = new QHBoxLayout(lower);
    historyRow->setContentsMargins(0, 0, 0, 0);
    historyRow->addWidget(group(PanelGroup::History));
    historyRow->addWidget(m_historyList, 1);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("panelSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(4);
    m_splitter->addWidget(options);
    m_splitter->addWidget(lower);
    // The history pane may be dragged shut while the option groups may not. The setting is made by
    // index, so it has to follow the addWidget calls.
    m_splitter->setCollapsible(1, true);
    for (QWidget* pane : {options, lower}) {
        pane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // Height gained by the splitter goes to the history, whose factor is 1, while the option
    // groups keep theirs.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(4);
    grid->addLayout(top, 0, 0, 1, 2);
    grid->addLayout(m_textColumn, 1, 0);
    grid->addWidget(m_splitter, 1, 1);
    // Room beyond what each side needs goes to both alike: the text boxes widen, and so does
    // the history.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The row of text boxes and splitter takes the spare height; the top row with font, size and
    // presets keeps its own.
    grid->setRowStretch(1, 1);
}

// The result is null when BuildControls found no group box of that name, which groupLayout checks
// for.
QGroupBox* ConversionPanel::group(PanelGroup which) const {
    return m_groups[static_cast<std::size_t>(which)];
}

// Gives null when the group is absent, has no layout yet or has one that is not a box layout, so a
// caller has to test the result before adding to it.
QBoxLayout* ConversionPanel::groupLayout(PanelGroup which) const {
    QGroupBox* box = group(which);
    return box != nullptr ? qobject_cast<QBoxLayout*>(box->layout()) : nullptr;
}

// Until the user moves the splitter, the option groups keep the height they need and the
// history takes the rest.
void ConversionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Once the user has moved the splitter, or a stored position was restored, resizing no longer
    // sets the sizes here.
    if (m_userSplit || m_splitter->count() != 2) {
        return;
    }
    // The handle's height belongs to neither pane. With a height of 604, a handle of 4 and 380
    // needed above, total is 600 and the history gets 220.
    const int total = m_splitter->height() - m_splitter->handleWidth();
    const int upper = m_splitter->widget(0)->minimumSizeHint().height();
    // In a window too low for the option groups the difference would be negative; the history then
    // gets 0.
    m_splitter->setSizes({upper, std::max(0, total - upper)});
}

// Receives the events of the five boxes that BuildControls registered. A box that has the focus
// handles its wheel events as usual.
bool ConversionPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && !widget->hasFocus()) {
            event->ignore();
            return true;  // unhandled: it goes on to the scrolled area
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConversionPanel::SetTabOrder() {
    for (std::size_t i = 1; i < std::size(kTabOrder); ++i) {
        // Qt places the second widget directly after the first, so the pairs have to be linked
        // from first to last: a, b and then b, c gives a, b, c.
        setTabOrder(Control(kTabOrder[i - 1]), Control(kTabOrder[i]));
    }
}

// Connects to clicked and activated, which Qt emits for the user's actions and not for setChecked
// or setCurrentIndex. That lets ApplySettings, ShowPresetOf and OnInitDialog set controls without
// setting off these handlers.
void ConversionPanel::ConnectHandlers() {
    Control(ctl::RestoreButton)
        ->setToolTip(QStringLiteral("يعيد النص المحول إلى نص عربي عادي قابل للتحرير، حسب الخيارات "
                                    "الحالية"));
    for (const OptionControl& option : OptionControls()) {
        // A copy of the id is captured by value, since the handler runs long after the loop
        // variable is gone.
        const ControlId id = option.control;
        connect(Button(id), &QAbstractButton::clicked, this, [this, id] {
            // The panel passes itself, so that the option logic can read and tick its controls
            // while it updates m_options. The choice is stored afterwards, when m_options holds
            // the new state.
            HandleOptionClick(id, m_options, *this);
            StoreChoices();
        });
    }
    connect(Button(ctl::AutoCopy), &QAbstractButton::clicked, this, [this](bool ticked) {
        m_autoCopy = ticked;
        CopyResult();
    });
    connect(Button(ctl::AutoConvert), &QAbstractButton::clicked, this, [this](bool ticked) {
        m_options.autoConvert = ticked;
        // Ticking converts at once, so the result catches up with edits made while the option was
        // off.
        if (ticked) {
            Convert();
        }
    });
    connect(Button(ctl::ConvertButton), &QAbstractButton::clicked, this, [this] { Convert(); });
    connect(Button(ctl::RestoreButton), &QAbstractButton::clicked, this,
            [this] { RestoreOriginal(); });
    connect(Button(ctl::CopyButton), &QAbstractButton::clicked, this, [this] { CopyResult(); });
    connect(m_fontCombo, &QComboBox::activated, this, &ConversionPanel::OnFontOrSizeChange);
    connect(m_sizeCombo, &QComboBox::activated, this, &ConversionPanel::OnFontOrSizeChange);
    connect(m_sizeCombo, &SizeComboBox::selectionEntered, this, &ConversionPanel::OnSizeEntered);
    connect(m_presetCombo, &QComboBox::activated, this, &ConversionPanel::OnPresetChange);

    // Live conversion: a short pause after the last edit, so typing never waits for it.
    m_liveTimer.setSingleShot(true);
    m_liveTimer.setInterval(kLiveConversionDelayMs);
    connect(&m_liveTimer, &QTimer::timeout, this, [this] { Convert(); });
    connect(m_originalEdit, &QPlainTextEdit::textChanged, this, [this] {
        // SetOriginalText raises m_settingText while it fills the box. Without that test, text put
        // back by RestoreOriginal would start the timer and be converted again 150 ms later.
        if (m_options.autoConvert && !m_settingText) {
            m_liveTimer.start();
        }
    });
}

void ConversionPanel::SetOriginalText(const QString& text) {
    // setPlainText emits textChanged before it returns, so the flag needs to be up for just this
    // one call.
    m_settingText = true;
    m_originalEdit->setPlainText(text);
    m_settingText = false;
}

// Second half of the set-up, run after the constructor. Lists are filled before stored choices are
// looked up in them, defaults are applied before stored values replace them, and storing is
// switched on last.
void ConversionPanel::OnInitDialog() {
    if (m_services.fonts != nullptr) {
        m_companionFontOffer = new CompanionFontOffer(*this, *m_services.fonts);
    }
    // A stage that is already set is kept. Without font services neither the layout conversion nor
    // the companion font offer is created, and the later uses of both test for that.
    if (!m_layoutStage && m_services.fonts != nullptr) {
        m_scriptEngine = std::make_unique<HarfBuzzScriptEngine>();
        m_layoutConversion = std::make_unique<LayoutConversion>(*m_services.fonts, *m_scriptEngine);
        m_layoutStage = m_layoutConversion->Stage();
    }
    // The panel and the static controls on the light grey; text boxes and the list keep
    // the window colour.
    setAutoFillBackground(true);
    // Changes the Window role in a copy of the palette; text boxes and item views paint their
    // background with the Base role, so they are not touched.
    QPalette panelPalette = palette();
    panelPalette.setColor(QPalette::Window, QColor::fromRgb(kPanelBackground));
    setPalette(panelPalette);

    // The combo box gets its font services and preview settings before FillFontList, and the list
    // is filled before SelectStartFace searches it.
    m_fontCombo->SetFontServices(m_services.fonts);
    m_fontCombo->SetSampleText(QStringLiteral("سولاريم"));
    m_fontCombo->SetFontHeight(25);
    m_fontCombo->SetPreviewStyle(PreviewStyle::SampleThenFace);
    m_fontCombo->FillFontList();
    SelectStartFace();

    FillSizeList();
    if (m_services.profile != nullptr) {
        // Read after FillSizeList, which empties the box; in the other order the stored size would
        // be wiped out.
        const QString size = ToQString(m_services.profile->ReadString(kSizeValue, u""));
        if (!size.isEmpty()) {
            m_sizeCombo->setEditText(size);
        }
    }
    SetUpHistoryList();

    // The free function is named with its namespace because the member of the same name hides it.
    // The member would also select a preset, and the preset list is still empty at this point.
    tazu::ApplySettings(Presets()[kFirstRunPreset].word, m_options, *this);
    SetTicked(ctl::AutoConvert, true);
    ApplyTextFont();
    if (m_options.autoConvert) {
        Convert();
    }
    m_justifyWidthEdit->setText(QString::number(0));
    m_tabWidthEdit->setText(QString::number(8));
    FillPresets();
    if (m_services.profile != nullptr) {
        // The stored word comes after the first-run preset and replaces its settings. When none is
        // stored, -1 comes back and the first-run settings stay.
        const int word = m_services.profile->ReadInt(kOptionsValue, -1);
        if (word >= 0) {
            // This is the member, which also selects the matching preset, so it has to follow
            // FillPresets. Its StoreChoices call does nothing yet, because m_storesChoices is
            // still false.
            ApplySettings(static_cast<SettingsWord>(word));
        }
    }
    if (m_services.profile != nullptr) {
        const QByteArray state = QByteArray::fromBase64(
            ToQString(m_services.profile->ReadString(kSplitterValue, u"")).toLatin1());
        // restoreState returns false for data it does not recognise; the split then stays
        // automatic, as if nothing had been stored.
        if (!state.isEmpty() && m_splitter->restoreState(state)) {
            m_userSplit = true;
        }
    }
    // Connected after the stored position has been restored. Qt emits splitterMoved when a handle
    // is moved, not for the setSizes call in resizeEvent, so the automatic split is not taken for
    // the user's.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        m_userSplit = true;
        if (m_services.profile != nullptr) {
            m_services.profile->WriteString(
                kSplitterValue, ToU16(QString::fromLatin1(m_splitter->saveState().toBase64())));
        }
    });
    // From here on changes reach the profile. Earlier, StoreChoices would have overwritten the
    // stored values with a half-restored state.
    m_storesChoices = true;
    // Runs last, so the callback finds the panel filled and its choices in place.
    if (m_openStartupList) {
        m_openStartupList();
    }
}

// The face chosen last time, else the machine's Arabic sans-serif face (the converter's
// default too), else the first of the list.
void ConversionPanel::SelectStartFace() {
    std::vector<std::u16string> wanted;
    if (m_services.profile != nullptr) {
        wanted.push_back(m_services.profile->ReadString(kFaceValue, u""));
    }
    if (m_services.fonts != nullptr) {
        if (std::optional<std::u16string> face = m_services.fonts->DefaultArabicFamily()) {
            wanted.push_back(*face);
        }
    }
    for (const std::u16string& face : wanted) {
        // A stored face that is no longer installed is not found and gives -1, like an empty one,
        // so the next candidate is tried. When none is found the combo box keeps the selection it
        // had after filling.
        const int index = face.empty() ? -1 : m_fontCombo->findText(ToQString(face));
        if (index >= 0) {
            m_fontCombo->setCurrentIndex(index);
            return;
        }
    }
}

// Writes face, size and options together, whichever of them changed. It does nothing without a
// profile or before the end of OnInitDialog.
void ConversionPanel::StoreChoices() {
    if (!m_storesChoices || m_services.profile == nullptr) {
        return;
    }
    Profile& profile = *m_services.profile;
    // With no face selected an empty string is stored, which SelectStartFace passes over at the
    // next start.
    profile.WriteString(kFaceValue, m_fontCombo->currentIndex() >= 0
                                        ? ToU16(m_fontCombo->currentText())
                                        : std::u16string());
    // The box's text is stored rather than a list index, so a typed size such as 37, which is not
    // in the list, comes back too.
    profile.WriteString(kSizeValue, ToU16(m_sizeCombo->currentText()));
    profile.WriteInt(kOptionsValue, static_cast<int>(ToSettingsWord(m_options)));
}

void ConversionPanel::FillSizeList() {
    // Offers 10, 15 and so on up to 65; 70 is the excluded bound.
    for (int size = 10; size < 70; size += 5) {
        m_sizeCombo->addItem(QString::number(size));
    }
    // Qt selects the first item added to an empty combo box, so the selection is taken back. The
    // box then starts empty, and GetFontSize decides what an empty box means.
    m_sizeCombo->setCurrentIndex(-1);
    m_sizeCombo->setEditText(QString());
}

QStringList ConversionPanel::HistoryColumnTitles() {
    return {QStringLiteral("النص"), QStringLiteral("الخط"), QStringLiteral("القياس"),
            QStringLiteral("المحاذاة"), QStringLiteral("الجدولة")};
}

// One width in pixels for each title in HistoryColumnTitles, in the same order; the two lists and
// the column count in SetUpHistoryList have to change together.
QList<int> ConversionPanel::HistoryColumnWidths() {
    return {340, 155, 70, 70, 80};
}

void ConversionPanel::SetUpHistoryList() {
    m_historyList->setShowGrid(true);
    m_historyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_historyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_historyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyList->verticalHeader()->hide();
    m_historyList->horizontalHeader()->setSectionsMovable(true);
    m_historyList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_historyList->horizontalHeader()->setHighlightSections(false);
    // An empty model with five columns gives the list its headings until SetHistoryModel receives
    // another model. The panel owns this one as its parent.
    m_historyColumns = new QStandardItemModel(0, 5, this);
    m_historyColumns->setHorizontalHeaderLabels(HistoryColumnTitles());
    SetHistoryModel(m_historyColumns);
}

// A history model should be set through this function, because the widths belong to header
// sections that exist once the model is set. The view does not take ownership, so the model has to
// outlive its use here.
void ConversionPanel::SetHistoryModel(QAbstractItemModel* model) {
    m_historyList->setModel(model);
    const QList<int> widths = HistoryColumnWidths();
    for (int column = 0; column < widths.size(); ++column) {
        m_historyList->setColumnWidth(column, widths[column]);
    }
}

void ConversionPanel::FillPresets() {
    for (std::size_t i = 0; i < Presets().size(); ++i) {
        const Preset& preset = Presets()[i];
        // Items are added in the order of Presets(), so an item's index is its preset's index;
        // ShowPresetOf relies on that. The settings word travels as item data, from which
        // OnPresetChange reads it.
        m_presetCombo->addItem(ToQString(preset.name), QVariant::fromValue(preset.word));
        m_presetCombo->setItemData(int(i), ToQString(PresetUses()[i]), Qt::ToolTipRole);
    }
    // The options' own preset: on a first run, the one the panel starts with.
    ShowPresetOf(ToSettingsWord(m_options));
}

// Selects the preset that has exactly these settings, or none. The index is set from code, so
// activated is not emitted and OnPresetChange does not apply the settings a second time.
void ConversionPanel::ShowPresetOf(SettingsWord word) {
    const std::optional<std::size_t> preset = PresetOfWord(word);
    m_presetCombo->setPlaceholderText(preset ? QString() : Text(kCustomSettingsName));
    m_presetCombo->setCurrentIndex(preset ? static_cast<int>(*preset) : -1);
}

// Reading can also write: when the reading asks for it, the size used is put into the box, so the
// user sees what the conversion works with.
int ConversionPanel::GetFontSize() {
    const FontSizeReading reading = tazu::GetFontSize(ToU16(m_sizeCombo->currentText()));
    if (reading.writeDefault) {
        m_sizeCombo->setEditText(QString::number(reading.size));
    }
    return reading.size;
}

void ConversionPanel::ApplyTextFont() {
    // An index of -1 means no face is chosen; the combo box's text is then not taken for a face
    // name.
    const QString face = m_fontCombo->currentIndex() >= 0 ? m_fontCombo->currentText() : QString();
    const int size = GetFontSize();
    bool made = false;
    // The conversion reads the size from its box; the boxes only show the face legibly.
    const QFont font = FontPreviewCombo::LegibleFont(m_services.fonts, face, size, &made);
    // When no font could be made, both boxes keep their present font, margin and minimum height.
    if (!made) {
        return;
    }
    const int em = font.pixelSize();
    // A quarter of the em, but at least 4 pixels: an em of 40 gives 10, an em of 12 gives 4
    // instead of 3.
    const int margin = std::max(4, em / 4);
    // Two lines of the face at this size, whatever the size: the boxes take the room from
    // the history below the splitter, never the other way round.
    const int twoLines =
        static_cast<int>(std::ceil(2 * QFontMetricsF(font).lineSpacing())) + 2 * margin + 2;
    for (QPlainTextEdit* edit : {m_originalEdit, m_convertedEdit}) {
        edit->setFont(font);
        // Room at the edges for glyphs that reach beyond their advance (the first letter of
        // a right-to-left line, swashes).
        edit->document()->setDocumentMargin(margin);
        // With an em of 40 and a line spacing of 47.3, twoLines is 95 + 20 + 2 = 117; a frame of 1
        // pixel makes the minimum 119, well above the floor of 60.
        edit->setMinimumHeight(std::max(kTextBoxLeastHeight, twoLines + 2 * edit->frameWidth()));
        edit->viewport()->update();
    }
}

// Reads the boxes, runs the engine and distributes the result. The timer, the convert button,
// Enter and the font, size and preset handlers all end up here, so it must cope with empty text
// and unset services.
void ConversionPanel::Convert() {
    m_liveTimer.stop();  // this conversion reads the text as it is now
    // Cleared before the test for empty text, so a warning about earlier text does not stay
    // behind; the converted text itself is left as it was.
    m_warningLine->clear();
    QString input = m_originalEdit->toPlainText();
    if (input.isEmpty()) {
        return;
    }
    // toPlainText separates lines with a single LF while the engine takes CR LF, so "a\nb" with 3
    // characters is passed on with 4.
    input.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    // The values that are read from their boxes whenever a conversion starts.
    if (m_options.conversionMode != ConversionMode::TableOnly) {
        // In table-only mode these fields are skipped and keep the values of the last conversion
        // that read them.
        m_options.fontFace =
            m_fontCombo->currentIndex() >= 0 ? ToU16(m_fontCombo->currentText()) : std::u16string();
        m_options.fontSize = GetFontSize();
        m_options.tabWidth = ReadBoxNumber(ToU16(m_tabWidthEdit->text()));
        // While justification is off the width in m_options keeps its former value, and the number
        // in the box waits until the option is ticked.
        if (m_options.justify) {
            m_options.justifyWidth = ReadBoxNumber(ToU16(m_justifyWidthEdit->text()));
        }
    }
    ConversionResult result;
    try {
        result = tazu::Convert(ToU16(input), m_options, m_layoutStage);
    } catch (const std::bad_alloc&) {
        // The boxes and the history stay as they are; the window goes on.
        ShowMessage(ToQString(kOutOfMemoryText));
        return;
    }
    // A conversion that did not run leaves the result box, the preview and the restore state as
    // they were.
    if (!result.ran) {
        return;
    }
    // Errors are each shown as a message; the full list then goes to WarningLine, which composes
    // the text for the line above the result.
    for (const Message& message : result.messages) {
        if (message.kind == MessageKind::Error) {
            ShowMessage(ToQString(UserMessageText(message.text)));
        }
    }
    m_warningLine->setText(ToQString(WarningLine(result.messages)));
    // The offer is limited to modes that use the layout conversion, and it is made for the face
    // that was just converted with.
    if (m_companionFontOffer != nullptr && UsesLayout(m_options.conversionMode)) {
        m_warningLine->setOffer(m_companionFontOffer->OfferFor(m_options.fontFace));
    }
    ShowConvertedText(result.text);
    ShowPreview(ToU16(input), result.text);
    // The text is read back from the box instead of taken from result.text. RestoreOriginal reads
    // the box in the same way, so it passes the identical string as long as the user has not
    // edited the result.
    m_restore.NoteConversion(ConvertedText());
    // This has to follow ShowConvertedText, because CopyResult takes its text from the box.
    if (m_autoCopy) {
        CopyResult();
    }
}

void ConversionPanel::RestoreOriginal() {
    m_warningLine->clear();
    const std::u16string converted = ConvertedText();
    // The chosen font reads the Private Use characters a companion font wrote.
    std::shared_ptr<const Font> font;
    // The face is the one recorded in m_options by a conversion. Without it, or without font
    // services, the restore command receives a null font.
    if (m_services.fonts != nullptr && !m_options.fontFace.empty()) {
        font =
            m_services.fonts->MakeFont(m_options.fontFace, GetFontSize(), FontQuality::Antialiased)
                .font;
    }
    const RestoreCommand::Outcome outcome =
        m_restore.Restore(converted, EngineText(m_originalEdit), m_options, font.get());
    // Set before the test below, so the messages are seen even when nothing could be restored.
    m_warningLine->setText(ToQString(WarningLine(outcome.messages)));
    if (!outcome.ran) {
        return;
    }
    // The box is rewritten only when its text differs, since setting the text again would lose the
    // cursor and the scroll position.
    if (outcome.converted != converted) {
        ShowConvertedText(outcome.converted);
    }
    // SetOriginalText keeps the live conversion from starting, so the restored text does not at
    // once replace the result it came from.
    SetOriginalText(ShownText(outcome.original));
}

// A box's text with CR LF line breaks, as the engine takes it, and back.
std::u16string ConversionPanel::EngineText(const QPlainTextEdit* edit) {
    QString text = edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToU16(text);
}

QString ConversionPanel::ShownText(std::u16string_view text) {
    QString shown = ToQString(text);
    // Pairs of CR LF become one LF; a CR that stands alone is left in the text.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// A result without right-to-left letters (escapes, Latin text) reads left to right; a
// right-to-left result keeps the box's right-to-left order. An escaped result is shown in
// lines of the box's own (ShownEscapedText), never as one paragraph, which would take the
// box seconds to lay out.
void ConversionPanel::ShowConvertedText(std::u16string_view text) {
    // The flag records how the text was put into the box. ConvertedText and CopiedText use it to
    // read the box correctly, so it has to change together with the box's content.
    m_shownEscaped = IsEscapedText(text);
    const QString shown = m_shownEscaped ? ToQString(ShownEscapedText(text)) : ShownText(text);
    // isRightToLeft goes by the first letter with a strong direction. An empty result counts as
    // right to left, so the empty box keeps its usual side.
    const bool rightToLeft = !m_shownEscaped && (shown.isEmpty() || shown.isRightToLeft());
    // Emptied first: a new text option would lay the old text out again.
    m_convertedEdit->clear();
    QTextOption option = m_convertedEdit->document()->defaultTextOption();
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    // Escapes can form long runs without a space, so they may break at any character; other text
    // breaks between words where it can.
    option.setWrapMode(m_shownEscaped ? QTextOption::WrapAnywhere
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The option is set while the document is empty, so the new text is laid out once, already
    // with its final direction and wrapping.
    m_convertedEdit->document()->setDefaultTextOption(option);
    m_convertedEdit->setPlainText(shown);
}

std::u16string ConversionPanel::ConvertedText() const {
    if (m_shownEscaped) {
        // Shown escapes carry line breaks that ShownEscapedText added for display;
        // EscapedTextFromShown turns the shown form back into the result.
        return EscapedTextFromShown(ToU16(m_convertedEdit->toPlainText()));
    }
    return EngineText(m_convertedEdit);
}

// Differs from ConvertedText for plain results: line breaks stay as LF, as the box gives them.
// Escaped results are copied in their true form, without the breaks made for display.
std::u16string ConversionPanel::CopiedText() const {
    if (m_shownEscaped) {
        return ConvertedText();
    }
    return ToU16(m_convertedEdit->toPlainText());
}

// The layout conversion's own font, or for the table conversion the font box's face at the
// size box's size: what the target draws the result in.
void ConversionPanel::ShowPreview(std::u16string_view original, std::u16string_view converted) {
    std::shared_ptr<const Font> font;
    if (UsesLayout(m_options.conversionMode) && m_layoutConversion) {
        font = m_layoutConversion->CurrentFont();
    }
    if (!font && m_services.fonts != nullptr && m_fontCombo->currentIndex() >= 0) {
        const std::u16string face = ToU16(m_fontCombo->currentText());
        const int size = GetFontSize();
        // The font is kept between previews and made again when the face or the height differs, or
        // when the last attempt gave none.
        if (!m_tableFont || m_tableFont->Face() != face || m_tableFont->CellHeight() != size) {
            m_tableFont = m_services.fonts->MakeFont(face, size, FontQuality::Antialiased).font;
        }
        font = m_tableFont;
    }
    // The font may still be null here, when no face is selected or none could be made.
    m_previewArea->ShowConversion(original, converted, m_options, std::move(font));
}

void ConversionPanel::CopyResult() {
    if (m_services.clipboard == nullptr) {
        return;
    }
    // An empty optional means the copy succeeded; otherwise it holds the message to show.
    const std::optional<std::u16string> failure =
        tazu::CopyResult(CopiedText(), *m_services.clipboard);
    if (failure) {
        ShowMessage(ToQString(UserMessageText(*failure)));
    }
}

// Applies a settings word to the options and their controls, selects its preset and stores it. It
// does not convert, which is left to the caller: OnPresetChange does so when automatic conversion
// is on.
void ConversionPanel::ApplySettings(SettingsWord word) {
    tazu::ApplySettings(word, m_options, *this);
    ShowPresetOf(word);
    StoreChoices();
}

void ConversionPanel::ReloadFontList(const QString& face) {
    // Filling comes first, since a newly installed face cannot be found in the old list. If the
    // face is not found, the selection left by the filling is used.
    m_fontCombo->FillFontList();
    const int index = m_fontCombo->findText(face);
    if (index >= 0) {
        m_fontCombo->setCurrentIndex(index);
    }
    // Called directly because setCurrentIndex does not emit activated, which normally leads there.
    OnFontOrSizeChange();
}

void ConversionPanel::OnFontOrSizeChange() {
    // Comes before StoreChoices because it may write the default size into the box, and that is
    // then the size stored.
    ApplyTextFont();
    StoreChoices();
    if (m_options.autoConvert) {
        Convert();
    }
}

// Enter in the size box: the typed size takes effect and the text is converted, once.
void ConversionPanel::OnSizeEntered() {
    ApplyTextFont();
    StoreChoices();
    // Converts whether or not automatic conversion is on, unlike a choice from the list, because
    // Enter is an explicit request.
    Convert();
}

void ConversionPanel::OnPresetChange() {
    const int index = m_presetCombo->currentIndex();
    if (index < 0) {
        return;
    }
    // The word comes from the item's data, placed there by FillPresets, so the preset's name plays
    // no part in the choice.
    ApplySettings(m_presetCombo->itemData(index).value<SettingsWord>());
    if (m_options.autoConvert) {
        Convert();
    }
}

void ConversionPanel::ShowMessage(const QString& text) {
    // A handler set for messages takes the place of the message box.
    if (m_showMessage) {
        m_showMessage(text);
        return;
    }
    ShowWarningBox(this, text);
}

void ConversionPanel::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took itself presses the focused push button, else Convert. The
    // size box keeps its Enter and converts after taking the typed size.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, so that one is masked out. Enter
    // with Shift, Ctrl or Alt goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The cast gives null when the focus is on something other than a push button, such as a
        // check box, and Convert is then pressed.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QAbstractButton* button =
            focused != nullptr && isAncestorOf(focused) ? focused : Button(ctl::ConvertButton);
        if (button->isEnabled()) {
            button->click();
        }
        return;
    }
    QWidget::keyPressEvent(event);  // Escape: nothing
}

// Gives null for controls that are not buttons, such as the text boxes. IsTicked and SetTicked
// test for that; the connections in ConnectHandlers rely on ids that are buttons.
QAbstractButton* ConversionPanel::Button(ControlId id) const {
    return qobject_cast<QAbstractButton*>(Control(id));
}

bool ConversionPanel::IsTicked(ControlId control) const {
    const QAbstractButton* button = Button(control);
    return button != nullptr && button->isChecked();
}

void ConversionPanel::SetTicked(ControlId control, bool ticked) {
    if (QAbstractButton* button = Button(control)) {
        // Qt does not let the checked button of an exclusive group be unchecked, so a radio button
        // is changed by ticking another of its set, not by passing false here.
        button->setChecked(ticked);
    }
}

// Serves the number boxes, which are the line edits filed under an id; for other controls the text
// is empty.
std::u16string ConversionPanel::BoxText(ControlId control) const {
    if (const auto* edit = qobject_cast<const QLineEdit*>(Control(control))) {
        return ToU16(edit->text());
    }
    return {};
}

}  // namespace tazu
