#include "CTazuApp.h"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "FontServices.h"
#include "HistoryCommands.h"
#include "MainWindow.h"
#include "MainWindowShell.h"
#include "QtServices.h"
#include "ShellIcons.h"

namespace tazu {

HistoryCommands* InstallListCommands(MainWindow& window, const QStringList& arguments) {
    HistoryCommands* history = InstallHistory(*window.panel(), window.profile(), arguments);
    window.SetOfferToSave([history] { return history->OfferToSave() == SaveOutcome::Saved; });
    window.shell()->setListCommands({
        .newList = [history] { history->NewList(); },
        .loadList = [history] { history->LoadList(); },
        .saveList = [history] { history->SaveList(); },
        .saveListAs = [history] { history->SaveListAs(); },
        .closeMainWindow = {},
    });
    return history;
}

void UseDialogFont(FontServices* fonts) {
    QFont font = QApplication::font();
    QStringList families{QStringLiteral("Tahoma")};
    if (fonts != nullptr) {
        if (std::optional<std::u16string> arabic = fonts->DefaultArabicFamily()) {
            families.append(ToQString(*arabic));
        }
    }
    font.setFamilies(families);
    font.setPixelSize(13);
    QApplication::setFont(font);
}

CTazuApp::CTazuApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QString::fromLatin1(kRegistryKey));
    if (argc > 0) {
        setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName());
    }
    setLayoutDirection(Qt::RightToLeft);
    setDesktopFileName(QStringLiteral("com.velmora.Tazu"));
    setWindowIcon(ProgramIcon());  // also the dialogs' icon
    setQuitOnLastWindowClosed(true);

    // Qt's own texts (Yes, No, OK, Cancel, the file dialogs) in Arabic like the rest of the
    // program; without the translation package they stay in English.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_ar"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    }
}

CTazuApp::~CTazuApp() = default;

int CTazuApp::Run() {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    QtClipboard clipboard;
    QtProfile profile;

    UseDialogFont(fonts.get());

    // The history and its list files; the list named after the program's name is opened at
    // start, else the one remembered in the profile.
    QStringList listArguments = arguments();
    if (!listArguments.isEmpty()) {
        listArguments.removeFirst();
    }
    const auto installHistory = [&listArguments](MainWindow& window) {
        InstallListCommands(window, listArguments);
    };
    MainWindow window({&profile, {fonts.get(), &clipboard}}, installHistory);
    window.show();
    return exec();
}

}  // namespace tazu
