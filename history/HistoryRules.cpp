/*
 * Converts between the panel's state and a history row in both directions. Adding reads the number
 * boxes, normalises them and packs the options into a settings word; redoing looks up the font,
 * reads the stored numbers back and bounds the widths. Both directions must agree on how widths
 * are written, as unsigned decimal text of a signed 32-bit value. Nothing here touches a widget:
 * the caller supplies the texts and applies the resulting plan.
 */
#include "HistoryRules.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <limits>
#include <string>

#include "ListFileFormat.h"
#include "SettingsWord.h"

namespace tazu {

namespace {

// A negative value wraps to its unsigned form, so -1 is stored as "4294967295"; PlanRedo's cast to
// a signed integer turns it back into -1.
std::u16string Unsigned(std::int32_t value) {
    const std::string digits = std::to_string(static_cast<std::uint32_t>(value));
    return std::u16string(digits.begin(), digits.end());
}

std::u16string FoldCase(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    // Folding can lengthen a text, as when "ß" becomes "ss", hence the spare room. If that is not
    // enough, ICU reports the length it needs and the loop runs again with that size.
    std::u16string folded(text.size() + 8, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                          static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) {
            // A text that cannot be folded is compared as it stands, so case then matters.
            return std::u16string(text);
        }
        folded.resize(static_cast<std::size_t>(length));
        return folded;
    }
}

}  // namespace

std::int32_t ReadBoxInteger(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text, blanks alone or a bare sign give 0.
    if (i == text.size()) {
        return 0;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return 0;
        }
        value = value * 10 + (text[i] - u'0');
        // The limit is one above the largest positive value, so that "-2147483648" gets through;
        // "2147483648" without a sign is rejected after the loop. Checking at each digit also
        // keeps the 64-bit value from overflowing on long input.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return 0;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<HistoryEntry> MakeHistoryEntry(const PanelTexts& panel,
                                             const ConversionOptions& options) {
    if (panel.originalText.empty()) {
        return std::nullopt;
    }
    HistoryEntry entry;
    entry.text = panel.originalText;
    entry.font = panel.selectedFont;
    entry.size = panel.sizeText.empty() ? u"20" : panel.sizeText;
    // Without justification the row stores 0, whatever the width box shows.
    entry.justifyWidth = options.justify ? Unsigned(ReadBoxInteger(panel.justifyWidthText)) : u"0";
    entry.tabWidth = Unsigned(ReadBoxInteger(panel.tabWidthText));
    entry.settings = ToSettingsWord(options);
    return entry;
}

// Works on the plain list and sends no model signals. For a list shown through a HistoryModel the
// call has to run inside Rebuild, or the view will not notice the new row.
bool AddToHistory(HistoryList& history, const PanelTexts& panel, const ConversionOptions& options) {
    history.unsavedChanges = true;
    std::optional<HistoryEntry> entry = MakeHistoryEntry(panel, options);
    if (!entry) {
        return false;
    }
    history.InsertTop(std::move(*entry));
    return true;
}

std::optional<std::size_t> FindFontEntry(std::span<const std::u16string> entries,
                                         std::u16string_view font) {
    if (font.empty() || entries.empty()) {
        return std::nullopt;
    }
    const std::u16string wanted = FoldCase(font);
    // A row made in "Arial" must come back in "Arial", not in "Arial Black" that the prefix
    // search below would find first when "Arial" is the first entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (FoldCase(entries[i]) == wanted) {
            return i;
        }
    }
    // Starting at step 1 and wrapping puts the first entry last: three entries are tried as 1, 2,
    // 0, and a single entry as 0.
    for (std::size_t step = 1; step <= entries.size(); ++step) {
        const std::size_t i = step % entries.size();
        if (FoldCase(entries[i]).starts_with(wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

RedoPlan PlanRedo(const HistoryEntry& entry, std::span<const std::u16string> fontEntries) {
    RedoPlan plan;
    plan.fontEntry = FindFontEntry(fontEntries, entry.font);
    plan.text = entry.text;
    plan.sizeText = entry.size;
    plan.settings = entry.settings;
    // Unpacked just to learn whether justification is on, which decides if the stored width is
    // used; the plan carries the settings word itself unchanged.
    ConversionOptions applied;
    ApplySettingsWord(entry.settings, applied);
    // The fields are written as unsigned numbers of the boxes' signed values; read back as
    // such, then brought within the ranges. The row itself keeps what it holds.
    plan.justifyWidth =
        applied.justify
            ? BoundedJustifyWidth(static_cast<std::int32_t>(ReadDecimal32(entry.justifyWidth)))
            : 0;
    plan.tabWidth = BoundedTabWidth(static_cast<std::int32_t>(ReadDecimal32(entry.tabWidth)));
    return plan;
}

}  // namespace tazu
