#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CompanionFontOffer.h"
#include "ConversionPanel.h"
#include "FontFixtures.h"
#include "FontPreviewCombo.h"
#include "FontconfigFontServices.h"
#include "LayoutConversion.h"
#include "MainWindow.h"
#include "MainWindowShell.h"
#include "MessageTexts.h"
#include "WarningLineWidget.h"

namespace tazu {
namespace {

namespace fs = std::filesystem;

// The home of this run: the user's font folder and fontconfig's configuration and cache.
fs::path g_home;

fs::path UserFonts() {
    return g_home / "data" / "fonts";
}

class CompanionFontGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel = std::make_unique<ConversionPanel>(ConversionPanel::Services{fonts.get(), nullptr},
                                                  nullptr);
        panel->SetMessageSink([this](const QString& text) { errors << text; });
        panel->SetUp();
        offer = panel->companionFontOffer();
        ASSERT_NE(offer, nullptr);
        offer->SetMessageSink([this](const QString& text) { messages << text; });
        offer->SetQuestion([this](const QString& question) {
            questions << question;
            return saveCopy;
        });
        offer->SetSaveFileChooser([this](const QString& suggested) {
            suggestions << suggested;
            return QString::fromStdString(savePath.string());
        });
        panel->originalEdit()->setPlainText(QString::fromUtf16(
            u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645"));
    }

    // Chooses the face as the font box does, and converts.
    void Choose(const QString& face) {
        FontPreviewCombo* combo = panel->fontCombo();
        const int index = combo->findText(face);
        ASSERT_GE(index, 0) << face.toStdString();
        combo->setCurrentIndex(index);
        panel->Convert();
    }

    QAction* Offered() const { return panel->warningLine()->offer(); }

    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    std::unique_ptr<ConversionPanel> panel;
    CompanionFontOffer* offer = nullptr;
    QStringList errors;
    QStringList messages;
    QStringList questions;
    QStringList suggestions;
    bool saveCopy = true;
    fs::path savePath = g_home / "saved.ttf";
};

TEST_F(CompanionFontGuiTest, OfferedForFontsThatShowLessThanNinetyPercent) {
    const struct {
        const char* face;
        bool offered;
    } cases[] = {
        {"Amiri", true},        {"Noto Kufi Arabic", true},   {"Scheherazade", true},
        {"DejaVu Sans", false}, {"Noto Naskh Arabic", false},  // 94 %
    };
    for (const auto& c : cases) {
        Choose(c.face);
        EXPECT_EQ(Offered(), c.offered ? offer->action() : nullptr) << c.face;
        EXPECT_EQ(panel->warningLine()->offerButton()->isVisibleTo(panel.get()), c.offered);
    }
    Choose("Amiri");
    EXPECT_EQ(panel->warningLine()->offerButton()->text(),
              QString::fromUtf16(kCompanionFontOfferText));
    panel->options().conversionMode = ConversionMode::TableOnly;  // it needs no font
    panel->Convert();
    EXPECT_EQ(Offered(), nullptr);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CompanionFontGuiTest, TheOfferInstallsSelectsAndSavesTheNewFontOnce) {
    Choose("Amiri");
    ASSERT_EQ(Offered(), offer->action());
    EXPECT_EQ(panel->warningLine()->text(), QString::fromUtf16(kPresentationFormsWarning));
    // The window goes on meanwhile: its events are handled while the font is made, under
    // a progress box, and the command is not offered twice at once.
    bool handledMeanwhile = false;
    bool progressShown = false;
    QTimer::singleShot(0, [&] {
        handledMeanwhile = true;
        progressShown = panel->findChild<QProgressDialog*>("companionFontProgress") != nullptr;
        EXPECT_FALSE(offer->action()->isEnabled());
    });
    Offered()->trigger();
    EXPECT_TRUE(handledMeanwhile);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(offer->action()->isEnabled());

    const fs::path installed = UserFonts() / "AmiriTazu-Regular.ttf";
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(panel->fontCombo()->currentText(), "Amiri Tazu");
    EXPECT_EQ(panel->fontCombo()->findText("Amiri Tazu"), panel->fontCombo()->currentIndex());
    EXPECT_EQ(questions.size(), 1);
    ASSERT_EQ(suggestions.size(), 1);
    EXPECT_TRUE(suggestions[0].endsWith("/AmiriTazu-Regular.ttf"));
    EXPECT_EQ(test::ReadFile(savePath.string()), test::ReadFile(installed.string()));
    // Converted again in the new face: every glyph reached, nothing left to offer.
    EXPECT_EQ(panel->warningLine()->text(), QString());
    EXPECT_EQ(Offered(), nullptr);
    EXPECT_FALSE(panel->convertedEdit()->toPlainText().isEmpty());

    // Again, not saved this time: the same one file, the family listed once.
    saveCopy = false;
    fs::remove(savePath);
    Choose("Amiri");
    Offered()->trigger();
    EXPECT_EQ(std::distance(fs::directory_iterator(UserFonts()), fs::directory_iterator()), 1);
    int listed = 0;
    for (int i = 0; i < panel->fontCombo()->count(); ++i) {
        listed += panel->fontCombo()->itemText(i) == "Amiri Tazu";
    }
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(panel->fontCombo()->currentText(), "Amiri Tazu");
    EXPECT_FALSE(fs::exists(savePath));
    EXPECT_EQ(suggestions.size(), 1);

    // The new face itself needs no copy: the command says so and installs nothing.
    offer->action()->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Amiri Tazu"));
    EXPECT_EQ(std::distance(fs::directory_iterator(UserFonts()), fs::directory_iterator()), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CompanionFontGuiTest, WithoutAChosenFaceTheCommandSaysSo) {
    panel->fontCombo()->setCurrentIndex(-1);
    offer->action()->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf16(kNoFaceMessage));
    EXPECT_TRUE(questions.isEmpty());
}

TEST(CompanionFontMenuTest, TheFileMenuHoldsTheCommandBeforeExit) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    MainWindow window({nullptr, {fonts.get(), nullptr}});
    QMenu* file = window.shell()->menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_NE(file, nullptr);
    const QList<QAction*> actions = file->actions();
    ASSERT_GE(actions.size(), 4);
    QAction* command = window.findChild<ConversionPanel*>()->companionFontOffer()->action();
    EXPECT_EQ(actions[actions.size() - 3], command);
    EXPECT_EQ(command->text(), QString::fromUtf16(kCompanionFontOfferText));
    EXPECT_TRUE(actions[actions.size() - 4]->isSeparator());
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_FALSE(actions.back()->isSeparator());  // Exit
}

}  // namespace
}  // namespace tazu

int main(int argc, char** argv) {
    using namespace tazu;
    // A home, a font folder and a fontconfig configuration of this run's own, set before
    // fontconfig first reads its configuration, so the user's fonts are never touched.
    char home[] = "/tmp/companion-font-gui-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        return 1;
    }
    g_home = home;
    fs::create_directories(g_home / "cache");
    std::ofstream(g_home / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig><dir>/usr/share/fonts</dir><dir prefix=\"xdg\">fonts</dir>"
           "<cachedir>"
        << (g_home / "cache").string() << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", (g_home / "fonts.conf").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_home / "data").c_str(), 1);
    setenv("HOME", home, 1);
    // Listing the tests at build time runs this too, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setLayoutDirection(Qt::RightToLeft);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    fs::remove_all(g_home);
    return result;
}
