#include "ConverterOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

#include "OptionTable.h"
#include "Presets.h"
#include "SettingsWord.h"
#include "TextIo.h"
#include "VersionInfo.h"

namespace tazu::cli {

namespace {

const char kDescription[] =
    "tazu-convert: converts Arabic text for programs that neither join Arabic letters nor "
    "lay right-to-left text out (AutoCAD, 3DS Max, Flash...).\n"
    "Reads the text from --text, from the FILEs (- is standard input) or from standard "
    "input, UTF-8 or UTF-16 with a byte-order mark, and writes the converted text to "
    "standard output.\n"
    "Exit codes: 0 done, 1 the conversion reported an error or the font cannot be made, 2 a "
    "usage or input error, a font that is not installed or a file that cannot be written, 3 "
    "(with --check) a line raised a warning or (with --match) a line matched its preview "
    "below --min-match.";

// A settings word: decimal or 0x hexadecimal, 0 to 0xFFFFFFFF.
std::optional<SettingsWord> ParseSettingsWord(const std::string& text) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<SettingsWord>(value);
}

// "'x' is not one of a, b, c" when `name` is none of `names`, else empty.
std::string NotOneOf(std::string_view flag, const std::string& name,
                     const std::vector<std::string_view>& names) {
    if (std::find(names.begin(), names.end(), name) != names.end()) {
        return {};
    }
    std::string error = "tazu-convert: " + std::string(flag) + ": '" + name + "' is not one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        error += (i == 0 ? "" : ", ") + std::string(names[i]);
    }
    return error + "\n";
}

// "--flag" of a row.
std::string Flag(std::string_view name) {
    return "--" + std::string(name);
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

// The range a number flag's help states.
std::string RangeHelp(const OptionRow& number) {
    return ", " + std::to_string(number.min) + " to " + std::to_string(number.max) +
           std::string(number.helpAfterRange);
}

// The flags that set fields, each applied after the preset when it was given: those of the
// option table and a few of the converter's own.
class FieldFlags {
  public:
    explicit FieldFlags(CLI::App& app) : app_(app) {}

    void AddOptionTable() {
        for (const OptionRow& row : OptionTable()) {
            if (row.kind == OptionKind::Switch) {
                row.width.empty() ? AddSwitch(row) : AddSwitchWithWidth(row);
            } else if (row.kind == OptionKind::Number && !row.flag.empty()) {
                AddNumber(row);
            } else if (row.kind == OptionKind::Choice && !row.flag.empty()) {
                AddChoice(row);
            } else if (row.valuesAreFlags) {
                AddChoiceOfTwoFlags(row);
            }
        }
    }

    template <typename T>
    void Value(CLI::Option* option, std::shared_ptr<T> value,
               std::function<void(ConversionOptions&, const T&)> apply) {
        Add(option, [value, apply](ConversionOptions& o) { apply(o, *value); });
    }

    void Add(CLI::Option* option, std::function<void(ConversionOptions&)> apply) {
        option->group("Conversion options");
        appliers_.push_back({option, std::move(apply)});
    }

    // The usage errors of the values given: a choice's unknown name, two switches on that
    // exclude each other.
    std::string Check() const {
        std::string error;
        for (const auto& [row, option, name] : choices_) {
            if (option->count() == 0) {
                continue;
            }
            std::vector<std::string_view> names;
            for (const OptionValue& value : ValuesInOrder(*row)) {
                names.push_back(value.name);
            }
            error += NotOneOf(Flag(row->flag), *name, names);
        }
        for (const auto& [row, on] : switches_) {
            const auto other = switches_.find(FindOption(row->excludes));
            if (!error.empty() || other == switches_.end() || row > other->first) {
                continue;
            }
            if (on.first->count() > 0 && other->second.first->count() > 0 && *on.second &&
                *other->second.second) {
                error = "tazu-convert: " + Flag(row->flag) + " and " + Flag(other->first->flag) +
                        " exclude each other\n";
            }
        }
        return error;
    }

    std::vector<std::function<void(ConversionOptions&)>> Given() const {
        std::vector<std::function<void(ConversionOptions&)>> given;
        for (const auto& [option, apply] : appliers_) {
            if (option->count() > 0) {
                given.push_back(apply);
            }
        }
        return given;
    }

    void ApplyGiven(ConversionOptions& options) const {
        for (const auto& [option, apply] : appliers_) {
            if (option->count() > 0) {
                apply(options);
            }
        }
    }

  private:
    // --name sets the switch, --no-name clears it; setting it clears the one it excludes.
    void AddSwitch(const OptionRow& row) {
        auto on = std::make_shared<bool>(false);
        const std::string name(row.flag);
        CLI::Option* option =
            app_.add_flag("--" + name + ",!--no-" + name, *on, std::string(row.help));
        const OptionRow* excluded = row.excludes.empty() ? nullptr : FindOption(row.excludes);
        Add(option, [on, &row, excluded](ConversionOptions& o) {
            row.set(o, *on ? 1 : 0);
            if (*on && excluded != nullptr) {
                excluded->set(o, 0);
            }
        });
        if (excluded != nullptr) {
            switches_[&row] = {option, on};
        }
    }

    // --name WIDTH sets the switch and its width, --no-name clears the switch.
    void AddSwitchWithWidth(const OptionRow& row) {
        const OptionRow& width = *FindOption(row.width);
        auto value = std::make_shared<std::int32_t>(0);
        CLI::Option* option =
            app_.add_option(Flag(row.flag), *value, std::string(row.help) + RangeHelp(width))
                ->type_name("WIDTH")
                ->check(CLI::Range(width.min, width.max));
        Add(option, [value, &row, &width](ConversionOptions& o) {
            row.set(o, 1);
            width.set(o, *value);
        });
        CLI::Option* off = app_.add_flag("--no-" + std::string(row.flag))
                               ->description("Do not " + std::string(row.flag));
        Add(off, [&row](ConversionOptions& o) { row.set(o, 0); });
        option->excludes(off);
    }

    void AddNumber(const OptionRow& row) {
        auto value = std::make_shared<std::int32_t>(0);
        Add(app_.add_option(Flag(row.flag), *value, std::string(row.help) + RangeHelp(row))
                ->type_name("N")
                ->check(CLI::Range(row.min, row.max)),
            [value, &row](ConversionOptions& o) { row.set(o, *value); });
    }

    // --name VALUE, by the value's name.
    void AddChoice(const OptionRow& row) {
        auto name = std::make_shared<std::string>();
        CLI::Option* option = app_.add_option(Flag(row.flag), *name, std::string(row.help))
                                  ->type_name(Upper(row.flag));
        Add(option, [name, &row](ConversionOptions& o) {
            for (const OptionValue& value : row.values) {
                if (value.name == *name) {
                    row.set(o, value.value);
                }
            }
        });
        choices_.push_back({&row, option, name});
    }

    // --second sets the second value, its negation --first the first.
    void AddChoiceOfTwoFlags(const OptionRow& row) {
        auto second = std::make_shared<bool>(false);
        Add(app_.add_flag(Flag(row.values[1].name) + ",!" + Flag(row.values[0].name), *second,
                          std::string(row.help)),
            [second, &row](ConversionOptions& o) {
                row.set(o, row.values[*second ? 1 : 0].value);
            });
    }

    // A choice's values by their numbers, as an error lists them.
    static std::vector<OptionValue> ValuesInOrder(const OptionRow& row) {
        std::vector<OptionValue> values(row.values.begin(), row.values.end());
        std::sort(values.begin(), values.end(),
                  [](const OptionValue& a, const OptionValue& b) { return a.value < b.value; });
        return values;
    }

    CLI::App& app_;
    std::vector<std::pair<CLI::Option*, std::function<void(ConversionOptions&)>>> appliers_;
    struct GivenChoice {
        const OptionRow* row;
        CLI::Option* option;
        std::shared_ptr<std::string> name;
    };
    std::vector<GivenChoice> choices_;
    std::map<const OptionRow*, std::pair<CLI::Option*, std::shared_ptr<bool>>> switches_;
};

template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

constexpr Choice<LineEndChoice> kLineEnds[] = {
    {"input", LineEndChoice::Input},
    {"crlf", LineEndChoice::CrLf},
    {"lf", LineEndChoice::Lf},
};

// -1: the model the options write for.
constexpr Choice<int> kPreviewModels[] = {
    {"auto", -1},
    {"left-to-right", static_cast<int>(TargetModel::LeftToRight)},
    {"bidi", static_cast<int>(TargetModel::BidiOrder)},
};

template <typename T, std::size_t N>
std::optional<T> FindChoice(const Choice<T> (&choices)[N], std::string_view name) {
    for (const Choice<T>& c : choices) {
        if (c.name == name) {
            return c.value;
        }
    }
    return std::nullopt;
}

// NotOneOf for a flag of the converter's own.
template <typename T, std::size_t N>
std::string CheckChoice(const char* flag, const Choice<T> (&choices)[N], const std::string& name) {
    std::vector<std::string_view> names;
    for (const Choice<T>& c : choices) {
        names.push_back(c.name);
    }
    return NotOneOf(flag, name, names);
}

// Every long option name, for the message about an unknown one.
std::string OptionNames(const CLI::App& app) {
    std::string names;
    std::size_t lineLength = 0;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            if (lineLength + name.size() + 4 > 90) {
                names += "\n";
                lineLength = 0;
            }
            names += "  --" + name;
            lineLength += name.size() + 4;
        }
    }
    return names + "\n";
}

// Help lines as "--name, --no-name TYPE  description", without CLI11's value maps.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional) {
            return option->get_name(true, false);
        }
        std::string names;
        for (const std::string& name : option->get_snames()) {
            names += (names.empty() ? "-" : ", -") + name;
        }
        for (const std::string& name : option->get_lnames()) {
            names += (names.empty() ? "--" : ", --") + name;
        }
        return names;
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string type = option->get_type_name();
        return type.empty() ? type : " " + type;
    }
};

// The usage error for an option whose value, taken from the next argument, starts with
// "--": far more likely a flag written where the value was forgotten than a name. The value
// is taken when written --option=--value, or as a path, ./--value. Empty when there is none.
std::string FlagTakenAsValue(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (!argument.starts_with("--") || argument.find('=') != std::string_view::npos) {
            continue;
        }
        const std::string name(argument.substr(2));
        for (const CLI::Option* option : app.get_options()) {
            if (option->get_expected_min() == 0 || !option->check_lname(name)) {
                continue;
            }
            const std::string value = argv[i + 1];
            if (value.starts_with("--")) {
                return "tazu-convert: " + std::string(argument) + ": '" + value +
                       "' is a flag, not a value; write " + std::string(argument) + "=" + value +
                       " or ./" + value + " for a file of that name\nSee tazu-convert --help.\n";
            }
            ++i;  // the value, whatever it looks like
            break;
        }
    }
    return {};
}

std::string Utf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(text, out);
    return out;
}

}  // namespace

std::string PresetList() {
    std::string list;
    char line[64];
    for (std::size_t i = 0; i < Presets().size(); ++i) {
        const Preset& p = Presets()[i];
        std::snprintf(line, sizeof line, "%zu  %-26.*s 0x%06x  ", i,
                      static_cast<int>(p.alias.size()), p.alias.data(), p.word);
        list += line;
        list += Utf8(p.name);
        list += '\n';
    }
    return list;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    ConverterOptions result;

    CLI::App app(kDescription, "tazu-convert");
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(36);
    app.formatter(formatter);
    app.footer(
        "A preset or --settings word is applied first; the other flags then override it.\n"
        "Examples:\n"
        "  echo 'سلام عليكم' | tazu-convert --font 'DejaVu Sans'\n"
        "  echo 'سلام عليكم' | tazu-convert --mode table\n"
        "  tazu-convert --mode table --preset 3dsmax --text 'سلام'\n"
        "  tazu-convert --mode table --utf16 notes.txt > notes-converted.txt\n"
        "  tazu-convert --restore --preset flash drawing-texts.txt\n"
        "  tazu-convert --make-font Amiri --install");

    // Input and output
    std::string text;
    CLI::Option* textOption =
        app.add_option("--text", text, "Convert this text instead of reading files")
            ->group("Input and output");
    app.add_option("files", result.inputs, "Files to convert, each on its own; - is standard input")
        ->type_name("FILE");
    // Past the files, a value given twice counts once, the last time.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", "Print this help and stop")->group("Input and output");
    app.add_flag("--utf16", result.utf16Output, "Write UTF-16 little-endian with a byte-order mark")
        ->group("Input and output");
    CLI::Option* crlfOption =
        app.add_flag("--crlf", result.crlfOutput,
                     "End output lines with CR LF (default: as the input does)")
            ->group("Input and output");
    std::string lineEnd;
    CLI::Option* lineEndOption =
        app.add_option("--line-end", lineEnd,
                       "How lines end in the output, \\U+ escapes included: input (as the input's "
                       "do), crlf, lf (default: as the input's, and escapes write CR LF)")
            ->type_name("END")
            ->group("Input and output")
            ->excludes(crlfOption);
    textOption->excludes("files");
    CLI::Option* restoreOption =
        app.add_flag("--restore", result.restore,
                     "Restore editable text from converted text: give the preset and flags it "
                     "was converted with")
            ->group("Input and output");

    // The font of the layout conversion
    app.add_option("--font", result.fontFace,
                   "Font face of the layout conversion (default: the system's Arabic "
                   "sans-serif font); with --restore, the companion font whose Private Use "
                   "characters the text holds")
        ->type_name("FACE")
        ->group("Font");
    app.add_flag("--list-fonts", result.listFonts,
                 "List the Arabic fonts with how well each suits programs that do not shape, "
                 "and stop")
        ->group("Font");
    app.add_flag("--verbose", result.verbose,
                 "Name the font used, its file and its em size on standard error")
        ->group("Font");
    app.add_flag("--trace", result.trace, "Write the layout of each line to standard error")
        ->group("Font");
    app.add_flag("--check", result.check,
                 "Exit with 3 when a line raised a warning (the warnings are listed)")
        ->group("Font");

    // A companion font
    CLI::Option* makeFontOption =
        app.add_option("--make-font", result.makeFontFace,
                       "Make a copy of the font FACE whose character map reaches every glyph "
                       "that Arabic shaping gives in it, for programs that do not shape; with "
                       "--output or --install, and stop")
            ->type_name("FACE")
            ->group("Companion font");
    app.add_option("--name", result.makeFontName,
                   "With --make-font: the new font's family name (default: \"<family> Tazu\")")
        ->type_name("NAME")
        ->group("Companion font")
        ->needs(makeFontOption);
    CLI::Option* makeFontOutputOption =
        app.add_option("--output", result.makeFontOutput,
                       "With --make-font: write the new font to this file")
            ->type_name("FILE.ttf")
            ->group("Companion font")
            ->needs(makeFontOption);
    app.add_flag("--install", result.installFont,
                 "With --make-font: install the new font for this user (the user's font folder) "
                 "and print its family name")
        ->group("Companion font")
        ->needs(makeFontOption)
        ->excludes(makeFontOutputOption);
    makeFontOption->excludes(textOption);
    makeFontOption->excludes("files");

    // The preview
    CLI::Option* previewOption =
        app.add_option("--preview", result.previewFile,
                       "Write a picture of the result: each line laid out properly above the "
                       "converted line as a program that does not shape draws it, and how well "
                       "they match")
            ->type_name("FILE.png")
            ->group("Preview");
    app.add_flag("--match", result.match,
                 "Print how well each line's result matches the line laid out properly (0 to "
                 "100 %) on standard error")
        ->group("Preview");
    CLI::Option* minMatchOption =
        app.add_option("--min-match", result.minMatch,
                       "With --match: exit with 3 when a line matches below N % (default 90)")
            ->type_name("N")
            ->check(CLI::Range(0, 100))
            ->group("Preview");
    std::string previewModel = "auto";
    app.add_option("--preview-model", previewModel,
                   "How the target program draws, for --preview and --match: left-to-right "
                   "(each character's glyph in the text's order), bidi (in the bidi algorithm's "
                   "order, without joining), or auto (the default: left-to-right for text "
                   "written in visual order, bidi for text in logical order)")
        ->type_name("MODEL")
        ->group("Preview");
    app.add_option("--preview-scale", result.previewScale,
                   "With --preview: enlarge the picture N times (1 to 8; default: enough for "
                   "an em of at least 24 pixels)")
        ->type_name("N")
        ->check(CLI::Range(1, 8))
        ->group("Preview");

    // List files
    CLI::Option* listOption =
        app.add_option("--list", result.listFile,
                       "Print the rows of a list file, one a line: number, font, size, "
                       "settings and the first line of the text, separated by tabs; control "
                       "characters in them as \\t, \\n, \\r or \\xHH, a backslash as \\\\")
            ->type_name("FILE.txd")
            ->group("List files");
    int redoRow = 0;
    CLI::Option* redoOption =
        app.add_option("--redo", redoRow,
                       "With --list: convert row N with its own settings, font, size and "
                       "widths; other flags given override them")
            ->type_name("N")
            ->group("List files");
    redoOption->needs(listOption);
    listOption->excludes(textOption);
    listOption->excludes(makeFontOption);
    listOption->excludes("files");
    listOption->excludes(restoreOption);
    restoreOption->excludes("--preview");
    restoreOption->excludes("--match");
    makeFontOption->excludes(restoreOption);
    makeFontOption->excludes("--preview");
    makeFontOption->excludes("--match");

    // Settings sets
    std::string presetKey;
    std::string settingsText;
    CLI::Option* presetOption =
        app.add_option("--preset", presetKey,
                       "Start from a preset: its number, name or alias (see --list-presets)");
    CLI::Option* settingsOption =
        app.add_option("--settings", settingsText, "Start from a settings word (decimal or 0x...)");
    presetOption->excludes(settingsOption)->type_name("PRESET")->group("Settings sets");
    redoOption->excludes(presetOption);
    redoOption->excludes(settingsOption);
    settingsOption->type_name("WORD")->group("Settings sets");
    bool listPresets = false;
    app.add_flag("--list-presets", listPresets, "List the presets and stop")
        ->group("Settings sets");
    bool showVersion = false;
    app.add_flag("--version", showVersion, "Print the program's version and stop")
        ->group("Input and output");

    // Fields
    FieldFlags fields(app);
    fields.AddOptionTable();
    auto size = std::make_shared<std::int32_t>(30);
    fields.Value<std::int32_t>(
        app.add_option("--size", *size,
                       "Font cell height in pixels (ascent + descent, as the size box of the "
                       "window), 10 to 70 (default 30); the em is smaller, by the font's "
                       "proportions (--verbose shows it)")
            ->type_name("N")
            ->check(CLI::Range(10, 70)),
        size, [](ConversionOptions& o, const std::int32_t& n) { o.fontSize = n; });

    parsed.error = FlagTakenAsValue(app, argc, argv);
    if (!parsed.error.empty()) {
        parsed.exitCode = kExitUsage;
        return parsed;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.output = app.help();
        return parsed;
    } catch (const CLI::ExtrasError& e) {
        parsed.exitCode = kExitUsage;
        parsed.error = std::string("tazu-convert: ") + e.what() + "\nThe options are:\n" +
                       OptionNames(app) + "See tazu-convert --help.\n";
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = kExitUsage;
        parsed.error = std::string("tazu-convert: ") + e.what() + "\nSee tazu-convert --help.\n";
        return parsed;
    }

    if (showVersion) {
        parsed.output = "tazu-convert " + ProgramVersionString() + "\n";
        return parsed;
    }
    if (listPresets) {
        parsed.output = PresetList();
        return parsed;
    }
    parsed.error = fields.Check() + CheckChoice("--preview-model", kPreviewModels, previewModel);
    if (lineEndOption->count() > 0) {
        parsed.error += CheckChoice("--line-end", kLineEnds, lineEnd);
        if (const auto choice = FindChoice(kLineEnds, lineEnd)) {
            result.lineEnd = *choice;
        }
    }
    if (!parsed.error.empty()) {
        parsed.exitCode = kExitUsage;
        return parsed;
    }
    // A file name given empty is a mistake, never "no file".
    const struct {
        const CLI::Option* option;
        const std::string& name;
        const char* error;
    } names[] = {
        {previewOption, result.previewFile, "--preview: the picture's file name is empty"},
        {makeFontOutputOption, result.makeFontOutput, "--output: the font file's name is empty"},
        {listOption, result.listFile, "--list: the list file's name is empty"},
    };
    for (const auto& n : names) {
        if (n.option->count() > 0 && n.name.empty()) {
            parsed.exitCode = kExitUsage;
            parsed.error = std::string("tazu-convert: ") + n.error + "\n";
            return parsed;
        }
    }
    if (makeFontOption->count() > 0 && result.makeFontOutput.empty() && !result.installFont) {
        parsed.exitCode = kExitUsage;
        parsed.error =
            "tazu-convert: --make-font needs --output FILE.ttf or --install\nSee tazu-convert "
            "--help.\n";
        return parsed;
    }

    if (presetOption->count() > 0) {
        std::optional<std::size_t> index = FindPreset(presetKey);
        if (!index) {
            parsed.exitCode = kExitUsage;
            parsed.error = "tazu-convert: unknown preset '" + presetKey + "'; the presets are:\n" +
                           PresetList();
            return parsed;
        }
        ApplySettingsWord(Presets()[*index].word, result.conversion);
    }
    if (settingsOption->count() > 0) {
        std::optional<SettingsWord> word = ParseSettingsWord(settingsText);
        if (!word) {
            parsed.exitCode = kExitUsage;
            parsed.error = "tazu-convert: --settings '" + settingsText +
                           "' is not a settings word: give 0 to 4294967295, decimal or 0x...\n";
            return parsed;
        }
        ApplySettingsWord(*word, result.conversion);
    }
    fields.ApplyGiven(result.conversion);
    if (redoOption->count() > 0) {
        result.redoRow = redoRow;
        result.givenConversionFlags = fields.Given();
    }

    if (textOption->count() > 0) {
        result.text = text;
    }
    if (minMatchOption->count() > 0) {
        result.match = true;
    }
    if (const int model = *FindChoice(kPreviewModels, previewModel); model >= 0) {
        result.previewModel = static_cast<TargetModel>(model);
    }
    parsed.options = std::move(result);
    return parsed;
}

}  // namespace tazu::cli
