#include "RestoreText.h"

#include <algorithm>
#include <optional>

#include "Convert.h"
#include "FormFolding.h"
#include "LayoutRuns.h"
#include "RestoreTextFont.h"
#include "RunOrder.h"

namespace tazu {

namespace {

using restore::LayoutRuns;
using restore::MarksBeforeTheirLetters;
using restore::RestoreEuropeanDigits;
using restore::UndoRunOrder;

constexpr char16_t kZwnj = 0x200C;
constexpr char16_t kZwj = 0x200D;
constexpr char16_t kTatweel = 0x0640;

// ZWJs the forms must call for before the options are taken to be wrong for the text.
constexpr int kJoinersAgainstOptions = 2;

bool IsBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// The justification fill out of a line: the kashidas, and every run of blanks made one.
void RemoveJustificationFill(std::u16string& line) {
    std::u16string kept;
    kept.reserve(line.size());
    for (char16_t c : line) {
        if (c == kTatweel || (c == u' ' && !kept.empty() && kept.back() == u' ')) {
            continue;
        }
        kept += c;
    }
    line = std::move(kept);
}

// Private Use code points of the BMP, or of the planes beyond it.
bool HasPrivateUse(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c >= 0xE000 && c <= 0xF8FF; }) ||
           std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xDB80; });
}

bool HasEscape(std::u16string_view text) {
    for (std::size_t i = text.find(u'\\'); i != std::u16string_view::npos;
         i = text.find(u'\\', i + 1)) {
        if (EscapedCodeUnitAt(text, i)) {
            return true;
        }
    }
    return false;
}

// Whether the conversion wrote each line in its order on screen.
bool ScreenOrder(const ConversionOptions& options) {
    return options.bidiVisualOrder;
}

class LineRestorer {
  public:
    explicit LineRestorer(const ConversionOptions& options)
        : options_(options), runs_(options, ScreenOrder(options)) {}

    std::u16string Restore(std::u16string_view line) {
        // The line as the steps leave it: a copy only where one changes it.
        std::u16string own;
        std::u16string_view text = line;
        auto change = [&](auto step) {
            if (text.data() != own.data()) {
                own.assign(text);
            }
            step(own);
            text = own;
        };
        const bool layout = UsesLayout(options_.conversionMode);
        if (options_.digitMode == DigitMode::ArabicDigits) {
            change([](std::u16string& s) { RestoreEuropeanDigits(s, 0, s.size()); });
        }
        if (layout && options_.justify) {
            change(RemoveJustificationFill);
        }
        switch (options_.conversionMode) {
            case ConversionMode::LayoutOnly:
            case ConversionMode::TableThenLayout:
                return Fold(UndoRunOrder(text, runs_));
            case ConversionMode::TableOnly:
                if (runs_.ScreenOrder()) {
                    // Written by this program, or by one that turned the marks round too.
                    runs_.SetMarksAfterLetters(!MarksBeforeTheirLetters(text));
                    return Fold(UndoRunOrder(text, runs_));
                }
                return Fold(text);
            case ConversionMode::LayoutThenTable:
                // The table pass joined the letters in the layout's order, so its forms
                // say nothing about the line's joins.
                return UndoRunOrder(StripJoiners(FoldJoinedForms(text, true, true)), runs_);
        }
        return std::u16string(text);
    }

    // ZWJs the forms called for; a text restored with the options it was made with needs
    // few, if any.
    int AddedJoiners() const { return addedJoiners_; }

  private:
    std::u16string Fold(std::u16string_view text) {
        const bool layout = UsesLayout(options_.conversionMode);
        std::u16string folded = FoldJoinedForms(text, layout && options_.joinFirstToPrevious,
                                                layout && options_.joinLastToNext);
        addedJoiners_ += int(std::count(folded.begin(), folded.end(), kZwj) -
                             std::count(text.begin(), text.end(), kZwj));
        return folded;
    }

    static std::u16string StripJoiners(std::u16string_view text) {
        std::u16string kept;
        for (char16_t c : text) {
            if (c != kZwnj && c != kZwj) {
                kept += c;
            }
        }
        return kept;
    }

    ConversionOptions options_;
    LayoutRuns runs_;
    int addedJoiners_ = 0;
};

}  // namespace

std::u16string ReadEscapes(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char16_t> unit = EscapedCodeUnitAt(text, i);
        if (!unit) {
            out += text[i++];
            continue;
        }
        if (U16_IS_LEAD(*unit)) {
            const std::optional<char16_t> trail = EscapedCodeUnitAt(text, i + 7);
            if (trail && U16_IS_TRAIL(*trail)) {
                out += *unit;
                out += *trail;
                i += 14;
                continue;
            }
        }
        if (U16_IS_SURROGATE(*unit)) {
            out.append(text.substr(i, 7));
        } else {
            out += *unit;
        }
        i += 7;
    }
    return out;
}

ConversionResult RestoreText(std::u16string_view text, const ConversionOptions& options,
                             const Font* font) {
    ConversionResult result;
    if (text.empty()) {
        return result;
    }
    result.ran = true;
    // The text as each step leaves it; a copy only where a step changes it.
    std::u16string changed;
    std::u16string_view source = text;
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        changed = ReadEscapes(source);
        source = changed;
    } else if (HasEscape(source)) {
        result.messages.push_back({MessageKind::Warning, MessageId::EscapesLeft});
    }
    if (options.partialLetterReversal) {
        changed = ReverseArabicGroups(source);
        source = changed;
    }
    if (HasPrivateUse(source)) {
        std::optional<PrivateUseReader> reader;
        if (font != nullptr) {
            reader.emplace(*font);
        }
        int unread = 0;
        changed =
            ReadPrivateUse(source, reader ? &*reader : nullptr, options.reverseLetters, unread);
        source = changed;
        if (unread > 0) {
            result.messages.push_back({MessageKind::Warning, MessageId::PrivateUseLeft});
        }
    }

    LineRestorer restorer(options);
    std::size_t i = 0;
    while (i < source.size()) {
        std::size_t end = i;
        while (end < source.size() && !IsBreak(source[end])) {
            ++end;
        }
        result.text += restorer.Restore(source.substr(i, end - i));
        while (end < source.size() && IsBreak(source[end])) {
            result.text += source[end++];
        }
        i = end;
    }
    if (restorer.AddedJoiners() >= kJoinersAgainstOptions) {
        result.messages.push_back({MessageKind::Warning, MessageId::FormsAgainstOptions});
    }
    return result;
}

}  // namespace tazu
