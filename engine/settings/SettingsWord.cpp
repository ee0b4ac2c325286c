/*
 * Packs options into bits and applies them back by walking the same option table both ways, so the
 * rows decide what the word carries.
 */
#include "SettingsWord.h"

#include "OptionTable.h"

namespace tazu {

SettingsWord ToSettingsWord(const ConversionOptions& options) {
    SettingsWord word = 0;
    for (const OptionRow& row : OptionTable()) {
        const std::int32_t value = row.get(options);
        if (row.kind == OptionKind::Switch) {
            word |= value != 0 ? row.bit : 0;
        } else if (const OptionValue* entry = FindValue(row, value);
                   row.kind == OptionKind::Choice && entry != nullptr) {
            // A choice value that its row has no entry for never gets here and leaves no bit.
            word |= entry->bit;
        }
    }
    return word;
}

void ApplySettingsWord(SettingsWord word, ConversionOptions& options) {
    for (const OptionRow& row : OptionTable()) {
        if (InSettingsWord(row)) {
            row.set(options, ValueInWord(row, word));
        }
    }
}

}  // namespace tazu
