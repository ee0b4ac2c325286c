#include "ShellIcons.h"

#include <QString>

// The resources live in a static library, so nothing would pull them in by itself.
static void InitShellResources() {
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
        icon.addFile(path, QSize(size, size));
    }
    return icon;
}

}  // namespace

QIcon ProgramIcon() {
    return IconFromResource("tazu");
}

QIcon ToolbarIcon(int command) {
    switch (command) {
        case 32823:
            return IconFromResource("new-list");
        case 32799:
            return IconFromResource("save-list");
        case 32824:
            return IconFromResource("load-list");
        case 32779:
            return IconFromResource("character-map");
        case 32793:
            return IconFromResource("check-for-updates");
        case 32794:
            return IconFromResource("help");
        default:
            return {};
    }
}

}  // namespace tazu
