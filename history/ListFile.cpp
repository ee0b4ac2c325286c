#include "ListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

#include "HistoryTexts.h"
#include "ListFileFormat.h"

namespace tazu {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Raise(HistoryText text) {
    throw Settings_file_error{std::u16string(Text(text)), {}};
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        Close();
        fd_ = fd;
    }
    bool Close() {
        if (fd_ < 0) {
            return true;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

  private:
    int fd_;
};

// Reads up to `count` bytes; fewer only at the end of the file. -1 on a read error.
ssize_t ReadFully(int fd, void* buffer, std::size_t count) {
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

bool WriteFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a chain of links ends at, whether or not it exists; nothing for a loop.
std::optional<fs::path> FollowLinks(fs::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            return path;
        }
        fs::path next = fs::read_symlink(path, error);
        if (error) {
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

class ReplacingFileOutput final : public ListFileOutput {
  public:
    ~ReplacingFileOutput() override { Discard(); }

    Opened Open(const fs::path& requested) override {
        Discard();
        std::optional<fs::path> resolved = FollowLinks(requested);
        if (!resolved) {
            return Opened::CannotReplace;
        }
        target_ = std::move(*resolved);
        fs::path folder = target_.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        struct stat old {};
        const bool targetExists = ::stat(target_.c_str(), &old) == 0;
        if (targetExists && !S_ISREG(old.st_mode)) {
            return Opened::NotAFile;
        }
        struct stat folderStat {};
        if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
            return Opened::NoFolder;
        }
        // A short name, so that a target name near the file system's limit still has room
        // for its temporary sibling.
        std::random_device randomness;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".tazu-%08x.tmp", static_cast<unsigned>(randomness()));
            temporary_ = folder / name;
            const int fd =
                ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                file_.reset(fd);
                if (targetExists) {
                    ::fchmod(fd, old.st_mode & 07777);
                }
                return Opened::Yes;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        temporary_.clear();
        return targetExists ? Opened::CannotReplace : Opened::CannotCreate;
    }

    bool Write(std::string_view bytes) override {
        return file_.valid() && WriteFully(file_.get(), bytes);
    }

    Committed Commit() override {
        if (!file_.valid()) {
            return Committed::WriteFailed;
        }
        const bool synced = ::fsync(file_.get()) == 0;
        if (!file_.Close() || !synced) {
            Discard();
            return Committed::WriteFailed;
        }
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            Discard();
            return Committed::CannotReplace;
        }
        temporary_.clear();
        fs::path folder = target_.parent_path();
        FileDescriptor directory(
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.valid()) {
            ::fsync(directory.get());  // the rename itself on the disk; nothing to do if not
        }
        return Committed::Yes;
    }

    void Discard() override {
        file_.Close();
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
    }

  private:
    fs::path target_;
    fs::path temporary_;
    FileDescriptor file_;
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
    const ssize_t got = ReadFully(file.get(), content.data(), content.size() * 2);
    if (got < 0) {
        Raise(HistoryText::ListFileDamaged);
    }
    content.resize(static_cast<std::size_t>(got) / 2);
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& unit : content) {
            unit = static_cast<char16_t>(unit << 8 | unit >> 8);
        }
    }
    content.resize(ContentBeforeNul(content).size());
    return content;
}

void ReadListFile(HistoryList& history, const fs::path& path, bool merge) {
    const std::u16string content = LoadListContent(path);
    if (!BeginsLikeAList(content)) {
        Raise(HistoryText::ListFileDamaged);
    }
    std::vector<HistoryEntry> rows;
    if (!ParseListContent(content, rows)) {
        throw Settings_file_error{std::u16string(Text(HistoryText::ListFileDamaged)),
                                  std::move(rows)};
    }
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
    history.unsavedChanges = false;
    history.currentListFile = path;
    return {true, {}};
}

ListFileWriteResult WriteListFile(HistoryList& history, const fs::path& path) {
    std::unique_ptr<ListFileOutput> output = MakeReplacingFileOutput();
    return WriteListFile(history, path, *output);
}

}  // namespace tazu
