// The line layout logic over the complex-script engine: itemise, merge simple items, order
// the runs visually, shape and place them into one glyph array, justify.
#include "LineLayout.h"

#include <algorithm>

namespace tazu {

namespace {

// Arabic, Saudi Arabia: the locale whose digit settings the layout starts from.
constexpr std::uint32_t kDigitLocale = 0x0401;

constexpr int kRunStep = 16;
constexpr int kMinItems = 16;

// Bounds on the retries of one run, so an engine that keeps asking for more room or keeps
// refusing the script ends in a failed run rather than in an endless loop.
constexpr int kMaxShapeTries = 16;

}  // namespace

ScriptFlags MakeScriptFlags(const ConversionOptions& options, const ScriptEngine& engine) {
    ScriptFlags flags;
    flags.control.linkStringBefore = options.joinFirstToPrevious;
    flags.control.linkStringAfter = options.joinLastToNext;
    flags.control.numericOverride = options.ignoreDigitOrder;
    flags.control.neutralOverride = options.ignoreSymbolOrder;

    flags.state.inhibitLigate = options.keepJoinedLetters;
    flags.state.overrideDirection = options.ignoreRightLeftOrder;
    flags.state.bidiLevel = std::uint8_t(options.embedding & 0x1F);
    flags.state.inhibitSymSwap = options.keepBracketDirection;
    flags.state.charShape = true;
    flags.state.findKashidas = options.justify;

    DigitSubstitution digits = engine.RecordDigitSubstitution(kDigitLocale);
    digits.substitute = options.digitMode;
    engine.ApplyDigitSubstitution(digits, flags.control, flags.state);
    return flags;
}

int MergeSimpleItems(const ScriptEngine& engine, std::span<ScriptItem> items, int count) {
    // One pass: `from` reads the items as they were, `to` writes them as they become, so
    // that no merge moves the rest of the array.
    int to = 0;
    int from = 0;
    while (from < count) {
        items[std::size_t(to)] = items[std::size_t(from)];
        // Only neighbours of one level: a merged item is shaped in the direction of its
        // first, so joining a left-to-right word or number to a right-to-left neighbour
        // would write it backwards.
        if (from + 1 < count && !engine.IsComplex(items[std::size_t(from)].analysis.script) &&
            !engine.IsComplex(items[std::size_t(from) + 1].analysis.script) &&
            items[std::size_t(from)].analysis.state.bidiLevel ==
                items[std::size_t(from) + 1].analysis.state.bidiLevel) {
            // The item now reaches to the start of the one after its neighbour; merging
            // goes by pairs, so that one is looked at with the next.
            items[std::size_t(to)].analysis.script = kUndefinedScript;
            from += 2;
        } else {
            from += 1;
        }
        ++to;
    }
    items[std::size_t(to)] = items[std::size_t(count)];  // the closing item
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

    const ScriptFlags flags = MakeScriptFlags(options, engine_);
    int itemCount = 0;
    if (!Itemize(text, flags, itemCount)) {
        return false;
    }
    itemCount = MergeSimpleItems(engine_, items_, itemCount);

    GrowRuns(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        const ScriptItem& item = items_[std::size_t(i)];
        LayoutRun& run = runs_[std::size_t(i)];
        run = LayoutRun{};
        run.analysis = item.analysis;
        run.firstChar = item.start;
        run.charCount = items_[std::size_t(i) + 1].start - item.start;
        runLevels_[std::size_t(i)] = item.analysis.state.bidiLevel;
    }
    runCount_ = itemCount;
    engine_.Layout({runLevels_.data(), std::size_t(runCount_)},
                   {visualOrder_.data(), std::size_t(runCount_)});

    if (logClusters_.size() < text.size()) {
        logClusters_.resize(text.size());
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
        if (engine_.Justify(font, {visAttrs_.data(), std::size_t(glyphsUsed_)},
                            {advances_.data(), std::size_t(glyphsUsed_)}, justifyDelta, 1,
                            {justifiedAdvances_.data(), std::size_t(glyphsUsed_)}) !=
            ScriptStatus::Success) {
            return false;
        }
        justified_ = true;
    }
    return true;
}

bool LineLayout::Itemize(std::u16string_view text, const ScriptFlags& flags, int& itemCount) {
    int maxItems = std::max(itemCapacity_, kMinItems);
    for (;;) {
        if (itemCapacity_ < maxItems) {
            items_.resize(std::size_t(maxItems) + 1);
            itemCapacity_ = maxItems;
        }
        const ScriptStatus status =
            engine_.Itemize(text, maxItems, flags.control, flags.state,
                            {items_.data(), std::size_t(maxItems) + 1}, itemCount);
        if (status == ScriptStatus::Success) {
            return true;
        }
        // More items than code units (plus the closing one) is never needed.
        if (status != ScriptStatus::OutOfMemory || maxItems > int(text.size()) + 1) {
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
        extra += run.charCount * 3 / 2;
        if (glyphsUsed_ + extra >= glyphCapacity_) {
            GrowGlyphs(glyphCapacity_ + extra);
        }
        const std::size_t first = std::size_t(run.firstGlyph);
        const std::size_t room = std::size_t(glyphCapacity_ - glyphsUsed_);
        const ShapeOutput out{
            {glyphs_.data() + first, room},
            {clusters_.data() + first, room},
            {logClusters_.data() + run.firstChar, std::size_t(run.charCount)},
            {visAttrs_.data() + first, room},
        };
        int glyphCount = 0;
        const ScriptStatus status = engine_.Shape(*layoutFont_, text, run.firstChar, run.charCount,
                                                  run.analysis, out, glyphCount);
        ++tries;
        if (status == ScriptStatus::Success) {
            run.glyphCount = glyphCount;
            break;
        }
        const bool retry =
            (status == ScriptStatus::ScriptNotInFont && run.analysis.script != kUndefinedScript) ||
            status == ScriptStatus::OutOfMemory;
        if (!retry || tries >= kMaxShapeTries) {
            run.glyphCount = 0;
            return false;
        }
        if (status == ScriptStatus::ScriptNotInFont) {
            // Shape it straight from the font's character map.
            run.analysis.script = kUndefinedScript;
        }
    }
    glyphsUsed_ += run.glyphCount;

    const std::size_t first = std::size_t(run.firstGlyph);
    const std::size_t count = std::size_t(run.glyphCount);
    return engine_.Place(*layoutFont_, {glyphs_.data() + first, count},
                         {visAttrs_.data() + first, count}, run.analysis,
                         {advances_.data() + first, count},
                         {glyphOffsets_.data() + first, count}) == ScriptStatus::Success;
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
    visAttrs_.resize(size);
    advances_.resize(size);
    justifiedAdvances_.resize(size);
    glyphOffsets_.resize(size);
    clusters_.resize(size);
}

void LineLayout::ReleaseLineLayout() {
    runs_ = {};
    runLevels_ = {};
    visualOrder_ = {};
    items_ = {};
    logClusters_ = {};
    glyphs_ = {};
    visAttrs_ = {};
    advances_ = {};
    justifiedAdvances_ = {};
    glyphOffsets_ = {};
    clusters_ = {};
    runCount_ = 0;
    itemCapacity_ = 0;
    textLength_ = 0;
    glyphsUsed_ = 0;
    glyphCapacity_ = 0;
    justified_ = false;
    layoutFont_ = nullptr;
}

}  // namespace tazu
