/*
 * Turns text from logical order into the left-to-right order it has on screen, one line at a time,
 * with ICU's bidi algorithm. One UBiDi object serves the whole call: its class callback is set
 * once, before the loop, and stays in force as each line replaces the paragraph. Line breaks are
 * copied through unreordered, so lines keep their sequence.
 */
#include "VisualOrder.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

#include "BidiClasses.h"
#include "Handles.h"

namespace tazu {

namespace {

// One line in screen order, appended to `out`.
bool AppendReordered(UBiDi* bidi, std::u16string_view line, UBiDiLevel level,
                     std::uint16_t writeOptions, std::u16string& out) {
    if (line.empty()) {
        return true;
    }
    // ICU calls return at once when handed a failed code, so the check after the write covers
    // both.
    UErrorCode error = U_ZERO_ERROR;
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(line.data()), std::int32_t(line.size()),
                  level, nullptr, &error);
    // Removing controls only shrinks the text, and mirroring keeps its length.
    const std::size_t start = out.size();
    out.resize(start + line.size());
    const std::int32_t written =
        ubidi_writeReordered(bidi, reinterpret_cast<UChar*>(out.data() + start),
                             std::int32_t(line.size()), writeOptions, &error);
    if (U_FAILURE(error) || written < 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + std::size_t(written));
    return true;
}

}  // namespace

// A character with no mirror image comes back unchanged; '(' gives ')'.
char32_t MirroredCharacter(char32_t c) {
    return char32_t(u_charMirror(UChar32(c)));
}

std::u16string VisualOrderLines(std::u16string_view text, const ConversionOptions& options) {
    Owned<UBiDi> bidi{ubidi_open()};
    if (!bidi) {
        return {};
    }
    // Five bits keep the level within 0 to 31, clear of ICU's 0xFE and 0xFF, which would take the
    // direction from the text.
    const auto level = UBiDiLevel(options.embedding & 0x1F);
    const BidiClassOverride classes(level, options.ignoreRightLeftOrder, options.ignoreDigitOrder,
                                    options.ignoreSymbolOrder);
    if (classes.Overrides()) {
        UErrorCode error = U_ZERO_ERROR;
        UBiDiClassCallback* oldCallback = nullptr;
        const void* oldContext = nullptr;
        // ICU keeps the address of `classes`, which must outlive the loop below.
        ubidi_setClassCallback(bidi.get(), OverriddenBidiClass, &classes, &oldCallback, &oldContext,
                               &error);
        if (U_FAILURE(error)) {
            return {};
        }
    }
    // A combining mark stays after its letter, where a program drawing left to right puts
    // it over the letter.
    std::uint16_t writeOptions = UBIDI_REMOVE_BIDI_CONTROLS | UBIDI_KEEP_BASE_COMBINING;
    if (!options.keepBracketDirection) {
        writeOptions |= UBIDI_DO_MIRRORING;
    }

    std::u16string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        // With no break left, npos is cut to the text's size. For "ab\r\n\r\ncd", `end` is 2 and
        // `next` reaches 6, then the last pass takes 6 to 8.
        const std::size_t end = std::min(text.find_first_of(u"\r\n", start), text.size());
        if (!AppendReordered(bidi.get(), text.substr(start, end - start), level, writeOptions,
                             out)) {
            // One failed line discards the lines already done.
            return {};
        }
        std::size_t next = end;
        while (next < text.size() && (text[next] == u'\r' || text[next] == u'\n')) {
            ++next;
        }
        out.append(text.substr(end, next - end));
        start = next;
    }
    return out;
}

}  // namespace tazu
