// The Qt implementations of the panel's platform services: the system clipboard and the
// profile in QSettings.
#pragma once

#include <QString>

#include "Clipboard.h"
#include "Profile.h"

namespace tazu {

QString ToQString(std::u16string_view text);
std::u16string ToU16(const QString& text);

// The application's clipboard (QGuiApplication::clipboard()).
class QtClipboard final : public Clipboard {
  public:
    Status SetText(std::u16string_view text) override;
};

// QSettings of organisation "Velmora Soft" and the application name (the executable's base
// name), native format, values at the top level.
class QtProfile final : public Profile {
  public:
    int ReadInt(std::string_view name, int missing) const override;
    void WriteInt(std::string_view name, int value) override;
    std::u16string ReadString(std::string_view name, std::u16string_view missing) const override;
    void WriteString(std::string_view name, std::u16string_view value) override;
};

}  // namespace tazu
