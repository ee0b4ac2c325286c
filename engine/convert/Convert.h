// The conversion pipeline: the conversions the mode names, in their order, then the two
// final rewrites. Text is UTF-16 with CR LF line breaks, as the original-text box holds it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ConversionOptions.h"
#include "Message.h"

namespace tazu {

// The layout stage: appends the layout-converted form of `input` to `output` (empty when
// called) and adds its errors and warnings to `messages`.
using LayoutStage = std::function<void(std::u16string_view input, const ConversionOptions& options,
                                       std::u16string& output, Messages& messages)>;

struct ConversionResult {
    bool ran = false;  // false: the input was empty and the converted-text box stays as it is
    std::u16string text;
    Messages messages;
};

// `layout` may be empty while no layout stage is available; the layout modes then report
// an error and yield nothing for that stage.
ConversionResult Convert(std::u16string_view input, const ConversionOptions& options,
                         const LayoutStage& layout);

// Whether the mode runs the layout stage.
bool UsesLayout(ConversionMode mode);

// Every maximal run of U+0020 and U+0601..U+06FE reversed where it stands.
std::u16string ReverseArabicGroups(std::u16string_view text);

// Every CR LF of the text made the line end given.
std::u16string WithLineEnds(std::u16string_view text, EscapedLineEnd lineEnd);

// Every code unit written as "\U+%04x".
std::u16string EscapeCodeUnits(std::u16string_view text);

// The escapes of a text given a part at a time, so that they are never held whole: the parts
// one after another give EscapeCodeUnits(WithLineEnds(text, lineEnd)).
class CodeUnitEscaper {
  public:
    explicit CodeUnitEscaper(EscapedLineEnd lineEnd) : lineEnd_(lineEnd) {}

    // Appends the escapes of the next part to `out`. A CR that ends the part waits for the
    // next part's first unit, which may make it one line end with it.
    void Add(std::u16string_view part, std::u16string& out);
    // After the last part: appends what waits.
    void Finish(std::u16string& out);

  private:
    EscapedLineEnd lineEnd_;
    bool heldCr_ = false;
};

// The code unit that the escape "\U+xxxx" (either case of U and of the digits) standing at
// `i` of `text` writes, if one stands there.
std::optional<char16_t> EscapedCodeUnitAt(std::u16string_view text, std::size_t i);

enum class HarakatForm {
    Combining,  // each haraka stays a combining mark after its letter
    Spacing,    // each haraka becomes its spacing presentation form (U+FE70..U+FE7F)
};

// ICU's table shaping into presentation forms, logical order kept, with the forms of the
// letters ICU leaves as they are put in (CompleteJoinedForms).
std::u16string TableConversion(std::u16string_view input,
                               HarakatForm harakat = HarakatForm::Combining);

// Every European digit made Arabic-Indic.
void ArabicIndicDigits(std::u16string& text);

}  // namespace tazu
