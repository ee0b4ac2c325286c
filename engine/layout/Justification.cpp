// Justification: a line's advances widened (or narrowed) by a delta, in whole kashidas at
// the kashida points in order of priority, the rest over the blanks.
#include "HarfBuzzEngineParts.h"

namespace tazu {

using namespace harfbuzz_engine;

namespace {

constexpr int kLastPriority = 7;

// The place of each justification class among the kashida points, lower placed first;
// -1 for a class that takes no kashida, -2 for a blank.
constexpr std::array<std::int8_t, 16> kPriority = [] {
    std::array<std::int8_t, 16> priority{};
    for (int c = 0; c < 16; ++c) {
        priority[std::size_t(c)] = c >= kJustifyArabicBlank && c <= 6 ? -2 : -1;
    }
    priority[kJustifyArabicSeen] = 0;
    priority[kJustifyArabicSeenMedial] = 0;
    priority[kJustifyArabicHa] = 1;
    priority[kJustifyArabicAlef] = 2;
    priority[kJustifyArabicBaRa] = 3;
    priority[kJustifyArabicRa] = 4;
    priority[kJustifyArabicBa] = 5;
    priority[kJustifyArabicNormal] = 6;
    priority[kJustifyArabicKashida] = kLastPriority;
    return priority;
}();

}  // namespace

ScriptStatus HarfBuzzScriptEngine::Justify(LayoutFont& font, std::span<const Glyph> glyphs,
                                           std::int32_t delta, int minKashida,
                                           std::span<std::int32_t> justified) {
    const std::size_t count = glyphs.size();
    if (justified.size() < count) {
        return ScriptStatus::Failure;
    }
    for (std::size_t g = 0; g < count; ++g) {
        justified[g] = glyphs[g].advance;
    }
    if (count == 0 || delta == 0) {
        return ScriptStatus::Success;
    }
    const std::int32_t kashidaWidth =
        font.handle != nullptr ? CacheFor(font, impl_->knownCache).kashidaWidth : std::int32_t(0);

    auto& points = impl_->points;
    auto& blanks = impl_->blanks;
    points.clear();
    blanks.clear();
    std::array<std::int32_t, kLastPriority + 1> perPriority{};
    for (std::size_t g = 0; g < count; ++g) {
        const int priority = kPriority[glyphs[g].justification & 0x0F];
        if (priority >= 0) {
            points.push_back({priority, int(g)});
            ++perPriority[std::size_t(priority)];
        } else if (priority == -2) {
            blanks.push_back(int(g));
        }
    }

    if (delta < 0) {
        // Take width from blanks and kashidas a pixel at a time, never below zero.
        std::int32_t remaining = -delta;
        bool took = true;
        while (remaining > 0 && took) {
            took = false;
            auto take = [&](int g) {
                if (remaining > 0 && justified[std::size_t(g)] > 0) {
                    --justified[std::size_t(g)];
                    --remaining;
                    took = true;
                }
            };
            for (int g : blanks) {
                take(g);
            }
            for (const auto& point : points) {
                if (point[0] == kLastPriority) {
                    take(point[1]);
                }
            }
        }
        return ScriptStatus::Success;
    }

    std::int32_t remaining = delta;
    if (!points.empty() && kashidaWidth > 0) {
        // Whole kashidas, at least minKashida of them at each point that gets any, to the
        // points in order of priority (the text's order among equals), round and round:
        // every point gets the whole rounds, the first points of the order one more.
        const std::int32_t unit = kashidaWidth * std::max(1, minKashida);
        const std::int32_t units = remaining / unit;
        const auto pointCount = std::int32_t(points.size());
        const std::int32_t rounds = units / pointCount;
        std::int32_t more = units % pointCount;  // the first points that get one more
        remaining -= units * unit;
        if (rounds > 0) {
            for (const auto& point : points) {
                justified[std::size_t(point[1])] += rounds * unit;
            }
        }
        // The points before `cut` in the order get one more, and the first `more` of
        // those of priority `cut`.
        int cut = 0;
        while (cut <= kLastPriority && more >= perPriority[std::size_t(cut)]) {
            more -= perPriority[std::size_t(cut)];
            ++cut;
        }
        int lowest = 0;  // the priority of the first point of the order
        while (perPriority[std::size_t(lowest)] == 0) {
            ++lowest;
        }
        int first = -1;  // the first point of the order
        for (const auto& point : points) {
            if (first < 0 && point[0] == lowest) {
                first = point[1];
            }
            if (point[0] < cut || (point[0] == cut && more > 0)) {
                justified[std::size_t(point[1])] += unit;
                more -= point[0] == cut ? 1 : 0;
            }
        }
        if (remaining > 0 && blanks.empty()) {
            justified[std::size_t(first)] += remaining;
            remaining = 0;
        }
    }
    if (remaining > 0 && !blanks.empty()) {
        const std::int32_t share = remaining / std::int32_t(blanks.size());
        std::int32_t rest = remaining % std::int32_t(blanks.size());
        for (int g : blanks) {
            justified[std::size_t(g)] += share + (rest > 0 ? 1 : 0);
            if (rest > 0) {
                --rest;
            }
        }
    }
    return ScriptStatus::Success;
}

}  // namespace tazu
