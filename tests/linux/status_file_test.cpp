#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monitor/linux/status_file_writer.h"
#include "tests/support/file_content.h"
#include "tests/support/line_list.h"
#include "tests/support/temp_dir.h"

using namespace vesparo;
using vesparo::testing::FileContent;
using vesparo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A list of n blocks whose In and Out lines name their block, or whose Out lines all read `out`.
LineList Blocks(std::size_t n, const std::string& out = "")
{
    return BlockList(
        n, [](std::size_t i) { return std::to_string(i) + ".00 B"; },
        [&out](std::size_t i) { return out.empty() ? std::to_string(i) + ".00 KB" : out; });
}

// Everything in `dir` but the names given.
std::vector<std::string> Others(const fs::path& dir, std::initializer_list<std::string> known)
{
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

// How a failure's message ends for a folder whose name holds nothing to escape.
std::string InFolder(const fs::path& folder)
{
    return " (folder \"" + fs::canonical(folder).string() + "\")";
}

// The failure's reason, if any.
std::optional<std::string> Write(const TempDir& dir, const DisplayList& list, std::size_t n)
{
    const int fd = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot open the directory: ") + std::strerror(errno);
    std::optional<std::string> failed = WriteStatusFileAt(fd, list, n);
    ::close(fd);
    return failed;
}

// Root passes every permission check, so as root the writer runs in a child as nobody, whom the
// folder's and the file's modes stop as they stop a user; otherwise it runs as the caller.
struct User {
    uid_t uid;
    gid_t gid;
};

User WriterUser()
{
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? User{nobody->pw_uid, nobody->pw_gid} : User{65534, 65534};
}

// WriteStatusFileAt in `dir` as WriterUser(), in a child process; the reason comes back over a
// pipe.
std::optional<std::string> WriteAsUser(const fs::path& dir, const DisplayList& list, std::size_t n)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const User user = WriterUser();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(2);
        const int fd = ::open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        const std::optional<std::string> failed =
            fd < 0 ? std::string("cannot open the directory: ") + std::strerror(errno) : WriteStatusFileAt(fd, list, n);
        const std::string said = failed ? "E" + *failed : "K";
        const bool sent = ::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.empty())
        return "the writer's child failed, wait status " + std::to_string(status);
    if (said[0] == 'K')
        return std::nullopt;
    return said.substr(1);
}

mode_t Mode(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

const std::string kOneBlock = "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\n";
const std::string kThreeBlocks = "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\nIn (Byte): 1.00 B\r\nOut (Byte): 1.00 KB\r\n"
                                 "In (Byte): 2.00 B\r\nOut (Byte): 2.00 KB\r\n";

}  // namespace

TEST(StatusFile, HoldsInAndOutLinesOfEveryBlockWithCrLf)
{
    const struct {
        std::size_t blocks;
        std::string out;
        std::string content;
    } cases[] = {
        {0, "", ""},
        {1, "", "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\n"},
        {2, "", "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\nIn (Byte): 1.00 B\r\nOut (Byte): 1.00 KB\r\n"},
        {2, "0,00 B", "In (Byte): 0.00 B\r\nOut (Byte): 0,00 B\r\nIn (Byte): 1.00 B\r\nOut (Byte): 0,00 B\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        EXPECT_EQ(Write(dir, Blocks(c.blocks, c.out), c.blocks), std::nullopt);
        EXPECT_EQ(FileContent(dir.path() / "Status.lx"), c.content) << c.blocks;
        EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    }
}

TEST(StatusFile, ReplacesTheOldFileAndALinkWithoutFollowingIt)
{
    TempDir dir;
    const fs::path target = dir.path() / "precious";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, dir.path() / "Status.lx");

    EXPECT_EQ(Write(dir, Blocks(1), 1), std::nullopt);
    EXPECT_EQ(FileContent(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "Status.lx"));
    EXPECT_EQ(FileContent(dir.path() / "Status.lx"), "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\n");

    EXPECT_EQ(Write(dir, Blocks(0), 0), std::nullopt);
    EXPECT_EQ(FileContent(dir.path() / "Status.lx"), "");
    EXPECT_EQ(Others(dir.path(), {"Status.lx", "precious"}), std::vector<std::string>{});
}

TEST(StatusFile, DirectoryInItsPlaceFailsNamingTheFile)
{
    TempDir dir;
    fs::create_directory(dir.path() / "Status.lx");
    EXPECT_EQ(Write(dir, Blocks(1), 1), "Cannot write \"Status.lx\": replace: Is a directory" + InFolder(dir.path()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "Status.lx"));
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
}

TEST(StatusFile, FullFileSystemKeepsThePreviousFileWhole)
{
    TempDir dir;
    ASSERT_EQ(Write(dir, Blocks(1), 1), std::nullopt);
    const std::optional<std::string> before = FileContent(dir.path() / "Status.lx");

    // A file-size limit fails the write as a full disk would (EFBIG instead of ENOSPC).
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const std::optional<std::string> message = Write(dir, Blocks(3), 3);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(message, "Cannot write \"Status.lx\": write: File too large" + InFolder(dir.path()));
    EXPECT_EQ(FileContent(dir.path() / "Status.lx"), before);
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
}

TEST(StatusFile, SmallTmpfsThatFillsUp)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    ASSERT_EQ(Write(dir, Blocks(1), 1), std::nullopt);
    const std::optional<std::string> before = FileContent(dir.path() / "Status.lx");
    const std::optional<std::string> message = Write(dir, Blocks(400), 400);   // about 17 KB
    EXPECT_EQ(message, "Cannot write \"Status.lx\": write: No space left on device" + InFolder(dir.path()));
    EXPECT_EQ(FileContent(dir.path() / "Status.lx"), before);
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    ::umount2(dir.path().c_str(), MNT_DETACH);
}

TEST(StatusFile, RemovedWorkingFolderIsNamedAsRemoved)
{
    TempDir dir;
    const fs::path gone = fs::canonical(dir.path()) / "gone";
    fs::create_directory(gone);
    const int fd = ::open(gone.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::remove(gone);
    const std::optional<std::string> message = WriteStatusFileAt(fd, Blocks(1), 1);
    ::close(fd);
    EXPECT_EQ(message, "Cannot write \"Status.lx\": create: No such file or directory (folder \"" + gone.string() +
                           " (deleted)\")");
}

TEST(StatusFile, UnwritableDirectoryFailsAtCreateNamingTheFolderOnOneLine)
{
    TempDir dir;
    // A newline in the folder's name must not break the message in two.
    const fs::path ro = dir.path() / "read\nonly";
    fs::create_directory(ro);
    // Root ignores file modes, so a read-only mount of its own is the only sure way.
    bool readOnly = false;
    if (::geteuid() == 0) {
        readOnly = ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    } else {
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        readOnly = true;
    }
    if (!readOnly)
        GTEST_SKIP() << "cannot make a read-only directory: " << std::strerror(errno);
    const int fd = ::open(ro.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    const std::string message = WriteStatusFileAt(fd, Blocks(1), 1).value_or("no error");
    ::close(fd);
    EXPECT_EQ(message.rfind("Cannot write \"Status.lx\": create: ", 0), 0u) << message;
    const std::string folder = " (folder \"" + fs::canonical(dir.path()).string() + "/read\\012only\")";
    EXPECT_TRUE(message.ends_with(folder)) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(ro));
    if (::geteuid() == 0)
        ::umount2(ro.c_str(), MNT_DETACH);
    fs::permissions(ro, fs::perms::owner_all);
}

// A folder the user may not write, with a Status.lx the user may: the file is written over in
// place, to exactly the new content whether that is shorter or longer, and nothing is left beside
// it. The same in a sticky folder such as /tmp holding another user's file, which a new file may
// not replace.
TEST(StatusFile, FolderThatForbidsANewFileGetsTheWritableFileRewrittenInPlace)
{
    const struct {
        const char* what;
        fs::perms folder;
        bool anotherUsersFile;
    } cases[] = {
        {"folder 555, file 666", fs::perms(0555), false},
        {"sticky folder 1777, another user's file 666", fs::perms(01777), true},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsersFile && ::geteuid() != 0) {
            skipped = std::string(c.what) + ": a file of another user needs root to make";
            continue;
        }
        TempDir dir;
        const fs::path file = dir.path() / "Status.lx";
        std::ofstream(file) << std::string(300, 'x') << "\r\n";
        fs::permissions(file, fs::perms(0666));
        fs::permissions(dir.path(), c.folder);
        struct stat before = {};
        ::stat(file.c_str(), &before);

        EXPECT_EQ(WriteAsUser(dir.path(), Blocks(1), 1), std::nullopt);
        EXPECT_EQ(FileContent(file), kOneBlock);
        EXPECT_EQ(WriteAsUser(dir.path(), Blocks(3), 3), std::nullopt);
        EXPECT_EQ(FileContent(file), kThreeBlocks);

        struct stat after = {};
        ::stat(file.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(Mode(file), 0666u);
        EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
        fs::permissions(dir.path(), fs::perms::owner_all);
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// In a folder the user may write: a Status.lx the user may not write is an error and stays as it
// is; one the user may write is replaced by a new file with the old one's mode.
TEST(StatusFile, FileModeDecidesAndIsKept)
{
    const struct {
        mode_t mode;
        std::optional<std::string> reason;
    } cases[] = {
        {0444, "Cannot write \"Status.lx\": open: Permission denied"},
        {0640, std::nullopt},
        {0604, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode));
        TempDir dir;
        const fs::path file = dir.path() / "Status.lx";
        std::ofstream(file) << "previous";
        const User user = WriterUser();
        ASSERT_EQ(::chown(dir.path().c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(::chown(file.c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const std::optional<std::string> failed = WriteAsUser(dir.path(), Blocks(1), 1);
        if (c.reason) {
            ASSERT_TRUE(failed.has_value());
            EXPECT_EQ(failed->rfind(*c.reason, 0), 0u) << *failed;
            EXPECT_EQ(FileContent(file), "previous");
        } else {
            EXPECT_EQ(failed, std::nullopt);
            EXPECT_EQ(FileContent(file), kOneBlock);
        }
        EXPECT_EQ(Mode(file), c.mode);
        EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    }
}

// The file put in the old one's place is the writer's own: it keeps the old file's read and write
// bits only where that file was the writer's too, and never an execute, setuid, setgid or sticky
// bit. Another user's file planted in a sticky folder for root to replace, setuid and executable,
// comes back as root's file with the mode of any new one.
TEST(StatusFile, ReplacedFileTakesNoModeBitsFromAnotherUsersFileAndOnlyReadWriteFromOurs)
{
    const uid_t nobody = WriterUser().uid == ::geteuid() ? 65534 : WriterUser().uid;
    const struct {
        const char* what;
        bool planted;   // the old file belongs to another user (needs root to make)
        mode_t old;
        mode_t expected;
    } cases[] = {
        {"another user's 6777 file", true, 06777, 0644},
        {"another user's 0666 file", true, 0666, 0644},
        {"our own 0666 file", false, 0666, 0666},
        {"our own 7777 file", false, 07777, 0666},
        {"our own 0600 file", false, 0600, 0600},
    };
    const mode_t umask = ::umask(022);
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.planted && ::geteuid() != 0) {
            skipped = std::string(c.what) + ": a file of another user needs root to make";
            continue;
        }
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        const fs::path file = dir.path() / "Status.lx";
        std::ofstream(file) << "planted";
        if (c.planted) {
            ASSERT_EQ(::chown(file.c_str(), nobody, nobody), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), c.old), 0);

        EXPECT_EQ(Write(dir, Blocks(1), 1), std::nullopt);
        EXPECT_EQ(FileContent(file), kOneBlock);
        struct stat after = {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, ::geteuid());
        EXPECT_EQ(after.st_mode & 07777, c.expected);
        EXPECT_EQ(after.st_mode & ~0666 & 07777, 0u);
        EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    }
    ::umask(umask);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// Where the folder allows no new file, a Status.lx with another name elsewhere (a hard link
// planted at it) is not written in place: that would write the other file too. It is a failure
// naming the cause, and both names keep the old content.
TEST(StatusFile, FileWithTwoLinksIsNotRewrittenInPlace)
{
    TempDir dir;
    const fs::path file = dir.path() / "Status.lx";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path linked = elsewhere / "precious";
    std::ofstream(linked) << "precious";
    fs::permissions(linked, fs::perms(0666));
    fs::create_hard_link(linked, file);
    fs::permissions(dir.path(), fs::perms(0555));

    const std::optional<std::string> failed = WriteAsUser(dir.path(), Blocks(1), 1);
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, "Cannot write \"Status.lx\": rewrite: the file has 2 hard links and the folder allows no new "
                       "file (create: Permission denied)" + InFolder(dir.path()));
    EXPECT_EQ(FileContent(linked), "precious");
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(Others(dir.path(), {"Status.lx", "elsewhere"}), std::vector<std::string>{});
}
