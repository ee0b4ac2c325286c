// The line layout logic over the complex-script engine: itemise, merge simple items, order
// the runs visually, shape and place them into one glyph array, justify.
#include "LineLayout.h"

#include <algorithm>

namespace tazu {

namespace {

constexpr int kRunStep = 16;
constexpr int kMinItems = 16;

// Bounds on the retries of one run, so an engine that keeps asking for more room or keeps
// refusing the script ends in a failed run rather than in an endless loop.
constexpr int kMaxShapeTries = 16;

}  // namespace

LineFlags MakeLineFlags(const ConversionOptions& options) {
    LineFlags flags;
    flags.level = std::uint8_t(options.embedding & 0x1F);
    flags.joinBefore = options.joinFirstToPrevious;
    flags.joinAfter = options.joinLastToNext;
    flags.ignoreDirections = options.ignoreRightLeftOrder;
    flags.digitsTakeLevel = options.ignoreDigitOrder;
    flags.neutralsTakeLevel = options.ignoreSymbolOrder;
    flags.contextDigits = options.digitMode == DigitMode::ContextDigits;
    flags.nationalDigits = options.digitMode != DigitMode::EnglishDigits;
    flags.keepMirrored = options.keepBracketDirection;
    flags.noLigatures = options.keepJoinedLetters;
    flags.findKashidas = options.justify;
    return flags;
}

int MergeSimpleRuns(const ScriptEngine& engine, std::span<Run> runs, int count) {
    // One pass: `from` reads the runs as they were, `to` writes them as they become, so
    // that no merge moves the rest of the array.
    int to = 0;
    int from = 0;
    while (from < count) {
        Run& run = runs[std::size_t(to)];
        run = runs[std::size_t(from)];
        // Only neighbours of one level: a merged run is shaped in the direction of its
        // first, so joining a left-to-right word or number to a right-to-left neighbour
        // would write it backwards.
        const Run* next = from + 1 < count ? &runs[std::size_t(from) + 1] : nullptr;
        if (next != nullptr && !engine.IsComplex(run.script) && !engine.IsComplex(next->script) &&
            run.level == next->level) {
            // Merging goes by pairs, so the run after the neighbour is looked at with the next.
            run.script = kUndefinedScript;
            run.length += next->length;
            from += 2;
        } else {
            from += 1;
        }
        ++to;
    }
    return to;
}

bool LineLayout::LayoutLine(LayoutFont& font, std::u16string_view text,
                            const ConversionOptions& options, std::int32_t justifyDelta) {
    runCount_ = 0;
    glyphsUsed_ = 0;
    textLength_ = 0;
    justified_ = false;
    layoutFont_ = &font;
    if (text.empty()) {
        return true;
    }

    flags_ = MakeLineFlags(options);
    int itemCount = 0;
    if (!Itemize(text, itemCount)) {
        return false;
    }
    itemCount = MergeSimpleRuns(engine_, {items_.data(), std::size_t(itemCount)}, itemCount);

    GrowRuns(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        const Run& item = items_[std::size_t(i)];
        LayoutRun& run = runs_[std::size_t(i)];
        run = LayoutRun{};
        static_cast<Run&>(run) = item;
        runLevels_[std::size_t(i)] = item.level;
    }
    runCount_ = itemCount;
    engine_.OrderRuns({runLevels_.data(), std::size_t(runCount_)},
                      {visualOrder_.data(), std::size_t(runCount_)});

    if (charGlyphs_.size() < text.size()) {
        charGlyphs_.resize(text.size());
    }
    textLength_ = text.size();

    // Every run is shaped, so that the layout still shows what did shape, but a run that
    // failed fails the line: its text would be missing from the result.
    bool shaped = true;
    for (int v = 0; v < runCount_; ++v) {
        shaped = ShapeRun(runs_[std::size_t(visualOrder_[std::size_t(v)])], text) && shaped;
    }
    if (!shaped) {
        return false;
    }

    if (options.justify) {
        if (engine_.Justify(font, Glyphs(), justifyDelta, 1,
                            {justifiedAdvances_.data(), std::size_t(glyphsUsed_)}) !=
            ScriptStatus::Success) {
            return false;
        }
        justified_ = true;
    }
    return true;
}

bool LineLayout::Itemize(std::u16string_view text, int& itemCount) {
    int maxItems = std::max(itemCapacity_, kMinItems);
    for (;;) {
        if (itemCapacity_ < maxItems) {
            items_.resize(std::size_t(maxItems));
            itemCapacity_ = maxItems;
        }
        const ScriptStatus status =
            engine_.Itemize(text, flags_, {items_.data(), std::size_t(maxItems)}, itemCount);
        if (status == ScriptStatus::Success) {
            return true;
        }
        // More items than code units (plus the closing one) is never needed.
        if (status != ScriptStatus::BufferTooSmall || maxItems > int(text.size()) + 1) {
            itemCount = 0;
            return false;
        }
        // An engine that says how many items the line needs is asked once more, for
        // exactly those; the others get twice the room each time.
        maxItems =
            itemCount > maxItems && itemCount <= int(text.size()) + 1 ? itemCount : maxItems * 2;
    }
}

bool LineLayout::ShapeRun(LayoutRun& run, std::u16string_view text) {
    run.firstGlyph = glyphsUsed_;
    run.glyphCount = 0;
    int extra = 0;
    int tries = 0;
    for (;;) {
        extra += run.length * 3 / 2;
        if (glyphsUsed_ + extra >= glyphCapacity_) {
            GrowGlyphs(glyphCapacity_ + extra);
        }
        const std::size_t first = std::size_t(run.firstGlyph);
        const std::size_t room = std::size_t(glyphCapacity_ - glyphsUsed_);
        const ShapeOutput out{
            {glyphs_.data() + first, room},
            {charGlyphs_.data() + run.start, std::size_t(run.length)},
        };
        int glyphCount = 0;
        const ScriptStatus status = engine_.Shape(*layoutFont_, text, run, flags_, out, glyphCount);
        ++tries;
        if (status == ScriptStatus::Success) {
            run.glyphCount = glyphCount;
            break;
        }
        const bool retry =
            (status == ScriptStatus::ScriptNotInFont && run.script != kUndefinedScript) ||
            status == ScriptStatus::BufferTooSmall;
        if (!retry || tries >= kMaxShapeTries) {
            run.glyphCount = 0;
            return false;
        }
        if (status == ScriptStatus::ScriptNotInFont) {
            // Shape it straight from the font's character map.
            run.script = kUndefinedScript;
        }
    }
    glyphsUsed_ += run.glyphCount;
    return engine_.Place(*layoutFont_, run,
                         {glyphs_.data() + run.firstGlyph, std::size_t(run.glyphCount)}) ==
           ScriptStatus::Success;
}

void LineLayout::GrowRuns(int count) {
    if (count <= int(runs_.size())) {
        return;
    }
    const std::size_t capacity = std::size_t((count + kRunStep - 1) / kRunStep * kRunStep);
    runs_.resize(capacity);
    runLevels_.resize(capacity);
    visualOrder_.resize(capacity);
}

void LineLayout::GrowGlyphs(int capacity) {
    glyphCapacity_ = capacity;
    const std::size_t size = std::size_t(capacity);
    glyphs_.resize(size);
    justifiedAdvances_.resize(size);
}

void LineLayout::ReleaseLineLayout() {
    runs_ = {};
    runLevels_ = {};
    visualOrder_ = {};
    items_ = {};
    charGlyphs_ = {};
    glyphs_ = {};
    justifiedAdvances_ = {};
    runCount_ = 0;
    itemCapacity_ = 0;
    textLength_ = 0;
    glyphsUsed_ = 0;
    glyphCapacity_ = 0;
    justified_ = false;
    layoutFont_ = nullptr;
}

}  // namespace tazu
