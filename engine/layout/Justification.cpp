// Justification: a line's advances widened (or narrowed) by a delta, in whole kashidas at
// the kashida points in order of priority, the rest over the blanks.
#include "HarfBuzzEngineParts.h"

namespace tazu {

using namespace harfbuzz_engine;

namespace {

constexpr int kLastPriority = 7;

// Lower is placed first.
int KashidaPriority(std::uint8_t justification) {
    switch (justification) {
        case kJustifyArabicSeen:
        case kJustifyArabicSeenMedial:
            return 0;
        case kJustifyArabicHa:
            return 1;
        case kJustifyArabicAlef:
            return 2;
        case kJustifyArabicBaRa:
            return 3;
        case kJustifyArabicRa:
            return 4;
        case kJustifyArabicBa:
            return 5;
        case kJustifyArabicNormal:
            return 6;
        case kJustifyArabicKashida:
            return kLastPriority;
        default:
            return -1;
    }
}

bool IsBlankClass(std::uint8_t justification) {
    return justification >= kJustifyArabicBlank && justification <= 6;
}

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
    for (std::size_t g = 0; g < count; ++g) {
        const std::uint8_t justification = glyphs[g].justification & 0x0F;
        const int priority = KashidaPriority(justification);
        if (priority >= 0) {
            points.push_back({priority, int(g)});
        } else if (IsBlankClass(justification)) {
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
                if (point[0] == KashidaPriority(kJustifyArabicKashida)) {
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
        std::int32_t more = units % pointCount;
        remaining -= units * unit;
        if (rounds > 0) {
            for (const auto& point : points) {
                justified[std::size_t(point[1])] += rounds * unit;
            }
        }
        int first = -1;  // the first point of the order
        for (int priority = 0; priority <= kLastPriority && (more > 0 || first < 0); ++priority) {
            for (const auto& point : points) {
                if (point[0] != priority) {
                    continue;
                }
                if (first < 0) {
                    first = point[1];
                }
                if (more == 0) {
                    break;
                }
                justified[std::size_t(point[1])] += unit;
                --more;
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
