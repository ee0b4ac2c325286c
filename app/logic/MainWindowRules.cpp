/*
 * Holds the arithmetic behind CTazuDlg's scrolling and size limit, with no state and no widgets.
 * The range from PanelScrollRange goes through HighestScrollPosition to become the bar's limits,
 * and ScrollRequestPosition steps within them.
 */
#include "MainWindowRules.h"

#include <algorithm>

namespace tazu {

// A panel 600 high with 400 visible gives d = 200 and e = 100, so maximum 300 and page 100.
// HighestScrollPosition then allows 201.
ScrollRange PanelScrollRange(int visibleHeight, int naturalHeight) {
    if (visibleHeight >= naturalHeight) {
        return {};
    }
    const int d = naturalHeight - visibleHeight;
    const int e = d / 2;
    return {true, 0, d + e, e, 0};
}

// A page of 0 or 1 takes nothing off, so the maximum itself can be reached.
int HighestScrollPosition(int maximum, int page) {
    return maximum - std::max(page - 1, 0);
}

std::optional<int> ScrollRequestPosition(ScrollRequest request, int minimum, int highest,
                                         int position, int page, int thumb) {
    int next = position;
    switch (request) {
        case ScrollRequest::LineUp:
            if (position > minimum) {
                next = position - 1;
            }
            break;
        case ScrollRequest::LineDown:
            if (position < highest) {
                next = position + 1;
            }
            break;
        case ScrollRequest::PageUp:
            if (position > minimum) {
                next = std::max(position - page, minimum);
            }
            break;
        case ScrollRequest::PageDown:
            if (position < highest) {
                next = std::min(position + page, highest);
            }
            break;
        case ScrollRequest::ThumbReleased:
            // Taken as given, without clamping to the range.
            next = thumb;
            break;
        case ScrollRequest::ThumbDragged:
        case ScrollRequest::Top:
        case ScrollRequest::Bottom:
        case ScrollRequest::EndScroll:
            return std::nullopt;
    }
    // A step that ends where it began, such as a page of 0, counts as no movement.
    if (next == position) {
        return std::nullopt;
    }
    return next;
}

// The 2 is the gap under the toolbar, the same as kToolBarGap in CTazuDlg.
Size MaximumWindowSize(const MaximumSizeInputs& in) {
    return {
        in.panel.width + in.scrollBarWidth + (in.window.width - in.client.width),
        in.panel.height + (in.window.height - in.client.height) + in.statusBarHeight +
            in.toolBarHeight + 2,
    };
}

// Limits just the dimension being dragged. With maximum width 500, dragging the left edge of 100
// to 700 moves it to 200; dragging the top edge leaves that width alone.
Rect LimitSizingRect(Rect r, SizingEdge edge, Size maximum) {
    const bool top =
        edge == SizingEdge::Top || edge == SizingEdge::TopLeft || edge == SizingEdge::TopRight;
    const bool bottom = edge == SizingEdge::Bottom || edge == SizingEdge::BottomLeft ||
                        edge == SizingEdge::BottomRight;
    const bool left =
        edge == SizingEdge::Left || edge == SizingEdge::TopLeft || edge == SizingEdge::BottomLeft;
    const bool right = edge == SizingEdge::Right || edge == SizingEdge::TopRight ||
                       edge == SizingEdge::BottomRight;
    if (r.bottom - r.top > maximum.height) {
        if (top) {
            r.top = r.bottom - maximum.height;
        } else if (bottom) {
            r.bottom = r.top + maximum.height;
        }
    }
    if (r.right - r.left > maximum.width) {
        if (left) {
            r.left = r.right - maximum.width;
        } else if (right) {
            r.right = r.left + maximum.width;
        }
    }
    return r;
}

}  // namespace tazu
