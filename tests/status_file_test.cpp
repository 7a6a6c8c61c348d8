/*
 * Runs the status file writer against real folders and checks both the file it leaves and the
 * reason it returns. Each test builds a display list, opens a temporary folder and hands the
 * writer the descriptor, then reads Status.lx back and looks for stray files beside it. The
 * failure tests provoke an error at one step (create, write or replace) and expect the message to
 * name that step and the folder. A failed write must leave whatever stood at Status.lx as it was.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "monitor/linux/status_file_at.h"
#include "tests/support/line_list.h"
#include "tests/support/temp_dir.h"

using namespace vesparo;
using vesparo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A list of n blocks whose In and Out lines name their block.
LineList Blocks(std::size_t n, const std::string& out = "")
{
    // Each block has five lines and the list ends with an address line, yet only the In and Out
    // lines belong in the file; the others are there to show that they are left out. A non-empty
    // `out` replaces the text of every Out line.
    LineList list;
    for (std::size_t i = 0; i < n; ++i) {
        list.Add("Description: if" + std::to_string(i));
        list.Add("MAC-adress: 00-00-00-00-00-00");
        list.Add("In (Byte): " + std::to_string(i) + ".00 B");
        list.Add("Out (Byte): " + (out.empty() ? std::to_string(i) + ".00 KB" : out));
        list.Add("-------------------------------------------------");
    }
    list.Add("IP = 192.0.2.5, \n\r");
    return list;
}

std::string Read(const fs::path& path)
{
    // Binary mode keeps the CR LF pairs as they are. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Everything in `dir` but the names given.
std::vector<std::string> Others(const fs::path& dir, std::initializer_list<std::string> known)
{
    // Used to show that no temporary file of the writer is left behind, after success and failure
    // alike.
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
    // The message gives the folder with links resolved, so the expected path is resolved too. The
    // folder must still exist for that.
    return " (folder \"" + fs::canonical(folder).string() + "\")";
}

// The failure's reason, if any.
std::optional<std::string> Write(const TempDir& dir, const DisplayList& list, std::size_t n)
{
    const int fd = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot open the directory: ") + std::strerror(errno);
    // The descriptor stays the test's own: the writer only borrows it, and it is closed here
    // whether or not the write failed.
    std::optional<std::string> failed = WriteStatusFileAt(fd, list, n);
    ::close(fd);
    return failed;
}

}  // namespace

TEST(StatusFile, HoldsInAndOutLinesOfEveryBlockWithCrLf)
{
    // With 0 blocks the file is still made, but empty, though the list holds its address line. The
    // last case shows that the text after the label is copied as it stands, decimal comma
    // included.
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
        EXPECT_EQ(Read(dir.path() / "Status.lx"), c.content) << c.blocks;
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
    // Opening Status.lx for writing would have gone through the link and overwritten this file;
    // putting a new file in its place replaces the link itself.
    EXPECT_EQ(Read(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "Status.lx"));
    EXPECT_EQ(Read(dir.path() / "Status.lx"), "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\n");

    // An empty list must empty the file, not leave the earlier block in it.
    EXPECT_EQ(Write(dir, Blocks(0), 0), std::nullopt);
    EXPECT_EQ(Read(dir.path() / "Status.lx"), "");
    EXPECT_EQ(Others(dir.path(), {"Status.lx", "precious"}), std::vector<std::string>{});
}

TEST(StatusFile, DirectoryInItsPlaceFailsNamingTheFile)
{
    TempDir dir;
    fs::create_directory(dir.path() / "Status.lx");
    // The step named is "replace": the new content was written in full under another name first,
    // and only putting it in place failed. The check for other files below shows that it was
    // removed again.
    EXPECT_EQ(Write(dir, Blocks(1), 1), "Cannot write \"Status.lx\": replace: Is a directory" + InFolder(dir.path()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "Status.lx"));
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
}

TEST(StatusFile, FullFileSystemKeepsThePreviousFileWhole)
{
    TempDir dir;
    ASSERT_EQ(Write(dir, Blocks(1), 1), std::nullopt);
    const std::string before = Read(dir.path() / "Status.lx");

    // A file-size limit fails the write as a full disk would (EFBIG instead of ENOSPC).
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit is lowered, so the old one can be put back without privileges. Three
    // blocks take 120 bytes, so 16 stops the write inside the first line. SIGXFSZ has to be
    // ignored meanwhile, since by default it kills the process before the write can return EFBIG.
    tiny.rlim_cur = 16;
    ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The limit holds for the whole process, so it is lifted right after this call and the checks
    // come later.
    const std::optional<std::string> message = Write(dir, Blocks(3), 3);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(message, "Cannot write \"Status.lx\": write: File too large" + InFolder(dir.path()));
    EXPECT_EQ(Read(dir.path() / "Status.lx"), before);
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
    const std::string before = Read(dir.path() / "Status.lx");
    // The 400 blocks come to 17380 bytes against 8192 in the whole file system, so the space runs
    // out during the write, whatever the first file takes up.
    const std::optional<std::string> message = Write(dir, Blocks(400), 400);   // about 17 KB
    EXPECT_EQ(message, "Cannot write \"Status.lx\": write: No space left on device" + InFolder(dir.path()));
    EXPECT_EQ(Read(dir.path() / "Status.lx"), before);
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    ::umount2(dir.path().c_str(), MNT_DETACH);
}

TEST(StatusFile, RemovedWorkingFolderIsNamedAsRemoved)
{
    TempDir dir;
    // Resolved before the removal, because a path that no longer exists cannot be resolved;
    // InFolder would fail for the same reason.
    const fs::path gone = fs::canonical(dir.path()) / "gone";
    fs::create_directory(gone);
    // The open descriptor keeps the removed folder usable as a handle, but nothing can be created
    // in it any more. Linux marks the path of such a descriptor with " (deleted)", which the
    // message passes on.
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
        // Two steps, because the read-only flag is ignored when a bind mount is first made: the
        // folder is mounted on itself, then that mount alone is made read-only.
        readOnly = ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    } else {
        // Read and search rights remain, so the folder can still be opened and listed; only
        // creating a file in it is refused.
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        readOnly = true;
    }
    if (!readOnly)
        GTEST_SKIP() << "cannot make a read-only directory: " << std::strerror(errno);
    // Opened after the mount: a descriptor taken earlier would refer to the writable folder
    // beneath it.
    const int fd = ::open(ro.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    const std::string message = WriteStatusFileAt(fd, Blocks(1), 1).value_or("no error");
    ::close(fd);
    // Only the start is compared, since the system's reason differs: a read-only file system for
    // root, a denied permission for others.
    EXPECT_EQ(message.rfind("Cannot write \"Status.lx\": create: ", 0), 0u) << message;
    const std::string folder = " (folder \"" + fs::canonical(dir.path()).string() + "/read\\012only\")";
    EXPECT_TRUE(message.ends_with(folder)) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(ro));
    if (::geteuid() == 0)
        ::umount2(ro.c_str(), MNT_DETACH);
    fs::permissions(ro, fs::perms::owner_all);
}
