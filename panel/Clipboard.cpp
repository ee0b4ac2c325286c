#include "Clipboard.h"

namespace tazu {

std::optional<std::u16string> CopyResult(std::u16string_view convertedText, Clipboard& clipboard) {
    if (convertedText.empty()) {
        return std::nullopt;
    }
    switch (clipboard.SetText(convertedText)) {
        case Clipboard::Status::Done:
            return std::nullopt;
        case Clipboard::Status::CannotOpen:
            return u"Cannot open the Clipboard";
        case Clipboard::Status::CannotEmpty:
            return u"Cannot empty the Clipboard";
        case Clipboard::Status::CannotSet:
            return u"Unable to set Clipboard data";
    }
    return std::nullopt;
}

}  // namespace tazu
