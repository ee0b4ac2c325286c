// The option check boxes and radio buttons of the panel, made from the option table: which
// field each control writes, which controls it clears, and whether its click converts
// again. Works on ConversionOptions through three services of the panel, so it runs
// without a window.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ControlIds.h"
#include "ConversionOptions.h"
#include "OptionTable.h"
#include "SettingsWord.h"

namespace tazu {

// What an option handler needs of the panel.
class OptionPanel {
  public:
    virtual ~OptionPanel() = default;
    virtual bool IsTicked(ControlId control) const = 0;
    virtual void SetTicked(ControlId control, bool ticked) = 0;  // from code: runs no handler
    virtual void RunConvert() = 0;
    virtual std::u16string BoxText(ControlId control) const = 0;  // the number boxes
};

// One control of an option: a switch's box, or the box or radio button of a choice's value.
struct OptionControl {
    ControlId control{};
    const OptionRow* option = nullptr;
    const OptionValue* value = nullptr;  // a choice's value; null for a switch
    bool radio = false;                  // radios take the click as the selection and read nothing

    // Writes the field as a click that leaves the control ticked or not does.
    void Store(ConversionOptions& options, bool ticked) const;
};

std::span<const OptionControl> OptionControls();
const OptionControl* FindOptionControl(ControlId control);

// The click handler of every option control. Returns false for a control not in the table.
bool HandleOptionClick(ControlId control, ConversionOptions& options, OptionPanel& panel);

// A number box's text as a signed number; no number reads as 0.
int ReadBoxNumber(std::u16string_view text);

// The ticks that show a settings word: every option control of the word, ticked or not.
std::vector<std::pair<ControlId, bool>> SettingsWordTicks(SettingsWord word);

// Sets the fields of the word and the ticks together; runs no handler and converts nothing.
void ApplySettings(SettingsWord word, ConversionOptions& options, OptionPanel& panel);

}  // namespace tazu
