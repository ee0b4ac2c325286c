// The system clipboard as the panel uses it, and the copy command over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Message.h"

namespace tazu {

class Clipboard {
  public:
    enum class Status {
        Done,
        CannotOpen,   // another program holds it
        CannotEmpty,  // it keeps its old content
        CannotSet,    // it was emptied but refused the text
    };

    virtual ~Clipboard() = default;
    // Replaces the clipboard's content by `text` as Unicode text.
    virtual Status SetText(std::u16string_view text) = 0;
};

// Copies the converted text. Returns the message to show when the copy failed; an empty
// text copies nothing and says nothing.
std::optional<Message> CopyResult(std::u16string_view convertedText, Clipboard& clipboard);

}  // namespace tazu
