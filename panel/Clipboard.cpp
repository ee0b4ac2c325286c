/*
 * Turns the outcome of one clipboard write into what the user is told: success and an empty text
 * both give no message, and each failing status gives its own error.
 */
#include "Clipboard.h"

namespace tazu {

std::optional<Message> CopyResult(std::u16string_view convertedText, Clipboard& clipboard) {
    if (convertedText.empty()) {
        return std::nullopt;
    }
    switch (clipboard.SetText(convertedText)) {
        case Clipboard::Status::Done:
            return std::nullopt;
        case Clipboard::Status::CannotOpen:
            return Message{MessageKind::Error, MessageId::ClipboardCannotOpen};
        case Clipboard::Status::CannotEmpty:
            return Message{MessageKind::Error, MessageId::ClipboardCannotEmpty};
        case Clipboard::Status::CannotSet:
            return Message{MessageKind::Error, MessageId::ClipboardCannotSet};
    }
    // Only a status outside the four cases gets here.
    return std::nullopt;
}

}  // namespace tazu
