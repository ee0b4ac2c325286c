// tazu-convert on list files: --list prints a list file's rows, --redo N converts row N
// with its own settings, font, size and widths, as the program's redo does.
#pragma once

#include <string>

#include "ConverterOptions.h"
#include "FontServices.h"
#include "HistoryList.h"

namespace tazu::cli {

struct ListFileRun {
    // True: stop with `exitCode` after writing `output` to standard output and `error` to
    // standard error. False: go on converting with the options as they now are.
    bool finished = false;
    int exitCode = kExitDone;
    std::string output;
    std::string error;
};

// For options.listFile. With --redo, fills the options from the row for the usual run; the
// conversion flags given on the command line, and --font, then override the row's values.
ListFileRun RunListFile(ConverterOptions& options, FontServices& fonts);

// One line per row: number (from 1, as the file counts its entries), font, size, settings
// and the first line of the text, separated by tabs. The fields come from outside, so
// what would break the one-row-a-line form is escaped: backslash as \\, tab as \t, LF as
// \n, CR as \r, the other controls as \xHH and the line and paragraph separators as \uHHHH.
std::string ListRows(const HistoryList& history);

// A field of a row as ListRows prints it.
std::string EscapedField(std::u16string_view field);

// The preset's alias when the word is a preset's, else the word in hexadecimal and the
// flags of the options it turns on.
std::string DescribeSettingsWord(SettingsWord word);

}  // namespace tazu::cli
