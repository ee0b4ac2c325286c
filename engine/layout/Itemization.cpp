// Itemisation: ICU's bidi levels (the ignore-order options through its class callback),
// then runs of one level and one script, control characters apart.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

void HarfBuzzScriptEngine::Impl::FindScripts(std::u16string_view text, const UBiDiLevel* levels) {
    // Common and Inherited characters take the script of the run of one level they stand
    // in, from the character before them or, at its start, the first after. Control
    // characters are runs of their own.
    const int length = int(text.size());
    if (scripts.size() < text.size()) {
        scripts.resize(text.size());
    }
    for (int start = 0; start < length;) {
        int end = start;
        while (end < length && levels[end] == levels[start]) {
            ++end;
        }
        int current = USCRIPT_COMMON;
        for (int i = start; i < end; ++i) {
            const int script = ScriptOf(CodePointAt(text, std::size_t(i)));
            scripts[std::size_t(i)] = script;
            if (current == USCRIPT_COMMON && script > USCRIPT_INHERITED) {
                current = script;
            }
        }
        for (int i = start; i < end; ++i) {
            int& script = scripts[std::size_t(i)];
            if (U16_IS_TRAIL(text[std::size_t(i)]) && i > start &&
                U16_IS_LEAD(text[std::size_t(i) - 1])) {
                script = scripts[std::size_t(i) - 1];
            } else if (IsControl(text[std::size_t(i)])) {
                script = USCRIPT_COMMON;
            } else if (script <= USCRIPT_INHERITED) {
                script = current;
            } else {
                current = script;
            }
        }
        start = end;
    }
}

ScriptStatus HarfBuzzScriptEngine::Itemize(std::u16string_view text, const LineFlags& flags,
                                           std::span<Run> runs, int& runCount) {
    runCount = 0;
    if (!impl_->bidi || text.size() > std::size_t(INT32_MAX / 2) || runs.empty()) {
        return ScriptStatus::Failure;
    }
    const int length = int(text.size());
    if (length == 0) {
        return ScriptStatus::Success;
    }
    const int room = int(std::min<std::size_t>(runs.size(), INT32_MAX));
    const UBiDiLevel paragraphLevel = UBiDiLevel(flags.level & 0x1F);

    // A line itemised again right after it needed more runs than there was room for keeps
    // the levels and scripts found then: the bidi pass is the costly part.
    Impl& impl = *impl_;
    const bool again = impl.itemsPending && impl.pendingFlags == flags &&
                       text == std::u16string_view(impl.itemText);
    impl.itemsPending = false;
    const UBiDiLevel* levels = again ? impl.itemLevels.data() : nullptr;
    if (!again) {
        const BidiClassOverride classes(paragraphLevel, flags.ignoreDirections,
                                        flags.digitsTakeLevel, flags.neutralsTakeLevel);

        UErrorCode error = U_ZERO_ERROR;
        UBiDi* bidi = impl.bidi.get();
        UBiDiClassCallback* oldCallback = nullptr;
        const void* oldContext = nullptr;
        ubidi_setClassCallback(bidi, classes.Overrides() ? OverriddenBidiClass : nullptr, &classes,
                               &oldCallback, &oldContext, &error);
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), length, paragraphLevel,
                      nullptr, &error);
        levels = ubidi_getLevels(bidi, &error);
        if (U_FAILURE(error) || levels == nullptr) {
            return ScriptStatus::Failure;
        }
        impl.FindScripts(text, levels);
    }
    const std::vector<int>& scripts = impl.scripts;

    int count = 0;
    bool previousControl = false;
    for (int i = 0; i < length; ++i) {
        const bool isControl = IsControl(text[std::size_t(i)]);
        if (i > 0 && levels[i] == levels[i - 1] &&
            scripts[std::size_t(i)] == scripts[std::size_t(i) - 1] &&
            isControl == previousControl) {
            continue;
        }
        previousControl = isControl;
        if (count >= room) {
            ++count;  // counted, so that the caller can ask again with room for all
            continue;
        }
        if (count > 0) {
            runs[std::size_t(count) - 1].length = i - runs[std::size_t(count) - 1].start;
        }
        Run& run = runs[std::size_t(count++)];
        run = Run{};
        run.start = i;
        run.level = levels[i];
        run.script = FromIcuScript(scripts[std::size_t(i)]);
    }

    if (!again) {
        impl.itemText.assign(text);
        impl.itemLevels.assign(levels, levels + length);
    }
    ++impl.itemGeneration;
    impl.itemLinked = flags.joinBefore || flags.joinAfter;
    impl.verifiedText = nullptr;
    if (count > room) {
        impl.itemsPending = true;
        impl.pendingFlags = flags;
        runCount = count;
        return ScriptStatus::BufferTooSmall;
    }
    Run& last = runs[std::size_t(count) - 1];
    last.length = length - last.start;
    runs[0].joinBefore = flags.joinBefore;
    last.joinAfter = flags.joinAfter;
    runCount = count;
    return ScriptStatus::Success;
}

}  // namespace tazu
