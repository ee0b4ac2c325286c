// The Arabic text the window shows for a message of the engine, the font services or the
// clipboard, some of which speak English for the command-line converter. Names of fonts
// and paths are kept, isolated so they read whole inside the Arabic sentence.
#pragma once

#include <string>
#include <string_view>

namespace tazu {

// Arabic text passes unchanged; an English text the window does not know is given after
// an Arabic sentence that says a fault occurred.
std::u16string UserMessageText(std::u16string_view text);

// `text` as a left-to-right island (U+2066 ... U+2069): a path or an address inside
// right-to-left text.
std::u16string LeftToRightIsolate(std::u16string_view text);

// `text` as an island of its own first strong direction (U+2068 ... U+2069): a font name.
std::u16string FirstStrongIsolate(std::u16string_view text);

}  // namespace tazu
