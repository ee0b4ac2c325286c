// Reading a list file into the history and writing the history to a list file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryList.h"

namespace tazu {

// Raised by the reader; `message` is the complete text to show the user.
struct Settings_file_error {
    std::u16string message;
    // The rows read before a format error, for the caller to offer; the history has none
    // of them.
    std::vector<HistoryEntry> readableRows;
};

// The content of the list file at `path`, as DecodeListContent gives it but with every
// U+0000 and what follows it kept, for the reader to see the damage. Raises
// Settings_file_error when the file cannot be opened (text 110), is longer than
// kMaxListFileBytes (129), shorter than two bytes, does not begin with the byte-order mark
// FF FE or cannot be read (109).
std::u16string LoadListContent(const std::filesystem::path& path);

// A fresh load (`merge` false) replaces the rows and makes `path` the current list file; a
// merge appends the file's rows and marks the history changed. Either happens only when
// the whole file has been read: on any error the history, its flag and its current list
// file stay exactly as they were. Content that does not begin with an entry's header is
// an error (text 109), as is a format error, which carries the rows read before it, and
// so is content past a U+0000, which carries the rows wholly before it.
void ReadListFile(HistoryList& history, const std::filesystem::path& path, bool merge);

// Where a save writes. The real one writes a new file beside the target and only puts it
// in the target's place once everything is on the disk, so the old file survives any
// failure; tests put in one that fails on demand.
class ListFileOutput {
  public:
    // NoFolder: the folder the file would go into does not exist; NotAFile: the name is
    // taken by a folder or another file that is not a regular file.
    enum class Opened { Yes, CannotReplace, CannotCreate, NoFolder, NotAFile };
    enum class Committed { Yes, WriteFailed, CannotReplace };

    virtual ~ListFileOutput() = default;
    virtual Opened Open(const std::filesystem::path& target) = 0;
    virtual bool Write(std::string_view bytes) = 0;
    // Flushes and closes the new file, then puts it in the target's place.
    virtual Committed Commit() = 0;
    // Drops the new file; the target is left as it was.
    virtual void Discard() = 0;
};

std::unique_ptr<ListFileOutput> MakeReplacingFileOutput();

struct ListFileWriteResult {
    bool written = false;
    // On failure, the text to show with an OK button before the caller's own (107, 108,
    // 133 or 134): what failed; the caller adds where. Empty when a write failed.
    std::u16string message;
};

// On success the history is marked saved and `path` becomes the current list file; the
// caller records `path` in the profile. On failure the history is left as it was. A
// history whose file would be longer than kMaxListFileBytes, which no load would take
// back, is not written (text 130). A link is followed to the file it names, also when that
// file does not exist yet; the file is replaced by a new one with the old one's mode.
ListFileWriteResult WriteListFile(HistoryList& history, const std::filesystem::path& path,
                                  ListFileOutput& output);
ListFileWriteResult WriteListFile(HistoryList& history, const std::filesystem::path& path);

}  // namespace tazu
