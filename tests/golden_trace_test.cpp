// The golden traces: every case of tests/golden/traces.txt converted as the converter
// converts it, its layout trace, its output and its messages compared with the ones the
// file holds. TAZU_GOLDEN_UPDATE=1 writes what the program gives now into the file instead
// (then `git diff tests/golden/traces.txt` shows what changed). A second test holds the
// cases whose options leave order and shaping alone to references that share nothing with
// the layout code: ICU's bidi levels and visual runs, and HarfBuzz shaping each visual run
// of the whole line in the font file itself.
#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Convert.h"
#include "ConverterOptions.h"
#include "FontServices.h"
#include "Handles.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "LayoutTrace.h"
#include "Message.h"
#include "MessageTexts.h"
#include "Utf8.h"
#include "VisualOrder.h"

namespace tazu {
namespace {

constexpr char kGoldenFile[] = TAZU_GOLDEN_FILE;
constexpr char kIndent[] = "  ";

// One case of the file: what stands before it (comments, blank lines), its own line and
// the expected lines that follow it, without their indent.
struct GoldenCase {
    std::vector<std::string> before;
    std::string header;
    std::string font;
    int size = 30;
    std::string options;
    std::u16string text;
    std::vector<std::string> expected;
    int line = 0;  // of the header in the file
};

struct GoldenFile {
    std::vector<GoldenCase> cases;
    std::vector<std::string> after;  // what follows the last case
    std::string error;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// "U+0633 U+0644": the code points, as UTF-16.
bool ParseCodePoints(const std::string& field, std::u16string& text) {
    for (const std::string& word : Words(field)) {
        if (word.size() < 3 || word.compare(0, 2, "U+") != 0) {
            return false;
        }
        char* end = nullptr;
        const unsigned long c = std::strtoul(word.c_str() + 2, &end, 16);
        if (*end != '\0' || c > 0x10FFFF) {
            return false;
        }
        if (c >= 0x10000) {
            text += char16_t(0xD800 + ((c - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += char16_t(c);
        }
    }
    return true;
}

std::string CodePoints(std::u16string_view text) {
    std::string written;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        char unit[16];
        std::snprintf(unit, sizeof unit, " U+%04X", unsigned(c));
        written += unit;
    }
    return written;
}

GoldenFile ReadGoldenFile() {
    GoldenFile file;
    std::ifstream in(kGoldenFile);
    if (!in) {
        file.error = std::string("cannot read ") + kGoldenFile;
        return file;
    }
    std::vector<std::string> pending;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.compare(0, 2, kIndent) == 0 && !file.cases.empty() && pending.empty()) {
            file.cases.back().expected.push_back(line.substr(2));
            continue;
        }
        if (line.empty() || line[0] == '#') {
            pending.push_back(line);
            continue;
        }
        const std::vector<std::string> fields = Split(line, ';');
        GoldenCase c;
        c.line = number;
        c.header = line;
        if (fields.size() != 5 || !fields[4].empty() || fields[0].empty() ||
            !ParseCodePoints(fields[3], c.text)) {
            file.error = std::string(kGoldenFile) + ":" + std::to_string(number) +
                         ": not font;size;options;U+...; : " + line;
            return file;
        }
        c.font = fields[0];
        c.size = std::atoi(fields[1].c_str());
        c.options = fields[2];
        c.before = std::move(pending);
        pending.clear();
        file.cases.push_back(std::move(c));
    }
    file.after = std::move(pending);
    return file;
}

bool WriteGoldenFile(const GoldenFile& file) {
    std::ofstream out(kGoldenFile, std::ios::trunc);
    for (const GoldenCase& c : file.cases) {
        for (const std::string& line : c.before) {
            out << line << '\n';
        }
        out << c.header << '\n';
        for (const std::string& line : c.expected) {
            out << kIndent << line << '\n';
        }
    }
    for (const std::string& line : file.after) {
        out << line << '\n';
    }
    return bool(out);
}

struct CaseOptions {
    ConversionOptions conversion;
    std::size_t longLinePiece = 0;  // 0: the program's own
    std::string error;
};

// The options field as the converter's flags, and --long-line-piece N, which only this
// test has: the length past which a line is laid out in pieces (the program's is far
// longer than a case would be).
CaseOptions ParseOptions(const GoldenCase& c) {
    CaseOptions parsed;
    std::vector<std::string> words = Words(c.options);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--long-line-piece" && i + 1 < words.size()) {
            parsed.longLinePiece = std::size_t(std::atoi(words[i + 1].c_str()));
            words.erase(words.begin() + std::ptrdiff_t(i), words.begin() + std::ptrdiff_t(i) + 2);
            break;
        }
    }
    std::vector<const char*> argv{"tazu-convert"};
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back("--text");
    argv.push_back("-");
    const cli::ParsedCommandLine command =
        cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!command.options) {
        parsed.error = "the options do not parse: " + command.error;
        return parsed;
    }
    parsed.conversion = command.options->conversion;
    parsed.conversion.fontFace = Utf8ToUtf16(c.font);
    parsed.conversion.fontSize = c.size;
    return parsed;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines = Split(text, '\n');
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::vector<std::string> MessageLines(const Messages& messages) {
    std::vector<std::string> lines;
    for (const Message& m : messages) {
        lines.push_back((m.kind == MessageKind::Error ? "error " : "warning ") +
                        Utf16ToUtf8(MessageText(m)));
    }
    return lines;
}

// The converter's layout stage twice over: once traced, as --trace runs it (the trace
// keeps each line whole), once as it converts without a trace, long lines in pieces.
class GoldenRunner {
  public:
    GoldenRunner() {
        traced_.SetLineObserver(
            [this](std::u16string_view, const LineLayout& layout, std::u16string_view) {
                trace_ += TraceLineLayout(
                    layout, [this](GlyphId glyph) { return traced_.GlyphToChar(glyph); });
            });
    }

    // What the file should hold for the case: the trace lines, the output, the messages.
    std::vector<std::string> Run(const GoldenCase& c) {
        const CaseOptions options = ParseOptions(c);
        if (!options.error.empty()) {
            return {options.error};
        }
        plain_.SetLongLinePiece(options.longLinePiece > 0 ? options.longLinePiece : kPiece);
        trace_.clear();
        const ConversionResult traced = Convert(c.text, options.conversion, traced_.Stage());
        const ConversionResult plain = Convert(c.text, options.conversion, plain_.Stage());
        std::vector<std::string> lines = Lines(trace_);
        lines.push_back("output" + CodePoints(plain.text));
        for (const std::string& line : MessageLines(plain.messages)) {
            lines.push_back(line);
        }
        // The trace looks at whole lines; what it shows must be what is written.
        if (traced.text != plain.text) {
            lines.push_back("traced output" + CodePoints(traced.text));
        }
        if (traced.messages != plain.messages) {
            for (const std::string& line : MessageLines(traced.messages)) {
                lines.push_back("traced " + line);
            }
        }
        return lines;
    }

    FontServices& Fonts() { return *fonts_; }

  private:
    static constexpr std::size_t kPiece = std::size_t(1) << 16;

    std::unique_ptr<FontServices> fonts_ = MakeSystemFontServices();
    HarfBuzzScriptEngine engine_;
    LayoutConversion traced_{*fonts_, engine_};
    LayoutConversion plain_{*fonts_, engine_};
    std::string trace_;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    return text;
}

TEST(GoldenTraces, EveryCaseGivesItsTrace) {
    GoldenFile file = ReadGoldenFile();
    ASSERT_TRUE(file.error.empty()) << file.error;
    ASSERT_GE(file.cases.size(), 40u);
    GoldenRunner runner;
    const char* update = std::getenv("TAZU_GOLDEN_UPDATE");
    const bool updating = update != nullptr && std::string(update) == "1";
    int changed = 0;
    for (GoldenCase& c : file.cases) {
        const std::vector<std::string> actual = runner.Run(c);
        if (updating) {
            changed += actual != c.expected;
            c.expected = actual;
            continue;
        }
        EXPECT_EQ(Joined(c.expected), Joined(actual))
            << kGoldenFile << ":" << c.line << ": " << c.header
            << "\n(after an intended change: TAZU_GOLDEN_UPDATE=1 "
            << "golden_trace_test)";
    }
    if (updating) {
        ASSERT_TRUE(WriteGoldenFile(file)) << "cannot write " << kGoldenFile;
        std::printf("%d of %zu cases changed in %s\n", changed, file.cases.size(), kGoldenFile);
    }
}

// The references.

struct TracedGlyph {
    unsigned id = 0;
    int cluster = 0;
    int advance = 0;
};

struct TracedRun {
    int first = 0;
    int length = 0;
    int level = 0;
    std::vector<TracedGlyph> glyphs;
};

int Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 2);
}

std::vector<TracedRun> TracedRuns(const std::vector<std::string>& lines) {
    std::vector<TracedRun> runs;
    for (const std::string& line : lines) {
        if (line.compare(0, 4, "run ") == 0) {
            runs.push_back({Field(line, "first"), Field(line, "length"), Field(line, "level"), {}});
        } else if (line.compare(0, 6, "glyph ") == 0 && !runs.empty()) {
            runs.back().glyphs.push_back(
                {unsigned(Field(line, "id")), Field(line, "cluster"), Field(line, "advance")});
        }
    }
    return runs;
}

std::string Listed(const std::vector<TracedGlyph>& glyphs) {
    std::string list;
    for (const TracedGlyph& g : glyphs) {
        list += " " + std::to_string(g.id) + "=" + std::to_string(g.cluster);
    }
    return list;
}

// The cases the references speak for: one line, laid out whole with the default bidi
// and shaping options. Digits are left to the layout's context rule unless English.
bool ReferenceCase(const GoldenCase& c, const ConversionOptions& options, bool& shapes) {
    for (const std::string& word : Words(c.options)) {
        if (word != "--digits" && word != "english" && word != "--no-preserve-spaces") {
            return false;
        }
    }
    for (const char16_t u : c.text) {
        if (u == u'\r' || u == u'\n' || u == u'\t' || u < 0x20) {
            return false;
        }
    }
    shapes = options.digitMode == DigitMode::EnglishDigits ||
             std::none_of(c.text.begin(), c.text.end(),
                          [](char16_t u) { return u >= u'0' && u <= u'9'; });
    return !c.text.empty();
}

// The font file shaped by HarfBuzz on its own, at the conversion font's em size.
Owned<hb_font_t> ReferenceFont(const Font& font) {
    hb_blob_t* blob = hb_blob_create_from_file(font.FilePath().c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    Owned<hb_font_t> shaped(hb_font_create(face));
    hb_face_destroy(face);
    const int scale = int(std::lround(font.PixelsPerEm() * 64));
    hb_font_set_scale(shaped.get(), scale, scale);
    return shaped;
}

TEST(GoldenTraces, TheSampleAgreesWithIcuBidiAndHarfBuzz) {
    const GoldenFile file = ReadGoldenFile();
    ASSERT_TRUE(file.error.empty()) << file.error;
    GoldenRunner runner;
    int levelCases = 0;
    int shapedCases = 0;
    for (const GoldenCase& c : file.cases) {
        const CaseOptions options = ParseOptions(c);
        bool shapes = false;
        if (!options.error.empty() || !ReferenceCase(c, options.conversion, shapes)) {
            continue;
        }
        const std::vector<TracedRun> runs = TracedRuns(c.expected);
        if (runs.empty()) {
            continue;
        }
        SCOPED_TRACE(std::string(kGoldenFile) + ":" + std::to_string(c.line) + ": " + c.header);

        // The levels of ICU's bidi algorithm, on the line as the layout is handed it.
        std::u16string handed = c.text;
        if (HandsSpacesAsTabs(options.conversion)) {
            for (char16_t& u : handed) {
                u = u == u' ' ? u'\t' : u;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        Owned<UBiDi> bidi(ubidi_open());
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(handed.data()),
                      int32_t(handed.size()), UBiDiLevel(options.conversion.embedding & 1), nullptr,
                      &status);
        ASSERT_TRUE(U_SUCCESS(status));
        for (const TracedRun& run : runs) {
            for (int i = run.first; i < run.first + run.length; ++i) {
                EXPECT_EQ(run.level, int(ubidi_getLevelAt(bidi.get(), i))) << "at " << i;
            }
        }
        ++levelCases;
        if (!shapes) {
            continue;
        }

        // The glyphs on screen, left to right: the traced runs in the order their levels
        // give, and HarfBuzz's glyphs for each of ICU's visual runs of the whole line.
        std::vector<UBiDiLevel> levels;
        for (const TracedRun& run : runs) {
            levels.push_back(UBiDiLevel(run.level));
        }
        std::vector<int32_t> order(runs.size());
        ubidi_reorderVisual(levels.data(), int32_t(levels.size()), order.data());
        std::vector<TracedGlyph> traced;
        for (const int32_t r : order) {
            traced.insert(traced.end(), runs[std::size_t(r)].glyphs.begin(),
                          runs[std::size_t(r)].glyphs.end());
        }

        const FontResult made =
            runner.Fonts().MakeFont(Utf8ToUtf16(c.font), c.size, FontQuality::Antialiased);
        ASSERT_TRUE(made.font);
        const auto font = ReferenceFont(*made.font);
        std::vector<TracedGlyph> shaped;
        const int32_t visualRuns = ubidi_countRuns(bidi.get(), &status);
        for (int32_t r = 0; r < visualRuns; ++r) {
            int32_t start = 0;
            int32_t length = 0;
            const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), r, &start, &length);
            Owned<hb_buffer_t> buffer(hb_buffer_create());
            hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(c.text.data()),
                                int(c.text.size()), unsigned(start), length);
            hb_buffer_set_direction(buffer.get(),
                                    direction == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buffer.get());
            // What draws nothing the layout leaves out of the line.
            hb_buffer_set_flags(buffer.get(), HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
            hb_shape(font.get(), buffer.get(), nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
            const hb_glyph_position_t* position =
                hb_buffer_get_glyph_positions(buffer.get(), &count);
            for (unsigned g = 0; g < count; ++g) {
                shaped.push_back({info[g].codepoint, int(info[g].cluster),
                                  int(std::lround(position[g].x_advance / 64.0))});
            }
        }
        // A character that draws nothing may go to the cluster before or after it: each
        // cluster is counted from the first of the characters that draw nothing before it.
        for (std::vector<TracedGlyph>* glyphs : {&traced, &shaped}) {
            for (TracedGlyph& g : *glyphs) {
                while (g.cluster > 0 && u_hasBinaryProperty(c.text[std::size_t(g.cluster) - 1],
                                                            UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
                    --g.cluster;
                }
            }
        }
        EXPECT_EQ(Listed(traced), Listed(shaped));
        for (std::size_t g = 0; g < traced.size() && traced.size() == shaped.size(); ++g) {
            EXPECT_EQ(traced[g].id, shaped[g].id) << "glyph " << g;
            EXPECT_EQ(traced[g].cluster, shaped[g].cluster) << "glyph " << g;
            EXPECT_LE(std::abs(traced[g].advance - shaped[g].advance), 1) << "glyph " << g;
        }
        ++shapedCases;
    }
    // The file says how many cases the references speak for; keep it true.
    EXPECT_GE(levelCases, 20);
    EXPECT_GE(shapedCases, 15);
    std::printf("%d cases held to ICU's levels, %d of them to HarfBuzz's glyphs\n", levelCases,
                shapedCases);
}

}  // namespace
}  // namespace tazu
