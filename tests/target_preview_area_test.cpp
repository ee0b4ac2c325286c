// The preview area inside the real panel: a conversion, its figures read back, the tick box
// that hides it and is remembered, and the font box's fitness figures.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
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
        panel->OnInitDialog();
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
