/*
 * Replaces a file by writing a full copy beside it and renaming that over the target, so a reader
 * sees the old content or the new, never half of it. The folder is opened first, and the identity
 * check, the rename and the cleanup work relative to that descriptor. The order matters: mode,
 * content, flush of the file, check, rename, flush of the folder. Up to the rename, `error` keeps
 * the first failure and makes the later steps skip themselves.
 */
#include "file_replacement.h"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

namespace qlr {
namespace {

constexpr std::string_view temporary_prefix = ".";
constexpr std::string_view temporary_suffix = ".XXXXXX";

std::optional<std::string> system_reason(int error) {
    return std::string(std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports the error a late write-back failure gives.
    int close_now() {
        int result = close(fd_);
        // Cleared even when close() fails: Linux has released the number by then, and a second
        // close in the destructor could hit a descriptor opened elsewhere.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

int copy_all(int source, int target) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t got = read(source, buffer.data(), buffer.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        const char* next = buffer.data();
        auto left = static_cast<size_t>(got);
        // write() may take less than it is given: if it takes 4096 of 65536 bytes, the loop goes
        // on with the other 61440.
        while (left > 0) {
            ssize_t written = write(target, next, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // A write of zero bytes sets no errno, and repeating it might never end, so it
                // counts as an I/O error.
                return written == 0 ? EIO : errno;
            }
            next += written;
            left -= static_cast<size_t>(written);
        }
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` is, without following a link, the file open as `fd`.
bool name_is_file(int folder, const std::string& name, int fd) {
    struct stat opened{};
    struct stat named{};
    return fstat(fd, &opened) == 0 &&
           fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(opened, named);
}

}  // namespace

std::string temporary_name_pattern(std::string_view base) {
    // With Linux's NAME_MAX of 255 this leaves 255 - 1 - 7 = 247 bytes for the base.
    const size_t room = NAME_MAX - temporary_prefix.size() - temporary_suffix.size();
    size_t length = std::min(base.size(), room);
    // Not inside a multi-byte character: its continuation bytes are 10xxxxxx.
    while (length < base.size() && length > 0 &&
           (static_cast<unsigned char>(base[length]) & 0xC0U) == 0x80U) {
        --length;
    }
    std::string name(temporary_prefix);
    name.append(base.substr(0, length));
    name.append(temporary_suffix);
    return name;
}

std::optional<std::string> replace_file(const std::string& target, int source) {
    auto slash = target.rfind('/');
    // The slash stays with the folder: "/home/a.txt" splits into "/home/" and "a.txt". A target
    // that ends in a slash leaves an empty base.
    std::string folder_path = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        return system_reason(EISDIR);
    }
    Descriptor folder(open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return system_reason(errno);
    }
    // A file being replaced keeps its permissions; a new one gets those the user's umask gives.
    struct stat existing{};
    bool replaces = fstatat(folder.get(), base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(existing.st_mode);

    std::string name = temporary_name_pattern(base);
    std::string path = folder_path + name;
    // Created as the user's umask asks for a new file; private until it takes a replaced file's mode.
    Descriptor temporary(g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, replaces ? 0600 : 0666));
    if (temporary.get() < 0) {
        return system_reason(errno);
    }
    // g_mkstemp_full() has replaced the X's inside `path`, so the real name is read back from
    // there.
    name = path.substr(folder_path.size());
    int error = 0;
    // fchmod() is not subject to the umask, unlike the mode given at creation.
    if (replaces && fchmod(temporary.get(), existing.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = copy_all(source, temporary.get());
    }
    // The data has to reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (error == 0 && fsync(temporary.get()) != 0) {
        error = errno;
    }
    // Worked out after a failure too, because the cleanup may unlink the name only while it still
    // belongs to this file.
    bool ours = name_is_file(folder.get(), name, temporary.get());
    if (error == 0 && !ours) {
        return std::string("the temporary file ") + name + " was replaced while saving";
    }
    if (error == 0 && renameat(folder.get(), name.c_str(), folder.get(), base.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (ours) {
            unlinkat(folder.get(), name.c_str(), 0);
        }
        return system_reason(error);
    }
    // The rename is a change to the folder, so the folder needs its own flush. The target already
    // has its new content at this point, even when an error is reported from here on.
    if (fsync(folder.get()) != 0) {
        return system_reason(errno);
    }
    error = temporary.close_now();
    return error == 0 ? std::nullopt : system_reason(error);
}

}  // namespace qlr
