/*
 * Connects the program's UTF-16 strings, clipboard and profile to Qt, converting between
 * std::u16string and QString on the way.
 */
#include "QtServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

namespace tazu {

namespace {

QString Key(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QString ToQString(std::u16string_view text) {
    // The length is passed along, so the view needs no terminating zero; QString makes its own
    // copy.
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

Clipboard::Status QtClipboard::SetText(std::u16string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return Status::CannotOpen;
    }
    clipboard->setText(ToQString(text));
    return Status::Done;
}

int QtProfile::ReadInt(std::string_view name, int missing) const {
    bool ok = false;
    // A temporary QSettings uses the application's organisation and name, which must be set
    // beforehand. An absent or non-numeric value leaves ok false and gives the caller's default.
    const int value = QSettings().value(Key(name)).toInt(&ok);
    return ok ? value : missing;
}

void QtProfile::WriteInt(std::string_view name, int value) {
    QSettings().setValue(Key(name), value);
}

std::u16string QtProfile::ReadString(std::string_view name, std::u16string_view missing) const {
    const QVariant value = QSettings().value(Key(name));
    // Only an absent key gives the default; a stored empty string comes back empty.
    return value.isValid() ? ToU16(value.toString()) : std::u16string(missing);
}

void QtProfile::WriteString(std::string_view name, std::u16string_view value) {
    QSettings().setValue(Key(name), ToQString(value));
}

}  // namespace tazu
