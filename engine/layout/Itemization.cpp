// Itemisation: ICU's bidi levels (the ignore-order options through its class callback;
// a right-to-left line with nothing in it to go otherwise is at the paragraph's level
// without it), then runs of one level and one script, control characters apart.
#include "HarfBuzzEngineParts.h"
#include "UnicodeProperties.h"

namespace tazu {

using namespace harfbuzz_engine;

void HarfBuzzScriptEngine::Impl::FindScripts(std::u16string_view text, const UBiDiLevel* levels) {
    // Common and Inherited characters take the script of the run of one level they stand
    // in, from the character before them or, at its start, the first after. Control
    // characters are runs of their own.
    static_assert(USCRIPT_CODE_LIMIT <= 256, "scripts are kept in a byte each");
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
            scripts[std::size_t(i)] = std::uint8_t(script < 0 ? USCRIPT_COMMON : script);
            if (current == USCRIPT_COMMON && script > USCRIPT_INHERITED) {
                current = script;
            }
        }
        for (int i = start; i < end; ++i) {
            std::uint8_t& script = scripts[std::size_t(i)];
            if (U16_IS_TRAIL(text[std::size_t(i)]) && i > start &&
                U16_IS_LEAD(text[std::size_t(i) - 1])) {
                script = scripts[std::size_t(i) - 1];
            } else if (IsControl(text[std::size_t(i)])) {
                script = USCRIPT_COMMON;
            } else if (script <= USCRIPT_INHERITED) {
                script = std::uint8_t(current);
            } else {
                current = script;
            }
        }
        start = end;
    }
}

namespace {

// FNV-1a over the code units: tells a line from another one at the same address.
std::uint64_t HashOf(std::u16string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char16_t c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Whether every character of `text` is right to left or takes the direction around it:
// no left-to-right letter, no number, no explicit embedding, override or isolate, no
// paragraph separator. In a right-to-left paragraph all of it is then at the paragraph's
// level (rules W1-W7 and N1-N2 leave nothing else).
bool OnlyRightToLeft(std::u16string_view text) {
    constexpr std::uint32_t kTakesTheLevel =
        1u << U_RIGHT_TO_LEFT | 1u << U_RIGHT_TO_LEFT_ARABIC | 1u << U_DIR_NON_SPACING_MARK |
        1u << U_BOUNDARY_NEUTRAL | 1u << U_WHITE_SPACE_NEUTRAL | 1u << U_SEGMENT_SEPARATOR |
        1u << U_OTHER_NEUTRAL | 1u << U_EUROPEAN_NUMBER_TERMINATOR |
        1u << U_EUROPEAN_NUMBER_SEPARATOR | 1u << U_COMMON_NUMBER_SEPARATOR;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = CodePointAt(text, i);
        if (c > 0xFFFF) {
            ++i;
        }
        if ((kTakesTheLevel >> DirectionOf(c) & 1) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool HarfBuzzScriptEngine::Impl::Analyse(std::u16string_view text, const LineFlags& flags,
                                         bool again) {
    if (again && itemLevels != nullptr && text.data() == itemText.data() &&
        text.size() == itemText.size() && flags == itemFlags) {
        return true;
    }
    const int length = int(text.size());
    const UBiDiLevel paragraphLevel = UBiDiLevel(flags.level & 0x1F);
    const BidiClassOverride classes(paragraphLevel, flags.ignoreDirections, flags.digitsTakeLevel,
                                    flags.neutralsTakeLevel);
    itemLevels = nullptr;
    const UBiDiLevel* levels = nullptr;
    if (!classes.Overrides() && (paragraphLevel & 1) != 0 && OnlyRightToLeft(text)) {
        // Nothing there to go left to right: every code unit takes the paragraph's level.
        ownLevels.assign(text.size(), paragraphLevel);
        levels = ownLevels.data();
    } else {
        UErrorCode error = U_ZERO_ERROR;
        UBiDiClassCallback* oldCallback = nullptr;
        const void* oldContext = nullptr;
        ubidi_setClassCallback(bidi.get(), classes.Overrides() ? OverriddenBidiClass : nullptr,
                               &classes, &oldCallback, &oldContext, &error);
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), length,
                      paragraphLevel, nullptr, &error);
        levels = ubidi_getLevels(bidi.get(), &error);
        if (U_FAILURE(error) || levels == nullptr) {
            return false;
        }
    }
    FindScripts(text, levels);
    itemText = text;
    itemHash = HashOf(text);
    itemLevels = levels;
    itemFlags = flags;
    ++itemGeneration;
    itemLinked = flags.joinBefore || flags.joinAfter;
    verifiedText = nullptr;
    return true;
}

ScriptStatus HarfBuzzScriptEngine::Impl::RunsOf(int from, int to, std::span<Run> runs,
                                                int& runCount) const {
    const std::u16string_view text = itemText;
    const UBiDiLevel* levels = itemLevels;
    const int room = int(std::min<std::size_t>(runs.size(), INT32_MAX));
    int count = 0;
    bool previousControl = false;
    for (int i = from; i < to; ++i) {
        const bool isControl = IsControl(text[std::size_t(i)]);
        if (i > from && levels[i] == levels[i - 1] &&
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
    runCount = count;
    if (count > room) {
        return ScriptStatus::BufferTooSmall;
    }
    Run& last = runs[std::size_t(count) - 1];
    last.length = to - last.start;
    runs[0].joinBefore = itemFlags.joinBefore && from == 0;
    last.joinAfter = itemFlags.joinAfter && to == int(text.size());
    return ScriptStatus::Success;
}

ScriptStatus HarfBuzzScriptEngine::Itemize(std::u16string_view text, const LineFlags& flags,
                                           std::span<Run> runs, int& runCount) {
    runCount = 0;
    if (!impl_->bidi || text.size() > std::size_t(INT32_MAX / 2) || runs.empty()) {
        return ScriptStatus::Failure;
    }
    if (text.empty()) {
        return ScriptStatus::Success;
    }
    // A line itemised again right after it needed more runs than there was room for keeps
    // the levels and scripts found then: the bidi pass is the costly part.
    Impl& impl = *impl_;
    const bool again = impl.itemsPending && impl.itemFlags == flags &&
                       text.size() == impl.itemText.size() && HashOf(text) == impl.itemHash;
    impl.itemsPending = false;
    if (!impl.Analyse(text, flags, again)) {
        return ScriptStatus::Failure;
    }
    if (again) {
        impl.itemText = text;
        impl.verifiedText = nullptr;
        ++impl.itemGeneration;
    }
    const ScriptStatus status = impl.RunsOf(0, int(text.size()), runs, runCount);
    impl.itemsPending = status == ScriptStatus::BufferTooSmall;
    return status;
}

ScriptStatus HarfBuzzScriptEngine::ItemizeWithLevels(std::u16string_view text,
                                                     const LineFlags& flags,
                                                     std::span<const std::uint8_t> levels,
                                                     std::span<Run> runs, int& runCount) {
    runCount = 0;
    if (text.size() > std::size_t(INT32_MAX / 2) || runs.empty() || levels.size() != text.size()) {
        return ScriptStatus::Failure;
    }
    if (text.empty()) {
        return ScriptStatus::Success;
    }
    Impl& impl = *impl_;
    impl.itemsPending = false;
    impl.givenLevels.assign(levels.begin(), levels.end());
    impl.FindScripts(text, impl.givenLevels.data());
    impl.itemText = text;
    impl.itemHash = HashOf(text);
    impl.itemLevels = impl.givenLevels.data();
    impl.itemFlags = flags;
    ++impl.itemGeneration;
    impl.itemLinked = flags.joinBefore || flags.joinAfter;
    impl.verifiedText = nullptr;
    return impl.RunsOf(0, int(text.size()), runs, runCount);
}

ScriptStatus HarfBuzzScriptEngine::ItemizeRange(std::u16string_view text, const LineFlags& flags,
                                                int from, int to, std::span<Run> runs,
                                                int& runCount) {
    runCount = 0;
    if (!impl_->bidi || text.size() > std::size_t(INT32_MAX / 2) || runs.empty() || from < 0 ||
        from >= to || std::size_t(to) > text.size()) {
        return ScriptStatus::Failure;
    }
    // A later part of the line analysed last keeps its levels, and so does a range asked
    // again right after it needed more runs than there was room for.
    Impl& impl = *impl_;
    const bool again =
        from > 0 || (impl.itemsPending && impl.itemFlags == flags &&
                     text.size() == impl.itemText.size() && HashOf(text) == impl.itemHash);
    impl.itemsPending = false;
    if (!impl.Analyse(text, flags, again)) {
        return ScriptStatus::Failure;
    }
    if (again && from == 0) {
        impl.itemText = text;
        impl.verifiedText = nullptr;
        ++impl.itemGeneration;
    }
    const ScriptStatus status = impl.RunsOf(from, to, runs, runCount);
    impl.itemsPending = status == ScriptStatus::BufferTooSmall;
    return status;
}

}  // namespace tazu
