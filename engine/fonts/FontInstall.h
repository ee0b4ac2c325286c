// Font files on disk: written whole or not at all, and installed for the user in the user's
// font folder ($XDG_DATA_HOME/fonts, else ~/.local/share/fonts) with fontconfig told of it.
#pragma once

#include <string>
#include <string_view>

#include "CompanionFont.h"
#include "Message.h"

namespace tazu {

// Writes `bytes` to `path` as a ReplacingFile: a failure leaves nothing behind, an earlier
// file stays whole until the new one replaces it, a link is followed to the file it names
// and only a regular file is replaced.
Messages WriteFontFile(std::string_view bytes, const std::string& path);

// Empty when neither XDG_DATA_HOME nor HOME is set.
std::string UserFontDirectory();

struct InstalledFont {
    std::string path;      // where the font goes; empty when the user's font folder is unknown
    bool written = false;  // the file is in place
    bool listed = false;   // fontconfig lists the new family from that file
    Messages messages;     // what went wrong: an error when not written, else a warning
};

// Writes the font into the user's font folder under its file name, replacing one installed
// before under the same name (so the family is never there twice). Then fontconfig's cache
// of the folder is made afresh, so other programs find the font at once, and this process's
// configuration is given the file unless it lists it already.
InstalledFont InstallFont(const CompanionFont& font);

}  // namespace tazu
