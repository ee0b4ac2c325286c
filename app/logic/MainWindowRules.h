// The main window's rules for scrolling the panel and for how large the window may grow.
// Plain arithmetic on pixel sizes, so the window only measures and applies.
#pragma once

#include <optional>

namespace tazu {

// The scroll bar's range after a layout. `enabled` false: both arrows are disabled and the
// range is left as it was.
struct ScrollRange {
    bool enabled = false;
    int minimum = 0;
    int maximum = 0;  // D + E
    int page = 0;     // E
    int position = 0;
};

// `visibleHeight` h is the panel's height between the bars, `naturalHeight` H0 its height
// when it was created.
ScrollRange PanelScrollRange(int visibleHeight, int naturalHeight);

// The highest position the bar allows: maximum - max(page - 1, 0).
int HighestScrollPosition(int maximum, int page);

enum class ScrollRequest {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbReleased,
    ThumbDragged,
    Top,
    Bottom,
    EndScroll,
};

// The new position for a request; none when the request moves nothing. `thumb` is the
// position the thumb was released at.
std::optional<int> ScrollRequestPosition(ScrollRequest request, int minimum, int highest,
                                         int position, int page, int thumb = 0);

struct Size {
    int width = 0;
    int height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

// The outer size at which the whole panel is visible: natural panel size plus the scroll
// bar, the two bars, the gap under the toolbar and the frame around the client area.
struct MaximumSizeInputs {
    Size panel;   // W0, H0
    Size window;  // outer size now
    Size client;  // client size now
    int toolBarHeight = 0;
    int statusBarHeight = 0;
    int scrollBarWidth = 0;
};
Size MaximumWindowSize(const MaximumSizeInputs& in);

// Which edge or corner the user drags.
enum class SizingEdge {
    Left,
    Right,
    Top,
    TopLeft,
    TopRight,
    Bottom,
    BottomLeft,
    BottomRight,
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The proposed rectangle while dragging, limited to `maximum`: the dragged edge gives way,
// the opposite edge stays. There is no minimum.
Rect LimitSizingRect(Rect proposed, SizingEdge edge, Size maximum);

}  // namespace tazu
