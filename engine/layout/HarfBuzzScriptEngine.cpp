// ICU gives the bidi levels, the scripts and the run order; HarfBuzz shapes each run of a
// complex script in the conversion font, runs of simple scripts come straight from its
// character map. Advances are whole pixels: each glyph's advance is rounded once.
#include "HarfBuzzScriptEngine.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <vector>

#include "BidiClasses.h"

namespace tazu {

namespace {

constexpr char16_t kZeroWidthJoiner = 0x200D;
constexpr char16_t kTatweel = 0x0640;
constexpr char16_t kArabicIndicZero = 0x0660;
// What HarfBuzz is to write for a character that draws nothing: no glyph of any font.
constexpr hb_codepoint_t kHiddenGlyph = 0x10000;

// HarfBuzz looks at no more than five characters of context on either side; a few code
// units more leave room for surrogate pairs.
constexpr int kContextUnits = 8;

struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
struct UnicodeFuncsDeleter {
    void operator()(hb_unicode_funcs_t* funcs) const { hb_unicode_funcs_destroy(funcs); }
};

// Nearest whole pixel, halves up.
std::int32_t ToPixels(hb_position_t position) {
    return std::int32_t((position + 32) >> 6);
}

char32_t CodePointAt(std::u16string_view text, std::size_t index) {
    char32_t c = text[index];
    if (U16_IS_LEAD(c) && index + 1 < text.size() && U16_IS_TRAIL(text[index + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, text[index + 1]);
    }
    return c;
}

// General category Cc.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsBlank(char32_t c) {
    return c == u' ' || c == 0x00A0 || IsControl(c);
}

bool IsComplexIcuScript(int code) {
    switch (code) {
        case USCRIPT_ARABIC:
        case USCRIPT_SYRIAC:
        case USCRIPT_HEBREW:
        case USCRIPT_THAANA:
        case USCRIPT_NKO:
        case USCRIPT_MANDAIC:
        case USCRIPT_ADLAM:
        case USCRIPT_HANIFI_ROHINGYA:
        case USCRIPT_MONGOLIAN:
        case USCRIPT_DEVANAGARI:
        case USCRIPT_BENGALI:
        case USCRIPT_GURMUKHI:
        case USCRIPT_GUJARATI:
        case USCRIPT_ORIYA:
        case USCRIPT_TAMIL:
        case USCRIPT_TELUGU:
        case USCRIPT_KANNADA:
        case USCRIPT_MALAYALAM:
        case USCRIPT_SINHALA:
        case USCRIPT_THAI:
        case USCRIPT_LAO:
        case USCRIPT_TIBETAN:
        case USCRIPT_MYANMAR:
        case USCRIPT_KHMER:
        case USCRIPT_JAVANESE:
        case USCRIPT_BALINESE:
            return true;
        default:
            return code > USCRIPT_INHERITED && code < USCRIPT_CODE_LIMIT &&
                   uscript_isRightToLeft(UScriptCode(code));
    }
}

// The shaping cache of one font: what the engine reads of it once per conversion.
class HarfBuzzCache final : public ShapingCache {
  public:
    // Holds a reference to the font, so that another font cannot take its address while
    // the cache lives and be mistaken for it.
    explicit HarfBuzzCache(hb_font_t* font) : font(hb_font_reference(font)) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, kTatweel, &glyph)) {
            kashidaWidth = ToPixels(hb_font_get_glyph_h_advance(font, glyph));
        }
        if (!hb_font_get_nominal_glyph(font, u' ', &glyph)) {
            glyph = 0;
        }
        blankGlyph = GlyphId(std::min<hb_codepoint_t>(glyph, 0xFFFF));
        blankWidth = ToPixels(hb_font_get_glyph_h_advance(font, glyph));
    }

    ~HarfBuzzCache() override {
        for (const Plan& plan : plans) {
            hb_shape_plan_destroy(plan.plan);
        }
        hb_font_destroy(font);
    }

    HarfBuzzCache(const HarfBuzzCache&) = delete;
    HarfBuzzCache& operator=(const HarfBuzzCache&) = delete;

    // The shaping plan of a script and direction, made once per conversion.
    hb_shape_plan_t* PlanFor(const hb_segment_properties_t& props, bool noLigatures,
                             std::span<const hb_feature_t> features) {
        for (const Plan& plan : plans) {
            if (plan.noLigatures == noLigatures &&
                hb_segment_properties_equal(&plan.props, &props)) {
                return plan.plan;
            }
        }
        hb_shape_plan_t* plan =
            hb_shape_plan_create_cached2(hb_font_get_face(font), &props, features.data(),
                                         unsigned(features.size()), nullptr, 0, nullptr);
        plans.push_back({props, noLigatures, plan});
        return plan;
    }

    hb_font_t* font;
    std::int32_t kashidaWidth = 0;
    GlyphId blankGlyph = 0;  // what a control character shapes as
    std::int32_t blankWidth = 0;

  private:
    struct Plan {
        hb_segment_properties_t props;
        bool noLigatures;
        hb_shape_plan_t* plan;
    };
    std::vector<Plan> plans;
};

// The font's cache, made when it has none of ours or one of another font. `known` is the
// cache found last, to spare the type check on every run.
HarfBuzzCache& CacheFor(LayoutFont& font, HarfBuzzCache*& known) {
    if (known != nullptr && font.cache.get() == known && known->font == font.handle) {
        return *known;
    }
    auto* cache = dynamic_cast<HarfBuzzCache*>(font.cache.get());
    if (cache == nullptr || cache->font != font.handle) {
        font.cache = std::make_unique<HarfBuzzCache>(font.handle);
        cache = static_cast<HarfBuzzCache*>(font.cache.get());
    }
    known = cache;
    return *cache;
}

hb_codepoint_t NoMirroring(hb_unicode_funcs_t*, hb_codepoint_t c, void*) {
    return c;
}

// Character properties asked per code unit, from tables for the scripts lines mostly
// hold (Basic Latin to Arabic Extended) and from ICU beyond them.
struct PropertyTables {
    static constexpr char32_t kEnd = 0x0900;
    std::array<std::int16_t, kEnd> script{};
    std::array<std::uint8_t, kEnd> joiningType{};
    std::array<std::uint8_t, kEnd> joiningGroup{};
    std::array<std::uint8_t, kEnd> direction{};

    PropertyTables() {
        for (char32_t c = 0; c < kEnd; ++c) {
            direction[c] = std::uint8_t(u_charDirection(UChar32(c)));
            UErrorCode error = U_ZERO_ERROR;
            script[c] = std::int16_t(uscript_getScript(UChar32(c), &error));
            joiningType[c] = std::uint8_t(u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE));
            joiningGroup[c] = std::uint8_t(u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_GROUP));
        }
    }
};

const PropertyTables properties;

const PropertyTables& Properties() {
    return properties;
}

int ScriptOf(char32_t c) {
    if (c < PropertyTables::kEnd) {
        return Properties().script[c];
    }
    UErrorCode error = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &error);
}

UCharDirection DirectionOf(char32_t c) {
    return c < PropertyTables::kEnd ? UCharDirection(Properties().direction[c])
                                    : u_charDirection(UChar32(c));
}

int JoiningType(char32_t c) {
    return c < PropertyTables::kEnd ? Properties().joiningType[c]
                                    : u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE);
}

bool JoinsForward(char32_t c) {
    const int type = JoiningType(c);
    return type == U_JT_DUAL_JOINING || type == U_JT_JOIN_CAUSING;
}

bool JoinsBackward(char32_t c) {
    const int type = JoiningType(c);
    return type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING || type == U_JT_JOIN_CAUSING;
}

int JoiningGroup(char32_t c) {
    return c < PropertyTables::kEnd ? Properties().joiningGroup[c]
                                    : u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_GROUP);
}

// A cluster of a right-to-left Arabic run, in glyph order.
struct RunCluster {
    std::size_t widestGlyph = 0;
    int start = 0;  // its code units in the line
    int end = 0;
    char32_t firstBase = 0;  // its first and last characters that are not transparent
    char32_t lastBase = 0;
    bool safeBefore = false;  // HarfBuzz allows a tatweel before it
    bool joinsNext = false;   // a kashida may follow it
};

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
            return 7;
        default:
            return -1;
    }
}

bool IsBlankClass(std::uint8_t justification) {
    return justification >= kJustifyArabicBlank && justification <= 6;
}

}  // namespace

struct HarfBuzzScriptEngine::Impl {
    UniqueBidi bidi{ubidi_open()};
    std::unique_ptr<hb_buffer_t, BufferDeleter> buffer{hb_buffer_create()};
    std::unique_ptr<hb_unicode_funcs_t, UnicodeFuncsDeleter> noMirroring;
    std::vector<int> scripts;  // per code unit, ICU codes
    std::u16string work;       // the text handed to HarfBuzz
    std::vector<std::int32_t> lastAdvances;
    std::vector<GlyphOffset> lastOffsets;
    HarfBuzzCache* knownCache = nullptr;
    const HarfBuzzCache* lastCache = nullptr;  // the placement of the run shaped last
    std::size_t lastCount = 0;
    std::vector<std::array<int, 2>> points;  // justification: priority, glyph
    std::vector<int> blanks;
    std::vector<RunCluster> clusterInfo;
    std::array<hb_script_t, USCRIPT_CODE_LIMIT> hbScripts{};

    // The line last itemised, its levels and whether it may be shaped in spans.
    std::u16string itemText;
    std::vector<std::uint8_t> itemLevels;
    std::uint64_t itemGeneration = 0;
    bool itemLinked = false;
    const char16_t* verifiedText = nullptr;  // a line found equal to itemText
    // The line last itemised needed more items than there was room for; the flags it had.
    bool itemsPending = false;
    ScriptControl pendingControl;
    ScriptState pendingState;

    // The glyphs of the span shaped last. Runs of one script and level that only control
    // characters (tabs standing for spaces) separate are shaped as one span and handed out
    // run by run: each HarfBuzz call has a cost of its own, and a line whose spaces are tabs
    // has a run per word.
    struct Span {
        const HarfBuzzCache* cache = nullptr;
        std::uint64_t generation = 0;
        ScriptAnalysis analysis;
        int start = 0;
        int end = 0;
        std::size_t count = 0;
        std::vector<GlyphId> glyphs;
        std::vector<std::int32_t> clusters;  // line indices
        std::vector<std::int32_t> advances;
        std::vector<GlyphOffset> offsets;
        std::vector<std::uint8_t> tatweel;  // HarfBuzz allows a tatweel before the glyph
        // Each control character of the span kept a cluster of its own, one glyph alone,
        // and the character after it began a cluster.
        bool blanksApart = true;
    } span;
    std::vector<std::uint8_t> clusterGlyphs;  // glyphs per character of a span, at most 2

    Impl() {
        hb_unicode_funcs_t* funcs = hb_unicode_funcs_create(hb_unicode_funcs_get_default());
        hb_unicode_funcs_set_mirroring_func(funcs, NoMirroring, nullptr, nullptr);
        hb_unicode_funcs_make_immutable(funcs);
        noMirroring.reset(funcs);
        for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
            const char* name = uscript_getShortName(UScriptCode(code));
            hbScripts[std::size_t(code)] =
                name != nullptr ? hb_script_from_string(name, -1) : HB_SCRIPT_UNKNOWN;
        }
    }

    hb_script_t HarfBuzzScript(ScriptId script) const {
        const int code = ToIcuScript(script);
        if (code < 0 || code >= USCRIPT_CODE_LIMIT) {
            return HB_SCRIPT_UNKNOWN;
        }
        return hbScripts[std::size_t(code)];
    }

    // Fills `work` with the run and its context as the shaper is to see them; returns the
    // index in `work` of the run's first code unit.
    int PrepareText(std::u16string_view line, int firstChar, int charCount,
                    const ScriptAnalysis& analysis);
    ScriptStatus ShapeFromCmap(const HarfBuzzCache& cache, std::u16string_view line, int firstChar,
                               int charCount, int workStart, const ScriptAnalysis& analysis,
                               const ShapeOutput& out, int& glyphCount);
    void SetJustification(std::u16string_view line, int firstChar, int charCount,
                          const ScriptAnalysis& analysis, const std::uint8_t* tatweel,
                          int glyphCount, const ShapeOutput& out, bool arabic);

    // Fills `scripts` for a line and its bidi levels.
    void FindScripts(std::u16string_view text, const UBiDiLevel* levels);

    bool IsItemisedLine(std::u16string_view line);
    // The widest span around [start, end) of the same script and level with only control
    // characters between its runs.
    void WidenSpan(int& start, int& end) const;
    bool ShapeSpan(HarfBuzzCache& cache, std::u16string_view line, int start, int end,
                   const ScriptAnalysis& analysis);
    bool BlanksStandApart(std::u16string_view line, int start, int end,
                          const hb_glyph_info_t* infos, unsigned length, int clusterShift);
};

void HarfBuzzScriptEngine::Impl::FindScripts(std::u16string_view text, const UBiDiLevel* levels) {
    // Common and Inherited characters take the script of the run of one level they stand
    // in, from the character before them or, at its start, the first after. Control
    // characters are items of their own.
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

bool HarfBuzzScriptEngine::Impl::IsItemisedLine(std::u16string_view line) {
    if (itemLinked || line.size() != itemText.size()) {
        return false;
    }
    if (line.data() != verifiedText) {
        if (line != std::u16string_view(itemText)) {
            return false;
        }
        verifiedText = line.data();
    }
    return true;
}

void HarfBuzzScriptEngine::Impl::WidenSpan(int& start, int& end) const {
    const int length = int(itemText.size());
    const std::uint8_t level = itemLevels[std::size_t(start)];
    const int script = scripts[std::size_t(start)];
    auto sameKind = [&](int i) {
        return itemLevels[std::size_t(i)] == level && scripts[std::size_t(i)] == script &&
               !IsControl(itemText[std::size_t(i)]);
    };
    // A mark right after a control character would join the blank in one span, so the
    // span stops there.
    auto isMark = [&](int i) {
        return (U_GET_GC_MASK(CodePointAt(itemText, std::size_t(i))) & U_GC_M_MASK) != 0;
    };
    for (;;) {
        int next = end;
        while (next < length && IsControl(itemText[std::size_t(next)])) {
            ++next;
        }
        if (next == end || next == length || !sameKind(next) || isMark(next)) {
            break;
        }
        while (next < length && sameKind(next)) {
            ++next;
        }
        end = next;
    }
    for (;;) {
        int before = start;
        while (before > 0 && IsControl(itemText[std::size_t(before) - 1])) {
            --before;
        }
        if (before == start || before == 0 || !sameKind(before - 1) || isMark(start)) {
            break;
        }
        while (before > 0 && sameKind(before - 1)) {
            --before;
        }
        start = before;
    }
}

HarfBuzzScriptEngine::HarfBuzzScriptEngine() : impl_(std::make_unique<Impl>()) {}
HarfBuzzScriptEngine::~HarfBuzzScriptEngine() = default;

ScriptStatus HarfBuzzScriptEngine::Itemize(std::u16string_view text, int maxItems,
                                           const ScriptControl& control, const ScriptState& state,
                                           std::span<ScriptItem> items, int& itemCount) {
    itemCount = 0;
    if (!impl_->bidi || text.size() > std::size_t(INT32_MAX / 2) || maxItems < 1 ||
        items.size() < std::size_t(maxItems) + 1) {
        return ScriptStatus::Failure;
    }
    const int length = int(text.size());
    if (length == 0) {
        items[0] = ScriptItem{};
        return ScriptStatus::Success;
    }
    const UBiDiLevel paragraphLevel = UBiDiLevel(state.bidiLevel & 0x1F);

    // A line itemised again right after it needed more items than there was room for
    // keeps the levels and scripts found then: the bidi pass is the costly part.
    Impl& impl = *impl_;
    const bool again = impl.itemsPending && impl.pendingControl == control &&
                       impl.pendingState == state && text == std::u16string_view(impl.itemText);
    impl.itemsPending = false;
    const UBiDiLevel* levels = again ? impl.itemLevels.data() : nullptr;
    if (!again) {
        const BidiClassOverride classes(paragraphLevel, state.overrideDirection,
                                        control.numericOverride, control.neutralOverride);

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
        if (count >= maxItems) {
            ++count;  // counted, so that the caller can ask again with room for all
            continue;
        }
        ScriptItem& item = items[std::size_t(count++)];
        item = ScriptItem{};
        item.start = i;
        item.analysis.script = FromIcuScript(scripts[std::size_t(i)]);
        item.analysis.rtl = (levels[i] & 1) != 0;
        item.analysis.layoutRtl = (paragraphLevel & 1) != 0;
        item.analysis.contextDigits = control.contextDigits;
        item.analysis.state = state;
        item.analysis.state.bidiLevel = levels[i];
    }

    if (!again) {
        impl.itemText.assign(text);
        impl.itemLevels.assign(levels, levels + length);
    }
    ++impl.itemGeneration;
    impl.itemLinked = control.linkStringBefore || control.linkStringAfter;
    impl.verifiedText = nullptr;
    if (count > maxItems) {
        impl.itemsPending = true;
        impl.pendingControl = control;
        impl.pendingState = state;
        itemCount = count;
        return ScriptStatus::OutOfMemory;
    }
    items[0].analysis.linkBefore = control.linkStringBefore;
    items[std::size_t(count) - 1].analysis.linkAfter = control.linkStringAfter;
    items[std::size_t(count)] = ScriptItem{};
    items[std::size_t(count)].start = length;
    itemCount = count;
    return ScriptStatus::Success;
}

bool HarfBuzzScriptEngine::IsComplex(ScriptId script) const {
    return script != kUndefinedScript && IsComplexIcuScript(ToIcuScript(script));
}

std::string HarfBuzzScriptEngine::ScriptName(ScriptId script) const {
    if (script == kUndefinedScript) {
        return "undefined";
    }
    const int code = ToIcuScript(script);
    const char* name =
        code < USCRIPT_CODE_LIMIT ? uscript_getShortName(UScriptCode(code)) : nullptr;
    return name != nullptr ? name : "unknown";
}

void HarfBuzzScriptEngine::Layout(std::span<const std::uint8_t> levels,
                                  std::span<int> visualOrder) {
    if (levels.empty()) {
        return;
    }
    ubidi_reorderVisual(levels.data(), std::int32_t(levels.size()), visualOrder.data());
}

int HarfBuzzScriptEngine::Impl::PrepareText(std::u16string_view line, int firstChar, int charCount,
                                            const ScriptAnalysis& analysis) {
    const int length = int(line.size());
    const int end = firstChar + charCount;
    int windowStart = std::max(0, firstChar - kContextUnits);
    if (windowStart > 0 && U16_IS_TRAIL(line[std::size_t(windowStart)])) {
        --windowStart;
    }
    int windowEnd = std::min(length, end + kContextUnits);
    if (windowEnd < length && U16_IS_TRAIL(line[std::size_t(windowEnd)])) {
        ++windowEnd;
    }
    const bool joinBefore = analysis.linkBefore && firstChar == 0;
    const bool joinAfter = analysis.linkAfter && end == length;

    work.clear();
    if (joinBefore) {
        work.push_back(kZeroWidthJoiner);
    }
    const int runStart = int(work.size()) + firstChar - windowStart;
    work.append(line.substr(std::size_t(windowStart), std::size_t(windowEnd - windowStart)));
    for (std::size_t i = std::size_t(runStart - (firstChar - windowStart)); i < work.size(); ++i) {
        // A control character (a tab that stands for a space) shapes as a blank.
        if (IsControl(work[i])) {
            work[i] = u' ';
        }
    }
    if (joinAfter) {
        work.push_back(kZeroWidthJoiner);
    }

    if (analysis.state.digitSubstitute) {
        bool hasDigit = false;
        for (int i = firstChar; i < end && !hasDigit; ++i) {
            hasDigit = line[std::size_t(i)] >= u'0' && line[std::size_t(i)] <= u'9';
        }
        if (hasDigit) {
            // Context digits follow the nearest strong character before them; at the start
            // of the line, the paragraph direction.
            bool arabic = !analysis.contextDigits || analysis.layoutRtl;
            if (analysis.contextDigits) {
                for (int i = firstChar - 1; i >= 0; --i) {
                    const UCharDirection dir = DirectionOf(line[std::size_t(i)]);
                    if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT ||
                        dir == U_RIGHT_TO_LEFT_ARABIC) {
                        arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
                        break;
                    }
                }
            }
            for (int i = firstChar; i < end; ++i) {
                const char16_t c = line[std::size_t(i)];
                if (analysis.contextDigits) {
                    const UCharDirection dir = DirectionOf(CodePointAt(line, std::size_t(i)));
                    if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT ||
                        dir == U_RIGHT_TO_LEFT_ARABIC) {
                        arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
                    }
                }
                if (arabic && c >= u'0' && c <= u'9') {
                    work[std::size_t(runStart + i - firstChar)] =
                        char16_t(kArabicIndicZero + (c - u'0'));
                }
            }
        }
    }
    return runStart;
}

ScriptStatus HarfBuzzScriptEngine::Shape(LayoutFont& font, std::u16string_view line, int firstChar,
                                         int charCount, const ScriptAnalysis& analysis,
                                         const ShapeOutput& out, int& glyphCount) {
    glyphCount = 0;
    if (font.handle == nullptr || firstChar < 0 || charCount <= 0 ||
        std::size_t(firstChar) + std::size_t(charCount) > line.size() ||
        out.logClusters.size() < std::size_t(charCount)) {
        return ScriptStatus::Failure;
    }
    HarfBuzzCache& cache = CacheFor(font, impl_->knownCache);
    const int icuScript = ToIcuScript(analysis.script);

    // A run of control characters (tabs that stand for spaces): one blank each.
    bool controls = true;
    for (int i = firstChar; i < firstChar + charCount && controls; ++i) {
        controls = IsControl(line[std::size_t(i)]);
    }
    if (controls) {
        const std::size_t count = std::size_t(charCount);
        if (count > out.glyphs.size() || count > out.clusters.size() || count > out.attrs.size()) {
            return ScriptStatus::OutOfMemory;
        }
        if (impl_->lastAdvances.size() < count) {
            impl_->lastAdvances.resize(count);
            impl_->lastOffsets.resize(count);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t g = analysis.rtl ? count - 1 - k : k;
            out.glyphs[g] = cache.blankGlyph;
            out.clusters[g] = firstChar + int(k);
            out.attrs[g] = GlyphAttr{kJustifyBlank, true, cache.blankWidth == 0};
            out.logClusters[k] = std::uint16_t(g);
            impl_->lastAdvances[g] = cache.blankWidth;
            impl_->lastOffsets[g] = {};
        }
        impl_->lastCache = &cache;
        impl_->lastCount = count;
        glyphCount = charCount;
        return ScriptStatus::Success;
    }

    if (IsComplex(analysis.script)) {
        // The font lacks the script when it has none of the run's own letters.
        bool anyOwn = false;
        bool anyInFont = false;
        for (int i = firstChar; i < firstChar + charCount && !anyInFont; ++i) {
            const char32_t c = CodePointAt(line, std::size_t(i));
            if (ScriptOf(c) == icuScript) {
                anyOwn = true;
                hb_codepoint_t glyph = 0;
                anyInFont = hb_font_get_nominal_glyph(font.handle, c, &glyph);
            }
            if (c > 0xFFFF) {
                ++i;
            }
        }
        if (anyOwn && !anyInFont) {
            return ScriptStatus::ScriptNotInFont;
        }
    }

    // Simple scripts take their glyphs straight from the character map, as the undefined
    // one does: no ligatures or kerning, so Latin letters and digits map back one to one.
    if (!IsComplex(analysis.script)) {
        const int workStart = impl_->PrepareText(line, firstChar, charCount, analysis);
        return impl_->ShapeFromCmap(cache, line, firstChar, charCount, workStart, analysis, out,
                                    glyphCount);
    }

    Impl::Span& span = impl_->span;
    const int end = firstChar + charCount;
    auto sameSpan = [&] {
        const ScriptAnalysis& a = span.analysis;
        const ScriptState& x = a.state;
        const ScriptState& y = analysis.state;
        return span.cache == &cache && span.generation == impl_->itemGeneration &&
               span.start <= firstChar && end <= span.end && a.script == analysis.script &&
               a.rtl == analysis.rtl && a.layoutRtl == analysis.layoutRtl &&
               a.linkBefore == analysis.linkBefore && a.linkAfter == analysis.linkAfter &&
               a.contextDigits == analysis.contextDigits && x.bidiLevel == y.bidiLevel &&
               x.inhibitSymSwap == y.inhibitSymSwap && x.inhibitLigate == y.inhibitLigate &&
               x.digitSubstitute == y.digitSubstitute && x.overrideDirection == y.overrideDirection;
    };
    const bool itemised = impl_->IsItemisedLine(line);
    if (!itemised || !sameSpan()) {
        int start = firstChar;
        int spanEnd = end;
        if (itemised) {
            impl_->WidenSpan(start, spanEnd);
        }
        bool shaped = impl_->ShapeSpan(cache, line, start, spanEnd, analysis);
        // A font may draw a character over the blank before it (a comma over a space) and
        // merge the two clusters; the blank's run, laid out apart, would take that glyph
        // with it and the character would be lost. Such a run is shaped alone.
        if (shaped && !impl_->span.blanksApart) {
            shaped = impl_->ShapeSpan(cache, line, firstChar, end, analysis);
        }
        if (!shaped) {
            return ScriptStatus::Failure;
        }
        span.generation = itemised ? impl_->itemGeneration : 0;
    }

    // The run's glyphs: clusters run monotonically, so they lie together.
    const auto clusters = std::span<const std::int32_t>(span.clusters.data(), span.count);
    std::size_t from = 0;
    std::size_t to = 0;
    if (analysis.rtl) {
        from = std::size_t(std::partition_point(clusters.begin(), clusters.end(),
                                                [&](std::int32_t c) { return c >= end; }) -
                           clusters.begin());
        to = std::size_t(std::partition_point(clusters.begin(), clusters.end(),
                                              [&](std::int32_t c) { return c >= firstChar; }) -
                         clusters.begin());
    } else {
        from = std::size_t(std::partition_point(clusters.begin(), clusters.end(),
                                                [&](std::int32_t c) { return c < firstChar; }) -
                           clusters.begin());
        to = std::size_t(std::partition_point(clusters.begin(), clusters.end(),
                                              [&](std::int32_t c) { return c < end; }) -
                         clusters.begin());
    }
    const std::size_t count = to - from;
    if (count > out.glyphs.size() || count > out.clusters.size() || count > out.attrs.size()) {
        return ScriptStatus::OutOfMemory;
    }
    if (impl_->lastAdvances.size() < count) {
        impl_->lastAdvances.resize(count);
        impl_->lastOffsets.resize(count);
    }
    std::copy_n(span.glyphs.begin() + std::ptrdiff_t(from), count, out.glyphs.begin());
    std::copy_n(span.clusters.begin() + std::ptrdiff_t(from), count, out.clusters.begin());
    std::copy_n(span.advances.begin() + std::ptrdiff_t(from), count, impl_->lastAdvances.begin());
    std::copy_n(span.offsets.begin() + std::ptrdiff_t(from), count, impl_->lastOffsets.begin());
    impl_->lastCache = &cache;
    impl_->lastCount = count;
    const bool arabic = icuScript == USCRIPT_ARABIC;
    impl_->SetJustification(line, firstChar, charCount, analysis, span.tatweel.data() + from,
                            int(count), out, arabic);
    glyphCount = int(count);
    return ScriptStatus::Success;
}

bool HarfBuzzScriptEngine::Impl::ShapeSpan(HarfBuzzCache& cache, std::u16string_view line,
                                           int start, int end, const ScriptAnalysis& analysis) {
    span.cache = nullptr;
    span.count = 0;
    const int workStart = PrepareText(line, start, end - start, analysis);
    hb_buffer_t* hbBuffer = buffer.get();
    hb_buffer_clear_contents(hbBuffer);
    hb_buffer_set_unicode_funcs(hbBuffer, analysis.state.inhibitSymSwap
                                              ? noMirroring.get()
                                              : hb_unicode_funcs_get_default());
    hb_buffer_set_direction(hbBuffer, analysis.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(hbBuffer, HarfBuzzScript(analysis.script));
    // A character that draws nothing becomes a glyph of its own that is left out below:
    // removed by HarfBuzz, its cluster would fold into a neighbour's, a blank's among them.
    // A mark with no base stays alone: no dotted circle that nobody typed.
    hb_buffer_set_invisible_glyph(hbBuffer, kHiddenGlyph);
    unsigned flags =
        HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL | HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE;
    if (workStart == 0) {
        flags |= HB_BUFFER_FLAG_BOT;
    }
    if (std::size_t(workStart + end - start) == work.size()) {
        flags |= HB_BUFFER_FLAG_EOT;
    }
    hb_buffer_set_flags(hbBuffer, hb_buffer_flags_t(flags));
    hb_buffer_add_utf16(hbBuffer, reinterpret_cast<const std::uint16_t*>(work.data()),
                        int(work.size()), unsigned(workStart), end - start);

    static const hb_feature_t kNoLigatures[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    const bool noLigatures = analysis.state.inhibitLigate;
    const std::span<const hb_feature_t> features =
        noLigatures ? std::span<const hb_feature_t>(kNoLigatures) : std::span<const hb_feature_t>();
    hb_segment_properties_t props;
    hb_buffer_get_segment_properties(hbBuffer, &props);
    hb_shape_plan_t* plan = cache.PlanFor(props, noLigatures, features);
    // A buffer that could not grow (out of memory) is empty and shapes "successfully" to no
    // glyphs at all; that is a failure, not an empty run.
    if (!hb_buffer_allocation_successful(hbBuffer) ||
        !hb_shape_plan_execute(plan, cache.font, hbBuffer, features.data(),
                               unsigned(features.size())) ||
        !hb_buffer_allocation_successful(hbBuffer)) {
        return false;
    }

    unsigned length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(hbBuffer, &length);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(hbBuffer, nullptr);
    if (span.glyphs.size() < length) {
        span.glyphs.resize(length);
        span.clusters.resize(length);
        span.advances.resize(length);
        span.offsets.resize(length);
        span.tatweel.resize(length);
    }
    const int clusterShift = start - workStart;
    span.blanksApart = BlanksStandApart(line, start, end, infos, length, clusterShift);
    std::size_t kept = 0;
    for (std::size_t g = 0; g < length; ++g) {
        if (infos[g].codepoint == kHiddenGlyph) {
            continue;
        }
        span.glyphs[kept] = GlyphId(std::min<hb_codepoint_t>(infos[g].codepoint, 0xFFFF));
        span.clusters[kept] = std::int32_t(infos[g].cluster) + clusterShift;
        span.advances[kept] = ToPixels(positions[g].x_advance);
        span.offsets[kept] = {ToPixels(positions[g].x_offset), ToPixels(positions[g].y_offset)};
        span.tatweel[kept] =
            (hb_glyph_info_get_glyph_flags(&infos[g]) & HB_GLYPH_FLAG_SAFE_TO_INSERT_TATWEEL) != 0;
        ++kept;
    }
    span.cache = &cache;
    span.analysis = analysis;
    span.start = start;
    span.end = end;
    span.count = kept;
    return true;
}

bool HarfBuzzScriptEngine::Impl::BlanksStandApart(std::u16string_view line, int start, int end,
                                                  const hb_glyph_info_t* infos, unsigned length,
                                                  int clusterShift) {
    bool anyControl = false;
    for (int i = start; i < end && !anyControl; ++i) {
        anyControl = IsControl(line[std::size_t(i)]);
    }
    if (!anyControl) {
        return true;
    }
    clusterGlyphs.assign(std::size_t(end - start), 0);
    for (unsigned g = 0; g < length; ++g) {
        const int at = int(infos[g].cluster) + clusterShift;
        if (at >= start && at < end) {
            std::uint8_t& n = clusterGlyphs[std::size_t(at - start)];
            n = std::uint8_t(std::min(n + 1, 2));
        }
    }
    for (int i = start; i < end; ++i) {
        if (!IsControl(line[std::size_t(i)])) {
            continue;
        }
        if (clusterGlyphs[std::size_t(i - start)] != 1) {
            return false;
        }
        if (i + 1 < end && !IsControl(line[std::size_t(i) + 1]) &&
            clusterGlyphs[std::size_t(i + 1 - start)] == 0) {
            return false;
        }
    }
    return true;
}

ScriptStatus HarfBuzzScriptEngine::Impl::ShapeFromCmap(const HarfBuzzCache& cache,
                                                       std::u16string_view line, int firstChar,
                                                       int charCount, int workStart,
                                                       const ScriptAnalysis& analysis,
                                                       const ShapeOutput& out, int& glyphCount) {
    const std::u16string_view text(work);
    const bool mirror = analysis.rtl && !analysis.state.inhibitSymSwap;
    std::size_t count = 0;
    for (int i = 0; i < charCount;) {
        const std::size_t at = std::size_t(workStart + i);
        const char32_t c = CodePointAt(text, at);
        const int units = c > 0xFFFF ? 2 : 1;
        if (c < 0xAD || !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            if (count >= out.glyphs.size() || count >= out.clusters.size() ||
                count >= out.attrs.size()) {
                return ScriptStatus::OutOfMemory;
            }
            hb_codepoint_t glyph = 0;
            bool found = false;
            if (mirror) {
                const char32_t mirrored = u_charMirror(c);
                found = mirrored != c && hb_font_get_nominal_glyph(cache.font, mirrored, &glyph);
            }
            if (!found && !hb_font_get_nominal_glyph(cache.font, c, &glyph)) {
                glyph = 0;
            }
            if (lastAdvances.size() <= count) {
                lastAdvances.resize(count + 1);
                lastOffsets.resize(count + 1);
            }
            out.glyphs[count] = GlyphId(std::min<hb_codepoint_t>(glyph, 0xFFFF));
            out.clusters[count] = firstChar + i;
            lastAdvances[count] = ToPixels(hb_font_get_glyph_h_advance(cache.font, glyph));
            lastOffsets[count] = {};
            ++count;
        }
        i += units;
    }
    if (analysis.rtl) {
        std::reverse(out.glyphs.begin(), out.glyphs.begin() + std::ptrdiff_t(count));
        std::reverse(out.clusters.begin(), out.clusters.begin() + std::ptrdiff_t(count));
        std::reverse(lastAdvances.begin(), lastAdvances.begin() + std::ptrdiff_t(count));
    }
    lastCache = &cache;
    lastCount = count;
    SetJustification(line, firstChar, charCount, analysis, nullptr, int(count), out, false);
    glyphCount = int(count);
    return ScriptStatus::Success;
}

void HarfBuzzScriptEngine::Impl::SetJustification(std::u16string_view line, int firstChar,
                                                  int charCount, const ScriptAnalysis& analysis,
                                                  const std::uint8_t* tatweel, int glyphCount,
                                                  const ShapeOutput& out, bool arabic) {
    const std::size_t count = std::size_t(glyphCount);
    const int runEnd = firstChar + charCount;
    const bool kashidas =
        arabic && analysis.rtl && tatweel != nullptr && analysis.state.findKashidas;
    if (clusterInfo.size() < count) {
        clusterInfo.resize(count);
    }
    std::size_t clusterCount = 0;

    // Cluster starts, blanks and the cluster map, one cluster at a time.
    constexpr std::uint16_t kUnset = 0xFFFF;
    std::fill(out.logClusters.begin(), out.logClusters.begin() + charCount, kUnset);
    for (std::size_t g = 0; g < count;) {
        const int start = out.clusters[g];
        std::size_t end = g;
        bool safeBefore = false;
        std::size_t widest = g;
        for (; end < count && out.clusters[end] == start; ++end) {
            GlyphAttr& attr = out.attrs[end];
            attr = GlyphAttr{};
            attr.zeroWidth = lastAdvances[end] == 0;
            if (kashidas) {
                safeBefore = safeBefore || tatweel[end] != 0;
                if (lastAdvances[end] > lastAdvances[widest]) {
                    widest = end;
                }
            }
        }
        out.attrs[g].clusterStart = true;
        const char16_t c = line[std::size_t(start)];
        if (IsBlank(c)) {
            out.attrs[g].justification = arabic ? kJustifyArabicBlank : kJustifyBlank;
        } else if (arabic && c == kTatweel) {
            out.attrs[g].justification = kJustifyArabicKashida;
        }
        out.logClusters[std::size_t(start - firstChar)] = std::uint16_t(analysis.rtl ? end - 1 : g);
        if (kashidas) {
            RunCluster& cluster = clusterInfo[clusterCount];
            cluster.widestGlyph = widest;
            cluster.start = start;
            cluster.end = clusterCount > 0 ? clusterInfo[clusterCount - 1].start : runEnd;
            cluster.firstBase = 0;
            cluster.lastBase = 0;
            for (int i = start; i < cluster.end; ++i) {
                if (U16_IS_TRAIL(line[std::size_t(i)])) {
                    continue;
                }
                const char32_t ch = CodePointAt(line, std::size_t(i));
                if (JoiningType(ch) != U_JT_TRANSPARENT) {
                    if (cluster.firstBase == 0) {
                        cluster.firstBase = ch;
                    }
                    cluster.lastBase = ch;
                }
            }
            cluster.safeBefore = safeBefore;
            cluster.joinsNext = false;
            ++clusterCount;
        }
        g = end;
    }
    std::uint16_t previous = 0;
    for (int i = 0; i < charCount; ++i) {
        std::uint16_t& logCluster = out.logClusters[std::size_t(i)];
        if (logCluster == kUnset) {
            logCluster = previous;
        }
        previous = logCluster;
    }
    if (clusterCount < 2) {
        return;
    }

    // Kashida points. The glyphs run left to right, so a cluster's logical successor is
    // the cluster to its left. A kashida after cluster p (drawn to its left) needs p to
    // join forward, its successor to join backward, and HarfBuzz to call the place safe.
    const std::span<RunCluster> runClusters(clusterInfo.data(), clusterCount);
    // Cluster k joins its successor, cluster k - 1.
    for (std::size_t k = 1; k < runClusters.size(); ++k) {
        const RunCluster& next = runClusters[k - 1];
        const char32_t p = runClusters[k].lastBase;
        runClusters[k].joinsNext = next.safeBefore && p != 0 && next.firstBase != 0 &&
                                   JoinsForward(p) && JoinsBackward(next.firstBase);
    }
    for (std::size_t k = 1; k < runClusters.size(); ++k) {
        const RunCluster& current = runClusters[k];
        if (!current.joinsNext) {
            continue;
        }
        const RunCluster& next = runClusters[k - 1];
        const bool nextFinal = !next.joinsNext;
        const bool medial = k + 1 < runClusters.size() && runClusters[k + 1].joinsNext;
        const int p = JoiningGroup(current.lastBase);
        const int c = JoiningGroup(next.firstBase);
        std::uint8_t justification = kJustifyArabicNormal;
        if (p == U_JG_SEEN || p == U_JG_SAD) {
            justification = medial ? kJustifyArabicSeenMedial : kJustifyArabicSeen;
        } else if (nextFinal && (c == U_JG_HEH || c == U_JG_TEH_MARBUTA || c == U_JG_HEH_GOAL ||
                                 c == U_JG_TEH_MARBUTA_GOAL || c == U_JG_KNOTTED_HEH)) {
            justification = kJustifyArabicHa;
        } else if (nextFinal && (c == U_JG_ALEF || c == U_JG_LAM)) {
            justification = kJustifyArabicAlef;
        } else if (medial &&
                   (p == U_JG_BEH || p == U_JG_NOON || p == U_JG_YEH || p == U_JG_FARSI_YEH)) {
            justification = nextFinal && (c == U_JG_REH || c == U_JG_YEH || c == U_JG_FARSI_YEH)
                                ? kJustifyArabicBaRa
                                : kJustifyArabicBa;
        } else if (c == U_JG_REH || c == U_JG_DAL) {
            justification = kJustifyArabicRa;
        }
        // The point goes on the cluster's widest glyph.
        GlyphAttr& attr = out.attrs[current.widestGlyph];
        if (attr.justification == kJustifyNone) {
            attr.justification = justification;
        }
    }
}

ScriptStatus HarfBuzzScriptEngine::Place(LayoutFont& font, std::span<const GlyphId> glyphs,
                                         std::span<const GlyphAttr>, const ScriptAnalysis&,
                                         std::span<std::int32_t> advances,
                                         std::span<GlyphOffset> offsets) {
    if (font.handle == nullptr || advances.size() < glyphs.size() ||
        offsets.size() < glyphs.size()) {
        return ScriptStatus::Failure;
    }
    const HarfBuzzCache& cache = CacheFor(font, impl_->knownCache);
    if (impl_->lastCache == &cache && impl_->lastCount == glyphs.size()) {
        std::copy_n(impl_->lastAdvances.begin(), glyphs.size(), advances.begin());
        std::copy_n(impl_->lastOffsets.begin(), glyphs.size(), offsets.begin());
        return ScriptStatus::Success;
    }
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        advances[g] = ToPixels(hb_font_get_glyph_h_advance(font.handle, glyphs[g]));
        offsets[g] = {};
    }
    return ScriptStatus::Success;
}

void HarfBuzzScriptEngine::FreeCache(LayoutFont& font) {
    // Nothing shaped with the cache may be handed out after it, even if another cache
    // comes to lie where it lay.
    if (impl_->span.cache == font.cache.get()) {
        impl_->span.cache = nullptr;
    }
    if (impl_->lastCache == font.cache.get()) {
        impl_->lastCache = nullptr;
    }
    if (impl_->knownCache == font.cache.get()) {
        impl_->knownCache = nullptr;
    }
    font.cache.reset();
}

ScriptStatus HarfBuzzScriptEngine::Justify(LayoutFont& font, std::span<const GlyphAttr> attrs,
                                           std::span<const std::int32_t> advances,
                                           std::int32_t delta, int minKashida,
                                           std::span<std::int32_t> justified) {
    const std::size_t count = std::min(attrs.size(), advances.size());
    if (justified.size() < count) {
        return ScriptStatus::Failure;
    }
    std::copy_n(advances.begin(), count, justified.begin());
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
        const std::uint8_t justification = attrs[g].justification & 0x0F;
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
        // points in order of priority, round and round.
        std::sort(points.begin(), points.end());
        const std::int32_t unit = kashidaWidth * std::max(1, minKashida);
        for (std::size_t k = 0; remaining >= unit; k = k + 1 < points.size() ? k + 1 : 0) {
            justified[std::size_t(points[k][1])] += unit;
            remaining -= unit;
        }
        if (remaining > 0 && blanks.empty()) {
            justified[std::size_t(points.front()[1])] += remaining;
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
