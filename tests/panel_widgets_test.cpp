// The conversion panel driven for real: children found by name, clicked and typed into.
#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <new>

#include "Clipboard.h"
#include "CompanionFontOffer.h"
#include "ControlIds.h"
#include "ConversionPanel.h"
#include "FontPreviewCombo.h"
#include "FontServices.h"
#include "FontconfigFontServices.h"
#include "LayoutConversion.h"
#include "MessageBoxes.h"
#include "Presets.h"
#include "QtServices.h"
#include "SettingsWord.h"
#include "SizeComboBox.h"
#include "WarningLineWidget.h"

namespace tazu {

// Test messages name a control by its object name.
std::ostream& operator<<(std::ostream& out, ControlId id) {
    return out << ControlName(id);
}

namespace {

class FakeClipboard final : public Clipboard {
  public:
    Status SetText(std::u16string_view text) override {
        texts.push_back(ToQString(text));
        return Status::Done;
    }
    QStringList texts;
};

FontServices& SystemFonts() {
    static std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    return *fonts;
}

// The option boxes and radios of the panel.
const ControlId kOptionButtons[] = {
    ctl::EnglishDigits,
    ctl::ContextDigits,
    ctl::ArabicDigits,
    ctl::AutoCopy,
    ctl::AutoConvert,
    ctl::EscapeFor3dsMax,
    ctl::ReverseLetters,
    ctl::ReverseWords,
    ctl::BidiVisualOrder,
    ctl::Justify,
    ctl::PreserveSpaces,
    ctl::KeepJoinedLetters,
    ctl::LogicalEmbedding,
    ctl::VisualEmbedding,
    ctl::JoinFirstToPrevious,
    ctl::JoinLastToNext,
    ctl::IgnoreRightLeftOrder,
    ctl::KeepBracketDirection,
    ctl::IgnoreSymbolOrder,
    ctl::IgnoreDigitOrder,
    ctl::TableOnly,
    ctl::TableThenLayout,
    ctl::EscapeForAutoCad,
    ctl::LayoutThenTable,
    ctl::PartialLetterReversal,
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        panel = new ConversionPanel({&SystemFonts(), &clipboard}, window.get());
        panel->SetMessageSink([this](const QString& text) { messages.append(text); });
        panel->SetLayoutStage([this](std::u16string_view input, const ConversionOptions& o,
                                     std::u16string& output, Messages&) {
            ++layouts;
            lastLayout = o;
            lastInput = input;
            output = u"[" + std::u16string(input) + u"]";
        });
        panel->OnInitDialog();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window->resize(panel->sizeHint());
        panel->show();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        layouts = 0;
    }
    // The window goes first: closing it moves the focus, which may convert, and the layout
    // stage writes into the members below.
    void TearDown() override { window.reset(); }

    template <class T = QWidget>
    T* Find(const char* name) {
        T* child = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QAbstractButton* Button(ControlId id) {
        return qobject_cast<QAbstractButton*>(panel->Control(id));
    }
    void Click(ControlId id) {
        QAbstractButton* button = Button(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 6, 6));
    }
    void TypeOriginal(const QString& text) {
        QPlainTextEdit* edit = Find<QPlainTextEdit>("originalText");
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    QString Converted() { return Find<QPlainTextEdit>("convertedText")->toPlainText(); }
    std::set<ControlId> Ticked() {
        std::set<ControlId> ticked;
        for (ControlId id : kOptionButtons) {
            if (Button(id)->isChecked()) {
                ticked.insert(id);
            }
        }
        return ticked;
    }

    FakeClipboard clipboard;
    std::unique_ptr<QWidget> window;
    ConversionPanel* panel = nullptr;
    QStringList messages;
    int layouts = 0;
    ConversionOptions lastLayout;
    std::u16string lastInput;
};

TEST_F(PanelTest, StateRightAfterStart) {
    auto* size = Find<QComboBox>("sizeBox");
    EXPECT_EQ(size->currentText(), "30");
    ASSERT_EQ(size->count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(size->itemText(i), QString::number(10 + 5 * i));
    }

    auto* font = Find<FontPreviewCombo>("fontBox");
    const std::vector<FontFamily> families = SystemFonts().ArabicFamilies();
    ASSERT_FALSE(families.empty());
    ASSERT_EQ(font->count(), static_cast<int>(families.size()));
    // The face fontconfig gives for Arabic sans-serif text, as the converter takes it.
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"),
                                             QStringLiteral("sans-serif:lang=ar")});
    ASSERT_TRUE(match.waitForFinished(30000));
    const QString fontconfigFace = QString::fromUtf8(match.readAllStandardOutput());
    ASSERT_GE(font->findText(fontconfigFace), 0) << fontconfigFace.toStdString();
    EXPECT_EQ(font->currentText(), fontconfigFace);
    EXPECT_EQ(font->itemHeight(0), 29);
    EXPECT_EQ(font->sampleText(), QStringLiteral("سولاريم"));
    EXPECT_GT(font->maxSampleWidth(), 0);
    EXPECT_NE(font->PreviewFont(font->itemText(0)), nullptr);

    EXPECT_EQ(Find<QLineEdit>("justifyWidth")->text(), "0");
    EXPECT_EQ(Find<QLineEdit>("tabWidth")->text(), "8");
    // A first run starts with the preset for programs that draw strictly left to right.
    EXPECT_EQ(Ticked(),
              (std::set<ControlId>{ctl::ContextDigits, ctl::LogicalEmbedding, ctl::AutoConvert,
                                   ctl::PreserveSpaces, ctl::ReverseWords, ctl::BidiVisualOrder}));
    EXPECT_EQ(ToSettingsWord(panel->options()), Presets()[*FindPreset("flash")].word);

    auto* presets = Find<QComboBox>("presetBox");
    ASSERT_EQ(presets->count(), 7);
    EXPECT_EQ(presets->itemText(2), "3DS Max");
    EXPECT_EQ(presets->currentText(), QStringLiteral("فلاش"));
    // Each preset says what it is for.
    for (int i = 0; i < presets->count(); ++i) {
        EXPECT_FALSE(presets->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << i;
    }
    EXPECT_TRUE(presets->itemData(1, Qt::ToolTipRole).toString().contains("Blender"));

    auto* list = Find<QTableView>("historyList");
    ASSERT_EQ(list->model()->columnCount(), 5);
    const QStringList titles{"النص", "الخط", "القياس", "المحاذاة", "الجدولة"};
    const int widths[] = {340, 155, 70, 70, 80};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }
    EXPECT_TRUE(list->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    // The text boxes use the first face at size 30.
    const QFont textFont = Find<QPlainTextEdit>("originalText")->font();
    EXPECT_TRUE(textFont.families().contains(font->currentText()));

    // Every control carries its number, and the static controls sit on the light grey.
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const auto id = static_cast<ControlId>(i);
        ASSERT_NE(panel->Control(id), nullptr) << id;
        EXPECT_EQ(panel->Control(id)->objectName().toStdString(), ControlName(id));
    }
    EXPECT_EQ(Button(ctl::Justify)->palette().color(QPalette::Window), QColor(249, 249, 249));
    EXPECT_NE(Find<QPlainTextEdit>("originalText")->palette().color(QPalette::Base),
              QColor(249, 249, 249));
}

TEST_F(PanelTest, ConvertButtonAndEnterConvert) {
    TypeOriginal("ab");
    QTest::keyClick(panel->originalEdit(), Qt::Key_Return);  // a new line, no conversion
    QTest::keyClicks(panel->originalEdit(), "cd");
    EXPECT_EQ(layouts, 0);
    QTest::mouseClick(Find<QAbstractButton>("convertButton"), Qt::LeftButton);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(lastInput, u"ab\r\ncd");  // the engine gets CR LF line breaks
    EXPECT_EQ(Converted(), "[ab\ncd]");

    auto* width = Find<QLineEdit>("justifyWidth");
    width->setFocus();
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(layouts, 2);

    // Escape and Enter never close the panel.
    QTest::keyClick(width, Qt::Key_Escape);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(window->isVisible());
}

TEST(PanelLayout, ConvertsWithTheRealLayoutConversion) {
    FakeClipboard clipboard;
    QWidget window;
    auto* panel = new ConversionPanel({&SystemFonts(), &clipboard}, &window);
    QStringList messages;
    panel->SetMessageSink([&](const QString& text) { messages.append(text); });
    panel->OnInitDialog();
    auto* font = panel->fontCombo();
    const int noto = font->findText(QStringLiteral("Noto Sans Arabic"));
    ASSERT_GE(noto, 0);
    font->setCurrentIndex(noto);
    panel->originalEdit()->setPlainText(QStringLiteral("لا"));
    panel->Convert();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(panel->convertedEdit()->toPlainText().isEmpty());

    // Without a face the layout conversion says so and yields nothing.
    font->setCurrentIndex(-1);
    panel->Convert();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], ToQString(kNoFaceMessage));
    EXPECT_TRUE(panel->convertedEdit()->toPlainText().isEmpty());
}

TEST_F(PanelTest, EmptyOriginalTextConvertsNothing) {
    panel->convertedEdit()->setPlainText("kept");
    panel->warningLine()->setText("old warning");
    QTest::mouseClick(Find<QAbstractButton>("convertButton"), Qt::LeftButton);
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(Converted(), "kept");
    EXPECT_TRUE(panel->warningLine()->text().isEmpty());
}

TEST_F(PanelTest, WithoutLayoutStageTheLayoutModesReportAndTableOnlyWorks) {
    panel->SetLayoutStage({});
    panel->originalEdit()->setPlainText(QStringLiteral("لا"));
    QTest::mouseClick(Find<QAbstractButton>("convertButton"), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(Converted().isEmpty());

    Click(ctl::TableOnly);  // converts at once: automatic conversion is on
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Converted(), QString(QChar(0xFEFB)));
}

TEST_F(PanelTest, PresetTicksExactlyItsOptionsAndConvertsOnce) {
    TypeOriginal("x");
    Click(ctl::Justify);
    Click(ctl::EscapeForAutoCad);
    Click(ctl::ArabicDigits);
    Find<QLineEdit>("justifyWidth")->setText("0");
    layouts = 0;

    // Chosen with the mouse from the opened list.
    auto* presets = Find<QComboBox>("presetBox");
    presets->showPopup();
    QAbstractItemView* list = presets->view();
    QTest::qWait(QApplication::doubleClickInterval() + 100);  // the list ignores early clicks
    const QRect item = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(presets->currentText(), "3DS Max");
    EXPECT_EQ(Ticked(),
              (std::set<ControlId>{ctl::ReverseWords, ctl::BidiVisualOrder, ctl::PreserveSpaces,
                                   ctl::LogicalEmbedding, ctl::ContextDigits, ctl::EscapeFor3dsMax,
                                   ctl::AutoConvert}));
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(panel->options().escapeFor3dsMax);
    EXPECT_FALSE(panel->options().escapeForAutoCad);
    EXPECT_FALSE(panel->options().justify);
    EXPECT_EQ(Converted(), "\\U+005b\\U+0078\\U+005d");
    EXPECT_EQ(Find<QComboBox>("sizeBox")->currentText(), "30");
    EXPECT_EQ(Find<QLineEdit>("tabWidth")->text(), "8");

    // Applying a word from code converts nothing and runs no handler.
    panel->ApplySettings(0x8000);
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(Button(ctl::TableOnly)->isChecked());
    EXPECT_TRUE(Button(ctl::VisualEmbedding)->isChecked());
    EXPECT_EQ(panel->options().conversionMode, ConversionMode::TableOnly);
}

TEST_F(PanelTest, OptionClicksAndAutomaticConversion) {
    panel->ApplySettings(Presets()[*FindPreset("general")].word);
    TypeOriginal("x");
    Click(ctl::ReverseWords);
    EXPECT_TRUE(panel->options().reverseWords);
    EXPECT_EQ(layouts, 1);

    Click(ctl::AutoConvert);  // off: converts nothing
    EXPECT_FALSE(panel->options().autoConvert);
    Click(ctl::ReverseLetters);
    EXPECT_TRUE(panel->options().reverseLetters);
    EXPECT_EQ(layouts, 1);

    Click(ctl::AutoConvert);  // on: converts at once
    EXPECT_EQ(layouts, 2);

    Click(ctl::ContextDigits);  // already selected: converts again
    EXPECT_EQ(layouts, 3);
    Click(ctl::VisualEmbedding);
    EXPECT_EQ(panel->options().embedding, 0);
    EXPECT_FALSE(Button(ctl::LogicalEmbedding)->isChecked());

    Click(ctl::TableThenLayout);
    Click(ctl::TableOnly);
    EXPECT_FALSE(Button(ctl::TableThenLayout)->isChecked());
    EXPECT_EQ(panel->options().conversionMode, ConversionMode::TableOnly);
}

TEST_F(PanelTest, VisualOrderBoxSitsWithTheOrderOptionsAndFollowsTheWord) {
    auto* box = Find<QCheckBox>("bidiVisualOrder");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("ترتيب مرئي كامل"));
    EXPECT_EQ(box->toolTip(),
              QStringLiteral("يرتب السطر كله كما تعرضه البرامج التي تدعم العربية، ومنه الكلمات "
                             "اللاتينية والأرقام والأقواس"));
    EXPECT_EQ(box->parentWidget(), Find<QGroupBox>("lettersGroup"));
    panel->ApplySettings(Presets()[*FindPreset("general")].word);
    EXPECT_FALSE(box->isChecked());

    TypeOriginal("x");
    Click(ctl::BidiVisualOrder);
    EXPECT_TRUE(panel->options().bidiVisualOrder);
    EXPECT_TRUE(lastLayout.bidiVisualOrder);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(ToSettingsWord(panel->options()) & settings_bits::kBidiVisualOrder,
              settings_bits::kBidiVisualOrder);

    panel->ApplySettings(0x2032);  // a word written before the option keeps it off
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(panel->options().bidiVisualOrder);
    panel->ApplySettings(0x202032);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(panel->options().bidiVisualOrder);
    Click(ctl::BidiVisualOrder);
    EXPECT_FALSE(panel->options().bidiVisualOrder);
    EXPECT_EQ(layouts, 2);
}

TEST_F(PanelTest, CopyButtonAndAutomaticCopy) {
    QTest::mouseClick(Find<QAbstractButton>("copyButton"), Qt::LeftButton);
    EXPECT_TRUE(clipboard.texts.isEmpty());  // empty converted text: nothing, no message
    EXPECT_TRUE(messages.isEmpty());

    TypeOriginal("ab");
    QTest::mouseClick(Find<QAbstractButton>("convertButton"), Qt::LeftButton);
    QTest::mouseClick(Find<QAbstractButton>("copyButton"), Qt::LeftButton);
    EXPECT_EQ(clipboard.texts, QStringList{"[ab]"});

    Click(ctl::AutoCopy);  // ticking copies once
    EXPECT_TRUE(panel->autoCopy());
    EXPECT_EQ(clipboard.texts.size(), 2);
    Click(ctl::ReverseWords);  // a conversion copies its result
    EXPECT_EQ(clipboard.texts.size(), 3);
    Click(ctl::AutoCopy);  // unticking copies once too
    EXPECT_FALSE(panel->autoCopy());
    EXPECT_EQ(clipboard.texts.size(), 4);
    Click(ctl::ReverseWords);
    EXPECT_EQ(clipboard.texts.size(), 4);
}

TEST_F(PanelTest, RealClipboardReceivesTheText) {
    QtClipboard system;
    panel->convertedEdit()->setPlainText(QStringLiteral("ﻻ"));
    EXPECT_EQ(system.SetText(u"\uFEFB"), Clipboard::Status::Done);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ﻻ"));
}

TEST_F(PanelTest, SizeBoxCompletesTypedText) {
    auto* size = Find<SizeComboBox>("sizeBox");
    QLineEdit* edit = size->lineEdit();
    size->setFocus();
    edit->selectAll();
    QTest::keyClick(size, Qt::Key_2);
    EXPECT_EQ(edit->text(), "20");
    EXPECT_EQ(edit->selectedText(), "0");
    QTest::keyClick(size, Qt::Key_5);
    EXPECT_EQ(edit->text(), "25");
    EXPECT_FALSE(edit->hasSelectedText());
    QTest::keyClick(size, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "2");  // not completed again
    QTest::keyClick(size, Qt::Key_Backspace);
    QTest::keyClick(size, Qt::Key_7);
    EXPECT_EQ(edit->text(), "7");
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(PanelTest, SizeTakesEffectAtTheNextConversionOrOnEnter) {
    TypeOriginal("x");
    auto* size = Find<SizeComboBox>("sizeBox");
    QLineEdit* edit = size->lineEdit();
    const QFont before = panel->originalEdit()->font();
    size->setFocus();
    edit->selectAll();
    QTest::keyClicks(size, "40");
    EXPECT_EQ(edit->text(), "40");
    EXPECT_EQ(panel->originalEdit()->font(), before);
    EXPECT_EQ(layouts, 0);

    QTest::mouseClick(Find<QAbstractButton>("convertButton"), Qt::LeftButton);
    EXPECT_EQ(lastLayout.fontSize, 40);
    EXPECT_EQ(lastLayout.fontFace, ToU16(panel->fontCombo()->currentText()));

    size->setFocus();
    QTest::keyClick(size, Qt::Key_Return);
    QCoreApplication::processEvents();  // the posted size notification applies the size
    EXPECT_NE(panel->originalEdit()->font(), before);
    EXPECT_EQ(panel->originalEdit()->font().pixelSize(),
              panel->convertedEdit()->font().pixelSize());
    EXPECT_EQ(layouts, 2);  // Enter in the box converts once, with the typed size

    edit->setText("abc");
    EXPECT_EQ(panel->GetFontSize(), 10);
    edit->setText("100");
    EXPECT_EQ(panel->GetFontSize(), 70);
    edit->clear();
    EXPECT_EQ(panel->GetFontSize(), 30);
    EXPECT_EQ(edit->text(), "30");
}

TEST_F(PanelTest, ChoosingAFaceAppliesItAndConverts) {
    auto* font = Find<FontPreviewCombo>("fontBox");
    ASSERT_GE(font->count(), 2);
    font->setCurrentIndex(0);
    TypeOriginal("x");
    font->setFocus();
    QTest::keyClick(font, Qt::Key_Down);
    EXPECT_EQ(font->currentIndex(), 1);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(lastLayout.fontFace, ToU16(font->itemText(1)));
    EXPECT_TRUE(panel->convertedEdit()->font().families().contains(font->itemText(1)));
}

// The width boxes take digits up to their ranges' ends and nothing past them.
TEST_F(PanelTest, WidthBoxesHoldOnlyTheirRanges) {
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"tabWidth", "100", "100"},        {"tabWidth", "150", "15"},
        {"tabWidth", "-5x7", "57"},        {"justifyWidth", "10000", "10000"},
        {"justifyWidth", "10001", "1000"}, {"justifyWidth", "2147483647", "2147"},
    };
    for (const auto& c : cases) {
        QLineEdit* edit = Find<QLineEdit>(c.box);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.box << " " << c.typed;
    }
}

// Memory that runs out during a conversion is said in Arabic; the window goes on and what
// the boxes show stays.
TEST_F(PanelTest, RunningOutOfMemoryIsReportedAndChangesNothing) {
    Find<QPlainTextEdit>("originalText")->setPlainText(QStringLiteral("سلام"));
    Click(ctl::ConvertButton);
    const QString before = Converted();
    ASSERT_FALSE(before.isEmpty());
    panel->SetLayoutStage([](std::u16string_view, const ConversionOptions&, std::u16string&,
                             Messages&) { throw std::bad_alloc(); });
    messages.clear();
    Click(ctl::ConvertButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].isRightToLeft()) << messages[0].toStdString();
    EXPECT_EQ(Converted(), before);
    EXPECT_EQ(Find<QPlainTextEdit>("originalText")->toPlainText(), QStringLiteral("سلام"));
}

TEST_F(PanelTest, TabOrderFollowsTheOriginalLayout) {
    using namespace ctl;
    const ControlId order[] = {
        OriginalText,
        ConvertedText,
        ConvertButton,
        RestoreButton,
        HistoryList,
        FontBox,
        SizeBox,
        CopyButton,
        AutoCopy,
        AddButton,
        RedoButton,
        DeleteButton,
        ReverseLetters,
        ReverseWords,
        BidiVisualOrder,
        Justify,
        JustifyWidth,
        PreserveSpaces,
        KeepJoinedLetters,
        JoinFirstToPrevious,
        JoinLastToNext,
        IgnoreRightLeftOrder,
        KeepBracketDirection,
        IgnoreSymbolOrder,
        IgnoreDigitOrder,
        TabWidth,
        EscapeFor3dsMax,
        TableOnly,
        PresetBox,
        AutoConvert,
        EscapeForAutoCad,
        TableThenLayout,
        LayoutThenTable,
        PartialLetterReversal,
    };
    // The panel's control that `widget` is, if any.
    const auto controlOf = [this](QWidget* widget) -> std::optional<ControlId> {
        const auto id = ControlNamed(widget->objectName().toStdString());
        return id && panel->Control(*id) == widget ? id : std::nullopt;
    };
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget* next = panel->Control(order[i - 1])->nextInFocusChain();
        // Labels and radios are no Tab stops; compound widgets hold children of their own.
        while (next != nullptr && (!controlOf(next) || !(next->focusPolicy() & Qt::TabFocus))) {
            next = next->nextInFocusChain();
        }
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(controlOf(next), order[i]) << "after " << order[i - 1];
    }
    EXPECT_EQ(Button(ctl::ContextDigits)->focusPolicy(), Qt::ClickFocus);
}

TEST_F(PanelTest, EnterInTheSizeBoxConvertsOnce) {
    struct Case {
        bool autoConvert;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.autoConvert);
        if (panel->options().autoConvert != c.autoConvert) {
            Click(ctl::AutoConvert);
        }
        TypeOriginal("x");
        layouts = 0;
        auto* size = Find<SizeComboBox>("sizeBox");
        size->setFocus();
        size->lineEdit()->selectAll();
        QTest::keyClicks(size, "45");
        QTest::keyClick(size, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(layouts, 1);
        EXPECT_EQ(lastLayout.fontSize, 45);
    }
}

// A panel over the real layout conversion and the given fonts, its messages collected.
struct RealPanel {
    explicit RealPanel(FontServices& fonts)
        : panel(new ConversionPanel({&fonts, nullptr}, &window)) {
        panel->SetMessageSink([this](const QString& text) { messages.append(text); });
        panel->OnInitDialog();
    }
    QWidget window;
    ConversionPanel* panel;
    QStringList messages;
};

TEST(PanelMessages, EnterInTheSizeBoxWithoutAFaceSaysSoOnce) {
    RealPanel real(SystemFonts());
    real.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&real.window));
    real.panel->fontCombo()->setCurrentIndex(-1);
    real.panel->originalEdit()->setPlainText(QStringLiteral("سلام"));
    SizeComboBox* size = real.panel->sizeCombo();
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(real.messages, QStringList{QStringLiteral("خطأ في اختيار الخط: الخط غير محدد")});
}

// Every letter outside directional isolates is Arabic.
bool ReadsAsArabic(const QString& text) {
    int depth = 0;
    bool arabic = false;
    for (QChar c : text) {
        if (c == QChar(0x2066) || c == QChar(0x2067) || c == QChar(0x2068)) {
            ++depth;
        } else if (c == QChar(0x2069)) {
            --depth;
        } else if (depth == 0 && c.isLetter()) {
            if (c.script() != QChar::Script_Arabic) {
                return false;
            }
            arabic = true;
        }
    }
    return arabic;
}

TEST(PanelMessages, AFontFileRemovedAfterStartIsReportedInArabic) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("Amiri-Regular.ttf");
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf", copy));
    std::unique_ptr<FontServices> fonts = MakeFontconfigFontServices({dir.path().toStdString()});
    RealPanel real(*fonts);
    ASSERT_EQ(real.panel->fontCombo()->currentText(), QStringLiteral("Amiri"));

    ASSERT_TRUE(QFile::remove(copy));
    real.panel->originalEdit()->setPlainText(QStringLiteral("سلام"));
    real.panel->Convert();
    ASSERT_EQ(real.messages.size(), 1);
    const QString& message = real.messages[0];
    EXPECT_TRUE(ReadsAsArabic(message)) << message.toStdString();
    EXPECT_TRUE(message.contains(QChar(0x2066) + copy + QChar(0x2069))) << message.toStdString();
    EXPECT_TRUE(real.panel->convertedEdit()->toPlainText().isEmpty());
}

TEST_F(PanelTest, TheWarningLineShowsItsWholeText) {
    const QString warning = QStringLiteral(
        "بعض أشكال الحروف في هذا الخط ليس لها رموز، فاستُبدلت بأشكال من جدول يونيكود");
    WarningLineWidget* line = panel->warningLine();
    line->setText(warning + QStringLiteral("، ") + warning);
    QTest::qWait(20);  // the layouts answer the posted requests
    QLabel* text = line->textLabel();
    EXPECT_TRUE(text->wordWrap());
    // As high as its wrapped lines need, within the panel.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(text->heightForWidth(text->width()), QFontMetrics(text->font()).height());
    EXPECT_TRUE(panel->rect().contains(QRect(line->mapTo(panel, QPoint(0, 0)), line->size())));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);

    // A short warning takes one line and no more.
    line->setText(QStringLiteral("تنبيه قصير"));
    QTest::qWait(20);
    EXPECT_LT(line->height(), 2 * QFontMetrics(text->font()).height());

    // An offer is a button beside the text; clearing takes it away with the text.
    QAction offer(QStringLiteral("اصنع خطا مرافقا"));
    line->setOffer(&offer);
    EXPECT_FALSE(line->offerButton()->isHidden());
    EXPECT_EQ(line->offerButton()->text(), offer.text());
    line->clear();
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_EQ(line->offer(), nullptr);
    EXPECT_TRUE(line->offerButton()->isHidden());
}

// The offer comes after the text, as a conversion sets them: the line grows for the
// button beside the text, and every line of the text and the button's whole text show.
TEST_F(PanelTest, TheWarningLineMakesRoomForItsOffer) {
    WarningLineWidget* line = panel->warningLine();
    QAction offer(QString::fromUtf16(kCompanionFontOfferText));
    for (const QString& warning :
         {QStringLiteral("تنبيه قصير"),
          QStringLiteral("بعض أشكال الحروف في هذا الخط ليس لها رموز، فاستُبدلت بأشكال من جدول "
                         "يونيكود، ولن تظهر في البرامج التي لا تدعم العربية كما تظهر هنا")}) {
        SCOPED_TRACE(warning.toStdString());
        line->clear();
        line->setText(warning);
        line->setOffer(&offer);
        QTest::qWait(50);  // the layouts answer the posted requests
        QLabel* text = line->textLabel();
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        QToolButton* button = line->offerButton();
        EXPECT_GE(button->height(), button->sizeHint().height());
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_TRUE(line->contentsRect().contains(button->geometry()));
    }
}

// With automatic conversion on, typing converts after a short pause: once for a burst of
// keys, never while the keys come. Off, typing converts nothing.
TEST_F(PanelTest, TypingConvertsAfterAPause) {
    TypeOriginal(QStringLiteral("salam"));
    EXPECT_EQ(layouts, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return layouts > 0; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(Converted(), QStringLiteral("[salam]"));

    Click(ctl::AutoConvert);  // off
    layouts = 0;
    TypeOriginal(QStringLiteral(" alaikum"));
    QTest::qWait(500);
    EXPECT_EQ(layouts, 0);
    Click(ctl::AutoConvert);  // on again: converts at once, as before
    EXPECT_EQ(layouts, 1);
    QTest::qWait(300);
    EXPECT_EQ(layouts, 1);
}

// The presets box is a list: typed text changes neither the box nor the options.
TEST_F(PanelTest, ThePresetsBoxIsAList) {
    QComboBox* presets = panel->presetCombo();
    EXPECT_FALSE(presets->isEditable());
    EXPECT_EQ(presets->lineEdit(), nullptr);
    const SettingsWord before = ToSettingsWord(panel->options());
    const int shown = presets->currentIndex();  // the preset a first run starts with
    presets->setFocus();
    QTest::keyClicks(presets, "xyz");
    EXPECT_EQ(presets->currentIndex(), shown);
    EXPECT_EQ(ToSettingsWord(panel->options()), before);
    EXPECT_EQ(layouts, 0);
}

// The font file dialog's type reads "(*.ttf *.otf)" on screen, as the bidi algorithm
// (ICU's, with mirrored brackets) orders it in a right-to-left line.
TEST(CompanionFontDialog, TheFileTypeReadsLeftToRight) {
    const std::u16string filter(kFontFileFilter);
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), ubidi_close);
    UErrorCode error = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), filter.data(), int32_t(filter.size()), 1, nullptr, &error);
    std::u16string visual(filter.size(), u'\0');
    visual.resize(
        std::size_t(ubidi_writeReordered(bidi.get(), visual.data(), int32_t(visual.size()),
                                         UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &error)));
    ASSERT_TRUE(U_SUCCESS(error));
    EXPECT_NE(visual.find(u"(*.ttf *.otf)"), std::u16string::npos);
    // Qt still reads the patterns: the filter ends with the closing bracket.
    EXPECT_EQ(filter.back(), u')');
}

TEST_F(PanelTest, TheConvertedTextReadsInItsOwnDirection) {
    struct Case {
        QString result;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {QStringLiteral("\\U+0644\\U+0627"), Qt::LeftToRight},  // escapes for 3DS Max
        {QStringLiteral("abc 12"), Qt::LeftToRight},
        {QString(QChar(0xFEFB)) + QStringLiteral(" x"), Qt::RightToLeft},
        {QStringLiteral("12 ") + QChar(0xFEE3), Qt::RightToLeft},  // the first strong letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        panel->SetLayoutStage([&c](std::u16string_view, const ConversionOptions&,
                                   std::u16string& output,
                                   Messages&) { output = ToU16(c.result); });
        panel->originalEdit()->setPlainText(QStringLiteral("x"));
        panel->Convert();
        const QTextOption option = panel->convertedEdit()->document()->defaultTextOption();
        EXPECT_EQ(option.textDirection(), c.direction);
        EXPECT_EQ(option.alignment() & (Qt::AlignLeft | Qt::AlignRight),
                  c.direction == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight);
        EXPECT_EQ(Converted(), c.result);
    }
}

// An escaped result is one line of escapes however many lines the original had. The box
// shows it at once, in lines of its own, and what it gives back (copy, restore) is exactly
// the result. Timed generously: the box once took over a minute for this text.
TEST_F(PanelTest, ALargeEscapedResultShowsAtOnceAndCopiesExactly) {
    QString original;
    for (int line = 0; line < 2000; ++line) {
        original += QStringLiteral(
                        "السلام عليكم ورحمة الله وبركاته، هذا سطر للتجربة رقم %1 "
                        "من سطور كثيرة تملأ الصندوق\n")
                        .arg(line);
    }
    panel->originalEdit()->setPlainText(original);
    QString input = original;
    input.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::u16string expected = EscapeCodeUnits(u"[" + ToU16(input) + u"]");

    QElapsedTimer clock;
    for (bool ticked : {true, false, true}) {
        SCOPED_TRACE(ticked);
        clock.start();
        Click(ctl::EscapeFor3dsMax);  // converts at once: automatic conversion is on
        QApplication::processEvents();
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(panel->options().escapeFor3dsMax, ticked);
    }
    EXPECT_EQ(panel->ConvertedText(), expected);
    // Shown in lines of the box's own, none longer than a screenful of escapes.
    QTextDocument* shown = panel->convertedEdit()->document();
    EXPECT_GE(shown->blockCount(), 2000);
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        ASSERT_LE(block.length(), 7 * 256 + 1);
    }
    Click(ctl::AutoCopy);
    ASSERT_FALSE(clipboard.texts.isEmpty());
    EXPECT_EQ(ToU16(clipboard.texts.back()), expected);
}

TEST_F(PanelTest, TheFirstLetterOfARightToLeftLineIsNotCutAtTheEdge) {
    // The text box draws with the margin it has; a glyph reaching right of its advance must
    // still fall inside the viewport.
    auto* font = panel->fontCombo();
    for (const char* face : {"Amiri", "Noto Naskh Arabic", "Lateef"}) {
        const int index = font->findText(QString::fromLatin1(face));
        if (index < 0) {
            continue;
        }
        SCOPED_TRACE(face);
        font->setCurrentIndex(index);
        panel->ApplyTextFont();
        QPlainTextEdit* edit = panel->convertedEdit();
        const QFontMetricsF metrics(edit->font());
        const QString first(QChar(0xFE8F));  // BEH, isolated: wide at its right edge
        const qreal overhang =
            metrics.boundingRect(first).right() - metrics.horizontalAdvance(first);
        EXPECT_GE(edit->document()->documentMargin(), std::max<qreal>(0, overhang));
    }
}

TEST_F(PanelTest, TheTextBoxesShowTheFaceLegibly) {
    // An alef's ink at least 14 pixels tall: comfortable beside the 13-pixel dialog text,
    // whatever the face's ascent and descent.
    auto* font = panel->fontCombo();
    int checked = 0;
    for (int i = 0; i < font->count(); ++i) {
        SCOPED_TRACE(font->itemText(i).toStdString());
        font->setCurrentIndex(i);
        panel->sizeCombo()->setEditText(QStringLiteral("30"));
        panel->ApplyTextFont();
        const QFontMetrics metrics(panel->originalEdit()->font());
        const QRect alef = metrics.tightBoundingRect(QString(QChar(0x0627)));
        if (alef.isEmpty()) {
            continue;  // a face whose Arabic Qt draws with another
        }
        EXPECT_GE(alef.height(), 14);
        // and still a handful of lines in a box of default height
        EXPECT_LE(metrics.height(), 80);
        ++checked;
    }
    EXPECT_GT(checked, 3);
}

// The font list's sample, drawn as the list draws its rows: in a tall face (Amiri's cell is
// about twice its letters) as legible as in a common one, and within its row.
TEST_F(PanelTest, TheFontListShowsEachSampleLegibly) {
    auto* font = Find<FontPreviewCombo>("fontBox");
    int checked = 0;
    for (const char* face : {"Amiri", "Noto Naskh Arabic", "DejaVu Sans", "KacstBook"}) {
        const int index = font->findText(QString::fromLatin1(face));
        if (index < 0) {
            continue;
        }
        SCOPED_TRACE(face);
        const int rowHeight = font->itemHeight(index);
        // Three rows: the sample's ink is looked for beyond its own row too.
        QImage image(400, 3 * rowHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QPalette palette = font->palette();
        palette.setColor(QPalette::Base, Qt::white);
        const QRect row(0, rowHeight, image.width(), rowHeight);
        font->DrawItem(painter, row, index, false, false, false, palette, font->font(),
                       Qt::RightToLeft);
        painter.end();
        // The sample's letters: the alef alone is 14 pixels high in every face.
        const QFont* sample = font->PreviewFont(font->itemText(index));
        ASSERT_NE(sample, nullptr);
        const QRect ink = QFontMetrics(*sample).tightBoundingRect(font->sampleText());
        EXPECT_GE(ink.height(), 16);
        EXPECT_LE(ink.height(), rowHeight);
        // Drawn within its row.
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).value() < 200) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(bottom, top) << "nothing drawn";
        EXPECT_GE(top, row.top());
        EXPECT_LE(bottom, row.bottom());
        EXPECT_GE(bottom - top + 1, 16);
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

TEST_F(PanelTest, TheSizeBoxShowsThreeDigits) {
    auto* size = Find<SizeComboBox>("sizeBox");
    size->setEditText(QStringLiteral("100"));
    QLineEdit* edit = size->lineEdit();
    EXPECT_GE(edit->width(), QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("100")));
}

TEST(MessageBoxes, ButtonsAreWholeWordsWithoutMnemonics) {
    struct Case {
        bool question;
        QStringList texts;
    };
    const Case cases[] = {
        {false, {QStringLiteral("موافق")}},
        {true, {QStringLiteral("نعم"), QStringLiteral("لا")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) {
                seen.append(button->text());
            }
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
            box->buttons().first()->click();
        });
        if (c.question) {
            AskYesNoBox(nullptr, QStringLiteral("<b>سؤال</b>"));
        } else {
            ShowWarningBox(nullptr, QStringLiteral("<b>تنبيه</b>"));
        }
        seen.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(seen, expected);
        for (const QString& text : seen) {
            EXPECT_FALSE(text.contains(QLatin1Char('&'))) << text.toStdString();
        }
    }
}

}  // namespace
}  // namespace tazu
