/*
 * Builds the program's and the toolbar's icons from SVG pictures compiled into the program,
 * through one loader that registers the resources on its first call.
 */
#include "ShellIcons.h"

#include <QString>

#include "MainWindowShell.h"

// The resources live in a static library, so nothing would pull them in by itself.
static void InitShellResources() {
    // The macro declares a function of its own and must expand outside any namespace, hence a
    // global function rather than one in tazu.
    Q_INIT_RESOURCE(shell);
}

namespace tazu {
namespace {

QIcon IconFromResource(const char* name) {
    static const bool initialised = (InitShellResources(), true);
    (void)initialised;
    QIcon icon;
    const QString path = QStringLiteral(":/tazu/icons/%1.svg").arg(QLatin1String(name));
    for (int size : {16, 24, 32, 48, 64}) {
        // The same picture is registered for each size; "help" gives :/tazu/icons/help.svg at 16
        // to 64 pixels.
        icon.addFile(path, QSize(size, size));
    }
    return icon;
}

}  // namespace

QIcon ProgramIcon() {
    return IconFromResource("tazu");
}

QIcon ToolbarIcon(ShellCommand command) {
    switch (command) {
        case ShellCommand::ToolNewList:
            return IconFromResource("new-list");
        case ShellCommand::ToolSaveList:
            return IconFromResource("save-list");
        case ShellCommand::ToolLoadList:
            return IconFromResource("load-list");
        case ShellCommand::ToolCharacterMap:
            return IconFromResource("character-map");
        case ShellCommand::ToolCheckForUpdates:
            return IconFromResource("check-for-updates");
        case ShellCommand::ToolHelp:
            return IconFromResource("help");
        default:
            return {};
    }
}

}  // namespace tazu
