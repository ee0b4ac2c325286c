/*
 * Prepares the font side of a conversion run: picks the face, builds the layout conversion and the
 * preview's drawers, and hands them back as one set-up record. SetUpLayout drives it; on a font it
 * cannot use it fills in the exit code and error text and returns before a stage is set. The
 * returned callables share one session, which lives until the last of them is destroyed.
 * ClosestFamilies supplies the suggestions for a font that cannot be made, and FontList prints the
 * installed Arabic fonts with their coverage figures.
 */
#include <algorithm>
#include <cstdio>
#include <memory>

#include "Converter.h"
#include "FontFitness.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "LayoutTrace.h"
#include "MessageTexts.h"
#include "Utf8.h"

namespace tazu::cli {

namespace {

// Everything the layout stage needs, alive as long as the stage is.
struct LayoutSession {
    // The engine must stay declared above the conversion: members are built in declaration order
    // and destroyed in reverse, so the conversion receives a finished engine and is gone before
    // it.
    explicit LayoutSession(FontServices& fonts) : conversion(fonts, engine) {}

    HarfBuzzScriptEngine engine;
    LayoutConversion conversion;
};

// Folds A to Z only; other letters, accented and Arabic ones included, pass unchanged and so must
// match exactly.
std::u16string Folded(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return folded;
}

// Counts the fewest insertions, deletions and substitutions that turn a into b, keeping a single
// row of the table. A swap of neighbours costs two: "arail" to "arial" gives 2. With either text
// empty the result is the other's length.
std::size_t EditDistance(std::u16string_view a, std::u16string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs the previous row's value
            // as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::u16string> ClosestFamilies(FontServices& fonts, std::u16string_view face,
                                            std::size_t count) {
    const std::u16string wanted = Folded(face);
    std::vector<std::pair<std::size_t, std::u16string>> ranked;
    for (const FontFamily& family : fonts.ArabicFamilies()) {
        const std::u16string name = Folded(family.face);
        // A name that holds the typed one, or is held by it, is nearer than any misspelling.
        const bool contains = !wanted.empty() && (name.find(wanted) != std::u16string::npos ||
                                                  wanted.find(name) != std::u16string::npos);
        // Rank 0 is kept for containment, so even a single wrong letter ranks behind it, at 1 + 1
        // = 2. The unfolded name is stored, as it is what the user sees.
        ranked.emplace_back(contains ? 0 : 1 + EditDistance(wanted, name), family.face);
    }
    // Stability keeps families of equal rank in the order the font services list them.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::u16string> closest;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i) {
        closest.push_back(ranked[i].second);
    }
    return closest;
}

std::string FontList(FontServices& fonts) {
    std::string list =
        "The Arabic fonts, each with the share of the Arabic letters' joined forms that a\n"
        "program which does not shape can show in it (100 % is best):\n";
    for (const FontFamily& family : fonts.ArabicFamilies()) {
        FontResult made = fonts.MakeFont(family.face, 30, FontQuality::Antialiased);
        std::string line = "  " + Utf16ToUtf8(family.face);
        // Pads to 32 bytes so the figures line up, yet leaves at least one space after a longer
        // name.
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        if (!made.font) {
            line += "cannot be read\n";
        } else {
            const FormCoverage coverage = ArabicFormCoverage(*made.font);
            char figure[128];
            // Adding 0.5 before the cast rounds to the nearest whole percent: a share of 0.456
            // becomes 46.1 and prints as 46.
            std::snprintf(figure, sizeof figure, "%3d %%  (%d of %d forms",
                          static_cast<int>(coverage.Share() * 100 + 0.5), coverage.reachable,
                          coverage.total);
            line += figure;
            if (coverage.privateUse > 0) {  // a companion font, or a font made for one program
                std::snprintf(figure, sizeof figure, ", %d through Private Use characters",
                              coverage.privateUse);
                line += figure;
            }
            line += ")\n";
        }
        list += line;
    }
    return list;
}

// Writes the face it settled on back into the options, so call it before they are used for the
// conversion. A font named by the user is never replaced by the default: failing to make it ends
// the set-up with kExitUsage.
LayoutSetUp SetUpLayout(ConverterOptions& options, FontServices& fonts, std::FILE* errors) {
    LayoutSetUp setUp;
    const bool runsLayout = UsesLayout(options.conversion.conversionMode);
    const bool previews = options.match || !options.previewFile.empty();
    // The table conversion draws on no font: one is looked for only where a layout runs or
    // a preview draws.
    if (!runsLayout && !previews) {
        return setUp;
    }
    std::u16string face = Utf8ToUtf16(options.fontFace);
    bool isDefault = false;
    if (face.empty()) {
        const std::optional<std::u16string> fallback = fonts.DefaultArabicFamily();
        if (!fallback) {
            setUp.exitCode = kExitUsage;
            setUp.error =
                "tazu-convert: error: no font with Arabic letters is installed; "
                "name one with --font\n";
            return setUp;
        }
        face = *fallback;
        isDefault = true;
    }
    FontResult made = fonts.MakeFont(face, options.conversion.fontSize, FontQuality::Antialiased);
    if (!made.font) {
        setUp.exitCode = kExitUsage;
        setUp.messages = made.messages;
        for (const Message& message : made.messages) {
            setUp.error += "tazu-convert: error: " + Utf16ToUtf8(MessageText(message)) + "\n";
        }
        const std::vector<std::u16string> closest = ClosestFamilies(fonts, face, 3);
        if (!closest.empty()) {
            setUp.error += "tazu-convert: the closest installed Arabic fonts:";
            for (std::size_t i = 0; i < closest.size(); ++i) {
                setUp.error += (i == 0 ? " \"" : ", \"") + Utf16ToUtf8(closest[i]) + "\"";
            }
            setUp.error += "\ntazu-convert: see tazu-convert --list-fonts\n";
        }
        return setUp;
    }
    options.conversion.fontFace = face;
    if (options.verbose) {
        std::fprintf(
            errors, "tazu-convert: font: %s%s, %d px cell height (em %.1f px), %s\n",
            Utf16ToUtf8(face).c_str(), isDefault ? " (the default Arabic sans-serif font)" : "",
            options.conversion.fontSize, made.font->PixelsPerEm(), made.font->FilePath().c_str());
    }
    if (previews) {
        setUp.preview.drawer = LineDrawer::Make(made.font);
        if (!setUp.preview.drawer) {
            setUp.exitCode = kExitUsage;
            setUp.error = "tazu-convert: error: the font \"" + Utf16ToUtf8(face) +
                          "\" cannot be drawn for the preview (" + made.font->FilePath() + ")\n";
            return setUp;
        }
        // The figures are written with Latin digits and a percent sign, which some Arabic
        // fonts lack.
        for (const std::u16string& labelFace : {std::u16string(u"DejaVu Sans"), face}) {
            // The first face with both glyphs wins, the conversion's own face being the second
            // choice. If neither has them, labels stays unset and the set-up still succeeds.
            FontResult label = fonts.MakeFont(labelFace, 20, FontQuality::Antialiased);
            if (label.font && label.font->CharToGlyph(U'%') && label.font->CharToGlyph(U'7')) {
                setUp.preview.labels = LineDrawer::Make(label.font);
                break;
            }
        }
    }
    // A preview of a table conversion ends here, with its drawer but no stage.
    if (!runsLayout) {
        return setUp;
    }

    // Shared ownership, because the session must outlive this function and both callables below
    // work on the same conversion.
    auto session = std::make_shared<LayoutSession>(fonts);
    if (options.trace) {
        LayoutConversion& conversion = session->conversion;
        // Captures the conversion by reference, not the session pointer: the observer is held by
        // the conversion itself, and owning the session from there would be a cycle that never
        // frees it. The errors stream must stay open while lines are traced.
        conversion.SetLineObserver([errors, &conversion](std::u16string_view,
                                                         const LineLayout& layout,
                                                         std::u16string_view) {
            const std::string trace = TraceLineLayout(
                layout, [&conversion](GlyphId glyph) { return conversion.GlyphToChar(glyph); });
            std::fputs(trace.c_str(), errors);
        });
    }
    setUp.stage = [session](std::u16string_view input, const ConversionOptions& conversion,
                            std::u16string& output, Messages& messages) {
        session->conversion.Run(input, conversion, output, messages);
    };
    // Sets the drain on the very conversion the stage runs, so it has to be called before the
    // stage to affect that run.
    setUp.streamOutput = [session](OutputDrain drain) {
        session->conversion.SetOutputDrain(std::move(drain));
    };
    return setUp;
}

}  // namespace tazu::cli
