// The preview area inside the real panel: a conversion, its figures read back, the tick box
// that hides it and is remembered, and the font box's fitness figures.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "ControlIds.h"
#include "ConversionPanel.h"
#include "FontFitness.h"
#include "FontPreviewCombo.h"
#include "FontServices.h"
#include "Profile.h"
#include "QtServices.h"
#include "SizeComboBox.h"
#include "TargetPreviewArea.h"

namespace tazu {
namespace {

FontServices& SystemFonts() {
    static std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    return *fonts;
}

class MapProfile final : public Profile {
  public:
    int ReadInt(std::string_view name, int missing) const override {
        const auto it = ints.find(std::string(name));
        return it == ints.end() ? missing : it->second;
    }
    void WriteInt(std::string_view name, int value) override { ints[std::string(name)] = value; }
    std::u16string ReadString(std::string_view, std::u16string_view missing) const override {
        return std::u16string(missing);
    }
    void WriteString(std::string_view, std::u16string_view) override {}

    std::map<std::string, int> ints;
};

class TargetPreviewAreaTest : public ::testing::Test {
  protected:
    void Open() {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        ConversionPanel::Services services{&SystemFonts(), nullptr};
        services.profile = &profile;
        panel = new ConversionPanel(services, window.get());
        panel->SetMessageSink([](const QString&) {});
        panel->SetUp();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window->resize(panel->sizeHint());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        area = panel->findChild<TargetPreviewArea*>(QStringLiteral("targetPreviewArea"));
        ASSERT_NE(area, nullptr);
    }

    void SelectFont(const QString& face) {
        FontPreviewCombo* fonts = panel->fontCombo();
        const int index = fonts->findText(face);
        ASSERT_GE(index, 0) << face.toStdString();
        fonts->setCurrentIndex(index);
    }

    void Type(const QString& text) {
        QPlainTextEdit* edit = panel->findChild<QPlainTextEdit*>(QStringLiteral("originalText"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setPlainText(text);  // typed Arabic: the key simulation takes ASCII only
    }

    void SetSize(int size) {
        SizeComboBox* box = panel->sizeCombo();
        box->lineEdit()->setText(QString::number(size));
    }

    // The height in pixels of the converted line's ink (its blue) in the view as painted.
    int ShownTargetInkHeight() {
        QWidget* viewport = area->view()->viewport();
        const QImage shot = viewport->grab().toImage();
        int top = shot.height();
        int bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > c.red() + 60 && c.blue() > c.green() + 40) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return bottom < top ? 0 : bottom - top + 1;
    }

    void ClickConvert() {
        QTest::mouseClick(qobject_cast<QWidget*>(panel->Control(ctl::ConvertButton)),
                          Qt::LeftButton);
    }

    MapProfile profile;
    std::unique_ptr<QWidget> window;
    ConversionPanel* panel = nullptr;
    TargetPreviewArea* area = nullptr;
};

TEST_F(TargetPreviewAreaTest, ConvertsReadsTheFigureAndHides) {
    Open();
    EXPECT_TRUE(area->IsShown());
    EXPECT_TRUE(area->view()->isVisible());
    SelectFont(QStringLiteral("DejaVu Sans"));
    panel->ApplySettings(0x2032);  // the words in the order the target shows them
    Type(QStringLiteral("بسم الله الرحمن الرحيم"));
    ClickConvert();
    ASSERT_EQ(area->view()->model().LineCount(), 1u);
    const std::optional<double> good = area->LineFigure(0);
    ASSERT_TRUE(good);
    EXPECT_GE(*good, 99.0);

    SelectFont(QStringLiteral("Noto Kufi Arabic"));
    ClickConvert();
    const std::optional<double> poor = area->LineFigure(0);
    ASSERT_TRUE(poor);
    EXPECT_LT(*poor, 90.0);

    // Painting draws only the lines on screen.
    Type(QString(QStringLiteral("بسم الله\n")).repeated(300));
    ClickConvert();
    ASSERT_GE(area->view()->model().LineCount(), 300u);
    area->view()->viewport()->repaint();
    EXPECT_GE(area->view()->model().DrawnCount(), 1u);
    EXPECT_LE(area->view()->model().DrawnCount(),
              static_cast<std::size_t>(area->view()->VisibleLines()) + 1);

    QTest::mouseClick(area->shownBox(), Qt::LeftButton, {},
                      QPoint(area->shownBox()->width() - 6, area->shownBox()->height() / 2));
    EXPECT_FALSE(area->IsShown());
    EXPECT_FALSE(area->view()->isVisible());
    EXPECT_EQ(profile.ints[kPreviewShownValue], 0);

    window.reset();
    Open();  // the profile keeps it hidden
    EXPECT_FALSE(area->IsShown());
    EXPECT_FALSE(area->view()->isVisible());
}

TEST_F(TargetPreviewAreaTest, ReversedWordsAreRedAtEverySizeAndEachPresetIsJudgedAsItsTargetDraws) {
    Open();
    SelectFont(QStringLiteral("AlArabiya"));
    Type(QStringLiteral("السلام عليكم ورحمة الله"));
    // Words in the text's order, each word's letters in visual order: a program that draws
    // strictly left to right shows the words reversed.
    panel->ApplySettings(0x2030);
    area->ChooseModel(TargetModel::LeftToRight);
    for (const int size : {10, 30, 70}) {
        SCOPED_TRACE(size);
        SetSize(size);
        ClickConvert();
        const std::optional<double> figure = area->LineFigure(0);
        ASSERT_TRUE(figure);
        EXPECT_EQ(GradeOf(*figure), MatchGrade::Poor) << *figure;
    }

    // As the options write for: left to right for text in visual order, the bidi
    // algorithm's order for the letters reversed back into the text's order.
    area->ChooseModel(std::nullopt);
    SetSize(30);
    const struct {
        SettingsWord preset;
        TargetModel model;
    } presets[] = {{0x202032, TargetModel::LeftToRight}, {0x82029, TargetModel::BidiOrder}};
    for (const auto& p : presets) {
        SCOPED_TRACE(p.preset);
        panel->ApplySettings(p.preset);
        ClickConvert();
        EXPECT_EQ(area->view()->model().Model(), p.model);
        EXPECT_TRUE(
            area->modelBox()->itemText(0).contains(TargetPreviewArea::ShortModelName(p.model)));
        const std::optional<double> figure = area->LineFigure(0);
        ASSERT_TRUE(figure);
        EXPECT_GE(*figure, 95.0);
    }
    // The letters reversed back, drawn strictly left to right, read backwards.
    area->modelBox()->setCurrentIndex(1);
    area->modelBox()->activated(1);
    EXPECT_EQ(area->view()->model().Model(), TargetModel::LeftToRight);
    EXPECT_LT(*area->LineFigure(0), 80.0);
    EXPECT_EQ(profile.ints[kPreviewModelValue], 1);

    window.reset();
    Open();  // the choice is remembered
    EXPECT_EQ(area->modelBox()->currentIndex(), 1);
    EXPECT_EQ(area->view()->model().ChosenModel(), TargetModel::LeftToRight);
}

TEST_F(TargetPreviewAreaTest, LettersAreShownLegiblyInTallAndSmallFonts) {
    Open();
    panel->ApplySettings(0x202032);
    Type(QStringLiteral("السلام عليكم"));
    const struct {
        const char* face;
        int size;
    } cases[] = {{"Amiri", 30}, {"Noto Naskh Arabic", 30}, {"DejaVu Sans", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.size));
        SelectFont(QString::fromUtf8(c.face));
        SetSize(c.size);
        ClickConvert();
        ASSERT_EQ(area->view()->model().LineCount(), 1u);
        // An Arabic line's letters, tall ones and descenders included, reach about an em.
        EXPECT_GE(ShownTargetInkHeight(), 14);
        if (const char* folder = std::getenv("TAZU_TEST_SHOTS")) {
            area->view()->viewport()->grab().save(QString::fromUtf8(folder) + "/preview-" +
                                                  QString::fromUtf8(c.face) + ".png");
        }
        // The figure is the one drawn at the conversion's size, however large it is shown.
        const std::optional<double> figure = area->LineFigure(0);
        const double scale = area->view()->Scale();
        window->resize(window->width(), window->height() + 200);
        QCoreApplication::processEvents();
        EXPECT_EQ(area->LineFigure(0), figure);
        EXPECT_GE(area->view()->Scale(), scale);
    }
}

TEST_F(TargetPreviewAreaTest, FontListShowsEachFamilysFitness) {
    Open();
    FontPreviewCombo* fonts = panel->fontCombo();
    const int dejaVu = fonts->findText(QStringLiteral("DejaVu Sans"));
    const int kufi = fonts->findText(QStringLiteral("Noto Kufi Arabic"));
    ASSERT_GE(dejaVu, 0);
    ASSERT_GE(kufi, 0);
    // Worked out off the GUI thread; the list learns of it through its event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fonts->itemData(dejaVu, FontPreviewCombo::kFitnessRole).isValid() &&
                   fonts->itemData(kufi, FontPreviewCombo::kFitnessRole).isValid();
        },
        60000));
    const FontResult kufiFont =
        SystemFonts().MakeFont(u"Noto Kufi Arabic", 30, FontQuality::Antialiased);
    ASSERT_TRUE(kufiFont.font);
    EXPECT_DOUBLE_EQ(fonts->itemData(kufi, FontPreviewCombo::kFitnessRole).toDouble(),
                     ArabicFormCoverage(*kufiFont.font).Share());
    EXPECT_EQ(fonts->itemData(dejaVu, FontPreviewCombo::kFitnessRole).toDouble(), 1.0);
    EXPECT_EQ(fonts->itemData(kufi, Qt::ToolTipRole).toString(),
              QStringLiteral("في هذا الخط أشكال حروف ليس لها رموز، فقد لا يظهر النص موصولًا في "
                             "البرنامج الهدف"));
    EXPECT_FALSE(fonts->itemData(dejaVu, Qt::ToolTipRole).isValid());

    // Filled again, the list shows the figures it knows at once.
    fonts->FillFontList();
    EXPECT_TRUE(fonts
                    ->itemData(fonts->findText(QStringLiteral("Noto Kufi Arabic")),
                               FontPreviewCombo::kFitnessRole)
                    .isValid());
}

}  // namespace
}  // namespace tazu
