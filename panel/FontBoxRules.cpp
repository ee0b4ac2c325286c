/*
 * Computes pixel positions, widths and completed text from plain values, keeping no state between
 * calls. Item layout and list width share the same column gap, so a change to one piece's offset
 * has to be matched in the width. The typing completion builds on an ASCII-only prefix test, and
 * the last function turns a chosen size into an em by way of a clamped letter height.
 */
#include "FontBoxRules.h"

#include <algorithm>
#include <cmath>

namespace tazu {

namespace {

constexpr int kTextGap = 10;
constexpr int kColumnGap = 20;

// Folds A to Z only; other letters, accented or Arabic, must match exactly.
char16_t FoldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    // Must precede the loop, which indexes text by the prefix's positions.
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldCase(text[i]) != FoldCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<PreviewPiece> PreviewItemPieces(PreviewStyle style, int maxFaceWidth,
                                            int maxSampleWidth, bool closedBox, int faceWidth) {
    using T = PreviewPiece::Text;
    const int start = kTypeMarkColumn + kTextGap;
    switch (style) {
        case PreviewStyle::FaceInOwnFont:
            return {{T::Face, start, true, false}};
        case PreviewStyle::FaceInGuiFont:
            return {{T::Face, start, false, false}};
        case PreviewStyle::FaceThenSample: {
            // List rows use the widest face so that samples share one column; the closed box has a
            // single row and uses its own width. A face 100 wide covers 22 to 122 and its sample
            // starts at 12 + 100 + 20 = 132.
            const int offset = closedBox ? faceWidth : maxFaceWidth;
            return {{T::Face, start, false, false},
                    {T::Sample, kTypeMarkColumn + offset + kColumnGap, true, true}};
        }
        case PreviewStyle::SampleThenFace:
            if (closedBox) {
                return {{T::Face, start, false, false}};
            }
            return {{T::Sample, start, true, true},
                    {T::Face, kTypeMarkColumn + maxSampleWidth + kColumnGap, false, false}};
        case PreviewStyle::SampleAlone:
            return {{T::Sample, start, true, false}};
    }
    return {};
}

bool PreviewStyleMeasures(PreviewStyle style) {
    return style == PreviewStyle::FaceThenSample || style == PreviewStyle::SampleThenFace;
}

int PreviewDropDownWidth(PreviewStyle style, int scrollBarWidth, int maxFaceWidth,
                         int maxSampleWidth) {
    const int base = scrollBarWidth + 120;
    switch (style) {
        case PreviewStyle::FaceInOwnFont:
        case PreviewStyle::FaceInGuiFont:
            return base + maxFaceWidth;
        case PreviewStyle::FaceThenSample:
        case PreviewStyle::SampleThenFace:
            return base + maxFaceWidth + maxSampleWidth + kColumnGap;
        case PreviewStyle::SampleAlone:
            return base + maxSampleWidth;
    }
    return base;
}

int CentredTextTop(int top, int bottom, int height) {
    // A string taller than the space starts above it: 0, 20 and 25 give -5 / 2 = -2.
    return top + (bottom - top - height) / 2;
}

CompletedEdit CompleteTypedText(std::u16string_view typed, std::optional<EditSelection> selection,
                                std::span<const std::u16string> items) {
    const int n = static_cast<int>(typed.size());
    CompletedEdit edit{std::u16string(typed), 0, 0, -1};
    // Empty text is a prefix of every item, so without this test clearing the field would select
    // the first one.
    if (!typed.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (StartsWithIgnoringCase(items[i], typed)) {
                edit.text = items[i];
                edit.item = static_cast<int>(i);
                break;
            }
        }
    }
    // A selection ending before the end of the typed text is kept. Otherwise the added tail is
    // selected, so the next key replaces it: "1" completed to "12" selects 1 to 2.
    if (selection && selection->end < n) {
        edit.selectionStart = selection->start;
        edit.selectionEnd = selection->end;
    } else {
        edit.selectionStart = n;
        edit.selectionEnd = static_cast<int>(edit.text.size());
    }
    return edit;
}

}  // namespace tazu

namespace tazu {

int TextBoxEmPixels(int chosenSize, double alefHeightPerEm) {
    // Integer division: sizes up to 27 give 14, 55 and above give 30. Size 40 gives 22, which at
    // ratio 0.7 makes an em of 31.
    const int alef = std::clamp(chosenSize * 11 / 20, 14, 30);
    // Faces outside this range are decorative or broken; keep them near a normal em.
    const double ratio = alefHeightPerEm >= 0.3 && alefHeightPerEm <= 1.2 ? alefHeightPerEm : 0.7;
    return static_cast<int>(std::lround(alef / ratio));
}

}  // namespace tazu
