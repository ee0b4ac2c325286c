#include "JustificationFill.h"

#include <algorithm>

namespace tazu {

int RoundedJustifyDelta(int delta, int kashidaWidth) {
    if (kashidaWidth <= 0) {
        return delta;
    }
    const int remainder = delta % kashidaWidth;  // has the sign of delta
    return delta - remainder - (remainder < 0 ? kashidaWidth : 0);
}

int FillCount(int extra, int width) {
    if (width <= 0 || extra <= 0) {
        return 0;
    }
    return extra / width + (extra % width >= (75 * width) / 100 ? 1 : 0);
}

void FillCounts(std::span<const int> extras, std::span<const int> widths, int room,
                std::vector<int>& counts) {
    const std::size_t slots = std::min(extras.size(), widths.size());
    counts.assign(slots, 0);
    std::int64_t left = room;
    for (std::size_t s = 0; s < slots; ++s) {
        if (widths[s] > 0 && extras[s] > 0) {
            counts[s] = extras[s] / widths[s];
            left -= std::int64_t{counts[s]} * widths[s];
        }
    }
    // Extras spread over more than the room: the last slots give theirs back.
    for (std::size_t s = slots; s-- > 0 && left < 0;) {
        if (widths[s] <= 0) {
            continue;
        }
        const auto back = static_cast<int>(
            std::min<std::int64_t>(counts[s], (-left + widths[s] - 1) / widths[s]));
        counts[s] -= back;
        left += std::int64_t{back} * widths[s];
    }
    // One more at a time to the slot with the most of its extra left that fits: few are
    // added, as justification spread the extras already.
    while (left > 0) {
        std::size_t best = slots;
        std::int64_t most = 0;
        for (std::size_t s = 0; s < slots; ++s) {
            const std::int64_t leftOver =
                std::int64_t{extras[s]} - std::int64_t{counts[s]} * widths[s];
            if (widths[s] > 0 && widths[s] <= left && (best == slots || leftOver > most)) {
                best = s;
                most = leftOver;
            }
        }
        if (best == slots) {
            return;
        }
        ++counts[best];
        left -= widths[best];
    }
}

}  // namespace tazu
