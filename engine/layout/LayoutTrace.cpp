/*
 * Reads a finished layout without changing it and appends to one string, run by run, taking each
 * run's slice of the line's shared glyph array.
 */
#include "LayoutTrace.h"

#include <cstdio>

namespace tazu {

std::string TraceLineLayout(const LineLayout& layout, const GlyphCharFunction& glyphToChar) {
    std::string trace;
    char line[160];
    const auto runs = layout.Runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const LayoutRun& run = runs[r];
        std::snprintf(line, sizeof line, "run %zu first=%d length=%d level=%u %s script=%s\n", r,
                      run.start, run.length, unsigned(run.level), run.Rtl() ? "rtl" : "ltr",
                      layout.Engine().ScriptName(run.script).c_str());
        trace += line;
        // Slices follow visual order, so they need not ascend: of two right-to-left runs with 3
        // and 2 glyphs, the first starts at index 2.
        for (int g = run.firstGlyph; g < run.firstGlyph + run.glyphCount; ++g) {
            const std::size_t i = std::size_t(g);
            const Glyph& glyph = layout.Glyphs()[i];
            std::string justified = "-";
            // Without justification the advances still span the line's glyphs but may hold values
            // left from an earlier line.
            if (layout.Justified()) {
                justified = std::to_string(layout.JustifiedAdvances()[i]);
            }
            std::snprintf(line, sizeof line,
                          "glyph id=%u cluster=%d advance=%d justified=%s class=%u",
                          unsigned(glyph.id), int(glyph.cluster), int(glyph.advance),
                          justified.c_str(), unsigned(layout.JustificationClass(g)));
            trace += line;
            // An empty function tests false here; calling it would throw.
            if (glyphToChar) {
                const std::optional<char32_t> ch = glyphToChar(glyph.id);
                if (ch) {
                    // Pads to at least four digits: 0x41 gives U+0041, 0x1F600 gives U+1F600.
                    std::snprintf(line, sizeof line, " char=U+%04X", unsigned(*ch));
                    trace += line;
                } else {
                    trace += " char=-";
                }
            }
            trace += '\n';
        }
    }
    return trace;
}

}  // namespace tazu
