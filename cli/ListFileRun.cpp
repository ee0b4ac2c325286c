/*
 * Reads a list file into a history and either prints it or prepares one of its rows for
 * conversion. Without a row number, RunListFile returns one escaped, tab-separated line per row as
 * output and is finished. With one, it writes the row's settings, font, size, widths and text into
 * the caller's options and returns unfinished, so that the caller goes on converting. An
 * unreadable list file or a row number out of range comes back as an exit code and a message, with
 * the options left as they were.
 */
#include "ListFileRun.h"

#include <cstdio>
#include <cstring>

#include "HistoryRules.h"
#include "ListFile.h"
#include "OptionTable.h"
#include "Presets.h"
#include "SettingsWord.h"
#include "Utf8.h"

namespace tazu::cli {

namespace {

std::u16string_view FirstLine(std::u16string_view text) {
    // find_first_of gives npos when there is no line end, and the min turns that into the whole
    // length. "ab\r\ncd" gives "ab", and a text that starts with a line end gives an empty field.
    return text.substr(0, std::min(text.find_first_of(u"\r\n"), text.size()));
}

}  // namespace

std::string DescribeSettingsWord(SettingsWord word) {
    // Only an exact match counts: a word that differs from a preset in a single bit is described
    // option by option below.
    for (const Preset& preset : Presets()) {
        if (preset.word == word) {
            return "preset " + std::string(preset.alias);
        }
    }
    char hex[16];
    // Padded to at least six digits, so 0x1a2 prints as 0x0001a2.
    std::snprintf(hex, sizeof hex, "0x%06x", word);
    std::string description = hex;
    // The choices by their values' names, then the switches the word holds on.
    for (const OptionRow& row : OptionTable()) {
        if (!InSettingsWord(row)) {
            continue;
        }
        // A choice is listed whatever its value, a switch only when its bit is set. A choice
        // without a flag shows its value's name alone, the others show flag=name.
        if (row.kind == OptionKind::Choice) {
            const OptionValue* value = FindValue(row, ValueInWord(row, word));
            description += ' ';
            description += row.flag.empty() ? std::string() : std::string(row.flag) + "=";
            description += value->name;
        } else if (row.kind == OptionKind::Switch && (word & row.bit) != 0) {
            description += ' ';
            description += row.flag;
        }
    }
    return description;
}

std::string EscapedField(std::u16string_view field) {
    std::u16string escaped;
    escaped.reserve(field.size());
    for (char16_t c : field) {
        switch (c) {
            // The backslash is escaped too, so that the output stays unambiguous: a tab becomes
            // \t, while a backslash followed by the letter t becomes \\t. Each continue here goes
            // on with the for loop, past the test for controls.
            case u'\\':
                escaped += u"\\\\";
                continue;
            case u'\t':
                escaped += u"\\t";
                continue;
            case u'\n':
                escaped += u"\\n";
                continue;
            case u'\r':
                escaped += u"\\r";
                continue;
            default:
                break;
        }
        // C0 and C1 controls, DEL, and the line and paragraph separators, which some
        // terminals and readers also take as line ends.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            char hex[8];
            std::snprintf(hex, sizeof hex, c <= 0xFF ? "\\x%02X" : "\\u%04X", unsigned{c});
            escaped.append(hex, hex + std::strlen(hex));
            continue;
        }
        escaped += c;
    }
    return Utf16ToUtf8(escaped);
}

std::string ListRows(const HistoryList& history) {
    std::string list;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const HistoryEntry& row = history.at(i);
        list += std::to_string(i + 1) + '\t' + EscapedField(row.font) + '\t' +
                EscapedField(row.size) + '\t' + DescribeSettingsWord(row.settings) + '\t' +
                EscapedField(FirstLine(row.text)) + '\n';
    }
    return list;
}

ListFileRun RunListFile(ConverterOptions& options, FontServices& fonts) {
    ListFileRun run;
    HistoryList history;
    try {
        ReadListFile(history, options.listFile, false);
    } catch (const Settings_file_error& error) {
        run.finished = true;
        run.exitCode = kExitUsage;
        run.error =
            "tazu-convert: error: '" + options.listFile + "': " + Utf16ToUtf8(error.message);
        if (!error.readableRows.empty()) {
            const std::size_t rows = error.readableRows.size();
            run.error += " (" + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                         " could be read before the error)";
        }
        run.error += "\n";
        return run;
    }
    if (!options.redoRow) {
        run.finished = true;
        run.output = ListRows(history);
        return run;
    }
    const int number = *options.redoRow;
    // The test for less than 1 comes first, so a negative number never reaches the cast, where it
    // would turn into a huge unsigned one. With an empty list every number is refused.
    if (number < 1 || static_cast<std::size_t>(number) > history.size()) {
        run.finished = true;
        run.exitCode = kExitUsage;
        run.error = "tazu-convert: error: --redo " + std::to_string(number) + ": '" +
                    options.listFile + "' has " + std::to_string(history.size()) +
                    (history.size() == 1 ? " row" : " rows") + "\n";
        return run;
    }
    const HistoryEntry& row = history.at(static_cast<std::size_t>(number - 1));

    // The font box holds the installed Arabic families; the row's font picks one of them
    // by the redo rule. A font that matches none is looked up as it is, and reported.
    std::vector<std::u16string> faces;
    for (const FontFamily& family : fonts.ArabicFamilies()) {
        faces.push_back(family.face);
    }
    const RedoPlan plan = PlanRedo(row, faces);
    ConversionOptions& conversion = options.conversion;
    // The row's values go in first and the flags of the command line are applied over them below;
    // in the other order the row would undo those flags.
    ApplySettingsWord(plan.settings, conversion);
    conversion.fontSize = tazu::GetFontSize(plan.sizeText).size;
    conversion.justifyWidth = plan.justifyWidth;
    conversion.tabWidth = plan.tabWidth;
    for (const auto& apply : options.givenConversionFlags) {
        apply(conversion);
    }
    // A font face that is already set wins. Otherwise fontEntry, an index into faces, picks the
    // installed face.
    if (options.fontFace.empty()) {
        options.fontFace = Utf16ToUtf8(plan.fontEntry ? faces[*plan.fontEntry] : row.font);
    }
    options.text = Utf16ToUtf8(plan.text);
    return run;
}

}  // namespace tazu::cli
