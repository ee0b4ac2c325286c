/*
 * Turns the command line into a ParsedCommandLine that holds either the options for a run, or text
 * to print, or an error with its exit code. The work is done by one parse routine that declares
 * the options on a CLI11 app, parses, checks what CLI11 cannot check and fills the result; it runs
 * first with the options named on the command line and again with the full set when the first run
 * yields no options. OptionSet decides which options exist, and MaybeOption lets declarations
 * chain over absent ones. FieldFlags keeps a setter per conversion flag, applied after the preset
 * or settings word.
 */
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

// The exit codes are spelled out as plain text here, so a change to the kExit constants has to be
// repeated by hand.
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
    // std::from_chars does not accept a 0x prefix, so it is cut off here: "0x1F" becomes "1F" in
    // base 16 and gives 31. A bare "0x" is too short for that, stays decimal, stops at the x and
    // is refused below.
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // 64 bits wide so that 4294967296 still parses and is then refused by the range test, where a
    // 32-bit value would report overflow through ec instead. Being unsigned, it also makes
    // from_chars refuse a minus sign.
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars succeeds on a leading number and reports where it stopped, so "12abc" is caught
    // only by comparing that position with the end of the text.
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

// Gives the placeholder that help shows for a choice's value, made from the flag's own name. The
// cast to unsigned char is needed because std::toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

// The range a number flag's help states.
std::string RangeHelp(const OptionRow& number) {
    // Uses the same min and max that the callers pass to CLI::Range, so the range in the help
    // cannot drift from the one enforced.
    return ", " + std::to_string(number.min) + " to " + std::to_string(number.max) +
           std::string(number.helpAfterRange);
}

// An option of the app, or none where it was left out (OptionSet): what is asked of one
// that is not there is not done, and it was not given.
class MaybeOption {
  public:
    // Left implicit on purpose of use: OptionSet's methods return a CLI::Option pointer or null,
    // and callers pass on the result as a MaybeOption without a cast.
    MaybeOption(CLI::Option* option) : option_(option) {}

    // The setters return a reference to this object, which in a chain is usually a temporary.
    // Store the end of such a chain by value, as the declarations below do; a reference to it
    // would dangle after the statement.
    MaybeOption& TypeName(const std::string& name) {
        if (option_ != nullptr) {
            option_->type_name(name);
        }
        return *this;
    }
    MaybeOption& Group(const std::string& group) {
        if (option_ != nullptr) {
            option_->group(group);
        }
        return *this;
    }
    MaybeOption& Check(const CLI::Validator& validator) {
        if (option_ != nullptr) {
            option_->check(validator);
        }
        return *this;
    }
    MaybeOption& Description(const std::string& text) {
        if (option_ != nullptr) {
            option_->description(text);
        }
        return *this;
    }
    // Two options exclude each other only where both are there: one left out is never given.
    MaybeOption& Excludes(MaybeOption other) {
        if (option_ != nullptr && other.option_ != nullptr) {
            option_->excludes(other.option_);
        }
        return *this;
    }
    // `other` is added with every option that needs it (OptionSet::kAlways).
    MaybeOption& Needs(MaybeOption other) {
        if (option_ != nullptr) {
            option_->needs(other.option_);
        }
        return *this;
    }
    bool Given() const { return option_ != nullptr && option_->count() > 0; }
    CLI::Option* Get() const { return option_; }

  private:
    CLI::Option* option_;
};

// Adds options to the app: every one, or only those the command line names. CLI11 checks
// each new option's names against those of every option before it, which for all of the
// converter's options costs more than the rest of a short run; an option the command line
// does not name is never given, so a run does without it. Help, the list of the options
// and the wording of every usage error come from the app with every option (see
// ParseCommandLine).
class OptionSet {
  public:
    static constexpr bool kAlways = true;  // added whatever the command line names

    // Collects the arguments that look like options, cut at "=", so "--line-end=lf" is kept as
    // "--line-end". A lone "-" is standard input and is passed over. A value such as "-5" is
    // collected too; it matches no option, which merely leads to the parse with the full set. The
    // entries are views into argv, which must outlive this object.
    OptionSet(CLI::App& app, int argc, const char* const* argv, bool every)
        : app_(app), every_(every) {
        // Past "--" every argument is a file.
        for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
            const std::string_view argument = argv[i];
            if (argument.size() > 1 && argument[0] == '-') {
                named_.push_back({argument.substr(0, argument.find('=')), false});
            }
        }
    }

    // Whether the command line names one of `names` (CLI11's "--a,!--b" form).
    bool Named(std::string_view names, bool always = false) {
        // The loop goes through the whole list even when the answer is already yes, because it
        // also marks the matching arguments as known. For "--a,!--b" it looks up "--a", then drops
        // the "!" and looks up "--b"; an argument written twice has both its entries marked.
        bool named = every_ || always;
        while (!names.empty()) {
            const std::size_t comma = names.find(',');
            std::string_view name = names.substr(0, comma);
            names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
            if (name.starts_with('!')) {
                name.remove_prefix(1);
            }
            for (Argument& argument : named_) {
                if (argument.name == name) {
                    argument.known = true;
                    named = true;
                }
            }
        }
        return named;
    }

    // Whether every argument that looks like an option names one of those added.
    bool KnowsEveryNamed() const {
        // True as well when nothing looked like an option, so a run with files alone, or with no
        // arguments, needs no second parse. Meaningful only after the last option has been
        // declared.
        return std::all_of(named_.begin(), named_.end(),
                           [](const Argument& argument) { return argument.known; });
    }

    template <typename T>
    MaybeOption Value(const std::string& names, T& variable, const std::string& help,
                      bool always = false) {
        // CLI11 keeps a reference to `variable` and writes to it during app.parse, so the variable
        // has to live at least that long.
        return Named(names, always) ? app_.add_option(names, variable, help) : nullptr;
    }
    MaybeOption Flag(const std::string& names, bool& variable, const std::string& help) {
        return Named(names) ? app_.add_flag(names, variable, help) : nullptr;
    }
    // Binds no variable: whether such a flag was given is known from its count alone, as for the
    // --no-name form of a switch with a width.
    MaybeOption Flag(const std::string& names) {
        return Named(names) ? app_.add_flag(names) : nullptr;
    }

  private:
    // `known` starts false and is set by Named when a declared option carries this name.
    struct Argument {
        std::string_view name;  // up to its "="
        bool known;
    };
    CLI::App& app_;
    bool every_;
    std::vector<Argument> named_;
};

// The flags that set fields, each applied after the preset when it was given: those of the
// option table and a few of the converter's own.
class FieldFlags {
  public:
    explicit FieldFlags(OptionSet& options) : options_(options) {}

    void AddOptionTable() {
        // The setters made here keep references to the table's rows, and some of them leave the
        // parse inside givenConversionFlags. The rows must therefore stay in place for as long as
        // the parsed options are used.
        for (const OptionRow& row : OptionTable()) {
            if (row.kind == OptionKind::Switch) {
                // A switch with a width needs an option that takes a value, so it is declared
                // differently from a plain one. Number and Choice rows with an empty flag fall
                // through; of these, a row marked valuesAreFlags gets a pair of flags instead.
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
    void Value(MaybeOption option, std::shared_ptr<T> value,
               std::function<void(ConversionOptions&, const T&)> apply) {
        // The setter shares ownership of the value, because it may be called after the parse has
        // returned and its locals are gone.
        Add(option, [value, apply](ConversionOptions& o) { apply(o, *value); });
    }

    void Add(MaybeOption option, std::function<void(ConversionOptions&)> apply) {
        // An option left out of this parse was not on the command line, so it needs no setter; the
        // methods below can pass such options on without testing them.
        if (option.Get() == nullptr) {
            return;
        }
        option.Group("Conversion options");
        // Setters are stored, and later run, in the order of declaration, not in the order in
        // which the user wrote the flags.
        appliers_.push_back({option.Get(), std::move(apply)});
    }

    // The usage errors of the values given: a choice's unknown name, two switches on that
    // exclude each other.
    std::string Check() const {
        std::string error;
        // The list holds the choice options that were declared, given or not, so the count is
        // tested first; the name of one not given is still empty and would be reported as unknown.
        // Errors of several choices are joined, one line each.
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
            // When two rows name each other, the pair comes up twice in this loop; comparing the
            // row addresses lets the lower one report it and skips the other. Once there is an
            // error, whether from a choice or an earlier pair, no further pair is reported.
            if (!error.empty() || other == switches_.end() || row > other->first) {
                continue;
            }
            // Being given is not enough, as the negated form counts too: switching one on and the
            // other off is a valid request, and the conflict needs both values to be true.
            if (on.first->count() > 0 && other->second.first->count() > 0 && *on.second &&
                *other->second.second) {
                error = "tazu-convert: " + Flag(row->flag) + " and " + Flag(other->first->flag) +
                        " exclude each other\n";
            }
        }
        return error;
    }

    // Returns copies of the setters. They capture values and table rows but no CLI11 option, so
    // they remain callable after the app has been destroyed.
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
        // Shared between CLI11, which writes the bool during the parse, and the setter and Check,
        // which read it afterwards.
        auto on = std::make_shared<bool>(false);
        const std::string name(row.flag);
        const MaybeOption option =
            options_.Flag("--" + name + ",!--no-" + name, *on, std::string(row.help));
        if (option.Get() == nullptr) {
            return;
        }
        const OptionRow* excluded = row.excludes.empty() ? nullptr : FindOption(row.excludes);
        Add(option, [on, &row, excluded](ConversionOptions& o) {
            row.set(o, *on ? 1 : 0);
            // Only switching on touches the excluded switch, which the preset may have set before.
            // With --no-name the other keeps whatever value it had.
            if (*on && excluded != nullptr) {
                excluded->set(o, 0);
            }
        });
        // Check has use only for switches with a partner, so the others are not recorded.
        if (excluded != nullptr) {
            switches_[&row] = {option.Get(), on};
        }
    }

    // --name WIDTH sets the switch and its width, --no-name clears the switch.
    void AddSwitchWithWidth(const OptionRow& row) {
        // Dereferenced without a test: a row that names a width must name one that FindOption can
        // find.
        const OptionRow& width = *FindOption(row.width);
        auto value = std::make_shared<std::int32_t>(0);
        MaybeOption option =
            options_.Value(Flag(row.flag), *value, std::string(row.help) + RangeHelp(width))
                .TypeName("WIDTH")
                .Check(CLI::Range(width.min, width.max));
        // The one flag sets two fields: given a width of 400, the switch becomes 1 and the width
        // row's field 400. Its range comes from the width row, not from the switch's own.
        Add(option, [value, &row, &width](ConversionOptions& o) {
            row.set(o, 1);
            width.set(o, *value);
        });
        // An option that takes a value cannot carry its negation as a plain switch does, so
        // --no-name is a separate option. The two are then made to exclude each other, since
        // otherwise the later setter, the clearing one, would win wherever both were given.
        const MaybeOption off = options_.Flag("--no-" + std::string(row.flag))
                                    .Description("Do not " + std::string(row.flag));
        Add(off, [&row](ConversionOptions& o) { row.set(o, 0); });
        option.Excludes(off);
    }

    void AddNumber(const OptionRow& row) {
        // CLI11 converts the text and checks the range during the parse, so a value out of range
        // ends there as a usage error and never reaches the setter.
        auto value = std::make_shared<std::int32_t>(0);
        Add(options_.Value(Flag(row.flag), *value, std::string(row.help) + RangeHelp(row))
                .TypeName("N")
                .Check(CLI::Range(row.min, row.max)),
            [value, &row](ConversionOptions& o) { row.set(o, *value); });
    }

    // --name VALUE, by the value's name.
    void AddChoice(const OptionRow& row) {
        auto name = std::make_shared<std::string>();
        const MaybeOption option =
            options_.Value(Flag(row.flag), *name, std::string(row.help)).TypeName(Upper(row.flag));
        if (option.Get() == nullptr) {
            return;
        }
        // The name is turned into a value when the setter runs. An unknown name would match no row
        // value and leave the field as it was, but Check has refused such names before any setter
        // is called.
        Add(option, [name, &row](ConversionOptions& o) {
            for (const OptionValue& value : row.values) {
                if (value.name == *name) {
                    row.set(o, value.value);
                }
            }
        });
        choices_.push_back({&row, option.Get(), name});
    }

    // --second sets the second value, its negation --first the first.
    void AddChoiceOfTwoFlags(const OptionRow& row) {
        // The row must have at least two values. For values named a and b the option reads
        // "--b,!--a": --b stores true and selects values[1], --a stores false and selects
        // values[0].
        auto second = std::make_shared<bool>(false);
        Add(options_.Flag(Flag(row.values[1].name) + ",!" + Flag(row.values[0].name), *second,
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

    OptionSet& options_;
    std::vector<std::pair<CLI::Option*, std::function<void(ConversionOptions&)>>> appliers_;
    // Made for a declared choice whether or not the user gave it; `name` is the string CLI11 fills
    // and the setter reads.
    struct GivenChoice {
        const OptionRow* row;
        CLI::Option* option;
        std::shared_ptr<std::string> name;
    };
    std::vector<GivenChoice> choices_;
    // Keyed by the row's address, so that Check can go from a row to its partner through
    // FindOption. The pair holds the option, for its count, and the value it stored.
    std::map<const OptionRow*, std::pair<CLI::Option*, std::shared_ptr<bool>>> switches_;
};

template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

// LineEndChoice::Default has no spelling here, so it cannot be asked for by name; RunConverter
// treats it differently from "input" by leaving the escapes' line end alone.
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
            // The 4 stands for the two spaces and the two dashes before a name. With 80 columns
            // used, "preview" would bring the line to 91, so it starts a new line, which then
            // counts 11.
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
        // Negated names are among the long names, so a switch is listed with both its forms, as
        // "--name, --no-name".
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
        // Just the type name is printed after the option's names; what Needs and Excludes tie
        // together does not appear in the help.
        return type.empty() ? type : " " + type;
    }
};

// The usage error for an option whose value, taken from the next argument, starts with
// "--": far more likely a flag written where the value was forgotten than a name. The value
// is taken when written --option=--value, or as a path, ./--value. Empty when there is none.
std::string FlagTakenAsValue(const CLI::App& app, int argc, const char* const* argv) {
    // Stops one short of the end, since the last argument has no successor that could be mistaken
    // for its value.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        // An argument with "=" brings its value along, so the one after it is not its value.
        if (!argument.starts_with("--") || argument.find('=') != std::string_view::npos) {
            continue;
        }
        const std::string name(argument.substr(2));
        for (const CLI::Option* option : app.get_options()) {
            // Options that need no value, such as switches, are passed over: a flag after them is
            // simply the next flag. For "--font --verbose", --font does expect a value, and the
            // error names both.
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
    // Room for the fixed columns: with a one-digit index they take 3 + 26 + 1 + 8 + 2 = 40
    // characters. The name can be of any length in UTF-8, so it is appended outside the buffer.
    // The alias is a string view without a promised end mark, hence the explicit length in the
    // format.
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

namespace {

// The command line parsed with every option (`every`) or with those it names only.
ParsedCommandLine Parse(int argc, const char* const* argv, bool every) {
    // Three outcomes share this type: `options` set means a run can start, `output` is text to
    // print, and `error` comes with an exit code. None of them is set when this parse had too few
    // options to judge the command line.
    ParsedCommandLine parsed;
    ConverterOptions result;

    // The options below are bound to fields of `result` and to locals of this function. They hold
    // the user's values only after app.parse, so checks on them belong after that call.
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
    OptionSet options(app, argc, argv, every);

    // Input and output
    std::string text;
    MaybeOption textOption =
        options.Value("--text", text, "Convert this text instead of reading files")
            .Group("Input and output");
    // A file name has no leading dash and so is not among the named arguments; this option has to
    // be asked for explicitly, or files would be unexpected arguments in the short parse.
    MaybeOption filesOption =
        options
            .Value("files", result.inputs, "Files to convert, each on its own; - is standard input",
                   OptionSet::kAlways)
            .TypeName("FILE");
    // Past the files, a value given twice counts once, the last time.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The help flag is set through CLI11 and not through OptionSet, so its names are marked as
    // known by this call, whose result is not needed.
    options.Named("-h,--help", OptionSet::kAlways);
    app.set_help_flag("-h,--help", "Print this help and stop")->group("Input and output");
    options.Flag("--utf16", result.utf16Output, "Write UTF-16 little-endian with a byte-order mark")
        .Group("Input and output");
    MaybeOption crlfOption = options
                                 .Flag("--crlf", result.crlfOutput,
                                       "End output lines with CR LF (default: as the input does)")
                                 .Group("Input and output");
    std::string lineEnd;
    MaybeOption lineEndOption =
        options
            .Value("--line-end", lineEnd,
                   "How lines end in the output, \\U+ escapes included: input (as the input's "
                   "do), crlf, lf (default: as the input's, and escapes write CR LF)")
            .TypeName("END")
            .Group("Input and output")
            .Excludes(crlfOption);
    textOption.Excludes(filesOption);
    MaybeOption restoreOption =
        options
            .Flag("--restore", result.restore,
                  "Restore editable text from converted text: give the preset and flags it "
                  "was converted with")
            .Group("Input and output");

    // The font of the layout conversion
    options
        .Value("--font", result.fontFace,
               "Font face of the layout conversion (default: the system's Arabic "
               "sans-serif font); with --restore, the companion font whose Private Use "
               "characters the text holds")
        .TypeName("FACE")
        .Group("Font");
    options
        .Flag("--list-fonts", result.listFonts,
              "List the Arabic fonts with how well each suits programs that do not shape, "
              "and stop")
        .Group("Font");
    options
        .Flag("--verbose", result.verbose,
              "Name the font used, its file and its em size on standard error")
        .Group("Font");
    options.Flag("--trace", result.trace, "Write the layout of each line to standard error")
        .Group("Font");
    options
        .Flag("--check", result.check,
              "Exit with 3 when a line raised a warning (the warnings are listed)")
        .Group("Font");

    // A companion font (the options that need --make-font have it whenever they are there)
    MaybeOption makeFontOption =
        options
            .Value("--make-font", result.makeFontFace,
                   "Make a copy of the font FACE whose character map reaches every glyph "
                   "that Arabic shaping gives in it, for programs that do not shape; with "
                   "--output or --install, and stop",
                   OptionSet::kAlways)
            .TypeName("FACE")
            .Group("Companion font");
    options
        .Value("--name", result.makeFontName,
               "With --make-font: the new font's family name (default: \"<family> Tazu\")")
        .TypeName("NAME")
        .Group("Companion font")
        .Needs(makeFontOption);
    MaybeOption makeFontOutputOption =
        options
            .Value("--output", result.makeFontOutput,
                   "With --make-font: write the new font to this file")
            .TypeName("FILE.ttf")
            .Group("Companion font")
            .Needs(makeFontOption);
    options
        .Flag("--install", result.installFont,
              "With --make-font: install the new font for this user (the user's font folder) "
              "and print its family name")
        .Group("Companion font")
        .Needs(makeFontOption)
        .Excludes(makeFontOutputOption);
    // A font run converts nothing, so it cannot be combined with a text or files. CLI11 reports
    // these combinations during the parse, before the checks further down.
    makeFontOption.Excludes(textOption);
    makeFontOption.Excludes(filesOption);

    // The preview
    MaybeOption previewOption =
        options
            .Value("--preview", result.previewFile,
                   "Write a picture of the result: each line laid out properly above the "
                   "converted line as a program that does not shape draws it, and how well "
                   "they match")
            .TypeName("FILE.png")
            .Group("Preview");
    MaybeOption matchOption =
        options
            .Flag("--match", result.match,
                  "Print how well each line's result matches the line laid out properly (0 to "
                  "100 %) on standard error")
            .Group("Preview");
    MaybeOption minMatchOption =
        options
            .Value("--min-match", result.minMatch,
                   "With --match: exit with 3 when a line matches below N % (default 90)")
            .TypeName("N")
            .Check(CLI::Range(0, 100))
            .Group("Preview");
    // Looked up in kPreviewModels even when the flag is absent, so the starting value has to be a
    // name in that table.
    std::string previewModel = "auto";
    options
        .Value("--preview-model", previewModel,
               "How the target program draws, for --preview and --match: left-to-right "
               "(each character's glyph in the text's order), bidi (in the bidi algorithm's "
               "order, without joining), or auto (the default: left-to-right for text "
               "written in visual order, bidi for text in logical order)")
        .TypeName("MODEL")
        .Group("Preview");
    options
        .Value("--preview-scale", result.previewScale,
               "With --preview: enlarge the picture N times (1 to 8; default: enough for "
               "an em of at least 24 pixels)")
        .TypeName("N")
        .Check(CLI::Range(1, 8))
        .Group("Preview");

    // List files (--redo needs --list, which is there whenever --redo is)
    MaybeOption listOption =
        options
            .Value("--list", result.listFile,
                   "Print the rows of a list file, one a line: number, font, size, "
                   "settings and the first line of the text, separated by tabs; control "
                   "characters in them as \\t, \\n, \\r or \\xHH, a backslash as \\\\",
                   OptionSet::kAlways)
            .TypeName("FILE.txd")
            .Group("List files");
    // No range is declared for the row number, because the list file is not read during the parse.
    int redoRow = 0;
    MaybeOption redoOption =
        options
            .Value("--redo", redoRow,
                   "With --list: convert row N with its own settings, font, size and "
                   "widths; other flags given override them")
            .TypeName("N")
            .Group("List files");
    redoOption.Needs(listOption);
    listOption.Excludes(textOption);
    listOption.Excludes(makeFontOption);
    listOption.Excludes(filesOption);
    listOption.Excludes(restoreOption);
    restoreOption.Excludes(previewOption);
    restoreOption.Excludes(matchOption);
    makeFontOption.Excludes(restoreOption);
    makeFontOption.Excludes(previewOption);
    makeFontOption.Excludes(matchOption);

    // Settings sets
    std::string presetKey;
    std::string settingsText;
    MaybeOption presetOption =
        options.Value("--preset", presetKey,
                      "Start from a preset: its number, name or alias (see --list-presets)");
    MaybeOption settingsOption =
        options.Value("--settings", settingsText, "Start from a settings word (decimal or 0x...)");
    presetOption.Excludes(settingsOption).TypeName("PRESET").Group("Settings sets");
    // The row brings its own settings as the starting point, so a preset or a settings word beside
    // it would be a second one.
    redoOption.Excludes(presetOption);
    redoOption.Excludes(settingsOption);
    settingsOption.TypeName("WORD").Group("Settings sets");
    bool listPresets = false;
    options.Flag("--list-presets", listPresets, "List the presets and stop").Group("Settings sets");
    bool showVersion = false;
    options.Flag("--version", showVersion, "Print the program's version and stop")
        .Group("Input and output");

    // Fields
    FieldFlags fields(options);
    fields.AddOptionTable();
    // The 30 is never applied by itself: the setter runs only when --size was given, and otherwise
    // the font size already in the conversion options stands. It is shared for the same reason as
    // the table's values.
    auto size = std::make_shared<std::int32_t>(30);
    fields.Value<std::int32_t>(
        options
            .Value("--size", *size,
                   "Font cell height in pixels (ascent + descent, as the size box of the "
                   "window), 10 to 70 (default 30); the em is smaller, by the font's "
                   "proportions (--verbose shows it)")
            .TypeName("N")
            .Check(CLI::Range(10, 70)),
        size, [](ConversionOptions& o, const std::int32_t& n) { o.fontSize = n; });

    // Has to come after the last declaration, when every known name has been marked. A misspelt
    // "--fnot" stays unknown, so this parse gives up without an error and the full one words it
    // with all the option names.
    if (!every && !options.KnowsEveryNamed()) {
        return parsed;  // to be parsed with every option
    }
    // Runs ahead of app.parse, so that a forgotten value is explained in these words and not by
    // whatever CLI11 makes of the arguments.
    parsed.error = FlagTakenAsValue(app, argc, argv);
    if (!parsed.error.empty()) {
        parsed.exitCode = kExitUsage;
        return parsed;
    }
    // CallForHelp and ExtrasError both derive from ParseError, so their handlers must stand before
    // the general one, or help would be reported as a usage error.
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

    // These two stop before the checks below, so they answer even when another flag has a bad name
    // for its value. With both given, the version wins.
    if (showVersion) {
        parsed.output = "tazu-convert " + ProgramVersionString() + "\n";
        return parsed;
    }
    if (listPresets) {
        parsed.output = PresetList();
        return parsed;
    }
    // The preview model is checked whether given or not, as its default is a valid name. The line
    // end starts out empty, which is no valid name, so it is checked only when given.
    parsed.error = fields.Check() + CheckChoice("--preview-model", kPreviewModels, previewModel);
    if (lineEndOption.Given()) {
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
        MaybeOption option;
        const std::string& name;
        const char* error;
    } names[] = {
        {previewOption, result.previewFile, "--preview: the picture's file name is empty"},
        {makeFontOutputOption, result.makeFontOutput, "--output: the font file's name is empty"},
        {listOption, result.listFile, "--list: the list file's name is empty"},
    };
    for (const auto& n : names) {
        if (n.option.Given() && n.name.empty()) {
            parsed.exitCode = kExitUsage;
            parsed.error = std::string("tazu-convert: ") + n.error + "\n";
            return parsed;
        }
    }
    // An empty output name given explicitly has been refused above, so an empty one here means
    // that --output is absent. Both destinations together were already refused by CLI11.
    if (makeFontOption.Given() && result.makeFontOutput.empty() && !result.installFont) {
        parsed.exitCode = kExitUsage;
        parsed.error =
            "tazu-convert: --make-font needs --output FILE.ttf or --install\nSee tazu-convert "
            "--help.\n";
        return parsed;
    }

    // At most one of the preset and the settings word is present, as they exclude each other.
    // Either must be applied before the single flags, because a word applied later could overwrite
    // what the flags set.
    if (presetOption.Given()) {
        std::optional<std::size_t> index = FindPreset(presetKey);
        if (!index) {
            parsed.exitCode = kExitUsage;
            parsed.error = "tazu-convert: unknown preset '" + presetKey + "'; the presets are:\n" +
                           PresetList();
            return parsed;
        }
        ApplySettingsWord(Presets()[*index].word, result.conversion);
    }
    if (settingsOption.Given()) {
        std::optional<SettingsWord> word = ParseSettingsWord(settingsText);
        if (!word) {
            parsed.exitCode = kExitUsage;
            parsed.error = "tazu-convert: --settings '" + settingsText +
                           "' is not a settings word: give 0 to 4294967295, decimal or 0x...\n";
            return parsed;
        }
        ApplySettingsWord(*word, result.conversion);
    }
    // From here on single flags override the word: a switch that the preset turned on is turned
    // off again by its --no-name form.
    fields.ApplyGiven(result.conversion);
    if (redoOption.Given()) {
        result.redoRow = redoRow;
        // The row's own settings are not known yet, so the setters are handed on to be applied
        // again over them.
        result.givenConversionFlags = fields.Given();
    }

    // Set only when the option was given, so that an empty --text is still a text to convert and
    // not a request to read standard input.
    if (textOption.Given()) {
        result.text = text;
    }
    // A minimum has no meaning without the figures, so asking for one turns them on.
    if (minMatchOption.Given()) {
        result.match = true;
    }
    // "auto" maps to -1 and leaves the model unset; RunConverter then derives it from the
    // conversion options. The dereference relies on the name check above having passed.
    if (const int model = *FindChoice(kPreviewModels, previewModel); model >= 0) {
        result.previewModel = static_cast<TargetModel>(model);
    }
    parsed.options = std::move(result);
    return parsed;
}

}  // namespace

// A run is parsed with the options its command line names. Anything else it asks for (help,
// the presets, the version) and every usage error comes from a parse with every option, so
// that help lists them all and every error is worded as it always is.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    // The presence of `options` decides: "--text x --font F" is settled here, while --version
    // yields only output and is parsed again. A parse can thus run twice for one command line, so
    // it must do nothing beyond filling its own result.
    ParsedCommandLine named = Parse(argc, argv, false);
    if (named.options) {
        return named;
    }
    return Parse(argc, argv, true);
}

}  // namespace tazu::cli
