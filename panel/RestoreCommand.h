// The logic of the panel's restore button: the converted-text box back to editable text in
// the original-text box, with the panel's options. It remembers the text it restored from,
// so that trying another preset works even after an automatic conversion has replaced the
// converted-text box with the conversion of a wrong restoration.
#pragma once

#include <string>
#include <string_view>

#include "ConversionOptions.h"
#include "FontServices.h"
#include "Message.h"

namespace tazu {

class RestoreCommand {
  public:
    struct Outcome {
        bool ran = false;          // false: the boxes stay as they are
        std::u16string original;   // for the original-text box
        std::u16string converted;  // for the converted-text box (the text restored from)
        Messages messages;
    };

    // Texts with CR LF line breaks, as the boxes give them to the engine. `font`: the chosen
    // font, which reads back the Private Use characters of a companion font.
    Outcome Restore(std::u16string_view convertedBox, std::u16string_view originalBox,
                    const ConversionOptions& options, const Font* font = nullptr);

    // A conversion wrote `converted` into the converted-text box.
    void NoteConversion(std::u16string_view converted);

  private:
    std::u16string m_source;          // the converted text of the last restore
    std::u16string m_written;         // what it wrote into the original-text box
    std::u16string m_convertedSince;  // what a conversion wrote into the box since then
    bool m_restored = false;
    bool m_convertedSinceRestore = false;
};

}  // namespace tazu
