/*
 * Loads a history list from disk and saves it back, changing the history only once the file work
 * has succeeded. A load goes from raw bytes to code units and then to parsed rows, and reports
 * trouble by throwing; a save composes the rows one by one into an output object and reports
 * trouble in its result. The output is an interface, so the same save steps run over the
 * file-replacing class here or over another implementation. Its calls come in a fixed order: open,
 * the writes, then commit or discard.
 */
#include "ListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

#include "HistoryTexts.h"
#include "ListFileFormat.h"
#include "ReplacingFile.h"

namespace tazu {

namespace fs = std::filesystem;

namespace {

// Throws with no readable rows, for failures met before any row was parsed.
[[noreturn]] void Raise(HistoryText text) {
    throw Settings_file_error{std::u16string(Text(text)), {}};
}

// Reads up to `count` bytes; fewer only at the end of the file. -1 on a read error.
ssize_t ReadFully(int fd, void* buffer, std::size_t count) {
    // One read may return less than was asked for, so the loop goes on from `done` until the count
    // is met or read gives 0 at the end. A call interrupted by a signal is retried; after a real
    // error the bytes already read are given up.
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Adapts ReplacingFile to the interface by translating its results one for one. The CannotReplace
// cases break out to the final return, so both functions return a value on every path.
class ReplacingFileOutput final : public ListFileOutput {
  public:
    Opened Open(const fs::path& requested) override {
        switch (file_.Open(requested)) {
            case ReplacingFile::Opened::Yes:
                return Opened::Yes;
            case ReplacingFile::Opened::CannotCreate:
                return Opened::CannotCreate;
            case ReplacingFile::Opened::NoFolder:
                return Opened::NoFolder;
            case ReplacingFile::Opened::NotRegularFile:
                return Opened::NotAFile;
            case ReplacingFile::Opened::CannotReplace:
                break;
        }
        return Opened::CannotReplace;
    }

    bool Write(std::string_view bytes) override { return file_.Write(bytes); }

    Committed Commit() override {
        switch (file_.Commit()) {
            case ReplacingFile::Committed::Yes:
                return Committed::Yes;
            case ReplacingFile::Committed::WriteFailed:
                return Committed::WriteFailed;
            case ReplacingFile::Committed::CannotReplace:
                break;
        }
        return Committed::CannotReplace;
    }

    void Discard() override { file_.Discard(); }

  private:
    ReplacingFile file_;
};

}  // namespace

std::u16string LoadListContent(const fs::path& path) {
    // Non-blocking, so that a pipe or device given as a list file cannot hang the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Raise(HistoryText::CannotOpenListFile);
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > kMaxListFileBytes) {
        Raise(HistoryText::ListFileTooLarge);
    }
    if (size < 2) {
        Raise(HistoryText::ListFileDamaged);
    }
    unsigned char byteOrderMark[2];
    if (ReadFully(file.get(), byteOrderMark, 2) != 2 || byteOrderMark[0] != 0xFF ||
        byteOrderMark[1] != 0xFE) {
        Raise(HistoryText::ListFileDamaged);
    }
    // Read straight into the code units, so a load holds the file's bytes only once.
    std::u16string content((size - 2) / 2, u'\0');
    // The size was taken before this read. If the file has shrunk since, `got` is smaller and the
    // resize below cuts off the unused zero units, which would otherwise pass for damage. An odd
    // last byte is not read: 7 bytes give (7 - 2) / 2 = 2 units.
    const ssize_t got = ReadFully(file.get(), content.data(), content.size() * 2);
    if (got < 0) {
        Raise(HistoryText::ListFileDamaged);
    }
    content.resize(static_cast<std::size_t>(got) / 2);
    // The file is little-endian, so a big-endian machine has to swap the two bytes of each unit:
    // 0x2706 becomes 0x0627.
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& unit : content) {
            unit = static_cast<char16_t>(unit << 8 | unit >> 8);
        }
    }
    return content;
}

void ReadListFile(HistoryList& history, const fs::path& path, bool merge) {
    // The content parsed below is a view into `units`, which therefore has to live until the
    // parsing is done.
    const std::u16string units = LoadListContent(path);
    // The writer never writes U+0000: one in the file, and everything after it, is damage
    // (zeroed bytes, a file cut and padded by a crash). Only the rows wholly before it are
    // offered; a row it cuts into may have lost its fields.
    const std::u16string_view content = ContentBeforeNul(units);
    const bool damaged = content.size() < units.size();
    if (!BeginsLikeAList(content)) {
        Raise(HistoryText::ListFileDamaged);
    }
    std::vector<HistoryEntry> rows;
    std::size_t completeRows = 0;
    const bool parsed = ParseListContent(content, rows, &completeRows);
    // The parser also appends a row that the damage cuts into; shrinking to the complete count
    // drops it again.
    if (damaged) {
        rows.resize(completeRows);
    }
    if (!parsed || damaged) {
        throw Settings_file_error{std::u16string(Text(HistoryText::ListFileDamaged)),
                                  std::move(rows)};
    }
    // The file's content has been accepted by now, so the history may change from here on.
    if (merge) {
        history.unsavedChanges = true;
    } else {
        history.Clear();
        history.currentListFile = path;
    }
    history.AppendAll(std::move(rows));
}

std::unique_ptr<ListFileOutput> MakeReplacingFileOutput() {
    return std::make_unique<ReplacingFileOutput>();
}

ListFileWriteResult WriteListFile(HistoryList& history, const fs::path& path,
                                  ListFileOutput& output) {
    // Checked before Open, so a list too large to be loaded back never touches the target.
    if (ListFileSize(history.rows()) > kMaxListFileBytes) {
        return {false, std::u16string(Text(HistoryText::ListTooLargeToSave))};
    }
    switch (output.Open(path)) {
        case ListFileOutput::Opened::Yes:
            break;
        case ListFileOutput::Opened::CannotReplace:
            return {false, std::u16string(Text(HistoryText::CannotReplaceOldFile))};
        case ListFileOutput::Opened::CannotCreate:
            return {false, std::u16string(Text(HistoryText::CannotCreateFile))};
        case ListFileOutput::Opened::NoFolder:
            return {false, std::u16string(Text(HistoryText::FolderMissing))};
        case ListFileOutput::Opened::NotAFile:
            return {false, std::u16string(Text(HistoryText::NotARegularFile))};
    }
    bool wrote = output.Write("\xFF\xFE");
    for (std::size_t i = 0; wrote && i < history.size(); ++i) {
        wrote = output.Write(ComposeListEntry(history.at(i), i + 1));
    }
    if (!wrote) {
        output.Discard();
        return {};
    }
    switch (output.Commit()) {
        case ListFileOutput::Committed::Yes:
            break;
        case ListFileOutput::Committed::WriteFailed:
            return {};
        case ListFileOutput::Committed::CannotReplace:
            return {false, std::u16string(Text(HistoryText::CannotReplaceOldFile))};
    }
    // Reached only after a successful commit, so a failed save keeps the unsaved flag and the
    // former current list file.
    history.unsavedChanges = false;
    history.currentListFile = path;
    return {true, {}};
}

ListFileWriteResult WriteListFile(HistoryList& history, const fs::path& path) {
    std::unique_ptr<ListFileOutput> output = MakeReplacingFileOutput();
    return WriteListFile(history, path, *output);
}

}  // namespace tazu
