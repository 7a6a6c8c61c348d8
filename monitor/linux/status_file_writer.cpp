#include "monitor/linux/status_file_writer.h"
#include "monitor/status_file.h"
#include "monitor/status_file_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vesparo {

// fstat of the old file fails with EOVERFLOW on 32-bit builds without it, where the file
// system's inode numbers pass 2^32.
static_assert(sizeof(ino_t) == 8 && sizeof(off_t) == 8, "built without _FILE_OFFSET_BITS=64");

namespace {

// The absolute path of the folder, as the kernel knows it now; a removed folder is named with
// the kernel's " (deleted)" after it, and one the kernel cannot name at all as "?".
std::string FolderOf(int directoryFd)
{
    if (directoryFd == AT_FDCWD) {
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (cwd)
            return cwd.get();
    }
    const std::string link = directoryFd == AT_FDCWD ? std::string("/proc/self/cwd")
                                                     : "/proc/self/fd/" + std::to_string(directoryFd);
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
        if (n < 0)
            return "?";
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string Reason(int directoryFd, const char* what, int error)
{
    return StatusFileFailure(what, std::strerror(error), FolderOf(directoryFd));
}

// The mode the new file takes over from the old one, if any: only the read and write bits of a
// file of the user the program runs as. Another user's file passes nothing on, since its owner
// chose the bits and the new file is the runner's: a setuid or executable file planted for root
// to replace would otherwise come back as root's own, with those bits. Nothing else here is
// ever executable, setuid, setgid or sticky.
std::optional<mode_t> KeptMode(const struct stat& old)
{
    if (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid())
        return std::nullopt;
    return old.st_mode & 0666;
}

// Whether the file's own status already says the user may write it, as it does for the file the
// last refresh made: its owner's write bit decides for its owner, and root may write any file.
// Only other files need the kernel's full check (groups, access lists), a call saved per refresh.
bool SurelyWritable(const struct stat& file)
{
    const uid_t user = ::geteuid();
    return user == 0 || (file.st_uid == user && (file.st_mode & S_IWUSR) != 0);
}

// Creates a new file beside the status file, under a name nobody else holds, with `mode` when
// given and otherwise the mode of any new file (0666 less the umask).
int CreateTemporary(int directoryFd, std::string& name, std::optional<mode_t> mode)
{
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string(".") + kStatusFileName + ".";
        for (int i = 0; i < 8; ++i)
            name.push_back(kLetters[random() % (sizeof(kLetters) - 1)]);
        const int fd = ::openat(directoryFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        // The creation mode is cut by the umask; a kept mode is what the old file had, uncut.
        if (fd >= 0 && mode && ::fchmod(fd, *mode) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlinkat(directoryFd, name.c_str(), 0);
            errno = error;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Puts the new file in the status file's place in one step, so a reader finds either the whole
// old file or the whole new one. Returns 0 or why it failed.
//
// Renaming a file over another makes ext4 start writing the new file's data to the disk at once
// (its guard against empty files after a crash), which here would mean a disk write every
// refresh for a file that is replaced a tenth of a second later. Exchanging the two names does
// not, so the names are exchanged and the old file, now under the temporary name, removed: the
// new file's data stays in memory until it is replaced in its turn, and is never written at
// all. No old file yet, or a file system that cannot exchange names, gets the plain rename; so
// does a directory at the name, which goes back where it was.
int PlaceTemporary(int directoryFd, const std::string& temporary)
{
    if (::renameat2(directoryFd, temporary.c_str(), directoryFd, kStatusFileName, RENAME_EXCHANGE) == 0) {
        if (::unlinkat(directoryFd, temporary.c_str(), 0) == 0)
            return 0;
        const int error = errno;
        if (error != EISDIR)
            return error;
        // The old one is a directory: it goes back, and the plain rename below fails on it as
        // renaming a file over a directory does.
        if (::renameat2(directoryFd, temporary.c_str(), directoryFd, kStatusFileName, RENAME_EXCHANGE) != 0)
            return errno;
    }
    return ::renameat(directoryFd, temporary.c_str(), directoryFd, kStatusFileName) == 0 ? 0 : errno;
}

// From the start of the file, whatever its offset: a new file and one rewritten in place alike.
bool WriteAllAt(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the failure of a new file beside the status file, or of its taking the status file's
// place, is the folder's permissions (no write permission, or a sticky folder with another
// user's file in it), which leave the existing file open to a rewrite in place.
bool FolderForbids(int error) { return error == EACCES || error == EPERM; }

// Writes the content over the existing regular file: never emptied first, cut to the new length
// last. Returns nullopt when done, the failure of `step` that led here when the file cannot be
// opened for writing (a link, a FIFO, no file, no permission), or why the rewrite failed part way.
std::optional<std::string> RewriteInPlace(int directoryFd, const std::string& content, const char* step, int stepError)
{
    // Not following a link, and not waiting for a reader at a FIFO: neither is written over.
    const int fd = ::openat(directoryFd, kStatusFileName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Reason(directoryFd, step, stepError);
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Reason(directoryFd, step, stepError);
    }
    // Another name for the same file may belong to anyone (a hard link planted at this name
    // makes the file another user's, elsewhere): writing it would change that file too.
    if (status.st_nlink != 1) {
        ::close(fd);
        return StatusFileFailure(
            "rewrite",
            "the file has " + std::to_string(status.st_nlink) + " hard links and the folder allows no new file (" + step +
                ": " + std::strerror(stepError) + ")",
            FolderOf(directoryFd));
    }
    int error = 0;
    if (!WriteAllAt(fd, content) || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return Reason(directoryFd, "rewrite", error);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteStatusFileAt(int directoryFd, const DisplayList& list, std::size_t interfaces)
{
    const std::string content = StatusFileContent(list, interfaces);

    // A file the user may not write stays as it is, although the folder would let a new one take
    // its place; one that is replaced may pass part of its mode on (KeptMode).
    struct stat old = {};
    const bool regular = ::fstatat(directoryFd, kStatusFileName, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    if (regular && !SurelyWritable(old) &&
        ::faccessat(directoryFd, kStatusFileName, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno == EACCES)
        return Reason(directoryFd, "open", EACCES);

    std::string temporary;
    const int fd = CreateTemporary(directoryFd, temporary, regular ? KeptMode(old) : std::nullopt);
    if (fd < 0) {
        const int error = errno;
        if (FolderForbids(error) && regular)
            return RewriteInPlace(directoryFd, content, "create", error);
        return Reason(directoryFd, "create", error);
    }

    const char* failed = nullptr;
    int error = 0;
    if (!WriteAllAt(fd, content)) {
        failed = "write";
        error = errno;
    }
    if (::close(fd) != 0 && failed == nullptr) {
        failed = "close";
        error = errno;
    }
    if (failed == nullptr && (error = PlaceTemporary(directoryFd, temporary)) != 0)
        failed = "replace";
    if (failed != nullptr) {
        ::unlinkat(directoryFd, temporary.c_str(), 0);
        if (std::strcmp(failed, "replace") == 0 && FolderForbids(error) && regular)
            return RewriteInPlace(directoryFd, content, failed, error);
        return Reason(directoryFd, failed, error);
    }
    return std::nullopt;
}

std::optional<std::string> WriteStatusFile(const DisplayList& list, std::size_t interfaces)
{
    return WriteStatusFileAt(AT_FDCWD, list, interfaces);
}

// Linux has no sharing modes: no other program can keep the status file from being replaced, so
// a replacement is never held.
StatusFileResult ReplaceStatusFile(const DisplayList& list, std::size_t interfaces)
{
    return WriteStatusFile(list, interfaces);
}

}  // namespace vesparo
