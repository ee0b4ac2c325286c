// The browser edition's engine: the converter's own run over fonts handed over as bytes,
// for tazu.mjs. Every call takes the converter's command line, so a flag means here what it
// means to tazu-convert, and the text written is the converter's, byte for byte.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CompanionFont.h"
#include "Converter.h"
#include "ConverterOptions.h"
#include "FontFitness.h"
#include "ListFileFormat.h"
#include "MemoryFontServices.h"
#include "OptionTable.h"
#include "Presets.h"
#include "RestoreText.h"
#include "SettingsWord.h"
#include "TargetPreview.h"
#include "TextIo.h"
#include "UserMessages.h"
#include "Utf8.h"

namespace tazu::web {

namespace {

using emscripten::val;

MemoryFontServices& Fonts() {
    static MemoryFontServices fonts;
    return fonts;
}

// A stream into memory, for the converter's standard output and standard error.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* File() const { return file_; }
    std::string Text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_ = nullptr;
};

val Result(int exitCode, std::string output, std::string error) {
    val result = val::object();
    result.set("exitCode", exitCode);
    result.set("output", std::move(output));
    result.set("error", std::move(error));
    return result;
}

// What a converter run of the browser cannot do: read or write files.
std::string Unsupported(const cli::ConverterOptions& options) {
    if (!options.text) {
        return "tazu-convert: error: give the text with --text\n";
    }
    if (!options.listFile.empty() || !options.previewFile.empty() ||
        !options.makeFontOutput.empty() || options.installFont) {
        return "tazu-convert: error: the browser edition reads and writes no files\n";
    }
    return {};
}

std::vector<std::string> Arguments(const val& list) {
    return emscripten::vecFromJSArray<std::string>(list);
}

std::optional<cli::ConverterOptions> Parse(const std::vector<std::string>& args, val& failed) {
    std::vector<const char*> argv{"tazu-convert"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    cli::ParsedCommandLine parsed =
        cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!parsed.options) {
        failed = Result(parsed.exitCode, parsed.output, parsed.error);
        return std::nullopt;
    }
    return std::move(parsed.options);
}

}  // namespace

// Adds a font file's faces; gives the family names added. With `arabicOnly`, a font that
// does not write Arabic is not kept.
val AddFont(const std::string& bytes, const std::string& family, bool arabicOnly) {
    const std::vector<std::u16string> added = Fonts().AddFont(
        std::make_shared<const std::string>(bytes), Utf8ToUtf16(family), arabicOnly);
    val list = val::array();
    for (const std::u16string& name : added) {
        list.call<void>("push", Utf16ToUtf8(name));
    }
    return list;
}

// The Arabic families added, each with its fitness figure.
val Families() {
    val list = val::array();
    for (const FontFamily& family : Fonts().ArabicFamilies()) {
        val entry = val::object();
        entry.set("face", Utf16ToUtf8(family.face));
        FontResult made = Fonts().MakeFont(family.face, 30, FontQuality::Antialiased);
        if (made.font) {
            const FormCoverage coverage = ArabicFormCoverage(*made.font);
            entry.set("reachable", coverage.reachable);
            entry.set("total", coverage.total);
            entry.set("privateUse", coverage.privateUse);
            entry.set("share", coverage.Share());
        }
        list.call<void>("push", entry);
    }
    return list;
}

// tazu-convert with these arguments, its standard output and standard error as text.
val Run(const val& list) {
    val failed = val::null();
    std::optional<cli::ConverterOptions> parsed = Parse(Arguments(list), failed);
    if (!parsed) {
        return failed;
    }
    cli::ConverterOptions& options = *parsed;
    if (options.listFonts) {
        return Result(cli::kExitDone, cli::FontList(Fonts()), {});
    }
    if (const std::string error = Unsupported(options); !error.empty()) {
        return Result(cli::kExitUsage, {}, error);
    }
    MemoryStream out;
    MemoryStream errors;
    int exitCode = cli::kExitDone;
    if (options.restore) {
        exitCode = cli::RunConverter(options, {}, out.File(), errors.File());
    } else {
        cli::LayoutSetUp layout = cli::SetUpLayout(options, Fonts(), errors.File());
        if (layout.exitCode != cli::kExitDone) {
            return Result(layout.exitCode, {}, errors.Text() + layout.error);
        }
        exitCode =
            cli::RunConverter(options, layout.stage, out.File(), errors.File(), layout.preview);
    }
    return Result(exitCode, out.Text(), errors.Text());
}

// The preview of a conversion as the converter's --preview draws it, as RGBA pixels, with
// the match figures of the lines and of the whole.
val Preview(const val& list) {
    val failed = val::null();
    std::optional<cli::ConverterOptions> parsed = Parse(Arguments(list), failed);
    if (!parsed) {
        return failed;
    }
    cli::ConverterOptions& options = *parsed;
    options.match = true;
    if (const std::string error = Unsupported(options); !error.empty()) {
        return Result(cli::kExitUsage, {}, error);
    }
    MemoryStream errors;
    cli::LayoutSetUp layout = cli::SetUpLayout(options, Fonts(), errors.File());
    if (layout.exitCode != cli::kExitDone || !layout.preview.drawer) {
        return Result(layout.exitCode, {}, errors.Text() + layout.error);
    }
    const cli::DecodedText decoded = cli::DecodeText(*options.text);
    if (!decoded.error.empty()) {
        return Result(cli::kExitUsage, {}, "tazu-convert: error: --text " + decoded.error + "\n");
    }
    const cli::PipelineText text = cli::ToPipelineText(decoded.text);
    const ConversionResult converted = Convert(text.text, options.conversion, layout.stage);
    const std::vector<PreviewPair> pairs =
        PairPreviewLines(text.text, converted.text, options.conversion);
    LineDrawer& drawer = *layout.preview.drawer;
    const TargetModel model = options.previewModel.value_or(TargetModelOf(options.conversion));
    const PreviewPicture picture =
        DrawPreviewPicture(drawer, pairs, options.conversion, model, layout.preview.labels.get());
    const TextMatch match = MatchText(drawer, pairs, options.conversion, model);

    val result = Result(cli::kExitDone, {}, errors.Text());
    const PaletteImage& image = picture.image;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::size_t i = 0, p = 0; p < image.pixels.size(); i += 4, ++p) {
        const Rgb& colour = image.palette[image.pixels[p]];
        rgba[i] = colour.red;
        rgba[i + 1] = colour.green;
        rgba[i + 2] = colour.blue;
        rgba[i + 3] = 255;
    }
    result.set("width", image.width);
    result.set("height", image.height);
    // The page enlarges the picture by the em's size, as the window does.
    result.set("pixelsPerEm", drawer.DrawingFont().PixelsPerEm());
    result.set("pixels",
               val(emscripten::typed_memory_view(rgba.size(), rgba.data())).call<val>("slice"));
    val lines = val::array();
    for (const InkAgreement& line : match.lines) {
        lines.call<void>("push", ShownPercent(line.Percent()));
    }
    result.set("lines", lines);
    result.set("total", ShownPercent(match.total.Percent()));
    result.set("totalExact", match.total.Percent());
    return result;
}

// A companion font of an added face, as the converter's --make-font makes it.
val MakeCompanion(const std::string& face, const std::string& name) {
    const CompanionFont font = MakeCompanionFont(Fonts(), Utf8ToUtf16(face), Utf8ToUtf16(name));
    val result = val::object();
    std::string error;
    for (const Message& m : font.messages) {
        error += std::string("tazu-convert: ") +
                 (m.kind == MessageKind::Error ? "error: " : "warning: ") + Utf16ToUtf8(m.text) +
                 "\n";
    }
    result.set("error", error);
    if (font.error != CompanionFontError::None) {
        return result;
    }
    result.set("bytes",
               val(emscripten::typed_memory_view(
                       font.bytes.size(), reinterpret_cast<const std::uint8_t*>(font.bytes.data())))
                   .call<val>("slice"));
    result.set("family", Utf16ToUtf8(font.family));
    result.set("fileName", font.fileName);
    return result;
}

// The presets in the order of the presets box.
val PresetList() {
    val list = val::array();
    for (const Preset& preset : Presets()) {
        val entry = val::object();
        entry.set("name", Utf16ToUtf8(preset.name));
        entry.set("alias", std::string(preset.alias));
        entry.set("word", preset.word);
        list.call<void>("push", entry);
    }
    return list;
}

namespace {

// A converter's flag name in camelCase, as convert() takes its options: visual-order is
// visualOrder.
std::string CamelCase(std::string_view flag) {
    std::string name;
    bool upper = false;
    for (char c : flag) {
        if (c == '-') {
            upper = true;
            continue;
        }
        name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return name;
}

}  // namespace

// The options a settings word holds, as flags of convert(): each switch on or off, each
// choice by its value's name; a choice of two flags as its second flag, on or off.
val FlagsOfWord(SettingsWord word) {
    val flags = val::object();
    for (const OptionRow& row : OptionTable()) {
        if (!InSettingsWord(row)) {
            continue;
        }
        const std::int32_t value = ValueInWord(row, word);
        if (row.kind == OptionKind::Switch) {
            flags.set(CamelCase(row.flag), value != 0);
        } else if (row.valuesAreFlags) {
            flags.set(CamelCase(row.values[1].name), value == row.values[1].value);
        } else {
            flags.set(CamelCase(row.flag), std::string(FindValue(row, value)->name));
        }
    }
    return flags;
}

// The settings word of flags as FlagsOfWord gives them; a flag left out is off, a choice
// left out or unknown takes the value of a word without its bits.
SettingsWord WordOfFlags(const val& flags) {
    SettingsWord word = 0;
    for (const OptionRow& row : OptionTable()) {
        if (!InSettingsWord(row)) {
            continue;
        }
        if (row.kind == OptionKind::Switch) {
            word |= flags[CamelCase(row.flag)].isTrue() ? row.bit : 0;
            continue;
        }
        std::int32_t value = row.values.back().value;
        if (row.valuesAreFlags) {
            value = row.values[flags[CamelCase(row.values[1].name)].isTrue() ? 1 : 0].value;
        } else if (const val name = flags[CamelCase(row.flag)]; name.isString()) {
            for (const OptionValue& v : row.values) {
                if (v.name == name.as<std::string>()) {
                    value = v.value;
                }
            }
        }
        word |= FindValue(row, value)->bit;
    }
    return word;
}

// The option controls of the window with the flags of convert() they set, as the option
// table has them; options without a flag of convert() are left out.
val OptionControls() {
    val list = val::array();
    const auto add = [&list](std::string_view control, const char* kind, const std::string& flag,
                             val value, val none, const std::string& excludes) {
        val entry = val::object();
        entry.set("control", std::string(control));
        entry.set("kind", std::string(kind));
        entry.set("flag", flag);
        entry.set("value", value);
        entry.set("none", none);
        entry.set("excludes", excludes);
        list.call<void>("push", entry);
    };
    for (const OptionRow& row : OptionTable()) {
        if (row.kind == OptionKind::Switch) {
            const OptionRow* excluded = row.excludes.empty() ? nullptr : FindOption(row.excludes);
            add(OwnControl(row), "switch", CamelCase(row.flag), val(true), val(false),
                excluded != nullptr ? CamelCase(excluded->flag) : std::string());
            continue;
        }
        if (row.kind != OptionKind::Choice || (row.flag.empty() && !row.valuesAreFlags)) {
            continue;
        }
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            const OptionValue& value = row.values[i];
            if (value.control.empty()) {
                continue;
            }
            if (row.valuesAreFlags) {
                add(value.control, "radio", CamelCase(row.values[1].name), val(i == 1), val(false),
                    {});
                continue;
            }
            std::string none;
            for (const OptionValue& other : row.values) {
                if (other.control.empty()) {
                    none = other.name;
                }
            }
            add(value.control, row.radio ? "radio" : "check", CamelCase(row.flag),
                val(std::string(value.name)), val(none), {});
        }
    }
    return list;
}

// A list file's rows as the window reads them; `complete` is false when the file is damaged.
val ReadList(const std::string& bytes) {
    std::vector<HistoryEntry> rows;
    const std::u16string content = DecodeListContent(bytes);
    val result = val::object();
    result.set("list", BeginsLikeAList(content));
    result.set("complete", ParseListContent(content, rows));
    val list = val::array();
    for (const HistoryEntry& row : rows) {
        val entry = val::object();
        entry.set("text", Utf16ToUtf8(row.text));
        entry.set("font", Utf16ToUtf8(row.font));
        entry.set("size", Utf16ToUtf8(row.size));
        entry.set("justifyWidth", Utf16ToUtf8(row.justifyWidth));
        entry.set("tabWidth", Utf16ToUtf8(row.tabWidth));
        entry.set("settings", row.settings);
        list.call<void>("push", entry);
    }
    result.set("rows", list);
    return result;
}

// The bytes of a list file holding `rows` (objects as ReadList gives them), top row first.
val WriteList(const val& rows) {
    std::vector<HistoryEntry> entries;
    const auto count = rows["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        const val row = rows[i];
        auto text = [&](const char* field) {
            return row[field].isString() ? Utf8ToUtf16(row[field].as<std::string>())
                                         : std::u16string();
        };
        entries.push_back({text("text"), text("font"), text("size"), text("justifyWidth"),
                           text("tabWidth"), row["settings"].as<SettingsWord>()});
    }
    const std::string bytes = ComposeListFile(entries);
    return val(emscripten::typed_memory_view(bytes.size(),
                                             reinterpret_cast<const std::uint8_t*>(bytes.data())))
        .call<val>("slice");
}

// The window's Arabic text for a message of the engine.
std::string UserMessage(const std::string& text) {
    return Utf16ToUtf8(UserMessageText(Utf8ToUtf16(text)));
}

EMSCRIPTEN_BINDINGS(tazu) {
    emscripten::function("userMessage", &UserMessage);
    emscripten::function("addFont", &AddFont);
    emscripten::function("families", &Families);
    emscripten::function("run", &Run);
    emscripten::function("preview", &Preview);
    emscripten::function("makeCompanion", &MakeCompanion);
    emscripten::function("presets", &PresetList);
    emscripten::function("flagsOfWord", &FlagsOfWord);
    emscripten::function("wordOfFlags", &WordOfFlags);
    emscripten::function("optionControls", &OptionControls);
    emscripten::function("readList", &ReadList);
    emscripten::function("writeList", &WriteList);
}

}  // namespace tazu::web
