// A file written whole or not at all: the bytes go to a new file beside the target, which
// takes the target's place only once everything is on the disk, so the old file survives
// any failure. List files and font files are written this way.
#pragma once

#include <filesystem>
#include <string_view>

namespace tazu {

// An open file descriptor, closed with its owner.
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
    // False when close reports an error (a write the disk could not take, for one).
    bool Close();

  private:
    int fd_;
};

class ReplacingFile {
  public:
    enum class Opened {
        Yes,
        CannotReplace,   // the target is there but cannot be replaced (or a link loops)
        CannotCreate,    // no file can be made in the target's folder
        NoFolder,        // the target's folder does not exist
        NotRegularFile,  // the target is a device, a folder, a pipe...: never replaced
    };
    enum class Committed { Yes, WriteFailed, CannotReplace };

    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { Discard(); }

    // Makes the new file. A link is followed to the file it names, also when that file does
    // not exist yet; the new file has a short name of its own in that file's folder (so a
    // target name near the file system's limit still fits) and the old file's mode.
    Opened Open(const std::filesystem::path& requested);
    bool Write(std::string_view bytes);
    // Flushes and closes the new file, then puts it in the target's place.
    Committed Commit();
    // Drops the new file; the target is left as it was.
    void Discard();

    // The file written: the requested path with its links followed.
    const std::filesystem::path& Target() const { return target_; }

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    FileDescriptor file_;
};

}  // namespace tazu
