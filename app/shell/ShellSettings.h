// The shell's settings: where the update check asks, the maker's web address the links
// show, the character-map program and how long a check may wait. Read from the
// program's QSettings, each with a default; tests build the record directly.
#pragma once

#include <QString>

class QSettings;

namespace tazu {

struct ShellSettings {
    QString updateHost = QStringLiteral("www.velmora.example");
    int updatePort = 80;
    int connectTimeoutMs = 30000;  // also how long a silent server is waited for
    QString makerWebAddress = QStringLiteral("https://www.velmora.example/tazu");
    QString characterMapProgram;  // empty: the first installed of the usual ones
};

// Keys: "update_host", "update_port", "update_timeout_ms", "maker_web_address",
// "charmap_program". Values out of range fall back to their defaults.
ShellSettings ReadShellSettings(const QSettings& settings);
ShellSettings ReadShellSettings();  // the program's own settings

}  // namespace tazu
