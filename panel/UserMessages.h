// The Arabic text the window shows for a message of the engine, the font services or the
// clipboard. Names of fonts and paths are kept, isolated so they read whole inside the
// Arabic sentence.
#pragma once

#include <string>
#include <string_view>

#include "Message.h"

namespace tazu {

// The window's text of `message`. A message that has no Arabic sentence of its own is
// given in the converter's words after an Arabic sentence that says a fault occurred.
std::u16string UserMessageText(const Message& message);

// The window's texts of the warnings, one per line, as the warning line shows them.
std::u16string UserWarningLine(const Messages& messages);

// `text` as a left-to-right island (U+2066 ... U+2069): a path or an address inside
// right-to-left text.
std::u16string LeftToRightIsolate(std::u16string_view text);

// `text` as an island of its own first strong direction (U+2068 ... U+2069): a font name.
std::u16string FirstStrongIsolate(std::u16string_view text);

}  // namespace tazu
