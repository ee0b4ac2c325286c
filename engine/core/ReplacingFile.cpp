/*
 * Replaces a file in one step: the new content goes to a temporary file in the target's folder,
 * and a rename puts it in the target's place. Open must succeed before Write, and Commit ends the
 * work; Discard, which Open also runs first, closes and removes a temporary that was not
 * committed. Until the rename the old file keeps its content, so a failed write or sync leaves it
 * whole.
 */
#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

namespace tazu {

namespace fs = std::filesystem;

namespace {

// One write may take fewer bytes than asked, so the rest is sent again. A write cut off by a
// signal is repeated, and a result of 0 counts as failure so that the loop cannot spin.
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
        // A relative link is read from the folder that holds it: /a/b pointing to c/d leads to
        // /a/c/d.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

}  // namespace

bool FileDescriptor::Close() {
    if (fd_ < 0) {
        return true;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

ReplacingFile::Opened ReplacingFile::Open(const fs::path& requested) {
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
        return Opened::NotRegularFile;
    }
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        return Opened::NoFolder;
    }
    std::random_device randomness;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".tazu-%08x.tmp", static_cast<unsigned>(randomness()));
        temporary_ = folder / name;
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    // No file was made, so a later Discard must find no name to remove.
    temporary_.clear();
    return targetExists ? Opened::CannotReplace : Opened::CannotCreate;
}

bool ReplacingFile::Write(std::string_view bytes) {
    return file_.valid() && WriteFully(file_.get(), bytes);
}

ReplacingFile::Committed ReplacingFile::Commit() {
    if (!file_.valid()) {
        return Committed::WriteFailed;
    }
    const bool synced = ::fsync(file_.get()) == 0;
    // Close comes first in the test so that the descriptor is closed even when the sync failed;
    // both must succeed before the rename may put the file in place.
    if (!file_.Close() || !synced) {
        Discard();
        return Committed::WriteFailed;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Discard();
        return Committed::CannotReplace;
    }
    // After the rename the temporary name no longer exists; with it cleared, a later Discard
    // unlinks nothing.
    temporary_.clear();
    fs::path folder = target_.parent_path();
    FileDescriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) {
        ::fsync(directory.get());  // the rename itself on the disk; nothing to do if not
    }
    return Committed::Yes;
}

void ReplacingFile::Discard() {
    file_.Close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace tazu
