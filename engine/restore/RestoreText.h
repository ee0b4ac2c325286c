// Converted text back to logical, editable text. Takes the output of a conversion and the
// options it was made with and undoes the conversion's steps in the reverse order: escapes
// read back, the partial letter reversal, the word order and the order of the runs undone,
// brackets unmirrored, digits put back, presentation forms and the font's joined forms
// folded to the letters they stand for, ZWNJ and ZWJ put back where the forms show them,
// justification fill removed. A character it does not understand passes through.
#pragma once

#include <string>
#include <string_view>

#include "Convert.h"
#include "FontServices.h"
#include "FormFolding.h"

namespace tazu {

// Its warnings: EscapesLeft, FormsAgainstOptions and PrivateUseLeft (Message.h).
// `ran` is false for an empty text. Line breaks (CR LF, LF or CR) stay as they are. `font`,
// when given, is the font the text was converted in: the Private Use code points of a
// companion font are read back through it.
ConversionResult RestoreText(std::u16string_view text, const ConversionOptions& options,
                             const Font* font = nullptr);

// Every "\U+xxxx" escape (four hexadecimal digits, either case) becomes its code unit; a
// surrogate half that is not part of a pair stays as the escape text it was.
std::u16string ReadEscapes(std::u16string_view text);

}  // namespace tazu
