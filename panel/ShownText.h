// How the converted-text box shows a result and reads it back. An escaped result is one
// line of "\U+xxxx" escapes, however many lines the original had; laid out as one
// paragraph it takes a text box many seconds. The box shows it broken into lines that are
// its own: after each escaped line feed, and after every kEscapesPerShownLine escapes of a
// longer line. Such a result holds no line break of its own (every code unit is escaped),
// so reading the box back drops every break, and what is copied, restored or compared is
// exactly the result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tazu {

inline constexpr std::size_t kEscapesPerShownLine = 256;

// Whether `text` is a result whose every code unit is an escape (and not empty).
bool IsEscapedText(std::u16string_view text);

// The box's lines of an escaped result, broken with U+000A.
std::u16string ShownEscapedText(std::u16string_view escaped);

// The result back from the box's lines: every U+000A and U+000D left out.
std::u16string EscapedTextFromShown(std::u16string_view shown);

}  // namespace tazu
