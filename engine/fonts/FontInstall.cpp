/*
 * Writes font bytes to disk and makes a companion font known to fontconfig. An install finds the
 * user's font folder, creates it and replaces the file; only then, under the configuration lock,
 * does it refresh the folder's cache and check that the family is listed from that very file. A
 * failure up to the write ends the install with an error, while a font that is written but not
 * listed gives a warning.
 */
#include "FontInstall.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "FontconfigFontServices.h"
#include "Handles.h"
#include "ReplacingFile.h"
#include "Utf8.h"

namespace tazu {

namespace fs = std::filesystem;

namespace {

std::u16string PathText(const fs::path& path) {
    return Utf8ToUtf16(path.string());
}

// Whether fontconfig's current configuration has `family` from the file `path`.
bool Listed(const std::u16string& family, const fs::path& path) {
    const std::string name = Utf16ToUtf8(family);
    Owned<FcPattern> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    Owned<FcObjectSet> objects(FcObjectSetBuild(FC_FILE, nullptr));
    Owned<FcFontSet> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    std::error_code error;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            fs::equivalent(reinterpret_cast<const char*>(file), path, error)) {
            return true;
        }
    }
    return false;
}

}  // namespace

Messages WriteFontFile(std::string_view bytes, const std::string& path) {
    if (bytes.empty()) {
        return ErrorMessage(MessageId::NoFontToWrite);
    }
    const fs::path target(path);
    ReplacingFile file;
    switch (file.Open(target)) {
        case ReplacingFile::Opened::Yes:
            break;
        case ReplacingFile::Opened::NotRegularFile:
            return ErrorMessage(MessageId::NotARegularFile, {PathText(file.Target())});
        case ReplacingFile::Opened::CannotReplace:
        case ReplacingFile::Opened::CannotCreate:
        case ReplacingFile::Opened::NoFolder:
            return ErrorMessage(MessageId::CannotWriteFontFile, {PathText(target)});
    }
    // Commit runs only after a complete write, so a short file does not replace the target. Either
    // failure discards the new file.
    if (!file.Write(bytes) || file.Commit() != ReplacingFile::Committed::Yes) {
        file.Discard();
        return ErrorMessage(MessageId::CannotWriteFontFile, {PathText(target)});
    }
    return {};
}

std::string UserFontDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {  // a relative value is to be ignored
        return (fs::path(data) / "fonts").string();
    }
    // With HOME as /home/user the result is /home/user/.local/share/fonts. An empty HOME counts as
    // unset, as it would give a relative path.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return (fs::path(home) / ".local" / "share" / "fonts").string();
    }
    return {};
}

InstalledFont InstallFont(const CompanionFont& font) {
    InstalledFont installed;
    const std::string directory = UserFontDirectory();
    if (directory.empty()) {
        installed.messages = ErrorMessage(MessageId::FontFolderUnknown);
        return installed;
    }
    const fs::path path = fs::path(directory) / font.fileName;
    installed.path = path.string();
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(directory, error);
    if (error) {
        installed.messages = ErrorMessage(MessageId::CannotMakeFontFolder, {PathText(directory)});
        return installed;
    }
    installed.messages = WriteFontFile(font.bytes, path.string());
    if (HasErrors(installed.messages)) {
        return installed;
    }
    installed.written = true;
    // Held until the function returns, because the cache refresh, the listing and the added file
    // all work on fontconfig state that the rest of the process shares.
    const std::lock_guard lock(FontconfigConfigurationLock());
    // The rescan is wanted for the cache it renews, not for the object it returns, which is
    // released at once. A null result is passed over: the listing check below decides the outcome.
    if (FcCache* cache =
            FcDirCacheRescan(reinterpret_cast<const FcChar8*>(directory.c_str()), nullptr)) {
        FcDirCacheUnload(cache);
    }
    // The configuration itself stays (a rebuilt one would pull it away from under other
    // users in this process, the GUI's font database among them); the new file joins it.
    installed.listed = Listed(font.family, path) ||
                       (FcConfigAppFontAddFile(
                            nullptr, reinterpret_cast<const FcChar8*>(installed.path.c_str())) &&
                        Listed(font.family, path));
    if (!installed.listed) {
        installed.messages.push_back(
            {MessageKind::Warning, MessageId::FontNotListed, {PathText(path)}});
    }
    return installed;
}

}  // namespace tazu
