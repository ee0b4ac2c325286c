// The option check boxes and radio buttons of the panel as one table: which field each
// control writes, which controls it clears, and whether its click converts again.
// Works on ConversionOptions through three services of the panel, so it runs without a window.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConversionOptions.h"
#include "SettingsWord.h"

namespace tazu {

// What an option handler needs of the panel.
class OptionPanel {
  public:
    virtual ~OptionPanel() = default;
    virtual bool IsTicked(int control) const = 0;
    virtual void SetTicked(int control, bool ticked) = 0;  // from code: runs no handler
    virtual void RunConvert() = 0;
    virtual std::u16string BoxText(int control) const = 0;  // the number boxes
};

struct OptionControl {
    int control = 0;
    bool radio = false;  // radios take the click as the selection and read nothing
    void (*store)(ConversionOptions& options, bool ticked) = nullptr;
    std::array<int, 2> clearWhenTicked{};  // 0: no control
    void (*clearFieldWhenTicked)(ConversionOptions& options) = nullptr;
    bool convertsOnlyWithWidth = false;  // the justify box: only when the width is above 0
};

std::span<const OptionControl> OptionControls();
const OptionControl* FindOptionControl(int control);

// The click handler of every option control. Returns false for a control not in the table.
bool HandleOptionClick(int control, ConversionOptions& options, OptionPanel& panel);

// A number box's text as a signed number; no number reads as 0.
int ReadBoxNumber(std::u16string_view text);

// The ticks that show a settings word: every option control, ticked or not.
std::vector<std::pair<int, bool>> SettingsWordTicks(SettingsWord word);

// Sets the fields of the word and the ticks together; runs no handler and converts nothing.
void ApplySettings(SettingsWord word, ConversionOptions& options, OptionPanel& panel);

}  // namespace tazu
