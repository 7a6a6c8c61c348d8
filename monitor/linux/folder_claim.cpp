#include "monitor/folder_claim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesparo {

namespace {

// A folder that only this user can reach: a directory of theirs, not a link, open to no one else.
bool Private(const std::string& folder)
{
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Where this user's claims are kept: the user's runtime folder, which the system makes for a
// session and no other user may write, or else a folder of the user's own in /tmp. One that
// another user made first, or made open to others, is not used: nothing is claimed then.
// Found from the user id alone, not the environment, so that every program of the user, however
// started, looks in the same place.
std::string ClaimFolder()
{
    const std::string uid = std::to_string(::geteuid());
    const std::string runtime = "/run/user/" + uid;
    if (Private(runtime)) {
        const std::string folder = runtime + "/vesparo";
        if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && Private(folder))
            return folder;
    }
    const std::string folder = "/tmp/vesparo-" + uid;
    if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && Private(folder))
        return folder;
    return {};
}

std::string WorkingFolderName()
{
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? cwd.get() : "?";
}

// The claim file's lock; it goes with the file, the file first, so a program that opens the file
// meanwhile finds it gone once it has the lock and starts again with a new one.
struct Held {
    std::string path;
    int fd = -1;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        ::unlink(path.c_str());
        ::close(fd);
    }
};

}  // namespace

FolderClaim ClaimWorkingFolder()
{
    FolderClaim claim;
    struct stat working {};
    const std::string folder = ClaimFolder();
    if (folder.empty() || ::stat(".", &working) != 0)
        return claim;
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx", static_cast<unsigned long long>(working.st_dev),
                  static_cast<unsigned long long>(working.st_ino));
    const std::string path = folder + name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return claim;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                return claim;
            claim.end = FolderClaimEnd::HeldByAnother;
            claim.message = FolderHeldMessage(WorkingFolderName());
            return claim;
        }
        // The lock is on the file at the name only if the holder before did not remove it
        // between this open and the lock.
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            claim.end = FolderClaimEnd::Claimed;
            auto held = std::make_shared<Held>();
            held->path = path;
            held->fd = fd;
            claim.hold = std::move(held);
            return claim;
        }
        ::close(fd);
    }
    return claim;
}

}  // namespace vesparo
