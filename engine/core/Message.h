// The engine's one result convention: a value plus the messages meant for the user.
// The engine never shows anything; the GUI puts errors in message boxes and warnings on
// the warning line, the converter prints both to standard error.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tazu {

enum class MessageKind {
    Error,    // shown in a message box with an OK button
    Warning,  // shown on the panel's warning line
};

struct Message {
    MessageKind kind = MessageKind::Error;
    std::u16string text;

    friend bool operator==(const Message&, const Message&) = default;
};

using Messages = std::vector<Message>;

inline bool HasErrors(const Messages& messages) {
    for (const Message& m : messages) {
        if (m.kind == MessageKind::Error) {
            return true;
        }
    }
    return false;
}

// The warnings joined one per line, as the warning line shows them.
inline std::u16string WarningLine(const Messages& messages) {
    std::u16string line;
    for (const Message& m : messages) {
        if (m.kind != MessageKind::Warning) {
            continue;
        }
        if (!line.empty()) {
            line += u'\n';
        }
        line += m.text;
    }
    return line;
}

}  // namespace tazu
