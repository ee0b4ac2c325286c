/*
 * Checks the main window's scroll and size arithmetic on plain numbers, with no window open. The
 * tests cover the scroll range a window too low for its panel needs, the position a scroll request
 * leads to, the largest size a window may take and the rectangle left when a drag goes beyond a
 * limit. All but the size test run a table of cases and trace the row that fails.
 */
#include <gtest/gtest.h>

#include "MainWindowRules.h"

namespace tazu {
namespace {

TEST(PanelScrollRange, FromTheMissingHeight) {
    struct Case {
        int visible, natural;
        bool enabled;
        int maximum, page, highest;
    };
    const Case cases[] = {
        {700, 700, false, 0, 0, 0},                                 // the whole panel shows
        {800, 700, false, 0, 0, 0},     {699, 700, true, 1, 0, 1},  // D = 1: only positions 0 and 1
        {698, 700, true, 3, 1, 3},                                  // D = 2: highest D + 1
        {600, 700, true, 150, 50, 101}, {0, 7, true, 10, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        // With D = natural - visible, the rows have page D / 2 and maximum D + D / 2. For D = 100
        // that is 50 and 150, and the highest position is 150 - 50 + 1 = 101.
        const ScrollRange range = PanelScrollRange(c.visible, c.natural);
        EXPECT_EQ(range.enabled, c.enabled);
        // For a disabled range only the flag counts; the zeros in its rows are not compared.
        if (c.enabled) {
            EXPECT_EQ(range.minimum, 0);
            EXPECT_EQ(range.maximum, c.maximum);
            EXPECT_EQ(range.page, c.page);
            EXPECT_EQ(range.position, 0);
            EXPECT_EQ(HighestScrollPosition(range.maximum, range.page), c.highest);
        }
    }
}

TEST(ScrollRequestPosition, ByRequest) {
    using R = ScrollRequest;
    struct Case {
        R request;
        int position;
        int page;
        std::optional<int> next;
    };
    // minimum 0, highest 101, thumb released at 40
    const Case cases[] = {
        {R::LineUp, 5, 50, 4},
        {R::LineUp, 0, 50, std::nullopt},
        {R::LineDown, 5, 50, 6},
        {R::LineDown, 101, 50, std::nullopt},
        {R::PageUp, 60, 50, 10},
        {R::PageUp, 30, 50, 0},
        {R::PageUp, 0, 50, std::nullopt},
        {R::PageDown, 30, 50, 80},
        {R::PageDown, 80, 50, 101},
        {R::PageDown, 101, 50, std::nullopt},
        {R::PageDown, 0, 0, std::nullopt},  // D = 1: a page is 0 and moves nothing
        {R::ThumbReleased, 5, 50, 40},
        {R::ThumbReleased, 40, 50, std::nullopt},
        {R::ThumbDragged, 5, 50, std::nullopt},
        {R::Top, 5, 50, std::nullopt},
        {R::Bottom, 5, 50, std::nullopt},
        {R::EndScroll, 5, 50, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request) * 1000 + c.position);
        // No value means the position stays. Steps stop at the ends: PageUp from 30 would reach
        // -20 and gives 0, PageDown from 80 would reach 130 and gives 101.
        EXPECT_EQ(ScrollRequestPosition(c.request, 0, 101, c.position, c.page, 40), c.next);
    }
}

TEST(MaximumWindowSize, TheWholePanelVisible) {
    MaximumSizeInputs in;
    in.panel = {693, 718};
    in.window = {720, 600};
    in.client = {708, 570};
    in.toolBarHeight = 30;
    in.statusBarHeight = 20;
    in.scrollBarWidth = 15;
    // The frame is window minus client, 12 wide and 30 high, so the result is 720 x 800.
    EXPECT_EQ(MaximumWindowSize(in), (Size{693 + 15 + 12, 718 + 30 + 30 + 20 + 2}));
}

TEST(LimitSizingRect, TheDraggedEdgeGivesWay) {
    using E = SizingEdge;
    const Size maximum{100, 80};
    // 200 x 200 against a limit of 100 x 80. The edge opposite the dragged one stays: dragging
    // Left gives 210 - 100 = 110, dragging Top gives 220 - 80 = 140.
    const Rect tooBig{10, 20, 210, 220};
    struct Case {
        E edge;
        Rect expected;
    };
    const Case cases[] = {
        {E::Top, {10, 140, 210, 220}},        {E::Bottom, {10, 20, 210, 100}},
        {E::Left, {110, 20, 210, 220}},       {E::Right, {10, 20, 110, 220}},
        {E::TopLeft, {110, 140, 210, 220}},   {E::TopRight, {10, 140, 110, 220}},
        {E::BottomLeft, {110, 20, 210, 100}}, {E::BottomRight, {10, 20, 110, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.edge));
        EXPECT_EQ(LimitSizingRect(tooBig, c.edge, maximum), c.expected);
    }
    const Rect small{0, 0, 50, 50};
    EXPECT_EQ(LimitSizingRect(small, E::BottomRight, maximum), small);  // no minimum
}

}  // namespace
}  // namespace tazu
