/*
 * Reads the shell's settings over a record that starts with its defaults, so a host, port, timeout
 * or web address that is missing or unusable leaves the default standing.
 */
#include "ShellSettings.h"

#include <QSettings>

namespace tazu {

ShellSettings ReadShellSettings(const QSettings& settings) {
    ShellSettings s;
    const QString host = settings.value("update_host").toString().trimmed();
    if (!host.isEmpty()) {
        s.updateHost = host;
    }
    bool ok = false;
    const int port = settings.value("update_port").toInt(&ok);
    // Text that is no number clears ok, and 70000 fails the range, so either keeps port 80.
    if (ok && port > 0 && port <= 65535) {
        s.updatePort = port;
    }
    const int timeout = settings.value("update_timeout_ms").toInt(&ok);
    if (ok && timeout > 0) {
        s.connectTimeoutMs = timeout;
    }
    const QString address = settings.value("maker_web_address").toString().trimmed();
    if (!address.isEmpty()) {
        s.makerWebAddress = address;
    }
    // Copied even when empty, since empty has a meaning of its own here.
    s.characterMapProgram = settings.value("charmap_program").toString().trimmed();
    return s;
}

ShellSettings ReadShellSettings() {
    QSettings settings;
    return ReadShellSettings(settings);
}

}  // namespace tazu
