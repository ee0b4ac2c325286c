// The rules of the two special boxes of the panel, free of any widget: where the font box
// draws each part of an item and how wide its list opens, and how the size box completes
// what the user types.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tazu {

enum class PreviewStyle {
    FaceInOwnFont = 0,
    FaceInGuiFont = 1,
    FaceThenSample = 2,
    SampleThenFace = 3,
    SampleAlone = 4,
};

// Item geometry of the font box, in pixels from the item's leading edge.
inline constexpr int kTypeMarkX = 5;
inline constexpr int kTypeMarkY = 4;
inline constexpr int kTypeMarkColumn = 12;  // taken whether or not the mark is drawn

struct PreviewPiece {
    enum class Text { Face, Sample };
    Text text = Text::Face;
    int x = 0;  // from the item's leading edge
    bool inPreviewFont = false;
    bool inPreviewColour = false;

    friend bool operator==(const PreviewPiece&, const PreviewPiece&) = default;
};

// What an item shows and where. `closedBox`: the item is drawn as the closed box's face;
// `faceWidth` is the width of this item's face name in the control's font.
std::vector<PreviewPiece> PreviewItemPieces(PreviewStyle style, int maxFaceWidth,
                                            int maxSampleWidth, bool closedBox, int faceWidth);

// Whether measuring items counts their widths for `style`.
bool PreviewStyleMeasures(PreviewStyle style);

// The width the list opens with.
int PreviewDropDownWidth(PreviewStyle style, int scrollBarWidth, int maxFaceWidth,
                         int maxSampleWidth);

// The y at which a string of `height` is centred in top..bottom; the division truncates.
int CentredTextTop(int top, int bottom, int height);

// The edit field of the size box after the user's typing changed it.
struct CompletedEdit {
    std::u16string text;
    int selectionStart = 0;
    int selectionEnd = 0;
    int item = -1;  // the list item now selected, -1 for none

    friend bool operator==(const CompletedEdit&, const CompletedEdit&) = default;
};

struct EditSelection {
    int start = 0;
    int end = 0;
};

// `selection` is the edit selection before completing, if one was known. Completes `typed`
// from the first item that begins with it, ignoring case.
CompletedEdit CompleteTypedText(std::u16string_view typed, std::optional<EditSelection> selection,
                                std::span<const std::u16string> items);

}  // namespace tazu

namespace tazu {

// The pixel size of the em at which the text boxes show the chosen face. The size box's
// number is the conversion's cell height, which for faces with tall ascenders and deep
// descenders leaves the letters a few pixels high. The boxes instead give the alef a height
// that follows the chosen size between a legible floor and a ceiling that leaves several
// lines visible. `alefHeightPerEm` is the face's alef ink height over its em; 0 when the
// face has none, then a common proportion stands in.
int TextBoxEmPixels(int chosenSize, double alefHeightPerEm);

}  // namespace tazu
