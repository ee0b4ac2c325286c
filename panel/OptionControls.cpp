/*
 * Builds one list of controls from the option table and uses it both to serve clicks and to show a
 * settings word. A click is looked up, stored in its field, followed by clearing the boxes it
 * rules out, and may end in a conversion. A settings word reaches the fields through
 * ApplySettingsWord and the ticks through SettingsWordTicks. Number boxes are not in the list;
 * ReadBoxNumber reads one when a clicked option names it as its width.
 */
#include "OptionControls.h"

#include <algorithm>
#include <limits>

namespace tazu {

namespace {

ControlId Named(std::string_view name) {
    // Every control the option table names is one of the panel's.
    return *ControlNamed(name);
}

// The value a choice of check boxes takes when none is ticked.
const OptionValue* Unticked(const OptionRow& row) {
    // A value with an empty control name is the one no box stands for; null means the row has
    // none.
    const auto it = std::find_if(row.values.begin(), row.values.end(),
                                 [](const OptionValue& v) { return v.control.empty(); });
    return it == row.values.end() ? nullptr : &*it;
}

std::vector<OptionControl> MakeOptionControls() {
    std::vector<OptionControl> controls;
    for (const OptionRow& row : OptionTable()) {
        if (row.kind == OptionKind::Number) {
            continue;  // number boxes: read when a conversion starts
        }
        if (row.kind == OptionKind::Switch) {
            controls.push_back({Named(OwnControl(row)), &row, nullptr, false});
            continue;
        }
        for (const OptionValue& value : row.values) {
            if (!value.control.empty()) {
                controls.push_back({Named(value.control), &row, &value, row.radio});
            }
        }
    }
    return controls;
}

const std::vector<OptionControl>& Controls() {
    // Built at the first call and kept. The entries point into the option table's rows and values,
    // which must stay in place.
    static const std::vector<OptionControl> controls = MakeOptionControls();
    return controls;
}

}  // namespace

// A switch stores 1 or 0 and a ticked choice its own value. An unticked box stores the row's value
// without a control, or leaves the field alone if there is none.
void OptionControl::Store(ConversionOptions& options, bool ticked) const {
    if (value == nullptr) {
        option->set(options, ticked ? 1 : 0);
    } else if (ticked || radio) {
        option->set(options, value->value);
    } else if (const OptionValue* none = Unticked(*option)) {
        option->set(options, none->value);
    }
}

std::span<const OptionControl> OptionControls() {
    return Controls();
}

const OptionControl* FindOptionControl(ControlId control) {
    const auto& controls = Controls();
    auto it = std::find_if(controls.begin(), controls.end(),
                           [control](const OptionControl& c) { return c.control == control; });
    return it == controls.end() ? nullptr : &*it;
}

bool HandleOptionClick(ControlId control, ConversionOptions& options, OptionPanel& panel) {
    const OptionControl* entry = FindOptionControl(control);
    if (entry == nullptr) {
        return false;
    }
    const OptionRow& row = *entry->option;
    const bool ticked = entry->radio || panel.IsTicked(control);
    entry->Store(options, ticked);
    const OptionRow* width = row.width.empty() ? nullptr : FindOption(row.width);
    if (width != nullptr) {
        // Read on every click of such an option, ticked or not, so the field matches the box
        // before the conversion below.
        width->set(options, ReadBoxNumber(panel.BoxText(Named(OwnControl(*width)))));
    }
    if (ticked && !entry->radio) {
        if (entry->value != nullptr) {
            // The other boxes of the choice.
            for (const OptionValue& other : row.values) {
                // entry->value points into row.values, so comparing addresses finds the clicked
                // box itself.
                if (&other != entry->value && !other.control.empty()) {
                    panel.SetTicked(Named(other.control), false);
                }
            }
        } else if (!row.excludes.empty()) {
            const OptionRow& other = *FindOption(row.excludes);
            // SetTicked runs no handler, so the excluded option's field has to be cleared
            // separately.
            panel.SetTicked(Named(OwnControl(other)), false);
            other.set(options, 0);
        }
    }
    // An option with a width waits for a usable one: an empty box reads as 0 and starts no
    // conversion.
    if (options.autoConvert && (width == nullptr || width->get(options) > 0)) {
        panel.RunConvert();
    }
    return true;
}

// Leading spaces and one sign are accepted, so " -12" gives -12; "12a" and "12 " give 0.
int ReadBoxNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) {
        return 0;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return 0;
        }
        value = value * 10 + (text[i] - u'0');
        // Checked after each digit, so value cannot overflow however long the text is. The limit
        // applies before the sign, so -2147483648 also reads as 0.
        if (value > std::numeric_limits<int>::max()) {
            return 0;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

std::vector<std::pair<ControlId, bool>> SettingsWordTicks(SettingsWord word) {
    std::vector<std::pair<ControlId, bool>> ticks;
    for (const OptionControl& entry : Controls()) {
        const OptionRow& row = *entry.option;
        if (!InSettingsWord(row)) {
            continue;
        }
        bool ticked = false;
        if (entry.value == nullptr) {
            ticked = ValueInWord(row, word) != 0;
        } else if (entry.radio) {
            // Ticks the radio button whose value the word holds; the others of the row come out
            // false.
            ticked = ValueInWord(row, word) == entry.value->value;
        } else {
            ticked = (word & entry.value->bit) != 0;  // each box shows its own bit
        }
        ticks.emplace_back(entry.control, ticked);
    }
    return ticks;
}

void ApplySettings(SettingsWord word, ConversionOptions& options, OptionPanel& panel) {
    ApplySettingsWord(word, options);
    for (const auto& [control, ticked] : SettingsWordTicks(word)) {
        panel.SetTicked(control, ticked);
    }
}

}  // namespace tazu
