#include "LayoutRuns.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "TextPreparation.h"

namespace tazu::restore {

namespace {

// Each code point of `text` in reverse order; surrogate pairs stay pairs.
void ReverseCodePoints(std::u16string& text, std::size_t first, std::size_t count) {
    std::reverse(text.begin() + std::ptrdiff_t(first),
                 text.begin() + std::ptrdiff_t(first + count));
    for (std::size_t i = first; i + 1 < first + count; ++i) {
        if (U16_IS_TRAIL(text[i]) && U16_IS_LEAD(text[i + 1])) {
            std::swap(text[i], text[i + 1]);
            ++i;
        }
    }
}

bool IsCombining(char16_t c) {
    return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}

// Each character of `text` with the combining marks after it, in reverse order, as ICU
// writes a right-to-left run that keeps marks after their base: the marks stay after it.
void ReverseClusters(std::u16string& text, std::size_t first, std::size_t count) {
    ReverseCodePoints(text, first, count);
    const auto combining = IsCombining;
    // Now each mark stands before its base: turn every run of marks and the character
    // after it round again.
    for (std::size_t i = first; i < first + count;) {
        if (!combining(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < first + count && combining(text[end])) {
            ++end;
        }
        if (end < first + count) {
            end += U16_IS_LEAD(text[end]) && end + 1 < first + count ? 2 : 1;
        }
        ReverseCodePoints(text, i, end - i);
        i = end;
    }
}

}  // namespace

bool IsArabicLetterOrForm(char16_t c) {
    return (c >= 0x0620 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D3) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

void Mirror(std::u16string& text, std::size_t first, std::size_t count) {
    // The characters that have a mirror image in the BMP, looked up once: most of a line
    // has none.
    static const std::vector<bool> mirrored = [] {
        std::vector<bool> has(0x10000, false);
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (U16_IS_SURROGATE(c) || IsArabicLetterOrForm(char16_t(c)) ||
                (c < 0x80 && u_isalnum(c))) {
                continue;  // no mirror image, outside the BMP or among letters
            }
            const UChar32 mirror = u_charMirror(c);
            has[std::size_t(c)] = mirror != c && mirror <= 0xFFFF;
        }
        return has;
    }();
    for (std::size_t i = first; i < first + count; ++i) {
        if (mirrored[text[i]]) {
            text[i] = char16_t(u_charMirror(text[i]));
        }
    }
}

// Whether a mark of a line in screen order stands before its letter, as where each code
// point of a right-to-left run was turned round: then a word can begin with a mark.
bool MarksBeforeTheirLetters(std::u16string_view line) {
    // Harakat written as their spacing forms tell the order as well as combining ones.
    const auto mark = [](char16_t c) {
        return IsCombining(c) || (c >= 0xFE70 && c <= 0xFE7F && c != 0xFE73);
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (mark(line[i]) && (i == 0 || !(u_isalpha(line[i - 1]) || IsCombining(line[i - 1])))) {
            return true;
        }
    }
    return false;
}

std::u16string LayoutRuns::AsItemised(std::u16string_view text) const {
    std::u16string itemised(text);
    if (europeanDigits_) {
        for (char16_t& c : itemised) {
            if (c >= 0x0660 && c <= 0x0669) {
                c = char16_t(u'0' + (c - 0x0660));
            }
        }
    }
    return itemised;
}

const std::vector<LayoutRuns::Span>& LayoutRuns::Of(std::u16string_view line) {
    // The search's budget counts a line each time it differs from the line itemised last,
    // as if only that one were kept; the lines kept besides only save the work.
    const bool again =
        last_ != nullptr && last_->european == europeanDigits_ && line == last_->text;
    if (!again) {
        itemised_ += line.size();
    }
    Itemised* entry = again ? last_ : Find(line);
    if (entry == nullptr) {
        entry = &Make(line);
    }
    entry->used = ++uses_;
    last_ = entry;
    return entry->spans;
}

LayoutRuns::Itemised* LayoutRuns::Find(std::u16string_view line) {
    for (Itemised& entry : kept_) {
        if (entry.european == europeanDigits_ && entry.text.size() == line.size() &&
            line == entry.text) {
            return &entry;
        }
    }
    return nullptr;
}

LayoutRuns::Itemised& LayoutRuns::Make(std::u16string_view line) {
    // Short lines are searched many times over, often through the same guesses: a few are
    // kept. A long line keeps only itself, so that the memory stays within a few copies.
    const std::size_t room = line.size() <= kKeptUnits ? kKeptLines : 1;
    Itemised* entry = nullptr;
    if (kept_.size() < room) {
        entry = &kept_.emplace_back();
    } else {
        entry = &*std::min_element(
            kept_.begin(), kept_.begin() + std::ptrdiff_t(room),
            [](const Itemised& a, const Itemised& b) { return a.used < b.used; });
    }
    entry->text.assign(line);
    entry->european = europeanDigits_;
    entry->haveOrder = false;
    Itemise(line, entry->spans);
    return *entry;
}

void LayoutRuns::Itemise(std::u16string_view line, std::vector<Span>& spans) {
    spans.clear();
    if (line.empty()) {
        return;
    }
    text_ = AsItemised(line);
    // In screen order the spaces are laid out as spaces: a tab would send its
    // neighbours to the base level.
    if (options_.preserveSpaces && !screenOrder_) {
        std::replace(text_.begin(), text_.end(), u' ', u'\t');
    }
    // Room for the items the last line needed, and as many as this one needs where that
    // is not enough: never one item per code unit of a long line.
    int maxItems = std::min(std::max(int(items_.size()) - 1, 64), int(text_.size()) + 1);
    int count = 0;
    ScriptStatus status = ScriptStatus::OutOfMemory;
    for (int tries = 0; tries < 2 && status == ScriptStatus::OutOfMemory; ++tries) {
        if (items_.size() < std::size_t(maxItems) + 1) {
            items_.resize(std::size_t(maxItems) + 1);
        }
        status = engine_.Itemize(text_, maxItems, flags_.control, flags_.state,
                                 {items_.data(), std::size_t(maxItems) + 1}, count);
        maxItems = std::clamp(count, maxItems + 1, int(text_.size()) + 1);
    }
    if (status != ScriptStatus::Success) {
        const auto level = UBiDiLevel(options_.embedding & 0x1F);
        spans.push_back({0, line.size(), (level & 1) != 0, level});
        return;
    }
    if (line.size() > kKeptUnits) {
        std::u16string().swap(text_);  // a long line's copy is not held between passes
    }
    count = MergeSimpleItems(engine_, items_, count);
    spans.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const ScriptItem& item = items_[std::size_t(i)];
        spans.push_back({std::size_t(item.start),
                         std::size_t(items_[std::size_t(i) + 1].start - item.start),
                         item.analysis.rtl, item.analysis.state.bidiLevel});
    }
}

const std::vector<std::size_t>& LayoutRuns::OrderOf(const std::vector<Span>& spans) {
    // The runs of a line just itemised keep their order.
    Itemised* entry = last_ != nullptr && &spans == &last_->spans ? last_ : nullptr;
    if (entry != nullptr && entry->haveOrder) {
        return entry->order;
    }
    std::vector<std::size_t>& order = entry != nullptr ? entry->order : order_;
    WriteOrder(spans, order);
    if (entry != nullptr) {
        entry->haveOrder = true;
    }
    return order;
}

void LayoutRuns::WriteOrder(const std::vector<Span>& spans, std::vector<std::size_t>& order) {
    order.resize(spans.size());
    if (!screenOrder_ || spans.empty()) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        return;
    }
    levels_.clear();
    for (const Span& span : spans) {
        levels_.push_back(span.level);
    }
    visual_.resize(spans.size());
    ubidi_reorderVisual(levels_.data(), std::int32_t(levels_.size()), visual_.data());
    for (std::size_t v = 0; v < order.size(); ++v) {
        order[v] = std::size_t(visual_[v]);
    }
}

std::u16string LayoutRuns::Undo(std::u16string_view walked, const std::vector<Span>& spans) {
    std::size_t covered = 0;
    for (const Span& span : spans) {
        if (span.first != covered) {
            return std::u16string(walked);  // runs of another text
        }
        covered += span.count;
    }
    if (covered != walked.size()) {
        return std::u16string(walked);
    }
    std::u16string line(walked.size(), u'\0');
    std::size_t at = 0;
    for (std::size_t index : OrderOf(spans)) {
        const Span& span = spans[index];
        std::copy_n(walked.begin() + std::ptrdiff_t(at), span.count,
                    line.begin() + std::ptrdiff_t(span.first));
        at += span.count;
        ApplyToSpan(line, span);
    }
    return line;
}

std::u16string LayoutRuns::Shown(std::u16string_view line) const {
    std::u16string shown = AsItemised(line);
    if (!ContextDigits()) {
        return shown;
    }
    bool arabic = (BaseLevel() & 1) != 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i];
        if (c >= u'0' && c <= u'9') {
            if (arabic) {
                shown[i] = char16_t(0x0660 + (c - u'0'));
            }
            continue;
        }
        UChar32 cp = c;
        if (U16_IS_LEAD(c) && i + 1 < shown.size() && U16_IS_TRAIL(shown[i + 1])) {
            cp = U16_GET_SUPPLEMENTARY(c, shown[i + 1]);
        }
        const UCharDirection dir =
            IsArabicLetterOrForm(c) ? U_RIGHT_TO_LEFT_ARABIC : u_charDirection(cp);
        if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
            arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
        }
    }
    return shown;
}

std::u16string LayoutRuns::Walk(std::u16string_view typed) {
    const std::vector<Span>& spans = Of(typed);
    const std::u16string line = Shown(typed);
    std::u16string walked;
    walked.reserve(line.size());
    for (std::size_t index : OrderOf(spans)) {
        const Span& span = spans[index];
        const std::size_t at = walked.size();
        walked.append(std::u16string_view(line).substr(span.first, span.count));
        ApplyToSpan(walked, {at, span.count, span.rtl, span.level});
    }
    return ReversesWords() ? ReverseWordOrder(walked) : walked;
}

bool LayoutRuns::WalksTo(std::u16string_view typed, std::u16string_view walked) {
    if (ReversesWords()) {
        return Walk(typed) == walked;
    }
    const std::vector<Span>& spans = Of(typed);
    if (typed.size() != walked.size()) {
        return false;
    }
    // Run by run, up to the first that is written otherwise.
    const std::u16string line = Shown(typed);
    std::size_t at = 0;
    for (std::size_t index : OrderOf(spans)) {
        const Span& span = spans[index];
        piece_.assign(std::u16string_view(line).substr(span.first, span.count));
        ApplyToSpan(piece_, {0, span.count, span.rtl, span.level});
        if (walked.substr(at, span.count) != piece_) {
            return false;
        }
        at += span.count;
    }
    return true;
}

void LayoutRuns::ApplyToSpan(std::u16string& text, const Span& span) const {
    if (!span.rtl) {
        return;
    }
    if (!options_.keepBracketDirection) {
        Mirror(text, span.first, span.count);
    }
    if (marksAfterLetters_) {
        ReverseClusters(text, span.first, span.count);
    } else if (!options_.reverseLetters) {
        ReverseCodePoints(text, span.first, span.count);
    }
}

// Digits the conversion turned into Arabic-Indic digits, put back.
void RestoreEuropeanDigits(std::u16string& line, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        if (line[i] >= 0x0660 && line[i] <= 0x0669) {
            line[i] = char16_t(u'0' + (line[i] - 0x0660));
        }
    }
}

}  // namespace tazu::restore
